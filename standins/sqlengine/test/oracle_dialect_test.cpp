// The Oracle dialect's rewrites: what reaches SQLite for the texts the product sends.
#include <gtest/gtest.h>

#include "Dialect.h"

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

}  // namespace
}  // namespace sqlengine
