// The Oracle dialect's rewrites: what reaches SQLite for the texts the product sends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Dialect.h"
#include "sqlengine/Admin.h"
#include "sqlengine/Session.h"

namespace sqlengine {
namespace {

TEST(OracleDialect, RewritesTheProductsTexts) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"SELECT SYSDATE FROM Dual", "SELECT datetime('now','localtime') FROM Dual"},
      {"INSERT INTO T (A, B) VALUES ('', 'x')", "INSERT INTO T (A, B) VALUES (NULL, 'x')"},
      {"UPDATE T SET D = '05/03/2007 14:07:09' WHERE N = 'a''b'",
       "UPDATE T SET D = '2007-03-05 14:07:09' WHERE N = 'a''b'"},
      {"TRUNCATE TABLE T_ITEM DROP STORAGE", "DELETE FROM \"T_ITEM\""},
      {"create unique index I on T(C) tablespace XRV_INDEX storage ( pctincrease 50 )",
       "create unique index I on T(C)  "},
      {"UPDATE M_Sequence SET M_Sequence.Curval=M_Sequence.Curval+1",
       "UPDATE M_Sequence SET \"Curval\" =M_Sequence.Curval+1"},
      {"alter table T disable constraint C",
       "UPDATE main.standin_constraints SET status = 'DISABLED' WHERE constraint_name = 'C' AND table_name = 'T'"},
      {"alter table T disable constraint \"C'x\"",
       "UPDATE main.standin_constraints SET status = 'DISABLED' WHERE constraint_name = 'C''x' AND table_name = 'T'"},
      // The key's index is the client library's part; the state is the same.
      {"alter table T disable constraint C keep index",
       "UPDATE main.standin_constraints SET status = 'DISABLED' WHERE constraint_name = 'C' AND table_name = 'T'"},
      {"alter table T disable constraint C cascade drop index",
       "UPDATE main.standin_constraints SET status = 'DISABLED' WHERE (constraint_name = 'C' AND table_name = 'T') OR "
       "(constraint_type = 'R' AND r_constraint_name = 'C')"},
  };
  for (const auto& c : cases) EXPECT_EQ(Rewrite(OracleDialect(), c.in).sql, c.out) << c.in;
}

TEST(OracleDialect, RowLocksNameTheFromTablesAndNoWait) {
  Rewritten r = Rewrite(OracleDialect(), "SELECT a.X FROM T_A a, T_B WHERE a.X = T_B.X FOR UPDATE NOWAIT");
  EXPECT_EQ(r.lockTables, (std::vector<std::string>{"T_A", "T_B"}));
  EXPECT_TRUE(r.noWait);
  EXPECT_EQ(r.sql.find("FOR"), std::string::npos) << r.sql;
  r = Rewrite(OracleDialect(), "SELECT X FROM T FOR UPDATE");
  EXPECT_EQ(r.lockTables, (std::vector<std::string>{"T"}));
  EXPECT_FALSE(r.noWait);
}

TEST(OracleDialect, RefusesWhatItDoesNotPlay) {
  for (const char* sql : {"SELECT A.X FROM A, B WHERE A.X = B.X(+)", "drop user U cascade",
                          "grant connect, resource to U", "SELECT X FROM T FOR UPDATE OF X"}) {
    try {
      Rewrite(OracleDialect(), sql);
      ADD_FAILURE() << sql;
    } catch (const ConditionError& e) {
      EXPECT_EQ(e.condition, Condition::NotSupported) << sql;
    }
  }
  EXPECT_TRUE(Rewrite(OracleDialect(), "ALTER SESSION SET NLS_SORT=BINARY").isSession);
}

// The index catalog as the schema tools read it: an index and its columns
// in order by name, every index of the user's tables (the sequence file's
// included), none of the stand-in's own tables.
TEST(OracleDialect, IndexCatalogViews) {
  char tmpl[] = "/tmp/soXXXXXX";
  const std::string dir = mkdtemp(tmpl);
  CreateDatabase(dir, "target");
  AddLogin(dir, "sa", "secret");
  {
    auto s = Session::Open(OracleDialect(), {dir, "target", "sa", "secret", ""});
    s->Execute(
        "CREATE TABLE T_A(ID INTEGER NOT NULL, NAME VARCHAR(10), CODE VARCHAR(5), CONSTRAINT PK_A PRIMARY KEY (CODE))");
    s->Execute("CREATE TABLE t_b(x INTEGER)");
    s->Execute("create unique index A_U on T_A(NAME, ID) tablespace XRV_INDEX storage ( pctincrease 50 )");
    s->Execute("create index b_x on t_b(x)");
    auto rows = [&](const std::string& sql) {
      std::string out;
      for (auto q = s->Prepare(sql); q->Step(); out += "\n")
        for (int c = 0; c < q->ColumnCount(); ++c) out += std::string(c ? "|" : "") + std::string(q->ColumnText(c));
      return out;
    };
    EXPECT_EQ(rows("SELECT * FROM user_indexes ORDER BY INDEX_NAME"),
              "A_U|T_A|UNIQUE|XRV_INDEX|50\n"
              "B_X|T_B|NONUNIQUE|XRV_INDEX|50\n"
              "SQLITE_AUTOINDEX_M_SEQUENCE_1|M_SEQUENCE|UNIQUE|XRV_INDEX|50\n"
              "SQLITE_AUTOINDEX_T_A_1|T_A|UNIQUE|XRV_INDEX|50\n");
    EXPECT_EQ(rows("SELECT * FROM user_ind_columns ORDER BY INDEX_NAME, COLUMN_POSITION"),
              "A_U|T_A|NAME|1\nA_U|T_A|ID|2\nB_X|T_B|X|1\nSQLITE_AUTOINDEX_M_SEQUENCE_1|M_SEQUENCE|TABLENAME|1\n"
              "SQLITE_AUTOINDEX_T_A_1|T_A|CODE|1\n");
    const std::string byName =
        "SELECT i.INDEX_NAME, i.TABLE_NAME, i.UNIQUENESS, c.COLUMN_NAME FROM user_indexes i, user_ind_columns c "
        "WHERE i.INDEX_NAME='%' AND i.INDEX_NAME = c.INDEX_NAME ORDER BY c.COLUMN_POSITION";
    auto named = [&](const std::string& name) {
      std::string sql = byName;
      return rows(sql.replace(sql.find('%'), 1, name));
    };
    EXPECT_EQ(named("A_U"), "A_U|T_A|UNIQUE|NAME\nA_U|T_A|UNIQUE|ID\n");
    EXPECT_EQ(named("B_X"), "B_X|T_B|NONUNIQUE|X\n");
    EXPECT_EQ(named("NONE"), "");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace sqlengine
