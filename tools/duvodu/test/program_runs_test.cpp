// Whole runs of the program through tests/e2e/convert.sh with the frame's
// test converters (duvodu_testprogram): the log and console of a run, the
// target after it, the failure handlers, and kills at named points followed
// by /RESUME, which must end with the rows an uninterrupted run writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ColumnText.h"
#include "ConverterIds.h"
#include "ConverterWalks.h"
#include "IdMap.h"
#include "Notes.h"
#include "OldDb.h"
#include "OldSchema.h"
#include "ProgramRunner.h"
#include "TargetTables.h"
#include "TestRun.h"
#include "tdd_records.h"

namespace duvodu {

using duvodutest::OldDb;
using namespace duvodutest;
using namespace oldrec;

namespace {

// One table the test converters fill and where its rows come from. ExpectedRows reads the old side
// (recordType, codeSize, noteField, ownerSet) and TargetRows the new side (table, ownerSet), so an
// entry has to agree with both.
struct Converted {
  const char* table;
  const char* id;
  int32_t recordType;
  size_t codeSize;
  int32_t noteField;
  int32_t ownerSet;  // 0: none
};
// Only the setups have an owner, and that owner is a setup class. Both row readers build on this:
// ExpectedRows reads the owner's code with the class's size, TargetRows looks it up in
// M_SETUPCLASS. An entry owned by another record type would need changes in both.
constexpr Converted kConverted[] = {
    {"M_CALENDAR", "CALENDARID", kDbhor, dbhor::kCodhorSize, dbhor::kNothorField, 0},
    {"M_SETUPCLASS", "SETUPCLASSID", kDbcla, dbcla::kCodclaSize, dbcla::kNotclaField, 0},
    {"M_SETUP", "SETUPID", kDbajs, dbajs::kCodajsSize, dbajs::kNotajsField, kSetClassSetups},
};

// A note may span several lines while QueryTarget's text is split at line ends, so a note "a",
// newline, "b" is compared as "a~b". TargetRows makes the same replacement in SQL with char(10);
// the two must use the same character.
std::string Flat(std::string text) {
  std::replace(text.begin(), text.end(), '\n', '~');
  return text;
}

// The rows the test converters must write, read from the old records:
// "code|owner code|note" per row, sorted. Ids are compared through them.
std::vector<std::string> ExpectedRows(const OldDb& db, const Converted& c) {
  // Kept in a local until the function returns, so that what Open gives lasts through the walk
  // over the records, although nothing below names it.
  auto open = db.Open();
  std::vector<std::string> rows;
  ForEachRecord(c.recordType, [&](OldRecord& r) {
    std::string owner;
    if (c.ownerSet) {
      // Peek reaches the owning class while the walk stays on r. The code goes through ColumnText
      // with the same limit of 50 as the row's own code, so both are in the form the target holds.
      owner = ColumnText(OldRecord::Peek(r.Owner(c.ownerSet)).RawText(kCode, dbcla::kCodclaSize), 50);
    }
    // ReadNoteLines gets the run and the field but no record, so this call belongs inside the
    // walk, while r is the record at hand.
    const auto lines = ReadNoteLines(duvodutest::CurrentTestRun(), c.noteField);
    std::string note = lines.empty() ? "" : ColumnText(JoinNoteLines(lines), 2000);
    rows.push_back(ColumnText(r.RawText(kCode, c.codeSize), 50) + "|" + owner + "|" + Flat(note));
  });
  // Neither the walk's order nor the query's is part of the comparison, so both lists are sorted
  // before they are compared.
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<std::string> TargetRows(const std::string& mainFile, const Converted& c) {
  // The owner's key is resolved to the class's code, since keys may differ between runs that are
  // equally right. A table without owners yields the empty text, as in ExpectedRows.
  const std::string owner =
      c.ownerSet ? "(SELECT o.CODE FROM M_SETUPCLASS o WHERE o.SETUPCLASSID = t.SETUPCLASSID)" : "''";
  // A row without a note has no match in M_NOTE; IFNULL turns that NULL into the empty text
  // ExpectedRows gives for a record without note lines.
  auto rows = Lines(QueryTarget(
      mainFile, std::string("SELECT t.CODE, ") + owner +
                    ", REPLACE(IFNULL((SELECT n.NOTE FROM M_NOTE n WHERE n.NOTEID = t.NOTEID), ''), char(10), '~') "
                    "FROM " +
                    c.table + " t"));
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Tests call Convert one or more times on the same work directory, then read what the run left
// there: the log, the two target databases and the files under "logs".
class FrameRuns : public SampleSuite<FrameRuns> {
 public:
  // The expected numbers rest on this sample: the log test wants 2 calendars, 3 classes and 5
  // setups, and the map sizes count the 2 calendars.
  static constexpr const char* kSample = "happy";
  static constexpr const char* kWorkPattern = "/tmp/frXXXXXX";

 protected:
  // With keep, "--keep" goes ahead of the schema path and work directory; the options for the
  // program follow them. Tests pass keep for a second run that has to meet the target the first
  // one left.
  Result Convert(std::vector<std::string> options, std::vector<std::pair<std::string, std::string>> env = {},
                 bool keep = false) {
    std::vector<std::string> argv = {"/bin/sh", ConvertScript()};
    if (keep) argv.push_back("--keep");
    argv.push_back(db_->SchemaPath());
    argv.push_back(work_);
    for (auto& o : options) argv.push_back(o);
    env.push_back({"KV_DUVODU", BinDir() + "/duvodu_testprogram"});
    env.push_back({"KV_BUILD_DIR", std::filesystem::path(BinDir()).parent_path().string()});
    // Read at each call, so a test sets kill_ for one run and clears it before the next.
    env.push_back({"DUVODU_TEST_KILL_AT", KillAt()});
    Result r = duvodutest::Run(argv, env, work_);
    // The program's console text is taken from the file in the work directory and replaces what
    // the script itself printed; r.err and the exit code remain those of the script.
    r.out = ReadFile(work_ + "/stdout.txt");
    return r;
  }
  virtual std::string KillAt() const { return kill_; }
  std::string MainFile() const { return work_ + "/target.db"; }
  std::string Log() const { return ReadFile(work_ + "/run.log"); }
  std::string Query(const std::string& sql) const { return QueryTarget(MainFile(), sql); }
  // The key counters are in a database file of their own, beside the one for the tables.
  std::string SequenceQuery(const std::string& sql) const {
    return QueryTarget(work_ + "/data/target.sequence.sqlite", sql);
  }

  // The rows, keys, counters, notes, indexes and constraints a finished run leaves.
  void ExpectFinishedTarget() {
    // Adds up the rows of the three tables that refer to a note, for the comparison with M_NOTE
    // after the loop.
    long long notes = 0;
    for (const Converted& c : kConverted) {
      EXPECT_EQ(TargetRows(MainFile(), c), ExpectedRows(*db_, c)) << c.table;
      // Keys 1, 2, 2 would give 3 - 2 = 1. A NULL key shows too, as COUNT(DISTINCT) leaves it out
      // while COUNT(*) counts it.
      EXPECT_EQ(Query(std::string("SELECT COUNT(*) - COUNT(DISTINCT ") + c.id + ") FROM " + c.table), "0\n")
          << "repeated keys in " << c.table;
      const std::string max = Query(std::string("SELECT IFNULL(MAX(") + c.id + "), 0) FROM " + c.table);
      const std::string curval =
          SequenceQuery(std::string("SELECT CURVAL FROM M_SEQUENCE WHERE TABLENAME = '") + c.table + "'");
      // The counter must be past the highest key in use: with keys 1 and 2 it has to be at least
      // 3, or a later insert could take a key again. A counter row that is missing gives an empty
      // text, on which stoll throws and fails the test.
      EXPECT_GT(std::stoll(curval), std::stoll(max)) << c.table;
      notes += std::stoll(Query(std::string("SELECT COUNT(NOTEID) FROM ") + c.table));
    }
    // COUNT(NOTEID) skips NULLs, so the sum equals the rows of M_NOTE only if each note has one
    // row referring to it. A resumed run that wrote a note twice would leave more notes than
    // references.
    EXPECT_EQ(std::stoll(Query("SELECT COUNT(*) FROM M_NOTE")), notes) << "notes nothing refers to";
    EXPECT_GT(std::stoll(SequenceQuery("SELECT CURVAL FROM M_SEQUENCE WHERE TABLENAME = 'M_NOTE'")),
              std::stoll(Query("SELECT IFNULL(MAX(NOTEID), 0) FROM M_NOTE")));
    ExpectIndexesAndConstraints();
  }

  void ExpectIndexesAndConstraints() { ExpectIndexesAndConstraintsOf(MainFile()); }

  std::string kill_;
};

TEST_F(FrameRuns, FreshRunLogsItsPhasesAndConvertsEveryRecord) {
  const Result r = Convert({});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  // Matched with regex_match, so the pattern has to cover the whole log: an extra line, a missing
  // phase or another order fails. Only the build number, times and durations are left open.
  const std::regex sequence(
      "-{59}\n"
      "Build number: \\d+\\.\\d+\\.\\d+\\.\\d+\n"
      "Start Time: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n\n"
      "Initialising UV4 Components\\.\\.\\.\n"
      "Opening database\\.\\.\\.\n"
      "Initializing sequence table\\.\\.\\.done\n"
      "Validation phase\\.\\.\\.Done\n"
      "Disabling Constraints\\.\\.\\.Done\n"
      "Dropping indexes\\.\\.\\.Done\n"
      "Truncate Tables\\.\\.\\.Done\n"
      "Truncate Tables took \\d+ secs\n"
      "Processing DBHOR\t\t-            Calendar :        2 \\(\\d+ secs\\)\n"
      "Processing DBCLA\t\t-         Setup class :        3 \\(\\d+ secs\\)\n"
      "Processing DBAJS\t\t-               Setup :        5 \\(\\d+ secs\\)\n"
      "Updating item and transaction quantities\\.\\.\\.Done\n"
      "Saving UOM took \\d+ secs\n"
      "Updating sequence table\\.\\.\\.Done\\.\n"
      "Enabling Constraints\\.\\.\\.Done\n"
      "Creating indexes\\.\\.\\.Done\n"
      "Enabling constraints took \\d+ secs\n"
      "\n\nDeleting unnecessary files\\.\\.\\.Done\n"
      "End Time: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n\n"
      "\nDuvodu Time: \\d\\d:\\d\\d:\\d\\d(\\.\\d+)?\n");
  EXPECT_TRUE(std::regex_match(log, sequence)) << log;
  // The console carries the percentages; the log only the record type's name.
  EXPECT_NE(r.out.find("Processing DBHOR (  0%)\b\b\b\b\b 50%)\b\b\b\b\b100%)\t\t-            Calendar :"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Press any key"), std::string::npos);
  ExpectFinishedTarget();
  // These two files serve /RESUME; a finished run has to remove them.
  EXPECT_FALSE(std::filesystem::exists(work_ + "/logs/hash.bin"));
  EXPECT_FALSE(std::filesystem::exists(work_ + "/logs/execpoint.bin"));
}

TEST_F(FrameRuns, FailureHandlerPrintsTheWholeTextSavesTheMapAndEndsWithOne) {
  const Result r = Convert({}, {{"DUVODU_TEST_THROW", "1"}});
  EXPECT_EQ(r.exitCode, 1);
  // 5000 characters in all, starting with "%s%n": a text cut by a buffer or used as a format
  // string would not come out the same.
  const std::string text = "%s%n" + std::string(4996, 'x');
  EXPECT_NE(r.out.find("Exception: " + text + "\n"), std::string::npos);
  EXPECT_NE(r.err.find("SYS ERR"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(text), std::string::npos);
  const std::string log = Log();
  EXPECT_NE(log.find("\n\nHash table saved successfully\nUpdating sequence table...Done.\n"), std::string::npos) << log;
  // The map holds the calendars of save point 1 and the classes moved since.
  EXPECT_EQ(std::filesystem::file_size(work_ + "/logs/hash.bin") % 16, 0u);
  // Entries take 16 bytes, so the two calendars alone would make 32; more shows that classes were
  // saved as well.
  EXPECT_GT(std::filesystem::file_size(work_ + "/logs/hash.bin"), 16u * 2);
  EXPECT_NE(SequenceQuery("SELECT CURVAL FROM M_SEQUENCE WHERE TABLENAME = 'M_SETUPCLASS'"), "1\n");
  // The reports of the error logs in the log directory.
  EXPECT_NE(ReadFile(work_ + "/logs/TNERROR.LOG").find(text), std::string::npos);
  EXPECT_NE(ReadFile(work_ + "/logs/ERROR").find("SYS ERR"), std::string::npos);
}

// Right after a save point the map has not changed: "hash.bin" holds it
// already, and the handler says so without writing it again.
TEST_F(FrameRuns, FailureHandlerAfterASavePointFindsTheMapSaved) {
  const Result r = Convert({}, {{"DUVODU_TEST_THROW", "classes"}});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::string log = Log();
  EXPECT_NE(log.find("Exception: The setup classes fail\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n\nHash table saved successfully\nUpdating sequence table...Done.\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Hash table not saved"), std::string::npos) << log;
  // The calendars of save point 1.
  EXPECT_EQ(std::filesystem::file_size(work_ + "/logs/hash.bin"), 16u * 2);
}

TEST_F(FrameRuns, FailureHandlerWhoseWriteBackFailsStillEndsWithOne) {
  // With the sequence table dropped, the handler's own write fails too; the log then has the error
  // in place of "Done." and the exit code stays 1.
  const Result r = Convert({}, {{"DUVODU_TEST_THROW", "1"}, {"DUVODU_TEST_DROP_SEQUENCE", "1"}});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::string log = Log();
  EXPECT_NE(log.find("Updating sequence table...\nError! Sequence table not updated"), std::string::npos) << log;
  EXPECT_NE(r.err.find("SYS ERR"), std::string::npos) << r.err;
}

// A kill, then /RESUME to the end: the rows of an uninterrupted run.
struct KillCase {
  // Handed to the program as the kill point; name becomes part of the test's name, where gtest
  // takes only letters, digits and underscores.
  const char* point;
  const char* name;
};

class FrameKills : public FrameRuns, public ::testing::WithParamInterface<KillCase> {};

TEST_P(FrameKills, ResumeAfterTheKillEndsWithTheRowsOfAnUninterruptedRun) {
  kill_ = GetParam().point;
  const Result killed = Convert({});
  // A shell reports a child ended by signal 9 as 128 + 9 = 137. Asserted, because a run that never
  // reached the point would leave the resume nothing to prove.
  ASSERT_EQ(killed.exitCode, 128 + 9) << killed.out << killed.err;
  // Otherwise the resumed run would be given the same kill point.
  kill_.clear();
  const Result resumed = Convert({"/RESUME"}, {}, true);
  ASSERT_EQ(resumed.exitCode, 0) << resumed.out << resumed.err;
  const std::string log = Log();
  EXPECT_NE(log.find("\nResume mode detected!!!\n\n...loading \"SQL Id - Torvel address\" matching table.  "
                     "Please wait...\n\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("(Resume) Truncate Tables took"), std::string::npos) << log;
  ExpectFinishedTarget();
}

// The points cover a step already committed, a save point with only one of its two files renewed,
// a half-written map, a step cut off among its rows, and the index creation after the rows are in.
INSTANTIATE_TEST_SUITE_P(Points, FrameKills,
                         ::testing::Values(KillCase{"step:3:after-commit", "AfterACommit"},
                                           KillCase{"save:2:before:execpoint.bin", "BetweenHashAndExecPoint"},
                                           KillCase{"save:2:mid:hash.bin", "InTheMiddleOfHash"},
                                           KillCase{"step:3:row:2", "InsideAStep"},
                                           KillCase{"finish:indexes", "DuringIndexCreation"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameRuns, KillBeforeTheFirstSavePointLeavesNothingToResume) {
  kill_ = "step:1:row:1";
  ASSERT_EQ(Convert({}).exitCode, 128 + 9);
  kill_.clear();
  // The kill came at the first row of step 1, before a map was saved, so /RESUME must give up; the
  // run without it then has to cope with the same half-filled target.
  const Result resumed = Convert({"/RESUME"}, {}, true);
  EXPECT_EQ(resumed.exitCode, 255);
  EXPECT_NE(Log().find("Error! Hash table not restored.\n"), std::string::npos) << Log();
  const Result fresh = Convert({}, {}, true);
  ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
  ExpectFinishedTarget();
}

}  // namespace

}  // namespace duvodu
