// Metric's runs: the argument table in process with a fixed clock, and the
// program itself from a fixture installation.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "KVFRONTMessages.h"
#include "KvFrontFixture.h"
#include "KvRunInProcess.h"
#include "KvRunProgram.h"
#include "Metric.h"

namespace {

const std::string kBanner = "------------------\n Vudurorir/Metric \n------------------\n\n";
// Repeats the English dictionary texts as PrintMetricUsage joins them, so a change to either the
// catalogue or the layout must be made here too.
const std::string kUsage =
    "Usage: Metric [/Language:<code>] followed by the options of one form\n\n/db:<database>\n\n"
    " 1- Run a metric set:\n       /ExcelFile:<spreadsheet file>\n       /Profile:<profile>\n"
    "       /MetricSet:<metric set>\n       [/SaveToHistory /SaveAsHTML /DisplayResults /Comment:<comment>]\n"
    " 2- Generate data\n      /GenData:<\"ResourceTime\" | \"LineItemEndDate\">\n"
    " 3- Export history results\n      /ExportHstResults:<MetricGenInfoID>\n      [/SaveAsHTML /DisplayResults]\n\n";
// KvRunInProcess's clock gives 1000 at the first reading and 1075 at the second, hence 75.
const std::string kElapsed = "\nElapsed time: 75 second(s).\n";
const std::string kNoOperation = "\nError: No operation selected: give /Profile, /GenData or /ExportHstResults.\n";

// Runs Metric in process against the linked library, which records its calls in the journal file;
// the tests compare that record with the expected calls.
class MetricRun : public ::testing::Test {
 protected:
  void SetUp() override {
    install_.CopyDictionary("metric.mld");
    journal_ = install_.Root() + "/journal.txt";
    setenv("MEVVIX_JOURNAL", journal_.c_str(), 1);
    // Values left in the environment by a shell or another test could make the library fail or
    // keep files, so both are cleared.
    unsetenv("MEVVIX_FAIL");
    unsetenv("MEVVIX_HOME");
  }
  void TearDown() override {
    unsetenv("MEVVIX_JOURNAL");
    KvDestroyDefaultMessageSource();
  }
  // Deletes the old journal first, so that afterwards it holds the calls of this run alone.
  int Run(const std::vector<std::string>& args, std::string& out, std::string& err) {
    std::filesystem::remove(journal_);
    // Adds the library's table, which KvInProcessRun has no parameter for.
    auto run = [](int argc, const char* const* argv, const KvSecondsClock& clock, std::ostream& o, std::ostream& e) {
      return RunMetric(argc, argv, MevvixLibrary(), clock, o, e);
    };
    return KvRunInProcess(run, "Metric", args, out, err);
  }
  // Empty when the run made no library call, since the file then does not exist; the table's empty
  // journal entries rely on this.
  std::string Journal() const { return KvReadWholeFile(journal_); }

  KvFixtureInstall& install_ = KvSharedInstall();
  std::string journal_;
};

// Each row gives the arguments, the library calls they must lead to, both outputs and the exit
// code. The rows also fix which option wins when several are given, and that case and the leading
// slash do not matter.
TEST_F(MetricRun, ArgumentTable) {
  // ENU is the language passed on when /Language is absent.
  const std::string init = "Initialize|x|ENU\n";
  struct Case {
    std::vector<std::string> args;
    std::string journal;
    std::string out;  // after the banner
    std::string err;
    int exitCode;
  };
  // In a Run entry the fields are database, metric set, profile, sheet, three flags and comment,
  // and a bar inside a value is written as \|. For the history id, "abc" becomes 0 and 99999999999
  // is held at 2147483647, while -292 selects nothing and ends in the usage.
  const Case cases[] = {
      {{}, "", kUsage, "", 0},
      {{"/?"}, "", kUsage, "", 0},
      {{"h"}, "", kUsage, "", 0},
      {{"/Profile:p"}, "", kUsage, "\nError: Missing option /DB.\n", 1},
      {{"/DB:x", "/Profile:p", "/MetricSet:m"}, init, kUsage, "\nError: Missing option /ExcelFile.\n", 1},
      {{"/DB:x", "/Profile:p", "/ExcelFile:f"}, init, kUsage, "\nError: Missing option /MetricSet.\n", 1},
      {{"/DB:x", "/Profile:p", "/ExcelFile:f", "/MetricSet:m", "/GenData:ResourceTime"},
       init + "Run|x|m|p|f|0|0|0|\n",
       kElapsed,
       "",
       0},
      {{"/db:x", "/profile:p", "/excelfile:f", "/metricset:m", "SaveToHistory", "/SaveAsHTML", "/DisplayResults",
        "/Comment:a|b"},
       init + "Run|x|m|p|f|1|1|1|a\\|b\n",
       kElapsed,
       "",
       0},
      {{"/DB:x", "/GenData:LineItemEndDate"}, init + "GenData|x|LineItemEndDate\n", kElapsed, "", 0},
      {{"/DB:x", "/ExportHstResults"}, init + "ExportHstResults|x|0|||0|0\n", kElapsed, "", 0},
      {{"/DB:x", "ExportHstResults"}, init + "ExportHstResults|x|0|||0|0\n", kElapsed, "", 0},
      {{"/DB:x", "/ExportHstResults:abc"}, init + "ExportHstResults|x|0|||0|0\n", kElapsed, "", 0},
      {{"/DB:x", "/ExportHstResults:99999999999"}, init + "ExportHstResults|x|2147483647|||0|0\n", kElapsed, "", 0},
      {{"/DB:x", "/ExportHstResults:-292"}, init, kUsage, kNoOperation, 1},
      {{"/DB:x", "/ExportHstResults:12", "/SaveAsHTML"}, init + "ExportHstResults|x|12|||1|0\n", kElapsed, "", 0},
      {{"/DB:x"}, init, kUsage, kNoOperation, 1},
  };
  for (const Case& c : cases) {
    std::string out, err;
    int code = Run(c.args, out, err);
    // Joins the arguments into a label, so a failed check shows which row it belongs to.
    std::string where;
    for (const std::string& a : c.args) where += a + " ";
    EXPECT_EQ(code, c.exitCode) << where;
    EXPECT_EQ(Journal(), c.journal) << where;
    EXPECT_EQ(out, kBanner + c.out) << where;
    EXPECT_EQ(err, c.err) << where;
  }
}

// Saves a run to the history and exports it again, then asks for an id and a data kind that the
// library must refuse.
TEST_F(MetricRun, StandinHistoryRoundTrip) {
  std::string home = install_.Root() + "/mhome";
  std::filesystem::create_directories(home);
  // The folder belongs to the shared installation; an old history would give the saved run another
  // number than the 1 exported below.
  std::filesystem::remove(home + "/history.txt");
  setenv("MEVVIX_HOME", home.c_str(), 1);
  std::string out, err;
  const std::string sheet = home + "/r.csv", page = home + "/h.html";
  EXPECT_EQ(Run({"/DB:x", "/Profile:p", "/ExcelFile:" + sheet, "/MetricSet:m", "/SaveToHistory"}, out, err), 0) << err;
  EXPECT_EQ(Run({"/DB:x", "/ExportHstResults:1", "/ExcelFile:" + page, "/SaveAsHTML"}, out, err), 0) << err;
  EXPECT_NE(KvReadWholeFile(page).find("<html>"), std::string::npos);
  // Only one run was saved, so 12 is unknown, and the library's own text must reach the error
  // line.
  EXPECT_EQ(Run({"/DB:x", "/ExportHstResults:12"}, out, err), 1);
  EXPECT_EQ(err, "\nError: Metric generation info 12 not found.\n");
  EXPECT_EQ(Run({"/DB:x", "/GenData:Moon"}, out, err), 1);
  EXPECT_EQ(err, "\nError: Unknown data kind 'Moon'.\n");
  unsetenv("MEVVIX_HOME");
}

// Starts the real executable from an installation of its own, because the program path set for
// this process has no effect on a child.
TEST(MetricProgram, UsageAndFailingCall) {
  KvFixtureInstall fixture;
  for (const char* file : {"Metric", "libmevvix.so", "libquorlib.so"}) fixture.CopyFromBuild(file);
  fixture.CopyDictionary("metric.mld");
  const std::string journal = fixture.Root() + "/journal.txt";
  KvProgramRun usage = KvRunProgram(fixture.Bin() + "/Metric", {"/?"}, {{"MEVVIX_JOURNAL", journal}}, fixture.Root());
  EXPECT_EQ(usage.exitCode, 0);
  EXPECT_EQ(usage.out, kBanner + kUsage);
  EXPECT_EQ(usage.err, "");
  // No journal file means that the usage was printed without a library call.
  EXPECT_FALSE(std::filesystem::exists(journal));

  // Makes GenData fail with a text of 1100 characters. The line keeps 1023 of them: "abc" and 1020
  // times x.
  KvProgramRun failed = KvRunProgram(fixture.Bin() + "/Metric", {"/DB:x", "/GenData:ResourceTime"},
                                     {{"MEVVIX_FAIL", "GenData:abc"}, {"MEVVIX_ERRLEN", "1100"}}, fixture.Root());
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.err, "\nError: abc" + std::string(1020, 'x') + "\n");
}

}  // namespace
