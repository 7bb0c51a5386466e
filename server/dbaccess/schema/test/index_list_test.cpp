// The built-in index list as data, and the create-index texts made from it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "SQLIndexList.h"
#include "SQLSchema.h"

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// What the schema maintenance relies on, whatever the list holds: tables in
// ascending order with consecutive rows, index names unique, column lists
// written "(A, B)" with at most three columns, and the unique flag agreeing
// with the kind the name gives (keys "_P" or "PK_", alternate keys "_A" are
// unique; foreign-key indexes "_F" and plain ones "_F2" or "_I" are not).
TEST(IndexList, TablesRowsNamesAndFlagsAgree) {
  const auto tables = SQLIndexTables();
  ASSERT_FALSE(tables.empty());
  std::set<std::string> names;
  const SQLIndexRow* next = tables[0].first;
  for (size_t t = 0; t < tables.size(); ++t) {
    const auto& table = tables[t];
    if (t > 0) {
      EXPECT_LT(std::string(tables[t - 1].name), table.name);
    }
    EXPECT_GT(table.count, 0) << table.name;
    EXPECT_EQ(table.first, next) << table.name;  // rows of one table are consecutive
    next = table.first + table.count;
    for (int i = 0; i < table.count; ++i) {
      const SQLIndexRow& row = table.first[i];
      const std::string name = row.name, columns = row.columns;
      EXPECT_TRUE(names.insert(name).second) << name;
      ASSERT_TRUE(columns.size() > 2 && columns.front() == '(' && columns.back() == ')') << name;
      int n = 1;
      for (size_t p = columns.find(", "); p != std::string::npos; p = columns.find(", ", p + 1)) ++n;
      EXPECT_EQ(columns.find(','), columns.find(", ")) << name;  // ", " separates
      EXPECT_LE(n, 3) << name;
      const bool key = EndsWith(name, "_P") || name.rfind("PK_", 0) == 0;
      const bool alternate = EndsWith(name, "_A");
      const bool plain = EndsWith(name, "_F") || EndsWith(name, "_F2") || EndsWith(name, "_I");
      EXPECT_TRUE(key || alternate || plain) << name << ": a name of no known kind";
      EXPECT_EQ(row.unique, (key || alternate) ? 1 : 0) << name;
    }
  }
}

TEST(IndexList, LookupUpperCasesAndMissesCleanly) {
  const SQLIndexTable* area = SQLFindIndexTable("m_area");
  ASSERT_NE(area, nullptr);
  EXPECT_STREQ(area->name, "M_AREA");
  ASSERT_EQ(area->count, 3);
  EXPECT_STREQ(area->first[2].name, "NOTEAREA_F");
  EXPECT_EQ(SQLFindIndexTable("M_NOSUCHTABLE"), nullptr);
  EXPECT_EQ(SQLFindIndexTable("ZZZ"), nullptr);  // after the last entry
  EXPECT_EQ(SQLFindIndexTable(""), nullptr);
}

TEST(IndexList, CreateTextsPerDbms) {
  const SQLIndexTable* first = SQLFindIndexTable("M_ACTIONTYPE");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CreateIndexText(false, 1, first->name, first->first[0]),
            "create unique  index PK_M_ACTIONTYPE on M_ACTIONTYPE(ACTIONTYPEID) on XRV_INDEX ");
  const SQLIndexTable* area = SQLFindIndexTable("M_AREA");
  EXPECT_EQ(CreateIndexText(true, 0, area->name, area->first[2]),
            "create  index NOTEAREA_F on M_AREA(NOTEID) tablespace XRV_INDEX storage ( pctincrease 50 )");
  // Another DBMS behind the ODBC name gets no storage clause.
  EXPECT_EQ(CreateIndexText(false, 0, area->name, area->first[2]), "create  index NOTEAREA_F on M_AREA(NOTEID)");
}

TEST(SchemaNames, QuotedForTheirDbms) {
  EXPECT_EQ(SQLSchema::QuoteSqlServerName("dbo", "M_AREA"), "[dbo].[M_AREA]");
  EXPECT_EQ(SQLSchema::QuoteSqlServerName("dbo", "a]; drop table x --"), "[dbo].[a]]; drop table x --]");
  EXPECT_EQ(SQLSchema::QuoteOracleName("AREA_P"), "\"AREA_P\"");
  EXPECT_ANY_THROW(SQLSchema::QuoteOracleName("A\" cascade; drop table x"));
}

}  // namespace
