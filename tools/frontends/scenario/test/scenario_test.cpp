// Scenario's runs: the argument table in process with a fixed clock, and the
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
#include "Scenario.h"

namespace {

const std::string kBanner = "--------------------\n Vudurorir/Scenario \n--------------------\n\n";
// Repeats the English dictionary texts as PrintScenarioUsage joins them, with the change classes
// in the same order as there, so an edit on either side must be made on both.
const std::string kUsage =
    "Usage: Scenario [/Language:<code>] followed by the options of one form\n\n"
    " 1- Copy a database into a scenario:\n      /sourcedb:<database> /scenariodb:<database>\n"
    " 2- Export a database to a file:\n      /db:<database> /export:<file>\n"
    " 3- Import a file into a database:\n      /db:<database> /import:<file>\n"
    " 4- Delete a database:\n      /deletedb:<database> [/RDBMSDelete]\n"
    " 5- Apply changes from one database to another:\n      /sourcedb:<database> /destinationdb:<database> "
    "/ApplyChanges:<[TimeFence] | [Calendar] | [MO] | [CO] | [DownTime] | [GlobalWeight] | [ResourceWeight] | "
    "[SetupClassWeight] | [SchLvlSysParam]>\n\n";
// The in-process clock moves 75 seconds between its two readings, at the start of RunOperation and
// at the elapsed line.
const std::string kElapsed = "\nElapsed time: 75 second(s).\n";

// Runs Scenario in process against the linked library and reads back the calls that it recorded in
// the journal file.
class ScenarioRun : public ::testing::Test {
 protected:
  void SetUp() override {
    install_.CopyDictionary("scenario.mld");
    journal_ = install_.Root() + "/journal.txt";
    // The folder is shared by the tests of this process, so a journal may be left from the one
    // before.
    std::filesystem::remove(journal_);
    setenv("TESSARO_JOURNAL", journal_.c_str(), 1);
    // Each of these changes how the library answers; clearing them here also undoes what a test
    // sets and does not unset.
    unsetenv("TESSARO_FAIL");
    unsetenv("TESSARO_HOME");
    unsetenv("TESSARO_ERRLEN");
  }
  void TearDown() override {
    unsetenv("TESSARO_JOURNAL");
    KvDestroyDefaultMessageSource();
  }
  // Leaves the journal alone, so calls of several runs add up unless the test deletes the file in
  // between.
  int Run(const std::vector<std::string>& args, std::string& out, std::string& err) {
    // Adapts RunScenario to KvInProcessRun by supplying the library's table.
    auto run = [](int argc, const char* const* argv, const KvSecondsClock& clock, std::ostream& o, std::ostream& e) {
      return RunScenario(argc, argv, TessaroLibrary(), clock, o, e);
    };
    return KvRunInProcess(run, "Scenario", args, out, err);
  }
  // A missing file reads as empty, which is what rows without library calls expect.
  std::string Journal() const { return KvReadWholeFile(journal_); }

  KvFixtureInstall& install_ = KvSharedInstall();
  std::string journal_;
};

// Each row gives the arguments, the library calls they must lead to, both outputs and the exit
// code. Several rows give options of two operations at once to fix their priority, or vary case
// and the leading slash to show that neither matters.
TEST_F(ScenarioRun, ArgumentTable) {
  struct Case {
    std::vector<std::string> args;
    std::string journal;
    std::string out;  // after the banner
    std::string err;
    int exitCode;
  };
  // A value runs from the first colon to the end, so C:\x.dat stays whole; the journal then
  // doubles its backslash. The last row fails on the language before the usage is printed, and its
  // line has no "Error:" before the text, as when no dictionary is open.
  const Case cases[] = {
      {{}, "", kUsage, "", 0},
      {{"/?"}, "", kUsage, "", 0},
      {{"/H"}, "", kUsage, "", 0},
      {{"h"}, "", kUsage, "", 0},
      {{"/import:f"}, "Initialize|ENU\n", "", "\nError: Missing option /DB.\n", 1},
      {{"/export:f"}, "Initialize|ENU\n", "", "\nError: Missing option /DB.\n", 1},
      {{"/import:a", "/export:b", "/db:x"}, "Initialize|ENU\nImportDB|x|a|0\n", kElapsed, "", 0},
      {{"/export:b", "/db:x", "/deletedb:y"}, "Initialize|ENU\nExportDB|x|b\n", kElapsed, "", 0},
      {{"/deletedb:x", "/RDBMSDELETE"}, "Initialize|ENU\nDeleteDB|x|1\n", kElapsed, "", 0},
      {{"/deletedb:x"}, "Initialize|ENU\nDeleteDB|x|0\n", kElapsed, "", 0},
      {{"/deletedb:x", "rdbmsDelete"}, "Initialize|ENU\nDeleteDB|x|1\n", kElapsed, "", 0},
      {{"/ApplyChanges:[Calendar]"}, "Initialize|ENU\nApplyChanges|[Calendar]||\n", kElapsed, "", 0},
      {{"/sourcedb:a"}, "Initialize|ENU\n", kUsage, "\nError: The copy needs both /sourcedb and /scenariodb.\n", 1},
      {{"/sourcedb:a", "/scenariodb:b"}, "Initialize|ENU\nCopyDB|a|b|\n", kElapsed, "", 0},
      {{"/SOURCEDB:a", "/scenariodb:b", "/username:u"}, "Initialize|ENU\nCopyDB|a|b|u\n", kElapsed, "", 0},
      {{"/import:C:\\x.dat", "/db:d"}, "Initialize|ENU\nImportDB|d|C:\\\\x.dat|0\n", kElapsed, "", 0},
      {{"/export", "/db:x"},
       "Initialize|ENU\n",
       kUsage,
       "\nError: The copy needs both /sourcedb and /scenariodb.\n",
       1},
      {{"/Language:xx", "/?"}, "", "", "\nLanguage not found: XX\n", 1},
  };
  for (const Case& c : cases) {
    // Run does not do this, and without it each row would also see the calls of the rows before.
    std::filesystem::remove(journal_);
    std::string out, err;
    int code = Run(c.args, out, err);
    // Labels a failed check with the first argument only; the row without arguments gets a name of
    // its own.
    std::string where = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(code, c.exitCode) << where;
    EXPECT_EQ(Journal(), c.journal) << where;
    EXPECT_EQ(out, kBanner + c.out) << where;
    EXPECT_EQ(err, c.err) << where;
  }
}

// Makes one library call fail at a time and checks that its text becomes the error line and that
// nothing is called after it.
TEST_F(ScenarioRun, FailingCallsWriteTheLibrarysText) {
  // fail names the call and the text it fails with, split by a colon.
  struct Case {
    std::string fail;
    std::vector<std::string> args;
    std::string journal;
  };
  // The failing call is recorded too, so it is the last line of each journal; when Initialize
  // fails, the export is not reached.
  const Case cases[] = {
      {"ExportDB:abc", {"/db:x", "/export:f"}, "Initialize|ENU\nExportDB|x|f\n"},
      {"Initialize:abc", {"/db:x", "/export:f"}, "Initialize|ENU\n"},
      {"CopyDB:abc", {"/sourcedb:a", "/scenariodb:b"}, "Initialize|ENU\nCopyDB|a|b|\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(journal_);
    setenv("TESSARO_FAIL", c.fail.c_str(), 1);
    std::string out, err;
    EXPECT_EQ(Run(c.args, out, err), 1) << c.fail;
    EXPECT_EQ(err, "\nError: abc\n") << c.fail;
    // Neither the usage nor an elapsed line follows the banner when the library fails.
    EXPECT_EQ(out, kBanner) << c.fail;
    EXPECT_EQ(Journal(), c.journal) << c.fail;
  }
}

// Copies src to scn, exports scn to x.dat and imports that as back, so the content must survive
// three operations, each in a run of its own. The refused calls and the delete then work on what
// these runs left.
TEST_F(ScenarioRun, RoundTripThroughTheStandinsFiles) {
  std::string home = install_.Root() + "/home";
  std::filesystem::create_directories(home);
  setenv("TESSARO_HOME", home.c_str(), 1);
  // A database is a file in the home folder named after it with .tdb added, so this line creates
  // the source.
  std::ofstream(home + "/src.tdb") << "data";
  std::string out, err;
  EXPECT_EQ(Run({"/sourcedb:src", "/scenariodb:scn"}, out, err), 0) << err;
  EXPECT_EQ(Run({"/db:scn", "/export:" + home + "/x.dat"}, out, err), 0) << err;
  EXPECT_EQ(Run({"/db:back", "/import:" + home + "/x.dat"}, out, err), 0) << err;
  EXPECT_EQ(KvReadWholeFile(home + "/back.tdb"), "data");
  // A name that leads out of the home folder is refused, and the error repeats it as given.
  EXPECT_EQ(Run({"/deletedb:../src"}, out, err), 1);
  EXPECT_EQ(err, "\nError: Invalid database name '../src'.\n");
  // The list is split into classes: [Calendar] passes, and the error names the unknown one without
  // its brackets.
  EXPECT_EQ(Run({"/sourcedb:src", "/destinationdb:back", "/ApplyChanges:[Calendar] | [Moon]"}, out, err), 1);
  EXPECT_EQ(err, "\nError: Unknown change class 'Moon'.\n");
  EXPECT_EQ(Run({"/deletedb:scn"}, out, err), 0) << err;
  EXPECT_FALSE(std::filesystem::exists(home + "/scn.tdb"));
  unsetenv("TESSARO_HOME");
}

// The program itself, copied into a fixture installation of its own.
class ScenarioProgram : public ::testing::Test {
 protected:
  // The program, both libraries and the dictionary must lie in one installation, since the child
  // looks them up from its own path.
  void SetUp() override {
    for (const char* file : {"Scenario", "libtessaro.so", "libquorlib.so"}) fixture_.CopyFromBuild(file);
    fixture_.CopyDictionary("scenario.mld");
    journal_ = fixture_.Root() + "/journal.txt";
  }
  // Takes env by value because the journal's setting is added to it for each run.
  KvProgramRun Run(const std::vector<std::string>& args, std::vector<std::pair<std::string, std::string>> env = {}) {
    env.emplace_back("TESSARO_JOURNAL", journal_);
    return KvRunProgram(fixture_.Bin() + "/Scenario", args, env, fixture_.Root());
  }
  // A member, not the shared installation: each test gets a new folder, so deleting its dictionary
  // cannot disturb the others.
  KvFixtureInstall fixture_;
  std::string journal_;
};

// The dictionary is removed last, since the runs before need its texts.
TEST_F(ScenarioProgram, UsageFailureAndMissingDictionary) {
  KvProgramRun usage = Run({});
  EXPECT_EQ(usage.exitCode, 0);
  EXPECT_EQ(usage.out, kBanner + kUsage);
  EXPECT_EQ(usage.err, "");
  // The usage run must not have called the library, so no journal was created.
  EXPECT_FALSE(std::filesystem::exists(journal_));

  KvProgramRun failed = Run({"/db:x", "/export:f"}, {{"TESSARO_FAIL", "ExportDB:abc"}});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.err, "\nError: abc\n");

  // The 1100 characters asked for are cut to 1023: the 3 of "abc" and 1020 times x.
  KvProgramRun longText = Run({"/db:x", "/export:f"}, {{"TESSARO_FAIL", "ExportDB:abc"}, {"TESSARO_ERRLEN", "1100"}});
  EXPECT_EQ(longText.exitCode, 1);
  EXPECT_EQ(longText.err, "\nError: abc" + std::string(1020, 'x') + "\n");

  std::filesystem::remove(fixture_.Languages() + "/scenario.mld");
  KvProgramRun missing = Run({"/?"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "\nMessage file not found ('" + fixture_.Bin() + "/../Languages/scenario.mld').\n");
  // The banner is written before the dictionary is opened, so it appears even here, while the
  // usage that needs the texts does not.
  EXPECT_EQ(missing.out, kBanner);
}

}  // namespace
