// Statement traces, error texts and the after-fetch handling.
#include <cstring>

#include "RecordingFixture.h"
#include "SQLException.h"
#include "SQLModify.h"
#include "SQLSelect.h"
#include "SQLText.h"

namespace {

TEST_F(RecordingTest, SqlServerErrorTextHoldsTheNativeCodeBeforeTheSqlText) {
  SQLConnection& cn = Connect(SQLDbms::SqlServer);
  server->FailNext("ExecuteDirect", 208, "Invalid object name 'M_NOTHERE'.");
  SQLStatement s(&cn);
  s.SetSqlText("DELETE FROM M_NOTHERE");
  try {
    s.Execute();
    FAIL();
  } catch (const SQLException& e) {
    EXPECT_STREQ(e.what(), "Invalid object name 'M_NOTHERE'.(Error: 208)DELETE FROM M_NOTHERE");
    EXPECT_EQ(e.NativeCode(), 208);
  }
  EXPECT_NE(log.find("(Error: 208)"), std::string::npos);  // logged where it happened
}

TEST_F(RecordingTest, TracesOfTheStatements) {
  SQLConnection& cn = Connect(SQLDbms::Oracle);
  server->recordOnly = true;
  int32_t qty = 5;
  SQLId id;  // -1: NULL
  SQLDate date(SQLDbms::Oracle);
  SQLUpdate u(&cn);
  u.AddTable("T");
  u.SetInt("QTY", &qty);
  u.SetQuotedText("NAME", "a");
  u.Where().Append("ID = ").BindId(&id).Append(" AND D = ").BindDate(&date);
  u.BuildText();
  std::string shortTrace;
  u.Dump(shortTrace, true);
  EXPECT_EQ(shortTrace, u.SqlText());
  std::string longTrace;
  u.Dump(longTrace, false);
  EXPECT_EQ(longTrace,
            "UPDATE\nTABLE(S): T\nFIELDS ASSIGNATION:\n\tQTY = :1 (5)\n\tNAME = 'a'\n"
            "WHERE CLAUSE: ID = :2 AND D = :3\nBINDED WHERE VARIABLES:\n\tNULL\n,\tNULL\n");
  SQLSelect s(&cn);
  char name[11];
  s.BindString("NAME", name, sizeof name);
  s.AddTable("T");
  s.Where().Append("ID = ").BindInt(&qty);
  s.BuildText();
  std::string selectTrace;
  s.Dump(selectTrace, false);
  EXPECT_EQ(selectTrace,
            "SELECT NAME FROM T WHERE ID = :1\nDETAILLED SELECT:\nTABLE(S):         T\nCOLUMN(S):        NAME\n"
            "WHERE CLAUSE:     ID = :1\nBINDED WHERE VARIABLES:\n\t5\n");
}

TEST_F(RecordingTest, FetchedTextsLoseTrailingBlanksOnly) {
  for (SQLDbms dbms : kBothDbms) {
    SCOPED_TRACE(DbmsName(dbms));
    SQLConnection& cn = Connect(dbms);
    char text[11];
    int32_t n = 0;
    SQLSelect s(&cn);
    s.BindString("V", text, sizeof text);
    s.BindInt("N", &n, 0);
    s.AddTable(
        "(SELECT 'ABC  ' AS V, 1 AS N UNION ALL SELECT '  lead', 2 UNION ALL SELECT '', 3 "
        "UNION ALL SELECT NULL, 4) X");
    s.AppendTrailing("ORDER BY N");
    s.Execute();
    std::vector<std::string> got;
    while (s.Fetch()) got.push_back(text);
    EXPECT_EQ(got, (std::vector<std::string>{"ABC", "  lead", "", ""}));
    connection.reset();
  }
}

TEST_F(RecordingTest, NullableAndIdColumnsAfterFetch) {
  SQLConnection& cn = Connect(SQLDbms::SqlServer);
  SQLId id;
  SQLNullableInt pair;
  int32_t asInt = 99;
  SQLSelect s(&cn);
  s.BindId("A", &id);
  s.BindNullableInt("B", &pair);
  s.BindIdAsInt("C", &asInt);
  s.AddTable("(SELECT 42 AS A, NULL AS B, 7 AS C UNION ALL SELECT NULL, 3, NULL) X");
  s.AppendTrailing("ORDER BY A DESC");
  s.Execute();
  ASSERT_TRUE(s.Fetch());
  EXPECT_EQ(id.value, 42);
  EXPECT_FALSE(id.IsNull());
  EXPECT_TRUE(s.IsNull(2));
  EXPECT_EQ(pair.value, -1);
  EXPECT_EQ(asInt, 7);
  ASSERT_TRUE(s.Fetch());
  EXPECT_TRUE(id.IsNull());
  EXPECT_EQ(pair.value, 3);
  EXPECT_EQ(asInt, 7);  // left as it was for NULL
}

TEST_F(RecordingTest, InsertWithLiteralsAndIdColumnTakesItsIdAtBuild) {
  server->Exec("CREATE TABLE T_LIT (LITID INTEGER, NAME TEXT)");
  server->Exec("INSERT INTO seq.M_SEQUENCE VALUES ('T_LIT', 41)");
  SQLConnection& cn = Connect(SQLDbms::Oracle);
  SQLInsert ins(&cn);
  ins.AddTable("T_LIT");
  ins.SetIdColumn("LITID");
  ins.SetQuotedText("NAME", "a");
  ins.Execute();
  EXPECT_EQ(ins.NewId().value, 41);
  EXPECT_EQ(MainCalls("Prepare").back().text, "INSERT INTO T_LIT (NAME,LITID) VALUES ('a',41)");
}

TEST_F(RecordingTest, ResetInsertForgetsItsSelect) {
  SQLConnection& cn = Connect(SQLDbms::Oracle);
  server->recordOnly = true;
  SQLSelect s(&cn);
  s.AddColumnText("A");
  s.AddTable("U");
  SQLInsert ins(&cn);
  ins.AddTable("T");
  ins.SetColumnText("A", nullptr);
  ins.SetSelect(s);
  ins.Reset();
  ins.AddTable("T");
  ins.SetIntText("A", 1);
  ins.BuildText();
  EXPECT_EQ(ins.SqlText(), "INSERT INTO T (A) VALUES (1)");
}

TEST_F(RecordingTest, DeleteByIdListUsesGroupsOf254) {
  server->Exec("CREATE TABLE T_DEL (DELID INTEGER)");
  server->Exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
      "INSERT INTO T_DEL SELECT i FROM n");
  SQLConnection& cn = Connect(SQLDbms::SqlServer);
  std::vector<SQLId> ids;
  for (int i = 1; i <= 300; ++i) ids.emplace_back(i);
  SQLDeleteByIdList("T_DEL", "DELID", ids, &cn);
  cn.Commit();
  EXPECT_EQ(server->QueryInt("SELECT COUNT(*) FROM T_DEL"), 100);
  std::vector<std::string> deletes;
  for (const auto& t : server->TextsOf("ExecuteDirect"))
    if (t.rfind("DELETE", 0) == 0) deletes.push_back(t);
  ASSERT_EQ(deletes.size(), 2u);
  EXPECT_EQ(deletes[1],
            "DELETE FROM T_DEL WHERE DELID IN (255,256,257,258,259,260,261,262,263,264,265,266,267,268,"
            "269,270,271,272,273,274,275,276,277,278,279,280,281,282,283,284,285,286,287,288,289,290,"
            "291,292,293,294,295,296,297,298,299,300)");
}

TEST(SQLExceptionTest, ReportWritesCaptionAndTextWithoutWaiting) {
  SQLException e("Invalid object name 'X'.", 208, false);
  ::testing::internal::CaptureStderr();
  e.Report();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\n--"), std::string::npos);
  EXPECT_NE(err.find("--\nInvalid object name 'X'.\n"), std::string::npos);
}

}  // namespace
