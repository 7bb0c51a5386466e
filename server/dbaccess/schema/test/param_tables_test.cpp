// The parameter tables on the SQL Server stand-in's target database.
#include <gtest/gtest.h>

#include "KVCOREException.h"
#include "SQLParamTables.h"
#include "TargetDatabase.h"

namespace {

using ParamTables = TargetDatabase;

TEST_F(ParamTables, TypedReadsOfTheText) {
  struct Case {
    const char* text;
    int32_t asInt;
    double asDouble;
    bool asBool;
  } cases[] = {
      {"12abc", 12, 12, true}, {"abc", 0, 0, true}, {"-7", -7, -7, true}, {"0", 0, 0, false}, {"00", 0, 0, false},
      {"0.5", 0, 0.5, false},  {"1", 1, 1, true},   {"N", 0, 0, true},    {"", 0, 0, true},   {"2.5e1x", 2, 25, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(SetSysParamString(50, c.text));
    EXPECT_EQ(ReadSysParamText(50), c.text);
    EXPECT_EQ(GetSysParamInt(50), c.asInt);
    EXPECT_DOUBLE_EQ(GetSysParamDouble(50), c.asDouble);
    EXPECT_EQ(GetSysParamBool(50), c.asBool);
  }
}

TEST_F(ParamTables, WritersSetTheValueText) {
  EXPECT_TRUE(SetSysParamInt(159, 2));
  connection_->Commit();
  EXPECT_EQ(QueryText("SELECT PARAMVALUE FROM M_SYSPARAM WHERE PARAMNUMBER = 159"), "2");
  EXPECT_TRUE(SetSysParamDouble(50, 0.1));
  EXPECT_EQ(ReadSysParamText(50), "0.1");
  EXPECT_TRUE(SetSysParamLong(50, -123456));
  EXPECT_EQ(GetSysParamInt(50), -123456);
  EXPECT_TRUE(SetInterParamLong(0, 631152000));
  EXPECT_EQ(GetInterParamInt(0), 631152000);
  EXPECT_TRUE(SetInterParamString(0, std::string(300, 'x')));
  EXPECT_EQ(ReadInterParamText(0), std::string(250, 'x'));
  EXPECT_TRUE(SetSysParamString(50, "it's"));  // bound, not spliced
  EXPECT_EQ(ReadSysParamText(50), "it's");
}

TEST_F(ParamTables, MissingRowOnReadRaisesThePartsText) {
  for (auto read : {+[] { ReadSysParamText(9876); }, +[] { ReadInterParamText(9876); }}) {
    try {
      read();
      FAIL();
    } catch (const KvException& e) {
      EXPECT_STREQ(e.what(),
                   "Can not read parameter number 9876 from parameter table. Contact Technical Support as soon as "
                   "possible!");
    }
  }
  EXPECT_FALSE(log_.lines.empty());  // logged at once
}

TEST_F(ParamTables, WriteWithoutRowIsReported) {
  EXPECT_FALSE(SetSysParamInt(87, 5));
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_EQ(log_.lines[0], "Parameter number 87 has no row in M_SYSPARAM; its value was not written.");
  EXPECT_FALSE(SetInterParamInt(1, 5));
  connection_->Commit();
  EXPECT_EQ(QueryText("SELECT count(*) FROM M_SYSPARAM WHERE PARAMNUMBER = 87"), "0");
}

TEST_F(ParamTables, CacheServesReadsUntilAWrite) {
  EnableParamCache();
  EXPECT_EQ(ReadSysParamText(50), "0");
  connection_->Commit();  // the other session writes
  Exec("UPDATE M_SYSPARAM SET PARAMVALUE = '9' WHERE PARAMNUMBER = 50");
  EXPECT_EQ(ReadSysParamText(50), "0");  // from the cache
  ASSERT_TRUE(SetSysParamInt(50, 7));
  EXPECT_EQ(ReadSysParamText(50), "7");  // the write dropped the entry
  SetCachedParam(50, 1, "cached");
  EXPECT_EQ(ReadSysParamText(50), "cached");
  ClearParamCaches();
  EXPECT_EQ(ReadSysParamText(50), "7");
  SetCachedParam(50, 1, "ignored");  // caches off
  EXPECT_EQ(ReadSysParamText(50), "7");
  EXPECT_STREQ(SysParamTableName(), "M_SYSPARAM");
  EXPECT_STREQ(InterParamTableName(), "M_INTERPARAM");
}

}  // namespace
