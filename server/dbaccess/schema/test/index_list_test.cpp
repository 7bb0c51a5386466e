// The built-in index list as data, and the create-index texts made from it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "SQLIndexList.h"
#include "SQLSchema.h"

namespace {

// The tables the conversion fills: each must have its indexes in the list.
const char* const kTargetTables[] = {"M_ALLOWED",
                                     "M_ALTBLOCKGROUP",
                                     "M_ALTBLOCKROUTE",
                                     "M_ALTMOSSUCCPRED",
                                     "M_ALTMOSTEP",
                                     "M_ALTMOSTEPGROUP",
                                     "M_ALTMOSTEPROUTE",
                                     "M_ALTTRANSACTION",
                                     "M_AREA",
                                     "M_BOMITEM",
                                     "M_BOMALTITEM",
                                     "M_CALENDAR",
                                     "M_CLASSRESET",
                                     "M_COHEADER",
                                     "M_COLINEITEM",
                                     "M_CROSSREFCUST",
                                     "M_CROSSREFSUP",
                                     "M_CUSTOMER",
                                     "M_DEFRSCSETUPCLASS",
                                     "M_DEFRSCSETUP",
                                     "M_DENIED",
                                     "M_DEPARTMENT",
                                     "M_FIRMALLOCATION",
                                     "M_GNTMONITOR",
                                     "M_GNTREPORTFILE",
                                     "M_HSTRSC",
                                     "M_HSTWORKTEAM",
                                     "M_INDVISMOSTEP",
                                     "M_INDVISOPRBLK",
                                     "M_ITEMCLASS",
                                     "M_ITEMUOM",
                                     "M_ITEM",
                                     "M_LOCK",
                                     "M_LVLCONSTRAINT",
                                     "M_LVLMONITOR",
                                     "M_LVLWORKTEAM",
                                     "M_MOCHANGERCM",
                                     "M_MOSTEPSUCCPRED",
                                     "M_MOSTEPGROUP",
                                     "M_MOSTEPGROUPSP",
                                     "M_MOSTEP",
                                     "M_MO",
                                     "M_MSGMONITOR",
                                     "M_NOTE",
                                     "M_OPERATIONBLOCK",
                                     "M_OPERATION",
                                     "M_OPRBLKOPR",
                                     "M_OPRBLKSETUP",
                                     "M_OPRBLKSUCCPRED",
                                     "M_POCHANGERCM",
                                     "M_POHEADER",
                                     "M_POLINEITEM",
                                     "M_PERIOD",
                                     "M_PICTURE",
                                     "M_PROCESS",
                                     "M_PURCHASERCM",
                                     "M_QUALTEAMLIST",
                                     "M_QUALIFIEDTEAM",
                                     "M_RCMMONITOR",
                                     "M_RESOURCE",
                                     "M_RSCDOWNTIME",
                                     "M_RSCMOSTEP",
                                     "M_RSCMODELLIST",
                                     "M_RSCMODELSETUPRSP",
                                     "M_RSCMODEL",
                                     "M_RSCSEQUENCE",
                                     "M_RSCSETUP",
                                     "M_SCHANALYST",
                                     "M_SCHCONSTRAINT",
                                     "M_SCHRSC",
                                     "M_SCHSETUP",
                                     "M_SCHWORKTEAM",
                                     "M_SETUPCLASS",
                                     "M_SETUPDURATION",
                                     "M_SETUP",
                                     "M_SUPPLIER",
                                     "M_TEMPALLOCATION",
                                     "M_TRANSACTION",
                                     "M_USERMOSTEPMOVE",
                                     "M_UOMCLASS",
                                     "M_UOMSYSTEM",
                                     "M_UOM",
                                     "M_WORKCENTER",
                                     "M_WORKSHIFT"};

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(IndexList, CountsNamesAndFlagsAgree) {
  const auto tables = SQLIndexTables();
  ASSERT_EQ(tables.size(), 137u);
  int rows = 0, unique = 0, primary = 0, alternate = 0, foreign = 0, plain = 0;
  int byColumns[4] = {};
  std::set<std::string> names;
  const SQLIndexRow* next = tables[0].first;
  for (size_t t = 0; t < tables.size(); ++t) {
    const auto& table = tables[t];
    if (t > 0) {
      EXPECT_LT(std::string(tables[t - 1].name), table.name);
    }
    EXPECT_EQ(table.first, next) << table.name;  // rows of one table are consecutive
    next = table.first + table.count;
    for (int i = 0; i < table.count; ++i) {
      const SQLIndexRow& row = table.first[i];
      const std::string name = row.name, columns = row.columns;
      ++rows;
      unique += row.unique;
      EXPECT_TRUE(names.insert(name).second) << name;
      ASSERT_TRUE(columns.size() > 2 && columns.front() == '(' && columns.back() == ')') << name;
      int n = 1;
      for (size_t p = columns.find(", "); p != std::string::npos; p = columns.find(", ", p + 1)) ++n;
      EXPECT_EQ(columns.find(','), columns.find(", ")) << name;  // ", " separates
      ASSERT_LE(n, 3) << name;
      ++byColumns[n];
      const bool key = EndsWith(name, "_P") || name.rfind("PK_", 0) == 0;
      if (key) ++primary;
      if (EndsWith(name, "_A")) ++alternate;
      if (EndsWith(name, "_F")) ++foreign;
      if (EndsWith(name, "_F2") || EndsWith(name, "_I")) ++plain;
      EXPECT_EQ(row.unique, (key || EndsWith(name, "_A")) ? 1 : 0) << name;
    }
  }
  EXPECT_EQ(rows, 341);
  EXPECT_EQ(unique, 142);
  EXPECT_EQ(byColumns[1], 327);
  EXPECT_EQ(byColumns[2], 13);
  EXPECT_EQ(byColumns[3], 1);
  EXPECT_EQ(primary, 121);
  EXPECT_EQ(alternate, 21);
  EXPECT_EQ(foreign, 195);
  EXPECT_EQ(plain, 4);
}

TEST(IndexList, EveryTargetTableIsListed) {
  for (const char* t : kTargetTables) EXPECT_NE(SQLFindIndexTable(t), nullptr) << t;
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
  EXPECT_TRUE(SQLSchema::IsIdentifier("m_area"));
  EXPECT_FALSE(SQLSchema::IsIdentifier("M_AREA; drop table M_NOTE"));
  EXPECT_FALSE(SQLSchema::IsIdentifier("1ABC"));
  EXPECT_FALSE(SQLSchema::IsIdentifier(""));
}

}  // namespace
