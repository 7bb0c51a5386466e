// The writers' statement values (NULL, constants, now) and the single-row
// insert and update against a stand-in target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "ConversionLog.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "KVCOREException.h"
#include "SQLConnection.h"
#include "TableWriter.h"
#include "TargetReads.h"
#include "TargetTables.h"
#include "TestTarget.h"

namespace duvodu {

namespace {

using duvodutest::TestTarget;

struct ProcessRow {
  SQLId id;
  char code[51];
  double cost;
};

// Every call a second later, so that two readings of the clock differ.
std::time_t g_tick = 0;
std::time_t TickingClock() { return g_tick++; }

class RowWriters : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    target_ = new TestTarget();
    DisableConstraints();  // rows name items and notes that are not there
    target_->Connection().Commit();
  }
  static void TearDownTestSuite() {
    delete target_;
    target_ = nullptr;
  }
  void SetUp() override {
    target_->Execute("DELETE FROM M_PROCESS");
    // 2001-02-03 04:05:06 UTC: a date no server clock gives.
    g_tick = 981173106;
    SetFrameClock(TickingClock);
  }
  void TearDown() override {
    target_->Connection().Rollback();
    SetFrameClock(nullptr);
  }

  static std::string Commit(const std::string& sql) {
    target_->Connection().Commit();
    return Rows(sql);
  }
  // The rows joined: values by "|", rows by ";", NULL as "<null>".
  static std::string Rows(const std::string& sql) {
    std::string out;
    for (const auto& row : target_->Query(sql)) {
      if (!out.empty()) out += ";";
      for (size_t i = 0; i < row.size(); ++i) out += (i ? "|" : "") + row[i].value_or("<null>");
    }
    return out;
  }

  static TestTarget* target_;
};
TestTarget* RowWriters::target_ = nullptr;

TEST_F(RowWriters, StatementValuesReachEveryRowOfABatch) {
  {
    TableWriter<ProcessRow> writer("M_PROCESS");
    writer.Id("PROCESSID", &ProcessRow::id)
        .Text("CODE", &ProcessRow::code)
        .Double("STDCOST", &ProcessRow::cost)
        .Constant("ITEMID", SQLId(9))
        .Constant("NOTEID", SQLId())
        .Constant("DESCRIPTION", "it's fixed")
        .Constant("OPRCOUNT", -3)
        .Constant("MINIMUMQTY", 0.25)
        .Null("DEFAULTRANGE")
        .Now("CREATIONDATE")
        .Now("MODIFICATIONDATE");
    for (int32_t id : {1, 2}) {
      ProcessRow row{id, {}, 1.5 * id};
      std::snprintf(row.code, sizeof row.code, "P%d", id);
      writer.Add(row, 0, row.id);
    }
    writer.Flush();
  }
  EXPECT_EQ(Commit("SELECT PROCESSID, CODE, STDCOST, ITEMID, NOTEID, DESCRIPTION, OPRCOUNT, MINIMUMQTY, "
                   "DEFAULTRANGE FROM M_PROCESS ORDER BY PROCESSID"),
            "1|P1|1.5|9|<null>|it's fixed|-3|0.25|<null>;2|P2|3.0|9|<null>|it's fixed|-3|0.25|<null>");
  // One reading of the frame's clock for the statement, whatever the calls.
  const std::string dates = Rows("SELECT DISTINCT CREATIONDATE, MODIFICATIONDATE FROM M_PROCESS");
  EXPECT_EQ(dates.substr(0, 9), "2001-02-0") << dates;
  EXPECT_EQ(dates.substr(0, dates.find('|')), dates.substr(dates.find('|') + 1)) << dates;
}

TEST_F(RowWriters, RowInserterWritesEachExecutionAtOnce) {
  RowInserter<ProcessRow> insert("M_PROCESS");
  insert.Id("PROCESSID", &ProcessRow::id).Text("CODE", &ProcessRow::code).Constant("VALIDATED", 1);
  insert.Execute(ProcessRow{4, "FIRST", 0.0});
  // Written before the next execution, not held for a batch.
  EXPECT_EQ(Commit("SELECT PROCESSID, CODE, VALIDATED FROM M_PROCESS"), "4|FIRST|1");
  insert.Execute(ProcessRow{5, "SECOND", 0.0});
  EXPECT_EQ(Commit("SELECT PROCESSID, CODE, VALIDATED FROM M_PROCESS ORDER BY 1"), "4|FIRST|1;5|SECOND|1");

  // Every value in the statement's text.
  RowInserter<> constants("M_PROCESS");
  constants.Constant("PROCESSID", SQLId(6)).Constant("CODE", "O'K").Constant("DESCRIPTION", nullptr).Execute();
  EXPECT_EQ(Commit("SELECT CODE, DESCRIPTION FROM M_PROCESS WHERE PROCESSID = 6"), "O'K|<null>");

  // A refused row leaves as the database's error.
  RowInserter<> again("M_PROCESS");
  again.Constant("PROCESSID", SQLId(6));
  ScopedOutputCapture quiet;
  EXPECT_THROW(again.Execute(), KvException);
}

struct CostRow {
  double cost;
  SQLId id;
};

TEST_F(RowWriters, RowUpdaterChangesOnlyTheRowsItsConditionsName) {
  target_->Execute(
      "INSERT INTO M_PROCESS (PROCESSID, CODE, OPRCOUNT, STDCOST) VALUES (1, 'A', 0, 0), "
      "(2, 'B', 0, 0), (3, 'C', 7, 0)");
  RowUpdater<CostRow> costs("M_PROCESS");
  costs.Double("STDCOST", &CostRow::cost).Constant("OPRCOUNT", 1).Where("PROCESSID", &CostRow::id);
  costs.Execute(CostRow{2.5, 1});
  costs.Execute(CostRow{4.0, 3});

  // Conditions joined with AND; a null id in the text matches no row.
  RowUpdater<> both("M_PROCESS");
  both.Constant("CODE", "BOTH").Where("M_PROCESS.PROCESSID", SQLId(3)).Where("OPRCOUNT", SQLId(2)).Execute();
  RowUpdater<> none("M_PROCESS");
  none.Constant("CODE", "NONE").Where("PROCESSID", SQLId()).Execute();
  EXPECT_EQ(Commit("SELECT PROCESSID, CODE, OPRCOUNT, STDCOST FROM M_PROCESS ORDER BY 1"),
            "1|A|1|2.5;2|B|0|0.0;3|C|1|4.0");
}

TEST_F(RowWriters, SelectedIdsAreTheJoinsRows) {
  target_->Execute("INSERT INTO M_PROCESS (PROCESSID, CODE, OPRCOUNT) VALUES (1, 'A', 2), (2, 'B', 0), (3, 'C', 2)");
  target_->Execute("DELETE FROM M_OPERATION");
  target_->Execute("INSERT INTO M_OPERATION (OPERATIONID, CODE) VALUES (2, 'A'), (3, 'C'), (4, 'D')");
  std::vector<int32_t> ids;
  for (const SQLId& id : SelectTargetIds({"M_PROCESS", "M_OPERATION"}, "M_PROCESS.PROCESSID",
                                         "M_PROCESS.CODE = M_OPERATION.CODE AND M_PROCESS.OPRCOUNT = 2"))
    ids.push_back(id.value);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 3}));
  target_->Execute("DELETE FROM M_OPERATION");
}

}  // namespace

}  // namespace duvodu
