// The SQL texts the layer builds, for both DBMS, against the texts of record.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "RecordingFixture.h"
#include "SQLException.h"
#include "SQLModify.h"
#include "SQLSelect.h"
#include "SQLText.h"

namespace {

struct TextCase {
  const char* name;
  std::function<std::string(SQLConnection&)> build;
  const char* oracle;
  const char* sqlServer;
};

template <class S>
std::string Built(S& s) {
  s.BuildText();
  return s.SqlText();
}

int32_t a = 1, b = 2, c = 3;
SQLId id;
char text[31] = "x";

const TextCase kCases[] = {
    {"PlainSelect",
     [](SQLConnection& cn) {
       SQLSelect s(&cn);
       s.AddColumnText("A");
       s.AddColumnText("B");
       s.AddTable("T");
       return Built(s);
     },
     "SELECT A,B FROM T", "SELECT A,B FROM T"},
    {"UpdateLock",
     [](SQLConnection& cn) {
       SQLSelect s(&cn);
       s.AddColumnText("A");
       s.AddColumnText("B");
       s.AddTable("T");
       s.SetUpdateLock();
       return Built(s);
     },
     "SELECT A,B FROM T FOR UPDATE NOWAIT", "SELECT A,B FROM T (UPDLOCK) "},
    {"UpdateLockAggregate",
     [](SQLConnection& cn) {
       SQLSelect s(&cn);
       s.AddColumnText("MAX(X)");
       s.AddTable("T");
       s.SetUpdateLock();
       return Built(s);
     },
     "SELECT MAX(X) FROM T", "SELECT MAX(X) FROM T (UPDLOCK) "},
    {"UpdateLockColumnsContainingKeywords",
     [](SQLConnection& cn) {
       SQLSelect s(&cn);
       s.AddColumnText("FORECASTQTY");
       s.AddColumnText("CONSUMPTIONID");
       s.AddColumnText("MINQTY");
       s.AddTable("T");
       s.Where().Append("NOTE = 'UNION' AND FORMAT = 1");
       s.SetUpdateLock();
       return Built(s);
     },
     "SELECT FORECASTQTY,CONSUMPTIONID,MINQTY FROM T WHERE NOTE = 'UNION' AND FORMAT = 1 FOR UPDATE NOWAIT",
     "SELECT FORECASTQTY,CONSUMPTIONID,MINQTY FROM T (UPDLOCK)  WHERE NOTE = 'UNION' AND FORMAT = 1"},
    {"UpdateLockUnion",
     [](SQLConnection& cn) {
       SQLSelect s(&cn);
       s.AddColumnText("A");
       s.AddTable("T");
       s.Where().Append("A IN (SELECT A FROM U UNION SELECT A FROM V)");
       s.SetUpdateLock();
       return Built(s);
     },
     "SELECT A FROM T WHERE A IN (SELECT A FROM U UNION SELECT A FROM V)",
     "SELECT A FROM T (UPDLOCK)  WHERE A IN (SELECT A FROM U UNION SELECT A FROM V)"},
    {"DistinctWhereTrailing",
     [](SQLConnection& cn) {
       SQLSelect s(&cn);
       s.SetDistinct();
       s.SetUpdateLock();
       s.AddColumnText("A");
       s.AddTable("T");
       s.AddTable("U");
       s.Where().Append("T.K = U.K");
       s.AppendTrailing("ORDER BY A");
       return Built(s);
     },
     "SELECT DISTINCT A FROM T,U WHERE T.K = U.K ORDER BY A",
     "SELECT DISTINCT A FROM T,U (UPDLOCK)  WHERE T.K = U.K ORDER BY A"},
    {"NumberingContinuesAfterColumnParameters",
     [](SQLConnection& cn) {
       SQLUpdate u(&cn);
       u.AddTable("T");
       u.SetInt("A", &a);
       u.SetString("B", text, 30);
       u.Where().Append("K = ").BindInt(&b).Append(" AND L = ").BindId(&id);
       return Built(u);
     },
     "UPDATE T SET A=:1,B=:2 WHERE K = :3 AND L = :4", "UPDATE T SET A=?,B=? WHERE K = ? AND L = ?"},
    {"ResetRestartsNumbering",
     [](SQLConnection& cn) {
       SQLSelect s(&cn);
       s.AddColumnText("A");
       s.AddTable("T");
       s.Where().Append("A = ").BindInt(&a).Append(" OR A = ").BindInt(&b);
       s.BuildText();
       s.Reset();
       s.AddColumnText("B");
       s.AddTable("U");
       s.Where().Append("B = ").BindInt(&c);
       return Built(s);
     },
     "SELECT B FROM U WHERE B = :1", "SELECT B FROM U WHERE B = ?"},
    {"InsertLiterals",
     [](SQLConnection& cn) {
       SQLInsert i(&cn);
       i.AddTable("T");
       i.SetIntText("A", 42);
       i.SetQuotedText("B", "it's");
       i.SetQuotedText("C", nullptr);
       i.SetIdText("D", SQLId(-1));
       i.SetIdText("E", SQLId(42));
       i.SetDoubleText("F", 0.1);
       i.SetDoubleText("G", 2.5);
       return Built(i);
     },
     "INSERT INTO T (A,B,C,D,E,F,G) VALUES (42,'it''s',NULL,NULL,42,0.1,2.5)",
     "INSERT INTO T (A,B,C,D,E,F,G) VALUES (42,'it''s',NULL,NULL,42,0.1,2.5)"},
    {"DateLiterals",
     [](SQLConnection& cn) {
       SQLUpdate u(&cn);
       u.AddTable("T");
       SQLTime t = 1173103629;  // 2007-03-05 14:07:09
       u.SetDate("A", SQLDate(t, cn.Dbms()));
       u.SetTimeText("B", t);
       u.SetTimeText("C", 0);
       u.SetDateLiteral("D", t);
       u.SetServerTime("E");
       return Built(u);
     },
     "UPDATE T SET A='05/03/2007 14:07:09',B='05/03/2007 14:07:09',C=NULL,"
     "D=To_Date('2007/03/05 14:07:09','YYYY/MM/DD HH24:MI:SS'),E=SYSDATE",
     "UPDATE T SET A={ts '2007-03-05 14:07:09'},B={ts '2007-03-05 14:07:09'},C=NULL,"
     "D={ts '2007-03-05 14:07:09'},E={fn NOW()}"},
    {"InsertFromSelect",
     [](SQLConnection& cn) {
       SQLSelect s(&cn);
       s.AddColumnText("A");
       s.AddColumnText("B");
       s.AddTable("U");
       SQLInsert i(&cn);
       i.AddTable("T");
       i.SetColumnText("A", nullptr);
       i.SetColumnText("B", nullptr);
       i.SetSelect(s);
       return Built(i);
     },
     "INSERT INTO T (A,B) SELECT A,B FROM U", "INSERT INTO T (A,B) SELECT A,B FROM U"},
    {"Delete",
     [](SQLConnection& cn) {
       SQLDelete d(&cn);
       d.AddTable("T");
       d.Where().Append("A = ").AppendQuoted("o'k");
       return Built(d);
     },
     "DELETE FROM T WHERE A = 'o''k'", "DELETE FROM T WHERE A = 'o''k'"},
    {"DualSelect",
     [](SQLConnection& cn) {
       SQLDualSelect s;
       s.AddColumn(cn.Dbms() == SQLDbms::Oracle ? "SYSDATE" : "{fn NOW()}");
       return Built(s);
     },
     "SELECT SYSDATE FROM Dual", "SELECT {fn NOW()} FROM m_dummy"},
    {"Subquery",
     [](SQLConnection&) {
       SQLDualSelect s;
       s.AddColumn("1");
       std::string out = "A IN ";
       return SQLAppendSubquery(out, s);
     },
     "A IN (SELECT 1 FROM Dual)", "A IN (SELECT 1 FROM m_dummy)"},
    {"OuterJoin",
     [](SQLConnection& cn) {
       SQLSelect s(&cn);
       s.AddColumnText("M_MO.MOID");
       s.AddTable("M_MO");
       s.AddOuterJoin("M_MO", "M_MOSTEP", "MOID", "");
       return Built(s);
     },
     "SELECT M_MO.MOID FROM M_MO,M_MOSTEP WHERE M_MO.MOID = M_MOSTEP.MOID(+)",
     "SELECT M_MO.MOID FROM M_MO,{oj M_MO LEFT OUTER JOIN M_MOSTEP ON M_MO.MOID = M_MOSTEP.MOID} "},
    {"ConcatenationRewrite",
     [](SQLConnection& cn) {
       SQLStatement s(&cn);
       s.SetSqlText("SELECT A||'x||y'||B FROM T");
       return Built(s);
     },
     "SELECT A||'x||y'||B FROM T", "SELECT A+ 'x||y'+ B FROM T"},
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class SqlTextTest : public RecordingTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(SqlTextTest, BuildsTheTextOfEachDbms) {
  for (SQLDbms dbms : kBothDbms) {
    SCOPED_TRACE(DbmsName(dbms));
    SQLConnection& cn = Connect(dbms);
    server->recordOnly = true;
    const TextCase& tc = GetParam();
    EXPECT_EQ(tc.build(cn), dbms == SQLDbms::Oracle ? tc.oracle : tc.sqlServer);
    connection.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, SqlTextTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

TEST_F(RecordingTest, SequenceTextsOfBothDbms) {
  server->Exec("INSERT INTO seq.M_SEQUENCE VALUES ('T_ORDER', 17)");
  for (SQLDbms dbms : kBothDbms) {
    SCOPED_TRACE(DbmsName(dbms));
    server->calls.clear();
    SQLConnection& cn = Connect(dbms);
    SQLId first;
    cn.Child()->NextId(first, "t_order", 3);
    std::vector<std::string> texts;
    for (const auto& call : server->calls)
      if (call.connection != 0 && (call.op == "Prepare" || call.op == "ExecuteDirect") &&
          call.text.find("M_Sequence") != std::string::npos)
        texts.push_back(call.text);
    ASSERT_EQ(texts.size(), 2u);
    if (dbms == SQLDbms::Oracle)
      EXPECT_EQ(texts[0],
                "SELECT M_Sequence.Curval FROM M_Sequence WHERE M_Sequence.TableName='T_ORDER' FOR UPDATE NOWAIT");
    else
      EXPECT_EQ(texts[0], "SELECT M_Sequence.Curval FROM M_Sequence (UPDLOCK)  WHERE M_Sequence.TableName='T_ORDER'");
    EXPECT_EQ(texts[1], "UPDATE M_Sequence SET M_Sequence.CurVal=" + std::to_string(first.value + 3) +
                            " WHERE M_Sequence.TableName='T_ORDER'");
    connection.reset();
  }
}

TEST_F(RecordingTest, SequenceTableNameWithQuoteCannotChangeTheText) {
  SQLConnection& cn = Connect(SQLDbms::Oracle);
  SQLId first;
  EXPECT_THROW(cn.Child()->NextId(first, "X' OR 'A'='A", 1), SQLException);
  bool quoted = false;
  for (const auto& t : server->TextsOf("Prepare"))
    quoted |= t.find("TableName='X'' OR ''A''=''A'") != std::string::npos;
  EXPECT_TRUE(quoted);
}

// A locale whose decimal point is a comma, made with localedef into a
// temporary folder when the machine has none.
bool UseCommaLocale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_ALL, name)) return true;
  std::string dir = (std::filesystem::temp_directory_path() / "dbaccess-locales").string();
  std::filesystem::create_directories(dir);
  std::string cmd = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0 && !std::filesystem::exists(dir + "/de_DE.UTF-8")) return false;
  setenv("LOCPATH", dir.c_str(), 1);
  return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

TEST_F(RecordingTest, DoubleLiteralKeepsItsPointUnderACommaLocale) {
  if (!UseCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma could be made";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  std::string sql;
  SQLAppendDouble(sql, 2.5);
  std::string sql2;
  SQLAppendDouble(sql2, 1234567.125);
  std::string sql3;
  SQLAppendDouble(sql3, 0.1);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(sql, "2.5");
  EXPECT_EQ(sql2, "1234567.125");
  EXPECT_EQ(sql3, "0.1");
  // And through a statement.
  ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8"));
  SQLConnection& cn = Connect(SQLDbms::SqlServer);
  SQLUpdate u(&cn);
  u.AddTable("T");
  u.SetDoubleText("Q", 1.5e-7);
  u.BuildText();
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(u.SqlText(), "UPDATE T SET Q=1.5e-07");
}

TEST(SqlTextHelpers, InListsGroupAtMost254Values) {
  std::vector<int32_t> values;
  for (int i = 1; i <= 300; ++i) values.push_back(i);
  std::string sql = "A";
  SQLAppendInList(sql, values, true, "A");
  EXPECT_EQ(sql.rfind("A IN (1,2,", 0), 0u);
  EXPECT_NE(sql.find(",254) OR A IN (255,"), std::string::npos);
  EXPECT_EQ(sql.substr(sql.size() - 5), ",300)");
  std::string n;
  EXPECT_EQ(SQLAppendIntOrNull(n, -1), " NULL");
  std::string l = "A";
  EXPECT_EQ(SQLAppendListItem(l, "B"), "A,B");
}

// Names that go into DDL unquoted: an ASCII letter first, then letters,
// digits, _ $ #, at most 128 characters (the servers' limit).
TEST(SqlTextHelpers, IdentifiersAreCheckedForCharactersAndLength) {
  const struct {
    std::string name;
    bool valid;
  } cases[] = {
      {"KV_USER", true},
      {"m_area", true},
      {"a_$#9", true},
      {std::string(128, 'U'), true},
      {"", false},
      {"9USER", false},
      {"_a$#9", false},
      {"#TEMP", false},
      {"$A", false},
      {"M_AREA; drop table M_NOTE", false},
      {"K\xC9V", false},
      {std::string(129, 'U'), false},
      {"KV USER", false},
      {"KV-USER", false},
      {"KV'; DROP USER X", false},
      {"KV\"USER", false},
      {std::string("K\0V", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(SQLIsIdentifier(c.name), c.valid) << c.name.size() << " " << c.name;
}

}  // namespace
