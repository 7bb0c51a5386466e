// The sequence table against the SQL Server stand-in: fresh-run reset,
// resume reload raised past the rows already written, the notes of an
// interrupted step removed, and a missing M_SEQUENCE row refused up front.
#include <gtest/gtest.h>

#include <set>

#include "IdMap.h"
#include "KVCOREException.h"
#include "TestRun.h"
#include "ResumeFolder.h"
#include "SQLBatch.h"
#include "SQLConnection.h"
#include "SequenceTable.h"
#include "TestTarget.h"

namespace duvodu {

using duvodutest::ResumeFolder;

namespace {

using duvodutest::TestTarget;

const std::vector<std::string> kTables = {"M_CALENDAR", "M_NOTE", "M_ITEMUOM", "M_WORKSHIFT"};

class SequenceTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { target_ = new TestTarget(); }
  static void TearDownTestSuite() {
    delete target_;
    target_ = nullptr;
  }
  void SetUp() override {
    for (const char* t : {"M_NOTE", "M_CALENDAR", "M_WORKSHIFT"}) target_->Execute(std::string("DELETE FROM ") + t);
    for (const auto& t : kTables) SetCurval(t, 1);
    duvodutest::CurrentTestRun().Sequences().Clear();
  }
  static void SetCurval(const std::string& table, int value) {
    target_->Execute("UPDATE M_SEQUENCE SET CURVAL = " + std::to_string(value) + " WHERE TABLENAME = '" + table + "'");
  }
  static std::string Curval(const std::string& table) {
    return target_->QueryValue("SELECT CURVAL FROM M_SEQUENCE WHERE TABLENAME = '" + table + "'");
  }
  static void AddRows(const std::string& insert, int first, int last) {
    for (int id = first; id <= last; ++id) target_->Execute(insert + "(" + std::to_string(id) + ")");
  }
  static int32_t Counter(const std::string& table) {
    const int32_t* c = duvodutest::CurrentTestRun().Sequences().Counter(table);
    return c ? *c : -999;
  }
  static TestTarget* target_;
  duvodutest::TestRun run_;  // first: the folder is its
  ResumeFolder folder_;
};
TestTarget* SequenceTables::target_ = nullptr;

TEST_F(SequenceTables, FreshRunRestartsAtOneAndWritesBackWhatWasHandedOut) {
  SetCurval("M_CALENDAR", 77);
  InitSequenceTable(duvodutest::CurrentTestRun(), kTables);
  EXPECT_EQ(ResumeFolder::Messages(), "Initializing sequence table...done\n");
  EXPECT_EQ(Curval("M_CALENDAR"), "1");
  for (const auto& t : kTables) EXPECT_EQ(Counter(t), 1) << t;
  *duvodutest::CurrentTestRun().Sequences().Counter("M_CALENDAR") += 10;  // ten calendars converted
  duvodutest::CurrentTestRun().Sequences().WriteBack();
  target_->Connection().Commit();
  EXPECT_EQ(Curval("M_CALENDAR"), "11");
  EXPECT_EQ(Curval("M_NOTE"), "1");
}

// A save point writes back only the counters that moved since the row last
// held them; the row of a counter that stood still is not sent again (seen
// here by changing it behind the run's back), while a failure writes them all.
TEST_F(SequenceTables, WriteBackSendsOnlyTheCountersThatMoved) {
  InitSequenceTable(duvodutest::CurrentTestRun(), kTables);
  *duvodutest::CurrentTestRun().Sequences().Counter("M_CALENDAR") += 10;
  *duvodutest::CurrentTestRun().Sequences().Counter("M_WORKSHIFT") += 2;
  duvodutest::CurrentTestRun().Sequences().WriteBack();
  target_->Connection().Commit();
  SetCurval("M_CALENDAR", 5);
  SetCurval("M_WORKSHIFT", 5);
  *duvodutest::CurrentTestRun().Sequences().Counter("M_WORKSHIFT") += 1;
  duvodutest::CurrentTestRun().Sequences().WriteBack();
  target_->Connection().Commit();
  EXPECT_EQ(Curval("M_CALENDAR"), "5");  // not sent again
  EXPECT_EQ(Curval("M_WORKSHIFT"), "4");
  duvodutest::CurrentTestRun().Sequences().WriteBackAfterFailure();
  target_->Connection().Commit();
  EXPECT_EQ(Curval("M_CALENDAR"), "11");
  EXPECT_EQ(Curval("M_WORKSHIFT"), "4");
}

TEST_F(SequenceTables, ResumeRaisesCountersPastWrittenRowsAndDropsTheInterruptedNotes) {
  struct Case {
    int savedNotes;  // M_NOTE's CURVAL of the last save point
    int notesLeft;   // rows of M_NOTE after the reload
    int nextNote;
  };
  // 1 is also the value of a target whose counters were never written back:
  // it says nothing about which notes are the interrupted step's, so none go.
  for (const Case& c : {Case{1, 40, 41}, Case{30, 29, 30}}) {
    SCOPED_TRACE(c.savedNotes);
    SetUp();
    AddRows("INSERT INTO M_NOTE (NOTEID) VALUES ", 1, 40);
    AddRows("INSERT INTO M_CALENDAR (CALENDARID) VALUES ", 1, 40);
    AddRows("INSERT INTO M_WORKSHIFT (WORKSHIFTID) VALUES ", 1, 3);
    SetCurval("M_NOTE", c.savedNotes);
    SetCurval("M_CALENDAR", 1);     // stale: a killed run wrote 40 calendars
    SetCurval("M_WORKSHIFT", 100);  // ahead of the rows: kept
    SetCurval("M_ITEMUOM", 5);      // no id column: kept
    LoadSequenceTables(duvodutest::CurrentTestRun(), kTables);
    RaiseSequenceCounters(duvodutest::CurrentTestRun());
    EXPECT_EQ(target_->Count("M_NOTE"), c.notesLeft);
    EXPECT_EQ(Counter("M_NOTE"), c.nextNote);
    EXPECT_EQ(Counter("M_CALENDAR"), 41);
    EXPECT_EQ(Counter("M_WORKSHIFT"), 100);
    EXPECT_EQ(Counter("M_ITEMUOM"), 5);
  }
  // The failure handler leaves M_NOTE at its save-point value for the next resume.
  *duvodutest::CurrentTestRun().Sequences().Counter("M_NOTE") += 5;
  duvodutest::CurrentTestRun().Sequences().WriteBackAfterFailure();
  target_->Connection().Commit();
  EXPECT_EQ(Curval("M_NOTE"), "30");
  EXPECT_EQ(Curval("M_CALENDAR"), "41");
}

TEST_F(SequenceTables, ATableWithoutASequenceRowStopsTheRunBeforeAnythingChanges) {
  target_->Execute("DELETE FROM M_SEQUENCE WHERE TABLENAME = 'M_WORKSHIFT'");
  SetCurval("M_CALENDAR", 77);
  SetCurval("M_NOTE", 3);
  AddRows("INSERT INTO M_NOTE (NOTEID) VALUES ", 1, 5);
  for (const bool resume : {false, true}) {
    try {
      resume ? LoadSequenceTables(duvodutest::CurrentTestRun(), kTables)
             : InitSequenceTable(duvodutest::CurrentTestRun(), kTables);
      ADD_FAILURE() << "a missing row must stop the run";
    } catch (const KvException& e) {
      EXPECT_EQ(std::string(e.what()), "Error! No row in M_SEQUENCE for the target table M_WORKSHIFT.");
    }
    target_->Connection().Rollback();  // as the failure handler's end would
    EXPECT_EQ(Curval("M_CALENDAR"), "77");
    EXPECT_EQ(target_->Count("M_NOTE"), 5);
  }
  target_->Execute("INSERT INTO M_SEQUENCE (TABLENAME, CURVAL) VALUES ('M_WORKSHIFT', 1)");
}

TEST_F(SequenceTables, NextIdOfTwoConnectionsNeverRepeatsAnId) {
  auto first = target_->Connect(), second = target_->Connect();
  std::set<int32_t> handed;
  for (int round = 0; round < 10; ++round) {
    for (SQLConnection* c : {first.get(), second.get()}) {
      SQLConnection* ids = c->Child() ? c->Child() : c;
      SQLId id;
      ids->NextId(id, "M_NOTE", 3);
      for (int k = 0; k < 3; ++k) EXPECT_TRUE(handed.insert(id.value + k).second) << id.value + k;
    }
  }
  EXPECT_EQ(handed.size(), 60u);
}

TEST_F(SequenceTables, AllocatorCopiesTheCounterAndRegisteredBatchIdsBecomeFindable) {
  InitSequenceTable(duvodutest::CurrentTestRun(), kTables);
  *duvodutest::CurrentTestRun().Sequences().Counter("M_NOTE") = 5;
  TableIdAllocator ids(duvodutest::CurrentTestRun().Sequences(), "M_NOTE", 1000);
  EXPECT_EQ(ids.Next().value, 5);
  EXPECT_EQ(ids.Next().value, 6);
  EXPECT_EQ(Counter("M_NOTE"), 5);  // the caller keeps the counter in step
  EXPECT_THROW(TableIdAllocator(duvodutest::CurrentTestRun().Sequences(), "M_NOSUCH", 1000), KvException);

  CreateIdMap();
  int32_t noteId = 0;
  SQLBatchInsert insert;
  insert.AddTable("M_NOTE");
  insert.SetInt("NOTEID", &noteId);
  BatchIdHolder holder;
  for (db_address a : {101u, 102u, 103u}) {
    noteId = ids.Next().value;
    holder.Add(a, ids.Current());
    insert.AddRow(1000);
  }
  RegisterBatchIds(holder, insert, IdKind{4});
  target_->Connection().Commit();
  EXPECT_EQ(target_->Count("M_NOTE"), 3);             // flushed
  EXPECT_TRUE(LookupNewId(102, IdKind{4}).IsNull());  // pending until the step moves them
  MovePendingIds();
  EXPECT_EQ(LookupNewId(102, IdKind{4}).value, 8);

  noteId = 50;
  holder.Add(104, SQLId(50));
  insert.AddRow(1000);
  RegisterBatchIdsIf(holder, insert, false, IdKind{4});
  target_->Connection().Commit();
  EXPECT_EQ(target_->Count("M_NOTE"), 4);
  EXPECT_EQ(PendingIdCount(), 0u);

  holder.AddAddress(105);  // a row without its id: the pairs would shift
  EXPECT_THROW(RegisterBatchIds(holder, insert, IdKind{4}), KvException);
  DestroyIdMap();
}

// The same statements on the Oracle stand-in.
TEST(SequenceTablesOracle, FreshRunAndResumeRaise) {
  TestTarget target(TestTarget::Flavour::Oracle);
  duvodutest::TestRun run;
  ResumeFolder folder;
  const std::vector<std::string> tables = {"M_CALENDAR", "M_NOTE"};
  target.Execute("UPDATE M_SEQUENCE SET CURVAL = 9 WHERE TABLENAME = 'M_CALENDAR'");
  InitSequenceTable(duvodutest::CurrentTestRun(), tables);
  EXPECT_EQ(target.QueryValue("SELECT CURVAL FROM M_SEQUENCE WHERE TABLENAME = 'M_CALENDAR'"), "1");
  for (int id = 1; id <= 4; ++id)
    target.Execute("INSERT INTO M_CALENDAR (CALENDARID) VALUES (" + std::to_string(id) + ")");
  LoadSequenceTables(duvodutest::CurrentTestRun(), tables);
  RaiseSequenceCounters(duvodutest::CurrentTestRun());
  EXPECT_EQ(*duvodutest::CurrentTestRun().Sequences().Counter("M_CALENDAR"), 5);
  *duvodutest::CurrentTestRun().Sequences().Counter("M_CALENDAR") += 2;
  duvodutest::CurrentTestRun().Sequences().WriteBack();
  target.Connection().Commit();
  EXPECT_EQ(target.QueryValue("SELECT CURVAL FROM M_SEQUENCE WHERE TABLENAME = 'M_CALENDAR'"), "7");
}

}  // namespace

}  // namespace duvodu
