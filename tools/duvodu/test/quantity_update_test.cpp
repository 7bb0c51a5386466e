// The quantity update against a target: sums per transaction type, the
// tolerance, allocations counted on both of their transactions, and what
// names nothing that was loaded.
#include <gtest/gtest.h>

#include "ConversionLog.h"
#include "QuantityUpdate.h"
#include "SQLConnection.h"
#include "SQLTransaction.h"
#include "TargetTables.h"
#include "TestTarget.h"

namespace duvodu {

namespace {

using duvodutest::TestTarget;

// The first row's values joined by blanks; a date shows as "date", NULL as "null".
std::string Joined(const TestTarget& target, const std::string& sql) {
  // Only the first row is read, so the queries below select by key.
  const auto rows = target.Query(sql);
  // Keeps a query without rows apart from a row holding an empty text.
  if (rows.empty()) return "<none>";
  std::string out;
  for (size_t i = 0; i < rows[0].size(); ++i) {
    if (i > 0) out += " ";
    const auto& v = rows[0][i];
    // NULL is tested before the value is looked into. A colon anywhere makes a value a date, which
    // suits the numbers and times queried here but would hide a text containing one.
    out += !v ? "null" : (v->find(':') != std::string::npos ? "date" : *v);
  }
  return out;
}

TEST(QuantityUpdate, TotalsRecomputedAndOnlyChangedRowsWritten) {
  // Filled by the update and read again afterwards for the counts, so it has to outlive the
  // transaction's block.
  QuantityUpdateState quantities;
  TestTarget target;
  DisableConstraints();  // as in the run: transaction 51 names no item
  target.Connection().Commit();
  // Stored totals are chosen to be either wrong or already right. Item 2 is off by 0.0000005,
  // within the tolerance, and transaction 31 carries inverse allocations of 9 that must not reach
  // item 3.
  const char* setup[] = {
      "INSERT INTO M_ITEM (ITEMID, TORECEIVEQTY, TOCONSUMEQTY, TOPRODUCEQTY, TODELIVERQTY, FIRMALLOCATIONQTY, "
      "TEMPALLOCATIONQTY) VALUES (1, 5, 0, 0, 0, 0, 0), (2, 10.0000005, 0, 0, 0, 0, 0), (3, 0, 0, 0, 0, 0, 0), "
      "(4, 0, 0, 0, 0, 0, 0)",
      "INSERT INTO M_TRANSACTION (TRANSACTIONID, ITEMID, QTY, TRANSACTIONTYPE, FIRMALLOCATIONQTY, TEMPALLOCATIONQTY, "
      "INVFIRMALLOCQTY, INVTEMPALLOCQTY) VALUES (21, 2, 10, 1, 0, 0, 0, 0), (31, 3, 7, 2, 4, 0, 9, 9), "
      "(41, 4, 2, 5, 0, 0, 1.5, 0.5), (42, 4, 6, 7, 0, 0, 0, 0), (43, 4, 1, 3, 0, 0, 0, 0), (51, 99, 8, 1, 0, 0, 0, 0)",
      "INSERT INTO M_FIRMALLOCATION (FIRMALLOCID, CONSUMPTIONID, PRODUCTIONID, QTY) VALUES (1, 41, 42, 3)",
      "INSERT INTO M_TEMPALLOCATION (TEMPALLOCID, CONSUMPTIONID, PRODUCTIONID, QTY) VALUES (1, 41, 31, 0.25), "
      "(2, NULL, 42, 0.5)",
  };
  for (const char* sql : setup) target.Connection().ExecuteText(sql);
  // The rows are committed before the update starts its own transaction.
  target.Connection().Commit();

  ScopedOutputCapture output;
  {
    SQLTransaction scope;
    UpdateItemAndTransactionQuantities(quantities);
  }
  // MODIFICATIONDATE tells whether a row was written: the setup leaves it NULL, so "date" can only
  // come from the update. For item 4, transactions 41, 42 and 43 give 2 to consume, 6 to produce
  // and 1 to deliver.
  struct Case {
    const char* name;
    std::string sql;  // the row's totals and whether it was written
    std::string expected;
  } cases[] = {
      {"stored to-receive 5 without transactions becomes 0",
       "SELECT TORECEIVEQTY, TOCONSUMEQTY, MODIFICATIONDATE FROM M_ITEM WHERE ITEMID = 1", "0.0 0.0 date"},
      {"10.0000005 against 10 is equal", "SELECT TORECEIVEQTY, MODIFICATIONDATE FROM M_ITEM WHERE ITEMID = 2",
       "10.0000005 null"},
      {"a type-2 transaction contributes nothing",
       "SELECT TORECEIVEQTY, TOCONSUMEQTY, TOPRODUCEQTY, TODELIVERQTY, MODIFICATIONDATE "
       "FROM M_ITEM WHERE ITEMID = 3",
       "0.0 0.0 0.0 0.0 null"},
      {"and is not loaded", "SELECT FIRMALLOCATIONQTY, MODIFICATIONDATE FROM M_TRANSACTION WHERE TRANSACTIONID = 31",
       "4.0 null"},
      {"types 5, 7, 3 and the inverse allocations of 3 and 5",
       "SELECT TORECEIVEQTY, TOCONSUMEQTY, TOPRODUCEQTY, TODELIVERQTY, "
       "FIRMALLOCATIONQTY, TEMPALLOCATIONQTY FROM M_ITEM WHERE ITEMID = 4",
       "0.0 2.0 6.0 1.0 1.5 0.5"},
      {"a firm allocation counts for its consumption",
       "SELECT FIRMALLOCATIONQTY, TEMPALLOCATIONQTY FROM M_TRANSACTION WHERE TRANSACTIONID = 41", "3.0 0.25"},
      {"and for its production",
       "SELECT FIRMALLOCATIONQTY, TEMPALLOCATIONQTY FROM M_TRANSACTION WHERE TRANSACTIONID = 42", "3.0 0.5"},
      {"unchanged transaction not written", "SELECT MODIFICATIONDATE FROM M_TRANSACTION WHERE TRANSACTIONID = 21",
       "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(Joined(target, c.sql), c.expected) << c.name;
  const QuantityUpdateCounts& counts = LastQuantityUpdateCounts(quantities);
  // Items 1 and 4; item 2 is equal within the tolerance and item 3 stays at zero.
  EXPECT_EQ(counts.itemsUpdated, 2);
  // Transactions 41 and 42, the two ends of the firm allocation; 21, 43 and 51 have no allocations
  // and already hold zeros.
  EXPECT_EQ(counts.transactionsUpdated, 2);
  // Transaction 51, whose item 99 does not exist.
  EXPECT_EQ(counts.transactionsWithoutItem, 1);
  EXPECT_EQ(counts.allocationsNotLoaded, 1);  // transaction 31; a NULL end names nothing
  EXPECT_NE(output.log().find("1 transactions name an item not in M_ITEM, 1 allocation ends name a transaction not "
                              "loaded"),
            std::string::npos)
      << output.log();
  // The message about skipped rows goes to the log alone.
  EXPECT_EQ(output.console(), "");
}

}  // namespace

}  // namespace duvodu
