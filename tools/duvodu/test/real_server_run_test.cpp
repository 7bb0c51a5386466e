// Whole runs on the SQL Server stand-in as a real server and its Linux
// drivers answer: with fixed-length parameters padded to their column size,
// narrow text read in the client's UTF-8 and keys left untrusted unless
// checked, the old database's accented texts at their full length arrive
// byte for byte and the keys end trusted; an array row the server refuses
// ends the run naming it (the rows after it written), and /RESUME gives the
// whole target; a target without the index filegroup ends the run at its start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "OldDb.h"
#include "ProgramRunner.h"
#include "TargetSnapshot.h"
#include "WholeRuns.h"

namespace duvodu {

using duvodutest::OldDb;
using namespace duvodutest;

namespace {

// A unit system's code (50 characters) and description (30) at their full
// length, with letters beyond ASCII; the old database holds them in its code
// page 437, which the reader translates into code page 1252.
const char kAccents[] = R"(
def old(text):
    return text.encode('cp437').decode('latin-1')
db.set('us_metric', cod=old('Syst\u00e8me m\u00e9trique \u00c4\u00c9\u00c5\u00c7\u00dc \u00e7\u00f1\u00df\u00e6\u00e5 '
                            'd\u00e9cimal \u00ab\u00bb \u00e0 cinq z\u00e9r'),
       des=old('Masse \u00e9talonn\u00e9e \u00e0 Z\u00fcrich \u00a3 \u00b5g.'))
)";

TEST_F(DuvoduProgram, TextsArriveAsTheOldDatabaseHoldsThemOnARealServer) {
  const OldDb db = OldDb::FromPython("happy", kAccents);
  const Result r =
      RunConvert(SampleArgs(db, work_, false), work_, {{"KV_STANDIN_DSN_KEYS", "RealServer=Yes\nClientCharset=UTF-8"}});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string main = work_ + "/target.db";
  const std::string code =
      "Syst\xe8me m\xe9trique \xc4\xc9\xc5\xc7\xdc \xe7\xf1\xdf\xe6\xe5 d\xe9"
      "cimal \xab\xbb \xe0 cinq z\xe9r";
  const std::string description =
      "Masse \xe9talonn\xe9"
      "e \xe0 Z\xfcrich \xa3 \xb5g.";
  ASSERT_EQ(code.size(), 50u);
  ASSERT_EQ(description.size(), 30u);
  EXPECT_EQ(QueryTarget(main,
                        "SELECT CODE, LENGTH(CAST(CODE AS BLOB)), DESCRIPTION, LENGTH(CAST(DESCRIPTION AS BLOB)) "
                        "FROM M_UOMSYSTEM WHERE DESCRIPTION LIKE 'Masse%'"),
            code + "|50|" + description + "|30\n");
  // No text anywhere carries blanks it was not given.
  EXPECT_EQ(QueryTarget(main, "SELECT COUNT(*) FROM M_UOM WHERE CODE LIKE '% '"), "0\n");
  EXPECT_EQ(QueryTarget(main, "SELECT COUNT(*) FROM standin_constraint_state WHERE enabled <> 1"), "0\n");
}

}  // namespace

namespace {

void OnMainFile(const std::string& mainFile, const std::string& sql) {
  const std::string command = "sqlite3 '" + mainFile + "' \"" + sql + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The server refuses one row of an array, the third of eight operation
// blocks; the rows after it are written (the driver goes on past it) and the
// run ends naming the failed row. Its /RESUME, the refusal gone, gives the
// whole target.
TEST_F(DuvoduProgram, AnArrayRowTheServerRefusesEndsTheRunAndTheResumeGivesTheWholeTarget) {
  const OldDb db = OldDb::Sample("happy");
  std::vector<std::string> args = SampleArgs(db, work_, false);
  // A first call that ends before anything changes makes the target and the data sources.
  std::vector<std::string> none = args;
  none.push_back("/NOSUCHOPTION");
  ASSERT_EQ(RunConvert(none, work_).exitCode, 1);
  const std::string main = work_ + "/target.db";
  OnMainFile(main,
             "CREATE TRIGGER refused BEFORE INSERT ON M_OPERATIONBLOCK WHEN NEW.OPERATIONBLOCKID = 3 "
             "BEGIN SELECT RAISE(ABORT, 'the third block is refused'); END");
  args.insert(args.begin(), "--keep");
  const Result failed = RunConvert(args, work_);
  EXPECT_EQ(failed.exitCode, 1) << failed.out;
  const std::string log = ReadFile(work_ + "/run.log");
  EXPECT_NE(log.find("the third block is refused (rows failed: 3; rows written: 7 of 8)"), std::string::npos) << log;
  EXPECT_EQ(QueryTarget(main, "SELECT COUNT(*), MAX(OPERATIONBLOCKID) FROM M_OPERATIONBLOCK"), "7|8\n");
  OnMainFile(main, "DROP TRIGGER refused");
  args.push_back("/RESUME");
  const Result resumed = RunConvert(args, work_);
  ASSERT_EQ(resumed.exitCode, 0) << resumed.out << resumed.err;

  const std::string work = TempDir("/tmp/dpXXXXXX");
  const Result clean = RunConvert(SampleArgs(db, work, false), work);
  ASSERT_EQ(clean.exitCode, 0) << clean.out << clean.err;
  EXPECT_EQ(duvodutest::TargetSnapshot::Read(work + "/target.db").Diff(duvodutest::TargetSnapshot::Read(main)), "");
  if (!HasFailure()) std::filesystem::remove_all(work);
}

}  // namespace

namespace {

// A target without the filegroup the indexes go to ends the run at its start,
// naming the filegroup, before anything changes.
TEST_F(DuvoduProgram, ATargetWithoutTheIndexFilegroupEndsTheRunAtItsStart) {
  const OldDb db = OldDb::Sample("happy");
  const Result r = RunConvert(SampleArgs(db, work_, false), work_, {{"KV_STANDIN_DSN_KEYS", "Filegroups=PRIMARY"}});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("The target database has no filegroup XRV_INDEX"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Disabling Constraints"), std::string::npos) << r.out;
  EXPECT_EQ(QueryTarget(work_ + "/target.db", "SELECT COUNT(*) FROM standin_constraint_state"), "0\n");
}

}  // namespace

}  // namespace duvodu
