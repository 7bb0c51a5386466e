// The item conversion table: how an item's units settle, the factors the
// quantity converters ask for, and "itemconv.bin" as bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TestRun.h"
#include "ItemConv.h"
#include "ItemConvState.h"
#include "KVCOREException.h"
#include "LeBytes.h"
#include "UomTable.h"

namespace duvodu {

using duvodutest::Le32;
using duvodutest::Le64;
using duvodutest::LeId;

namespace {

// Classes: 100 the default class, 200 weight, 300 count.
constexpr int32_t DU = 1, KG = 10, G = 30, EA = 20, BOX = 21;

// Fixture that fills the run's unit tables anew for each test. In the tests, item units are
// resolved, looked up or encoded against these few units, so the expected numbers can be worked
// out by hand.
class ItemConv : public ::testing::Test {
 protected:
  // One BOX is 12 EA and one G is 0.001 KG; the expected factors rest on these two ratios. The
  // sort follows the last entry, so every lookup in a test body sees the sorted table.
  void SetUp() override {
    AddUomTableEntry(duvodutest::CurrentTestRun().UnitTables(), SQLId(100), SQLId(DU), 1, 1);
    AddUomTableEntry(duvodutest::CurrentTestRun().UnitTables(), SQLId(200), SQLId(KG), 1, 1);
    AddUomTableEntry(duvodutest::CurrentTestRun().UnitTables(), SQLId(200), SQLId(G), 1, 0.001);
    AddUomTableEntry(duvodutest::CurrentTestRun().UnitTables(), SQLId(300), SQLId(EA), 1, 1);
    AddUomTableEntry(duvodutest::CurrentTestRun().UnitTables(), SQLId(300), SQLId(BOX), 1, 12);
    SortUomTable(duvodutest::CurrentTestRun().UnitTables());
  }
  // Takes the class from the unit tables, so it gives the right class only after SetUp has filled
  // them.
  static ItemConvUom Alt(int32_t uom, double multiplier) {
    return ItemConvUom{UomClassId(duvodutest::CurrentTestRun().UnitTables(), SQLId(uom)), SQLId(uom), multiplier};
  }
  // A member, so it exists before SetUp first asks for CurrentTestRun() and lasts until the test
  // body is done.
  duvodutest::TestRun run_;
};

TEST_F(ItemConv, UnitsSettleFromTheItemsUnitRecords) {
  struct Uom {
    int32_t uom;
    double multiplier;
  };
  struct Case {
    const char* name;
    int32_t ownUnit;     // kind 1, or the default unit when the item has none
    int32_t secondUnit;  // kind 2, 0 for none
    std::vector<Uom> alternatives;
    int32_t stock, old;  // expected; old 0 for null
    // Old units in one stock unit. With 12 BOX to the DU, 12 * 12 gives 144 EA; 250 G to the EA
    // gives 250 * 0.001 = 0.25 KG. It is 0 when the old unit is null or the stock unit itself, or
    // when no alternative links the two classes.
    double factor;
    // Alternatives of the stock unit's own class are dropped, since the unit tables already
    // convert them: BOX goes when EA is the stock unit.
    std::vector<Uom> kept;
  } cases[] = {
      {"own unit listed at 1.000001 stays the stock unit", EA, 0, {{EA, 1.000001}, {BOX, 12}}, EA, 0, 0, {}},
      {"own unit listed at 1.0001 is no longer one",
       EA,
       0,
       {{EA, 1.0001}, {BOX, 12}},
       DU,
       EA,
       144,
       {{EA, 1.0001}, {BOX, 12}}},
      {"no unit records", DU, 0, {}, DU, DU, 0, {}},
      {"old unit of another class keeps that class's element", EA, KG, {{EA, 1.0}, {G, 250}}, EA, KG, 0.25, {{G, 250}}},
      {"an alternative at 1 becomes the stock unit", EA, 0, {{KG, 1.0}, {G, 2.0}}, KG, EA, 0, {}},
      {"old unit of the stock unit's class", KG, G, {{KG, 1.0}}, KG, G, 1000, {}},
  };
  for (const Case& c : cases) {
    ItemConvEntry e;
    e.stockUomId = SQLId(c.ownUnit);
    if (c.secondUnit != 0) e.oldUomId = SQLId(c.secondUnit);
    for (const Uom& u : c.alternatives) e.uoms.push_back(Alt(u.uom, u.multiplier));
    ResolveItemConv(duvodutest::CurrentTestRun().UnitTables(), e, SQLId(DU));
    EXPECT_EQ(e.stockUomId.value, c.stock) << c.name;
    if (c.old == 0) {
      EXPECT_TRUE(e.oldUomId.IsNull()) << c.name;
    } else {
      EXPECT_EQ(e.oldUomId.value, c.old) << c.name;
    }
    EXPECT_DOUBLE_EQ(e.factor, c.factor) << c.name;
    // Stops the test on a mismatch, because the loop below indexes e.uoms by the size of c.kept.
    ASSERT_EQ(e.uoms.size(), c.kept.size()) << c.name;
    for (size_t i = 0; i < c.kept.size(); ++i) {
      EXPECT_EQ(e.uoms[i].uomId.value, c.kept[i].uom) << c.name;
      EXPECT_EQ(e.uoms[i].classId.value,
                UomClassId(duvodutest::CurrentTestRun().UnitTables(), SQLId(c.kept[i].uom)).value)
          << c.name;
      // Compared exactly, unlike the computed factor: a kept multiplier must come through
      // unchanged.
      EXPECT_EQ(e.uoms[i].multiplier, c.kept[i].multiplier) << c.name;
    }
  }
}

TEST_F(ItemConv, FactorsIntoTheStockUnitAndLookupsOfMissingItems) {
  // Appended out of id order, ids given by the old address.
  for (uint32_t address : {600u, 500u}) {
    // itemId stays unset here; the sort's callback supplies it from the address, 600 giving item 6
    // and 500 item 5.
    ItemConvEntry e;
    e.oldAddress = address;
    e.stockUomId = SQLId(EA);
    e.uoms.push_back(Alt(G, 250));
    AppendItemConv(duvodutest::CurrentTestRun().UnitTables(), e);
  }
  SortItemConvBy(duvodutest::CurrentTestRun().UnitTables(),
                 [](uint32_t address) { return SQLId(static_cast<int32_t>(address / 100)); });
  ASSERT_EQ(ItemConvList(duvodutest::CurrentTestRun().UnitTables()).front().itemId.value, 5);

  // Each factor is the amount of the unit in one EA: 1/12 BOX, or 250 * 0.001 = 0.25 KG. DU, which
  // no alternative links to EA, gives 1.
  struct Case {
    int32_t uom;  // 0: null, becomes the stock unit
    double factor;
  } cases[] = {{BOX, 1.0 / 12}, {KG, 0.25}, {DU, 1.0}, {0, 1.0}};
  for (const Case& c : cases) {
    SQLId uom;
    if (c.uom != 0) uom = SQLId(c.uom);
    EXPECT_DOUBLE_EQ(ItemUomFactor(duvodutest::CurrentTestRun().UnitTables(), SQLId(5), uom), c.factor) << c.uom;
    EXPECT_EQ(uom.value, c.uom != 0 ? c.uom : EA);
  }
  EXPECT_EQ(ItemStockUomId(duvodutest::CurrentTestRun().UnitTables(), SQLId(6)).value, EA);
  // Not the neighbour's entry: the missing item is reported.
  EXPECT_THROW(ItemStockUomId(duvodutest::CurrentTestRun().UnitTables(), SQLId(7)), KvException);
  // A named variable, because ItemUomFactor may write the stock unit back into it.
  SQLId uom(EA);
  EXPECT_THROW(ItemUomFactor(duvodutest::CurrentTestRun().UnitTables(), SQLId(), uom), KvException);
}

TEST_F(ItemConv, FileHoldsEachEntryThenItsUnitsAndZeroesTheUnusedWords) {
  ItemConvEntry e;
  e.itemId = SQLId(5);
  e.oldAddress = 0x02000007;
  e.stockUomId = SQLId(EA);
  e.factor = 0.25;
  e.uoms.push_back(Alt(G, 250));
  // The fixed part is 64 bytes with the unit count at offset 44, and each unit adds 24. The two
  // 0xFFFFFFFF words are the null old unit id.
  const std::string expected = LeId(5) + Le32(0x02000007) + LeId(EA) + Le32(0xFFFFFFFF) + Le32(0xFFFFFFFF) + Le32(0) +
                               Le64(0.25) + Le32(0) + Le32(1) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + LeId(200) +
                               LeId(G) + Le64(250);
  std::vector<unsigned char> bytes = EncodeItemConvFile({e});
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);

  std::vector<ItemConvEntry> back;
  ASSERT_EQ(DecodeItemConvFile(bytes.data(), bytes.size(), back), Status::Ok());
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].oldAddress, 0x02000007u);
  EXPECT_TRUE(back[0].oldUomId.IsNull());
  EXPECT_EQ(back[0].factor, 0.25);
  ASSERT_EQ(back[0].uoms.size(), 1u);
  EXPECT_EQ(back[0].uoms[0].uomId.value, G);
}

TEST_F(ItemConv, ReaderRefusesCutOrOverCountedFiles) {
  // count is what the header claims and units is what really follows, so the two can be made to
  // disagree.
  auto entry = [](int32_t item, uint32_t count, int units) {
    std::string s =
        LeId(item) + Le32(0) + LeId(EA) + LeId(EA) + Le32(0) + Le64(1) + Le32(0) + Le32(count) + std::string(16, '\0');
    for (int i = 0; i < units; ++i) s += LeId(200) + LeId(G) + Le64(2);
    return s;
  };
  struct Case {
    const char* name;
    std::string bytes;
    bool accepted;
  } cases[] = {
      {"empty list", "", true},
      {"two entries", entry(1, 1, 1) + entry(2, 0, 0), true},
      {"entry cut short", entry(1, 0, 0).substr(0, 63), false},
      {"count beyond the bytes left", entry(1, 2, 1), false},
      {"huge count", entry(1, 0xFFFFFFFF, 1), false},
      {"unit element cut", entry(1, 1, 1).substr(0, 64 + 23), false},
      {"out of item id order", entry(2, 0, 0) + entry(1, 0, 0), false},
  };
  for (const Case& c : cases) {
    std::vector<ItemConvEntry> list;
    EXPECT_EQ(DecodeItemConvFile(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), list).IsOk(),
              c.accepted)
        << c.name;
    // Holds even when earlier entries were readable: in the out-of-order case item 2 is complete
    // before item 1 causes the refusal.
    if (!c.accepted) {
      EXPECT_TRUE(list.empty()) << c.name;
    }
  }
}

}  // namespace

}  // namespace duvodu
