// The unit table: conversion factors, the refusal of a zero divisor or an
// unknown unit, and "uomtable.bin" as bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TestRun.h"
#include "KVCOREException.h"
#include "LeBytes.h"
#include "UomTable.h"

namespace duvodu {

using duvodutest::Le32;
using duvodutest::Le64;

namespace {

// Gives the encoded bytes the type that Le32 and Le64 sums have, so that the two can be compared
// directly.
std::string Bytes(const std::vector<unsigned char>& v) { return std::string(v.begin(), v.end()); }

// Inside this file the plain name UomTable means the fixture; the function or type of the same
// name has to be written duvodu::UomTable.
class UomTable : public ::testing::Test {
 protected:
  // The arguments after the tables are class id, unit id, system multiplier and unit multiplier.
  // The sort has to come after the last entry, before a test looks anything up.
  void SetUp() override {
    // Added out of id order: lookups must bisect a sorted table.
    AddUomTableEntry(duvodutest::CurrentTestRun().UnitTables(), SQLId(2), SQLId(30), 1.0, 0.001);  // g
    AddUomTableEntry(duvodutest::CurrentTestRun().UnitTables(), SQLId(2), SQLId(10), 1.0, 1.0);    // kg
    AddUomTableEntry(duvodutest::CurrentTestRun().UnitTables(), SQLId(3), SQLId(20), 12.0,
                     1.0);  // box (system multiplier 12)
    AddUomTableEntry(duvodutest::CurrentTestRun().UnitTables(), SQLId(3), SQLId(40), 0.0,
                     1.0);  // a system of multiplier 0
    AddUomTableEntry(duvodutest::CurrentTestRun().UnitTables(), SQLId(3), SQLId(50), 1.0,
                     0.0);  // a unit of multiplier 0
    SortUomTable(duvodutest::CurrentTestRun().UnitTables());
  }
  // Built with the fixture, so it exists before SetUp asks for the current run, and each test
  // starts with a new one.
  duvodutest::TestRun run_;
};

// The factor is (system * unit) of the first over (system * unit) of the second: 20 into 10 is (12
// * 1) / (1 * 1) = 12, and 50 into 20 is (1 * 0) / (12 * 1) = 0. Units 20 and 10 have different
// class ids, so the factor itself does not demand a common class.
TEST_F(UomTable, FactorIsTheQuotientOfSystemTimesUnitMultipliers) {
  struct Case {
    int32_t a, b;
    double factor;
  } cases[] = {
      {30, 10, 0.001},                                                 // g into kg
      {10, 30, 1000.0}, {20, 10, 12.0}, {10, 10, 1.0}, {40, 10, 0.0},  // a zero numerator is a factor of 0
      {50, 20, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(UomConversionFactor(duvodutest::CurrentTestRun().UnitTables(), SQLId(c.a), SQLId(c.b)), c.factor)
        << c.a << " into " << c.b;
}

// Units 40 and 50 are accepted as the first unit in the test above; their product of 0 is refused
// only as a divisor. An unknown unit is refused on either side.
TEST_F(UomTable, ZeroDivisorOrUnknownUnitIsRefusedNamingTheUnit) {
  struct Case {
    int32_t a, b;
    const char* named;
  } cases[] = {
      {10, 40, "UOMID 40"},  // system multiplier 0
      {10, 50, "UOMID 50"},  // unit multiplier 0
      {10, 99, "UOMID 99"},  // not in the table (no neighbour's factor)
      {99, 10, "UOMID 99"},
  };
  for (const Case& c : cases) {
    try {
      UomConversionFactor(duvodutest::CurrentTestRun().UnitTables(), SQLId(c.a), SQLId(c.b));
      // Reached only when no exception came, so a silent factor such as infinity fails the test.
      ADD_FAILURE() << c.a << " into " << c.b << " gave a factor";
    } catch (const KvException& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(UomClassId(duvodutest::CurrentTestRun().UnitTables(), SQLId()), KvException);
}

TEST_F(UomTable, FileHoldsTheDefaultUnitThenEachEntryInIdOrder) {
  std::vector<UomTableEntry> one = {{SQLId(7), SQLId(9), 1.0, 1.0}};
  // The head is the default unit's id and its null indicator, 8 bytes. An entry is class id,
  // indicator, unit id, indicator and two doubles, 4 * 4 + 2 * 8 = 32 bytes.
  const std::string expected = Le32(9) + Le32(0) + Le32(7) + Le32(0) + Le32(9) + Le32(0) + Le64(1.0) + Le64(1.0);
  EXPECT_EQ(Bytes(EncodeUomTableFile(SQLId(9), one)), expected);

  std::vector<unsigned char> bytes =
      EncodeUomTableFile(SQLId(10), duvodu::UomTable(duvodutest::CurrentTestRun().UnitTables()));
  ASSERT_EQ(bytes.size(), 8u + 5 * 32);
  SQLId defaultUom;
  std::vector<UomTableEntry> back;
  ASSERT_EQ(DecodeUomTableFile(bytes.data(), bytes.size(), defaultUom, back), Status::Ok());
  EXPECT_EQ(defaultUom.value, 10);
  ASSERT_EQ(back.size(), 5u);
  // The entries went in as 30, 10, 20, 40, 50 and must come back ascending, so index 1 is unit 20
  // with its multiplier 12 and index 2 is unit 30 with 0.001.
  EXPECT_EQ(back[0].uomId.value, 10);
  EXPECT_EQ(back[4].uomId.value, 50);
  EXPECT_EQ(back[1].systemMultiplier, 12.0);
  EXPECT_EQ(back[2].uomMultiplier, 0.001);
}

// An accepted length is 8 plus a multiple of 32. The last case has a fitting length, 8 + 2 * 32 =
// 72, and is refused for its order alone, unit 10 before unit 5.
TEST_F(UomTable, ReaderRefusesShortRaggedOrUnsortedFiles) {
  const std::string entry10 = Le32(1) + Le32(0) + Le32(10) + Le32(0) + Le64(1.0) + Le64(1.0);
  const std::string entry5 = Le32(1) + Le32(0) + Le32(5) + Le32(0) + Le64(1.0) + Le64(1.0);
  const std::string head = Le32(10) + Le32(0);
  struct Case {
    std::string bytes;
    bool accepted;
  } cases[] = {
      {"", false},
      {head.substr(0, 7), false},
      {head, true},  // the default unit alone
      {head + entry10, true},
      {head + entry10.substr(0, 31), false},
      {head + entry10 + "x", false},
      {head + entry10 + entry5, false},  // lookups would bisect an unsorted table
  };
  for (const Case& c : cases) {
    SQLId defaultUom;
    std::vector<UomTableEntry> table;
    const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
    EXPECT_EQ(DecodeUomTableFile(p, c.bytes.size(), defaultUom, table).IsOk(), c.accepted) << c.bytes.size();
    if (!c.accepted) {
      // Holds for the unsorted file too, though its first entry is good by itself: a refusal
      // leaves no partial table behind.
      EXPECT_TRUE(table.empty());
    }
  }
}

// An indicator of -1 written in two bytes reads as 65535 in a four-byte field, not as -1, and must
// still mean null. The default unit starts as 3 so that a reader which left it untouched would be
// noticed, and the class value 4 must be ignored.
TEST_F(UomTable, OracleTwoByteNullIndicatorReadsAsNull) {
  const std::string bytes = Le32(0) + Le32(0xFFFF) + Le32(4) + Le32(0xFFFF) + Le32(6) + Le32(0) + Le64(1) + Le64(1);
  SQLId defaultUom(3);
  std::vector<UomTableEntry> table;
  ASSERT_EQ(DecodeUomTableFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), defaultUom, table),
            Status::Ok());
  EXPECT_TRUE(defaultUom.IsNull());
  EXPECT_TRUE(table[0].classId.IsNull());
  EXPECT_EQ(table[0].uomId.value, 6);
}

}  // namespace

}  // namespace duvodu
