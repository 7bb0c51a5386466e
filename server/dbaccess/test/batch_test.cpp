// Batches as the server sees them: array sizes, the failing row, ids.
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "RecordingFixture.h"
#include "SQLBatch.h"
#include "SQLException.h"

namespace {

class BatchTest : public RecordingTest {
 protected:
  // CURVAL holds the next id to hand out, so the first row written with an id column gets 17.
  void SetUp() override {
    RecordingTest::SetUp();
    server->Exec("CREATE TABLE T_ROW (ROWID_ INTEGER PRIMARY KEY, NAME VARCHAR(30), CODE INTEGER)");
    server->Exec("INSERT INTO seq.M_SEQUENCE VALUES ('T_ROW', 17)");
  }
  // Looks only at INSERT statements of the main connection, so other statements it executes do not
  // mix with the row arrays.
  std::vector<int64_t> ArraySizes() const {
    std::vector<int64_t> out;
    for (const auto& c : MainCalls("Execute"))
      if (c.text.rfind("INSERT", 0) == 0) out.push_back(c.rows);
    return out;
  }
};

TEST_F(BatchTest, RowsGoOutInArraysOfTheBatchSize) {
  for (SQLDbms dbms : kBothDbms) {
    SCOPED_TRACE(DbmsName(dbms));
    // Calls and rows of the previous DBMS are dropped, so that the sizes and the final count of
    // 2500 belong to this round alone.
    server->calls.clear();
    server->Exec("DELETE FROM T_ROW");
    SQLConnection& cn = Connect(dbms);
    int32_t code = 0;
    char name[31] = "n";
    {
      SQLBatchInsert batch(&cn);
      batch.AddTable("T_ROW");
      batch.SetIdColumn("ROWID_");
      batch.SetString("NAME", name, 30);
      batch.SetInt("CODE", &code);
      // The loop variable is the bound column itself: AddRow copies whatever code holds at that
      // moment. The limit of 1000 is reached after rows 1000 and 2000, which leaves 500 waiting at
      // the end of the loop.
      for (code = 0; code < 2500; ++code) batch.AddRow(1000);
      EXPECT_EQ(ArraySizes(), (std::vector<int64_t>{1000, 1000}));
    }  // the destructor writes the last 500
    EXPECT_EQ(ArraySizes(), (std::vector<int64_t>{1000, 1000, 500}));
    cn.Commit();
    EXPECT_EQ(server->QueryInt("SELECT COUNT(*) FROM T_ROW"), 2500);
    connection.reset();
  }
}

TEST_F(BatchTest, FailureAtRowThreeOfTenNamesThatRow) {
  for (SQLDbms dbms : kBothDbms) {
    SCOPED_TRACE(DbmsName(dbms));
    SQLConnection& cn = Connect(dbms);
    int32_t code = 0;
    char name[31] = "n";
    int tags[10];
    std::vector<SQLId> ids;
    SQLBatchInsert batch(&cn);
    batch.AddTable("T_ROW");
    batch.SetIdColumn("ROWID_");
    batch.SetString("NAME", name, 30);
    batch.SetInt("CODE", &code);
    // Ten rows stay below the limit of 20, so nothing is sent here and the Flush below meets the
    // prepared failure.
    for (code = 0; code < 10; ++code) {
      batch.AddRowTag(&tags[code]);
      batch.AddRow(20, &ids);
    }
    // Read after the rows were added but before the flush. The later check for 10 more therefore
    // shows that ids are taken by Flush, one per waiting row, and not by AddRow.
    int64_t curvalBefore = server->QueryInt("SELECT CURVAL FROM seq.M_SEQUENCE WHERE TABLENAME = 'T_ROW'");
    // The row index counts from zero: 2 is the third row. The two rows before it went through,
    // hence the count of 2 in the error text and in ProcessedRows.
    server->FailArrayRow(2, 515, "Cannot insert the value NULL into column 'NAME'");
    try {
      batch.Flush(&ids);
      FAIL() << "the flush should fail";
    } catch (const SQLException& e) {
      std::string text = e.what();
      const std::string tail = "\nROW PROCESSED COUNT: 2";
      EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
      EXPECT_EQ(e.NativeCode(), 515);
      EXPECT_EQ(text.rfind("Cannot insert the value NULL into column 'NAME'", 0), 0u);
    }
    EXPECT_EQ(batch.ProcessedRows(), 2);
    // The tag is still readable after the failure; ProcessedRows serves as the index of the row
    // that failed, which lets a caller find its source record.
    EXPECT_EQ(batch.RowTag(2), &tags[2]);
    EXPECT_TRUE(ids.empty());  // no ids of rows that were not written
    // The block taken for the batch stays used.
    EXPECT_EQ(server->QueryInt("SELECT CURVAL FROM seq.M_SEQUENCE WHERE TABLENAME = 'T_ROW'"), curvalBefore + 10);
    // The batch is empty again and goes on with the next rows.
    for (code = 10; code < 13; ++code) {
      batch.AddRowTag(&tags[code - 10]);
      batch.AddRow(20, &ids);
    }
    batch.Flush(&ids);
    ASSERT_EQ(ids.size(), 3u);
    // In the first round the sequence starts at 17, the failed flush moves it to 27, and these
    // three rows get 27, 28 and 29. The ids 17 to 26 are not given out again.
    EXPECT_EQ(ids[0].value, curvalBefore + 10);
    EXPECT_EQ(ids[2].value, curvalBefore + 12);
    // The batch outlives the connection here, because it is destroyed only at the end of the loop
    // body. Reset comes first so that its destructor has no rows left to write through a
    // connection that is gone.
    batch.Reset();
    connection.reset();
  }
}

TEST_F(BatchTest, AddRowCountsUpThenZeroAtTheFlush) {
  SQLConnection& cn = Connect(SQLDbms::SqlServer);
  int32_t code = 0;
  SQLBatchInsert batch(&cn);
  batch.AddTable("T_ROW");
  batch.SetInt("CODE", &code);
  std::vector<int> held;
  for (int i = 0; i < 4; ++i) held.push_back(batch.AddRow(3));
  // The third row fills the batch of 3 and is sent at once, so that call returns 0 and the fourth
  // row starts again at 1.
  EXPECT_EQ(held, (std::vector<int>{1, 2, 0, 1}));
  batch.Flush();
}

TEST_F(BatchTest, FlushFailureLeavesTheDestructorOnlyWhenNothingElsePasses) {
  SQLConnection& cn = Connect(SQLDbms::Oracle);
  int32_t code = 1;
  auto normalEnd = [&] {
    SQLBatchInsert batch(&cn);
    batch.AddTable("T_ROW");
    batch.SetInt("CODE", &code);
    batch.AddRow(10);
    // Armed after AddRow, with one row waiting out of 10, so the Execute that fails is the one the
    // destructor issues when the lambda ends. The exception has to get out of the destructor to
    // reach EXPECT_THROW.
    server->FailNext("Execute", 1400, "ORA-01400: cannot insert NULL");
  };
  EXPECT_THROW(normalEnd(), SQLException);
  auto unwinding = [&] {
    SQLBatchInsert batch(&cn);
    batch.AddTable("T_ROW");
    batch.SetInt("CODE", &code);
    batch.AddRow(10);
    server->FailNext("Execute", 1400, "ORA-01400: cannot insert NULL");
    // Now the destructor runs while this exception is unwinding the stack. A second exception
    // leaving it would end the process, so the failed write is only logged and the first error
    // reaches the caller.
    throw std::runtime_error("converter failed");
  };
  EXPECT_THROW(unwinding(), std::runtime_error);  // not std::terminate
  EXPECT_NE(log.find("Rows of a batch were not written while another error was passing"), std::string::npos);
}

TEST_F(BatchTest, TextOfTheFullMaximumLengthSurvives) {
  SQLConnection& cn = Connect(SQLDbms::SqlServer);
  char name[30];
  // With no terminator in the array, the declared length of 30 is the only thing that ends the
  // text; reading on would leave the array.
  std::memset(name, 'x', sizeof name);  // 30 characters, no NUL
  int32_t code = 0;
  {
    SQLBatchInsert batch(&cn);
    batch.AddTable("T_ROW");
    batch.SetString("NAME", name, 30);
    batch.SetInt("CODE", &code);
    batch.AddRow(5);
    code = 1;
    // Writes six bytes, terminator included, and leaves the old x characters behind it. The stored
    // text must stop at the terminator.
    std::strcpy(name, "short");
    batch.AddRow(5);
    batch.Flush();
  }
  cn.Commit();
  EXPECT_EQ(server->QueryText("SELECT NAME FROM T_ROW WHERE CODE = 0"), std::string(30, 'x'));
  EXPECT_EQ(server->QueryText("SELECT NAME FROM T_ROW WHERE CODE = 1"), "short");
}

// Each row of a time column holds its own time in the DBMS's form, whatever
// the rows before it held: repeats, NULLs between and a return to an earlier time.
TEST(SQLRowBufferTest, TimeRowsHoldTheirOwnTimes) {
  const SQLTime a = 1173103629, b = 946684799;
  // Zero stands for NULL. The order covers a repeat (a, a), a NULL between equal times (a, 0, a),
  // a change and return (a, b, b, a) and two NULLs in a row.
  const std::vector<SQLTime> times = {a, a, 0, a, b, b, a, 0, 0, b};
  for (SQLDbms dbms : kBothDbms) {
    SCOPED_TRACE(DbmsName(dbms));
    SQLTime value = 0;
    SQLRowBuffer buffer(SQLBindValue(&value, 1, SQLVT_TIME, -1), static_cast<int32_t>(times.size()), dbms);
    // All rows are copied in before the first is checked, so a CopyIn that disturbed an earlier
    // row would show up below.
    for (size_t k = 0; k < times.size(); ++k) {
      value = times[k];
      buffer.CopyIn(static_cast<int32_t>(k));
    }
    for (size_t k = 0; k < times.size(); ++k) {
      SCOPED_TRACE(k);
      const SQLDate want(times[k], dbms);
      const int32_t row = static_cast<int32_t>(k);
      EXPECT_EQ(buffer.Indicator(row), times[k] == 0 ? SQL_INDICATOR_NULL : SQL_INDICATOR_VALUE);
      // The bytes are compared for NULL rows too: their element has to equal that of a null
      // SQLDate, with nothing left from the row before.
      EXPECT_EQ(std::memcmp(buffer.Element(row), want.Buffer(), static_cast<size_t>(buffer.ElementSize())), 0);
    }
  }
}

// A text shorter than the one its element held before leaves nothing of it.
TEST(SQLRowBufferTest, ShorterTextClearsTheRestOfItsElement) {
  char text[9] = "LONGTEXT";
  SQLRowBuffer buffer(SQLBindValue(text, 1, SQLVT_STRING, 8), 1, SQLDbms::SqlServer);
  // The eight characters fill the element completely, with no terminator inside it. The second
  // copy into the same row then has six old bytes to clear.
  buffer.CopyIn(0);
  std::strcpy(text, "AB");
  buffer.CopyIn(0);
  const unsigned char want[8] = {'A', 'B', 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(buffer.Element(0), want, sizeof want), 0);
}

// Every row's element is its own last text padded with zeros, whatever the
// other rows and its own earlier texts held: texts that grow, shrink, fill
// the element and empty it, row after row, over two rounds of the batch.
TEST(SQLRowBufferTest, EachRowHoldsItsLastTextPaddedWithZeros) {
  constexpr int32_t kSize = 12;
  char text[kSize + 1] = {};
  SQLRowBuffer buffer(SQLBindValue(text, 1, SQLVT_STRING, kSize), 3, SQLDbms::SqlServer);
  const std::pair<int32_t, std::string> writes[] = {
      {0, "FULLELEMENT!"}, {1, "ab"}, {2, "medium"},       {1, "longer text"}, {0, "x"}, {2, ""},
      {0, "abcdefgh"},     {1, "cd"}, {2, "FULLELEMENT!"}, {2, "q"},
  };
  std::string last[3];
  for (const auto& [row, value] : writes) {
    // memcpy brings no terminator, so without the clearing a short value would keep the tail of
    // the one before. The extra byte of the array ends even a text of the full 12 characters.
    std::memset(text, 0, sizeof text);
    std::memcpy(text, value.data(), value.size());
    buffer.CopyIn(row);
    last[row] = value;
    // All three rows are compared after each write, not just the one written: after row 1 becomes
    // "cd", row 0 must still hold "abcdefgh".
    for (int32_t r = 0; r < 3; ++r) {
      unsigned char want[kSize] = {};
      std::memcpy(want, last[r].data(), last[r].size());
      EXPECT_EQ(std::memcmp(buffer.Element(r), want, sizeof want), 0) << "row " << r << " after " << value;
    }
  }
}

TEST_F(BatchTest, BatchValueTextShowsTheFailingRow) {
  SQLConnection& cn = Connect(SQLDbms::Oracle);
  int32_t code = 0;
  SQLBatchInsert batch(&cn);
  batch.AddTable("T_ROW");
  batch.SetInt("CODE", &code);
  // The loop leaves code at 105, so the text checked below can only come from the row kept in the
  // buffer: index 3 of 100 to 104 is 103.
  for (code = 100; code < 105; ++code) batch.AddRow(10);
  server->FailArrayRow(3, 1, "ORA-00001: unique constraint violated");
  EXPECT_THROW(batch.Flush(), SQLException);
  EXPECT_EQ(batch.ValueText(0), "103");
}

}  // namespace
