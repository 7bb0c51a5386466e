// The program's system parameter phase: /SYSONLY's early end with the values
// committed, and an unreadable /SYS: file.
#include <gtest/gtest.h>

#include "OldDb.h"
#include "ProgramRunner.h"

namespace duvodu {

using duvodutest::OldDb;
using namespace duvodutest;

namespace {

// Runs the conversion script as a separate process in the suite's work folder, then judges the run
// by its exit code, the text in stdout.txt and the rows left in target.db. Convert puts the schema
// path and work folder before the program's own switches and replaces the result's out with
// stdout.txt. Query has to come after it, once the process has ended, so it sees only what the run
// committed.
class SysParamRuns : public SampleSuite<SysParamRuns> {
 public:
  static constexpr const char* kSample = "empty";
  static constexpr const char* kWorkPattern = "/tmp/spXXXXXX";

 protected:
  Result Convert(std::vector<std::string> args, bool keep = false) {
    std::vector<std::string> argv = {"/bin/sh", ConvertScript()};
    if (keep) argv.push_back("--keep");
    argv.insert(argv.end(), {db_->SchemaPath(), work_});
    argv.insert(argv.end(), args.begin(), args.end());
    Result r = duvodutest::Run(argv, {{"KV_BUILD_DIR", BuildDir()}}, work_);
    r.out = ReadFile(work_ + "/stdout.txt");
    return r;
  }
  std::string Query(const std::string& sql) { return QueryTarget(work_ + "/target.db", sql); }
};

// The file's three codes give 118 = 2 (0.01 has four characters, less 2), 54 = 1 (UACEBT's 0
// inverted) and 117 = 7. Number 159 becomes 2 without a line of its own.
TEST_F(SysParamRuns, SysOnlyCommitsTheValuesAndTouchesNothingElse) {
  const std::string file = work_ + "/ulvar.sys";
  std::ofstream(file, std::ios::binary) << "PREDBL=0.01\r\nUACEBT=0\r\nTPECDL=7\r\n";
  const Result r = Convert({"/SYS:" + file, "/SYSONLY", "/NOAUTOCOMMIT"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Query("SELECT PARAMNUMBER, PARAMVALUE FROM M_SYSPARAM WHERE PARAMNUMBER IN (54, 117, 118, 159) "
                  "ORDER BY PARAMNUMBER"),
            "54|1\n117|7\n118|2\n159|2\n");
  EXPECT_NE(r.out.find("Revising " + file + " ...\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Validation phase"), std::string::npos) << r.out;
  EXPECT_EQ(Query("SELECT COUNT(*) FROM M_UOM"), "0\n");
  EXPECT_FALSE(std::filesystem::exists(work_ + "/logs/hash.bin"));
}

TEST_F(SysParamRuns, UnreadableFileEndsWith255) {
  const Result r = Convert({"/SYS:" + work_ + "/nosuch.sys", "/SYSONLY"});
  EXPECT_EQ(r.exitCode, 255) << r.out << r.err;
  EXPECT_NE(r.out.find("Invalid system parameters file name (" + work_ + "/nosuch.sys).\n"), std::string::npos)
      << r.out;
}

}  // namespace

}  // namespace duvodu
