#include "SQLBehaviour.h"

#include <cstring>
#include <ctime>
#include <vector>

#include "SQLBatch.h"
#include "SQLConnection.h"
#include "SQLException.h"
#include "SQLModify.h"
#include "SQLSelect.h"
#include "SQLTransaction.h"

void PrintTo(const SQLBehaviourTarget& target, std::ostream* os) { *os << target.name; }

std::string SQLBehaviourName(const ::testing::TestParamInfo<SQLBehaviourTarget>& info) { return info.param.name; }

void SQLBehaviour::SetUp() {
  const auto& t = GetParam();
  server_ = t.makeServer();
  server_->Exec("CREATE TABLE T_ITEM (ITEMID " + t.intType + " PRIMARY KEY, NAME " + t.textType +
                "(30) NOT NULL, QTY " + t.doubleType + ", STAMP " + t.dateType + ", CODE " + t.intType + ")");
}

void SQLBehaviour::TearDown() {
  connection_.reset();
  server_.reset();
}

SQLConnection& SQLBehaviour::Connection() {
  if (!connection_) {
    const auto& t = GetParam();
    connection_ = std::make_unique<SQLConnection>(true, t.dbms, false);
    connection_->Connect(t.user, t.password, t.dataSource, t.database);
  }
  return *connection_;
}

void SQLBehaviour::SetSequence(const std::string& table, int32_t curval) {
  server_->Exec("DELETE FROM M_SEQUENCE WHERE TABLENAME = '" + table + "'");
  server_->Exec("INSERT INTO M_SEQUENCE (TABLENAME, CURVAL) VALUES ('" + table + "', " + std::to_string(curval) + ")");
}

namespace {
// 1999-12-31 23:59:59 as a time value.
constexpr SQLTime kMillennium = 946684799;

struct ItemRow {
  int32_t id = 0;
  char name[31] = {};
  double qty = 0;
  SQLTime stamp = 0;
  int32_t code = 0;
};

void InsertLiteral(SQLConnection& c, int32_t id, const char* name, int32_t code) {
  SQLInsert ins(&c);
  ins.AddTable("T_ITEM");
  ins.SetIntText("ITEMID", id);
  ins.SetQuotedText("NAME", name);
  ins.SetIntText("CODE", code);
  ins.Execute();
}
}  // namespace

TEST_P(SQLBehaviour, BoundInsertReadsBackTheSameValuesAndNullDefaults) {
  SQLConnection& c = Connection();
  ItemRow in;
  in.id = 1;
  std::strcpy(in.name, "it's  ");
  in.qty = 2.5;
  in.stamp = kMillennium;
  SQLNullableInt code;  // NULL
  {
    SQLInsert ins(&c);
    ins.AddTable("T_ITEM");
    ins.SetInt("ITEMID", &in.id);
    ins.SetString("NAME", in.name, 30);
    ins.SetDouble("QTY", &in.qty);
    ins.SetTime("STAMP", &in.stamp);
    ins.SetNullableInt("CODE", &code);
    ins.Execute();
    in.id = 2;
    std::strcpy(in.name, "second");
    in.stamp = 0;   // no date: NULL
    ins.Execute();  // the built statement runs again with the new values
  }
  c.Commit();
  ItemRow out;
  int32_t seven = 7;
  SQLSelect sel(&c);
  sel.BindInt("ITEMID", &out.id, 0);
  sel.BindString("NAME", out.name, sizeof out.name);
  sel.BindDouble("QTY", &out.qty, -1.0);
  sel.BindTime("STAMP", &out.stamp);
  sel.BindInt("CODE", &out.code, seven);
  sel.AddTable("T_ITEM");
  sel.AppendTrailing("ORDER BY ITEMID");
  sel.Execute();
  ASSERT_TRUE(sel.Fetch());
  EXPECT_EQ(out.id, 1);
  EXPECT_STREQ(out.name, "it's");  // trailing blanks removed
  EXPECT_DOUBLE_EQ(out.qty, 2.5);
  EXPECT_EQ(out.stamp, kMillennium);
  EXPECT_EQ(out.code, 7);  // NULL gives the default
  EXPECT_TRUE(sel.IsNull(5));
  ASSERT_TRUE(sel.Fetch());
  EXPECT_EQ(out.id, 2);
  EXPECT_EQ(out.stamp, 0);
  EXPECT_FALSE(sel.Fetch());
  EXPECT_EQ(out.code, 7);  // after the last row as well
}

TEST_P(SQLBehaviour, BoundWhereValuesSelectTheRow) {
  SQLConnection& c = Connection();
  InsertLiteral(c, 1, "a", 10);
  InsertLiteral(c, 2, "b", 20);
  InsertLiteral(c, 3, "c", 30);
  int32_t low = 15, high = 30, id = 0;
  SQLSelect sel(&c);
  sel.BindInt("ITEMID", &id, 0);
  sel.AddTable("T_ITEM");
  sel.Where().Append("CODE > ").BindInt(&low).Append(" AND CODE < ").BindInt(&high);
  sel.Execute();
  ASSERT_TRUE(sel.Fetch());
  EXPECT_EQ(id, 2);
  EXPECT_FALSE(sel.Fetch());
  low = 25;
  high = 35;
  sel.Execute();  // same text, new values
  ASSERT_TRUE(sel.Fetch());
  EXPECT_EQ(id, 3);
}

TEST_P(SQLBehaviour, NextIdReservesABlockCommittedOnTheChild) {
  SetSequence("T_ITEM", 17);
  SQLConnection& c = Connection();
  InsertLiteral(c, 1, "rolled back", 0);
  SQLId first;
  c.Child()->NextId(first, "t_item", 1000);  // lower case reads the upper-case row
  c.Rollback();
  EXPECT_EQ(first.value, 17);
  EXPECT_FALSE(first.IsNull());
  EXPECT_EQ(server_->QueryInt("SELECT CURVAL FROM M_SEQUENCE WHERE TABLENAME = 'T_ITEM'"), 1017);
  EXPECT_EQ(server_->QueryInt("SELECT COUNT(*) FROM T_ITEM"), 0);
}

TEST_P(SQLBehaviour, NextIdWithoutSequenceRowIsAnError) {
  SQLConnection& c = Connection();
  SQLId id;
  EXPECT_THROW(c.Child()->NextId(id, "NO_SUCH_TABLE", 1), SQLException);
}

TEST_P(SQLBehaviour, InsertWithIdColumnGivesConsecutiveIds) {
  SetSequence("T_ITEM", 100);
  SQLConnection& c = Connection();
  char name[31] = "n";
  SQLInsert ins(&c);
  ins.AddTable("T_ITEM");
  ins.SetIdColumn("ITEMID");
  ins.SetString("NAME", name, 30);
  std::vector<int32_t> ids;
  for (int i = 0; i < 3; ++i) {
    ins.Execute();
    ids.push_back(ins.NewId().value);
  }
  c.Commit();
  EXPECT_EQ(ids, (std::vector<int32_t>{100, 101, 102}));
  EXPECT_EQ(server_->QueryInt("SELECT CURVAL FROM M_SEQUENCE WHERE TABLENAME = 'T_ITEM'"), 103);
  EXPECT_EQ(server_->QueryInt("SELECT SUM(ITEMID) FROM T_ITEM"), 303);
}

TEST_P(SQLBehaviour, BatchInsertWritesEveryRowWithTagsAndIdsAligned) {
  SetSequence("T_ITEM", 1);
  SQLConnection& c = Connection();
  char name[31] = {};
  int32_t code = 0;
  std::vector<int> tags(2500);
  std::vector<SQLId> ids;
  {
    SQLBatchInsert batch(&c);
    batch.AddTable("T_ITEM");
    batch.SetIdColumn("ITEMID");
    batch.SetString("NAME", name, 30);
    batch.SetInt("CODE", &code);
    for (int i = 0; i < 2500; ++i) {
      code = i;
      std::snprintf(name, sizeof name, "%030d", i);  // the full 30 characters
      batch.AddRowTag(&tags[i]);
      int held = batch.AddRow(1000, &ids);
      EXPECT_EQ(held, (i + 1) % 1000);
    }
    batch.Flush(&ids);
    EXPECT_EQ(batch.ProcessedRows(), 2500);
    EXPECT_EQ(batch.RowTag(1234), &tags[1234]);
  }
  c.Commit();
  ASSERT_EQ(ids.size(), 2500u);
  EXPECT_EQ(server_->QueryInt("SELECT COUNT(*) FROM T_ITEM"), 2500);
  // Row k was given the k-th id: its CODE says which row it was.
  for (int k : {0, 999, 1000, 2499})
    EXPECT_EQ(server_->QueryInt("SELECT CODE FROM T_ITEM WHERE ITEMID = " + std::to_string(ids[k].value)), k);
  // The name in full: 30 characters (a pattern both servers read alike).
  EXPECT_EQ(
      server_->QueryInt("SELECT COUNT(*) FROM T_ITEM WHERE CODE = 7 AND NAME LIKE '" + std::string(30, '_') + "'"), 1);
  EXPECT_EQ(ids.front().value, 1);
  EXPECT_EQ(ids.back().value, 2500);
}

// The failing row is named by its tag; the processed count is the rows the
// server wrote (on SQL Server, whose drivers go on past a failing row, the
// rows after it too).
TEST_P(SQLBehaviour, BatchInsertFailingRowIsNamedAndTheWrittenRowsCounted) {
  SQLConnection& c = Connection();
  c.SetAutoCommit(true);
  char name[31] = {};
  int32_t id = 0;
  int tags[10];
  SQLBatchInsert batch(&c);
  batch.AddTable("T_ITEM");
  batch.SetInt("ITEMID", &id);
  batch.SetString("NAME", name, 30);
  std::string text;
  try {
    for (int i = 0; i < 10; ++i) {
      id = i + 1;
      std::snprintf(name, sizeof name, "row%d", i);
      if (i == 2) id = 1;  // the third row repeats the first key
      batch.AddRowTag(&tags[i]);
      batch.AddRow(10);  // the tenth row flushes the batch
    }
    FAIL() << "the batch should fail";
  } catch (const SQLException& e) {
    text = e.what();
  }
  const int64_t written = server_->QueryInt("SELECT COUNT(*) FROM T_ITEM");
  EXPECT_TRUE(written == 2 || written == 9) << written;
  const std::string tail = "\nROW PROCESSED COUNT: " + std::to_string(written);
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
  EXPECT_EQ(batch.ProcessedRows(), written);
  EXPECT_EQ(batch.FailedRow(), 2);
  EXPECT_EQ(batch.RowTag(static_cast<size_t>(batch.FailedRow())), &tags[2]);
  EXPECT_EQ(batch.HeldRows(), 0);
}

TEST_P(SQLBehaviour, BatchUpdateMatchingNothingCountsAllRows) {
  SQLConnection& c = Connection();
  int32_t code = 0, id = 0;
  SQLBatchUpdate upd(&c);
  upd.AddTable("T_ITEM");
  upd.SetInt("CODE", &code);
  upd.Where().Append("ITEMID = ").BindInt(&id);
  for (int i = 0; i < 5; ++i) {
    id = 100 + i;
    upd.AddRow(10);
  }
  upd.Flush();
  EXPECT_EQ(upd.ProcessedRows(), 5);
}

TEST_P(SQLBehaviour, ArraySelectDeliversEveryRowIncludingThePartialLastArray) {
  SQLConnection& c = Connection();
  {
    int32_t id = 0;
    char name[31] = "x";
    SQLBatchInsert batch(&c);
    batch.AddTable("T_ITEM");
    batch.SetInt("ITEMID", &id);
    batch.SetString("NAME", name, 30);
    for (id = 1; id <= 2500; ++id) batch.AddRow(1000);
    batch.Flush();
  }
  c.Commit();
  int32_t id = 0, code = 0, minusOne = -1;
  int64_t sum = 0, n = 0, notDefault = 0;
  SQLArraySelect sel(&c);
  sel.BindInt("ITEMID", &id, 0);
  sel.BindInt("CODE", &code, minusOne);
  sel.AddTable("T_ITEM");
  sel.Execute(1000);
  while (sel.Fetch()) {
    sum += id;
    ++n;
    if (code != -1) ++notDefault;  // NULL in every row: the default
  }
  EXPECT_EQ(notDefault, 0);
  EXPECT_EQ(n, 2500);
  EXPECT_EQ(sum, 2500LL * 2501 / 2);
  sel.Execute(1000);
  EXPECT_TRUE(sel.Fetch());
  try {
    sel.Execute(500);
    FAIL() << "a changed row count must be refused";
  } catch (const SQLException& e) {
    EXPECT_EQ(e.NativeCode(), 0);
  }
}

TEST_P(SQLBehaviour, NestedScopesCommitOnceAtTheOutermostEnd) {
  SQLConnection& c = Connection();
  {
    SQLTransaction outer(&c);
    {
      SQLTransaction inner(&c);
      InsertLiteral(c, 1, "a", 0);
      EXPECT_TRUE(inner.Commit());  // nested: nothing yet
    }
    c.Rollback();  // what the inner scope did is still open
    InsertLiteral(c, 2, "b", 0);
  }
  EXPECT_EQ(server_->QueryInt("SELECT COUNT(*) FROM T_ITEM"), 1);
  EXPECT_EQ(server_->QueryInt("SELECT ITEMID FROM T_ITEM"), 2);
}

TEST_P(SQLBehaviour, ExceptionThroughTheOutermostScopeRollsBack) {
  SQLConnection& c = Connection();
  try {
    SQLTransaction t(&c);
    InsertLiteral(c, 1, "a", 0);
    throw std::runtime_error("step failed");
  } catch (const std::runtime_error&) {
  }
  c.Commit();
  EXPECT_EQ(server_->QueryInt("SELECT COUNT(*) FROM T_ITEM"), 0);
}

TEST_P(SQLBehaviour, CaughtInnerFailureMakesTheOutermostCommitRefuse) {
  SQLConnection& c = Connection();
  auto run = [&] {
    SQLTransaction outer(&c);
    InsertLiteral(c, 1, "a", 0);
    try {
      SQLTransaction inner(&c);
      InsertLiteral(c, 2, "b", 0);
      throw std::runtime_error("inner step failed");
    } catch (const std::runtime_error&) {
    }
  };
  EXPECT_THROW(run(), SQLException);
  EXPECT_EQ(server_->QueryInt("SELECT COUNT(*) FROM T_ITEM"), 0);
}

TEST_P(SQLBehaviour, ServerTimeIsNow) {
  SQLConnection& c = Connection();
  SQLTime t = SQLServerTime(&c);
  std::time_t now = std::time(nullptr);
  // Wall-clock seconds: within a day of the UTC reading whatever the zone.
  EXPECT_LT(std::llabs(static_cast<long long>(t) - static_cast<long long>(now)), 86400LL);
}

TEST_P(SQLBehaviour, LiteralStatementsResetThemselves) {
  SQLConnection& c = Connection();
  SQLInsert ins(&c);
  ins.AddTable("T_ITEM");
  ins.SetIntText("ITEMID", 5);
  ins.SetQuotedText("NAME", "it's");
  ins.SetDoubleText("QTY", 0.1);
  ins.Execute();
  EXPECT_EQ(ins.SqlText(), "");
  EXPECT_EQ(ins.Tables(), "");
  SQLUpdate upd(&c);
  upd.AddTable("T_ITEM");
  upd.SetIntText("CODE", 9);
  upd.Where().Append("NAME = ").AppendQuoted("it's");
  upd.Execute();
  EXPECT_EQ(upd.AffectedRows(), 1);
  c.Commit();
  EXPECT_EQ(server_->QueryInt("SELECT CODE FROM T_ITEM WHERE ITEMID = 5"), 9);
  EXPECT_EQ(server_->QueryInt("SELECT COUNT(*) FROM T_ITEM WHERE QTY > 0.09 AND QTY < 0.11"), 1);
  SQLDelete del(&c);
  del.AddTable("T_ITEM");
  del.Where().Append("ITEMID = 5");
  del.Execute();
  EXPECT_EQ(del.AffectedRows(), 1);
}
