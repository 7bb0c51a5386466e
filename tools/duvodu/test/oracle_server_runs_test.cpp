// Whole runs into the Oracle stand-in as a real client and server answer:
// text read in the client's character set (7-bit ASCII unless NLS_LANG says
// otherwise), STRING values refused without their NUL, the lock package
// granted or not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EndToEnd.h"
#include "OldDb.h"
#include "ProgramRunner.h"
#include "TargetSnapshot.h"
#include "WholeRuns.h"

namespace duvodu {

using duvodutest::OldDb;
using namespace duvodutest;

namespace {

class OracleServerRuns : public DuvoduProgram {
 protected:
  std::string Main() const { return work_ + "/target.db"; }
  // What a refused run must leave as it was: the rows, the constraints' states, the indexes.
  std::string State() const {
    return duvodutest::TargetSnapshot::Read(Main()).Text() +
           QueryTarget(Main(), "SELECT constraint_name, status FROM standin_constraints ORDER BY 1") +
           QueryTarget(Main(), "SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY 1");
  }
  void AddSetting(const std::string& line) const { std::ofstream(work_ + "/oracle.ini", std::ios::app) << line; }
};

// A resource whose code fills its 50 characters and whose name fills its 30,
// both with letters of code page 1252 beyond ASCII (the sample's "Fräse 2"
// too): every byte arrives as the old database's text translated, and every constraint ends enabled and validated.
TEST_F(OracleServerRuns, AccentedTextsAtTheirFullLengthArriveByteForByte) {
  // The old database's texts are OEM bytes (0x87 c cedilla, 0x85 a grave,
  // 0x82 e acute, 0x80 C cedilla); the target's are code page 1252's.
  const OldDb db = OldDb::FromPython(
      "happy",
      "db.set('r_lathe', cod='R-L\\x87THE-' + 'X' * 41 + '\\x80', nom='Tour \\x85 m\\x82taux \\x80' + 'Y' * 15)");
  const Result r = RunConvert(SampleArgs(db, work_, true), work_);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err << ReadFile(work_ + "/run.log");
  EXPECT_EQ(QueryTarget(Main(), "SELECT CODE, NAME FROM M_RESOURCE ORDER BY RESOURCEID"),
            "R-MILL|Fr\xe4se 2\nR-L\xe7THE-" + std::string(41, 'X') + "\xc7|Tour \xe0 m\xe9taux \xc7" +
                std::string(15, 'Y') + "\n");
  ExpectIndexesAndConstraintsOf(Main());
}

// Without EXECUTE on DBMS_LOCK the run cannot mark the target: it ends with
// 1 before anything changes and says which grant to give.
TEST_F(OracleServerRuns, WithoutTheLockGrantTheRunEndsBeforeAnythingChanges) {
  const OldDb db = OldDb::Sample("happy");
  std::vector<std::string> args = SampleArgs(db, work_, true);
  ASSERT_EQ(RunConvert(args, work_).exitCode, 0);
  const std::string before = State();
  AddSetting("DbmsLock=not granted\n");
  args.insert(args.begin() + 1, "--keep");
  const size_t earlier = ReadFile(work_ + "/run.log").size();
  const Result r = RunConvert(args, work_);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  const std::string log = ReadFile(work_ + "/run.log").substr(earlier);
  EXPECT_NE(log.find("GRANT EXECUTE ON SYS.DBMS_LOCK TO converter. This run ends without changing anything."),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Disabling Constraints"), std::string::npos) << log;
  EXPECT_EQ(State(), before);
}

// A row that breaks a key or a NOT NULL of the target is refused as it is
// written, and the run ends naming the table and the constraint; the target
// is left as a fresh run mends it. The target gets a unique key on the
// resources' names, or a NOT NULL on them; the old database two resources of
// one name, or a resource without a name (an empty text is NULL on Oracle).
TEST_F(OracleServerRuns, ARowBreakingAKeyOrANotNullEndsTheRunNamingTableAndConstraint) {
  struct Case {
    const char* name;
    const char* oldDbPatch;
    const char* uniqueKey;   // a unique key added to the target, or null
    bool notNullName;        // M_RESOURCE.NAME made NOT NULL in the target
    const char* constraint;  // the log names it
  } cases[] = {
      {"duplicate", "db.set('r_lathe', nom='Fr\\x84se 2')", "NAMERESOURCE_U", false, "NAMERESOURCE_U"},
      {"null", "db.set('r_lathe', nom='')", nullptr, true, "NAME"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string work = work_ + "/" + k.name;
    std::filesystem::create_directories(work);
    const std::string main = work + "/target.db";
    const OldDb happy = OldDb::Sample("happy");
    std::vector<std::string> args = SampleArgs(happy, work, true);
    ASSERT_EQ(RunConvert(args, work).exitCode, 0);
    if (k.uniqueKey) {
      ASSERT_EQ(duvodutest::Run(
                    {"/usr/bin/python3", "-c",
                     "import sqlite3, sys\n"
                     "db = sqlite3.connect(sys.argv[1])\n"
                     "db.execute(\"INSERT INTO standin_constraints (constraint_name, table_name, constraint_type, "
                     "column_names) VALUES (?, 'M_RESOURCE', 'U', 'NAME')\", (sys.argv[2],))\n"
                     "db.execute('CREATE UNIQUE INDEX %s ON M_RESOURCE (NAME)' % sys.argv[2])\n"
                     "db.commit()\n",
                     main, k.uniqueKey},
                    {}, work)
                    .exitCode,
                0);
    }
    if (k.notNullName) {
      // The same schema but for the NOT NULL, made afresh.
      std::string schema = ReadFile(SourceRoot() + "/schema/target/schema.txt");
      const size_t table = schema.find("table M_RESOURCE target");
      const size_t column = schema.find("column NAME TXT(30)", table);
      ASSERT_NE(column, std::string::npos);
      schema.insert(column + 19, " not-null");
      std::ofstream(work + "/schema.txt") << schema;
      for (const char* file : {"/data/target.sqlite", "/data/target.sequence.sqlite"})
        std::filesystem::remove(work + file);
      ASSERT_EQ(duvodutest::Run({BuildDir() + "/create-target-db", "--dbms", "oracle", "--data-directory",
                                 work + "/data", "--database", "target", "--schema", work + "/schema.txt"},
                                {}, work)
                    .exitCode,
                0);
    }
    const OldDb patched = OldDb::FromPython("happy", k.oldDbPatch);
    std::vector<std::string> again = SampleArgs(patched, work, true);
    again.insert(again.begin() + 1, "--keep");
    const size_t earlier = ReadFile(work + "/run.log").size();
    const Result r = RunConvert(again, work);
    const std::string log = ReadFile(work + "/run.log").substr(earlier);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err << log;
    EXPECT_NE(log.find("M_RESOURCE"), std::string::npos) << log;
    EXPECT_NE(log.find(k.constraint), std::string::npos) << log;
    EXPECT_EQ(log.find("Enabling Constraints"), std::string::npos) << log;  // refused at the row
    // A fresh run of the old database without the fault mends the target.
    args.insert(args.begin() + 1, "--keep");
    const Result mended = RunConvert(args, work);
    EXPECT_EQ(mended.exitCode, 0) << mended.out << mended.err << ReadFile(work + "/run.log");
    ExpectIndexesAndConstraintsOf(main);
  }
}

}  // namespace

}  // namespace duvodu
