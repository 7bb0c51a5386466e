// Step 6 over generated old databases, the item conversion entries built from
// the items' unit records, step 28, and the reload of both tables on resume.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "ConversionLog.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterWalks.h"
#include "ExecPoint.h"
#include "ConverterFixture.h"
#include "IdMap.h"
#include "ItemConv.h"
#include "KVCOREException.h"
#include "LeBytes.h"
#include "OldDb.h"
#include "ResumeFolder.h"
#include "SequenceTable.h"
#include "StepRuns.h"
#include "TargetTables.h"
#include "TestTarget.h"
#include "UomResumeFiles.h"
#include "UomTable.h"
#include "SavePoints.h"

namespace duvodu {

using duvodutest::Le32;
using duvodutest::Le64;
using duvodutest::LeId;
using duvodutest::ResumeFolder;

namespace {

using duvodutest::OldDb;
using duvodutest::TestTarget;

// Classes, systems and units, and items whose unit records cover the ways
// an item's units settle. Class and system codes carry lower case.
const char kUnits[] = R"(
db.add('UCL', 'uc_mass', cod='Mass')
db.add('UCL', 'uc_count', cod='Count')
db.add('USY', 'us_metric', {20023: 'uc_mass'}, cod='Metric', des='Metric units', mul=1.0)
db.add('USY', 'us_units', {20023: 'uc_count'}, cod='units', des='Pieces', mul=1.0)
db.add('UNT', 'u_kg', {20024: 'us_metric'}, cod='kg   ', mul=1.0)
db.add('UNT', 'u_g', {20024: 'us_metric'}, cod='g', mul=0.001)
db.add('UNT', 'u_ea', {20024: 'us_units'}, cod='ea', mul=1.0)
db.add('UNT', 'u_box', {20024: 'us_units'}, cod='box', mul=12.0)
db.add('UNT', 'u_zero', {20024: 'us_units'}, cod='zero', mul=0.0)
def item(rid, code, units):
    db.add('PCE', rid, cod=code, typ=0)
    for unit, typ, mul in units:
        db.add('PUC', None, {20027: rid, 20026: unit}, typ=typ, mul=mul)
item('i_own', 'I-OWN', [('u_ea', 1, 1.0), ('u_ea', 0, 1.000001), ('u_box', 0, 12.0), ('u_g', 3, 5.0)])
item('i_none', 'I-NONE', [])
item('i_other', 'I-OTHER', [('u_ea', 1, 1.0), ('u_kg', 2, 1.0), ('u_ea', 0, 1.0), ('u_g', 0, 250.0)])
item('i_zero', 'I-ZERO', [('u_ea', 1, 1.0), ('u_zero', 2, 1.0), ('u_ea', 0, 1.0)])
)";

// The unit of the code, the item ids given by the test.
struct Ids {
  std::map<std::string, int32_t> uom;
  std::map<std::string, db_address> item;
};

// Each test calls Start, then runs step 6, which fills the unit tables of the current test run.
// Item entries come after that, because BuildItems settles the items' units from those tables.
class ConvertUoms : public duvodutest::ConverterTest {
 protected:
  // Both old databases are generated once for the whole suite and shared through the static
  // pointers, while the target and the run are made anew in Start. The pointers are raw, so
  // TearDownTestSuite has to delete them.
  static void SetUpTestSuite() {
    empty_ = new OldDb(OldDb::Sample("empty"));
    units_ = new OldDb(OldDb::FromPython("empty", kUnits));
  }
  static void TearDownTestSuite() {
    delete empty_;
    delete units_;
  }
  // A fresh run over the database and a target of the stand-in; resume
  // files in a folder of the test's own.
  void Start(const OldDb& db) {
    // The order matters: the folder is made while the new run exists. As folder_ is also declared
    // after fixture_, it is destroyed before it, so the run outlives its folder.
    fixture_ = std::make_unique<duvodutest::ConverterFixture>(db, duvodutest::ConverterSetup{StandIn()});
    folder_ = std::make_unique<ResumeFolder>();
  }
  TestTarget& Target() { return fixture_->Target(); }

  // What the item converter does for the items: an entry each, new ids
  // 101, 102, ... in slot order, then the sort by new id.
  static std::map<std::string, db_address> BuildItems(bool zeroItem = false, bool sort = true) {
    // Returns the old address of each item by its code, so that a test can go from the code to the
    // address and through LookupNewId to the new id.
    std::map<std::string, db_address> items;
    int32_t id = 101;
    ForEachRecord(oldrec::kDbpce, [&](OldRecord& item) {
      // Skips an item when being I-ZERO differs from what was asked: with false every item but
      // I-ZERO is built, with true I-ZERO alone. The item whose unit has multiplier 0 thus stays
      // out of the tests that need the build to succeed.
      if ((item.RawText(oldrec::dbpce::kCodpce, oldrec::dbpce::kCodpceSize) == "I-ZERO") != zeroItem) return;
      // The call is handed the unit tables but no item, so it has to stay inside the walk, while
      // the item in question is the one visited.
      ItemConvEntry& e = BuildItemConv(duvodutest::CurrentTestRun().UnitTables());
      e.oldAddress = item.Address();
      AddPendingId(item.Address(), SQLId(id++), IdKind::kPrimary);
      items[item.RawText(oldrec::dbpce::kCodpce, oldrec::dbpce::kCodpceSize)] = item.Address();
    });
    // The ids added above are only pending. They must be moved before the sort, which orders the
    // entries by new id, and before a test calls LookupNewId.
    MovePendingIds();
    // With sort false the list stays as built, which lets a test show that saving the execution
    // point does the sorting.
    if (sort) SortItemConv(duvodutest::CurrentTestRun().UnitTables());
    return items;
  }
  static std::map<std::string, int32_t> UomIds(const TestTarget& target) {
    std::map<std::string, int32_t> ids;
    // The cells are optional values and are dereferenced unchecked, so each row of M_UOM must have
    // both a CODE and a UOMID.
    for (const auto& row : target.Query("SELECT CODE, UOMID FROM M_UOM")) ids[*row[0]] = std::stoi(*row[1]);
    return ids;
  }

  static OldDb* empty_;
  static OldDb* units_;
  std::unique_ptr<duvodutest::ConverterFixture> fixture_;
  std::unique_ptr<ResumeFolder> folder_;  // after the run: the folder is its
};
DUVODU_ON_BOTH_STANDINS(ConvertUoms);
OldDb* ConvertUoms::empty_ = nullptr;
OldDb* ConvertUoms::units_ = nullptr;

// An old database without classes, systems and units still needs something for items to refer to:
// step 6 then writes one default class, system and unit, each with id 1 and linked to the one
// above.
TEST_P(ConvertUoms, WithoutUnitRecordsTheDefaultsAndAOneEntryTableFile) {
  Start(*empty_);
  ScopedOutputCapture output;
  RunStep(6);
  const auto cls = Target().Query("SELECT UOMCLASSID, CODE, DESCRIPTION, NOTEID FROM M_UOMCLASS");
  ASSERT_EQ(cls.size(), 1u);
  EXPECT_EQ(cls[0][1], "DEFAULT-UOM-CLASS");
  EXPECT_EQ(cls[0][2], "Created by conversion");
  // The note must be a real NULL, not 0 or an empty text.
  EXPECT_FALSE(cls[0][3].has_value());
  EXPECT_EQ(Target().QueryValue("SELECT CODE FROM M_UOMSYSTEM WHERE UOMCLASSID = 1 AND MULTIPLIER = 1"),
            "DEFAULT-UOM-SYSTEM");
  EXPECT_EQ(Target().QueryValue("SELECT CODE FROM M_UOM WHERE UOMID = 1 AND UOMSYSTEMID = 1 AND MULTIPLIER = 1"),
            "DEFAULT-UOM");
  EXPECT_EQ(Target().Count("M_UOM"), 1);
  EXPECT_EQ(duvodutest::CurrentTestRun().UnitTables().defaultUomId.value, 1);
  // The default unit id, then the one entry {class 1, unit 1, 1.0, 1.0}.
  EXPECT_EQ(folder_->Read("uomtable.bin"), LeId(1) + LeId(1) + LeId(1) + Le64(1.0) + Le64(1.0));
  // The step leaves its own number as the point reached.
  EXPECT_EQ(folder_->Read("execpoint.bin"), Le32(6));
}

TEST_P(ConvertUoms, UnitCodesUpperCasedAndTrimmedClassAndSystemCodesKeptAndItemEntries) {
  Start(*units_);
  ScopedOutputCapture output;
  RunStep(6);
  EXPECT_EQ(Target().QueryValue("SELECT COUNT(*) FROM M_UOMCLASS WHERE CODE IN ('Mass', 'Count')"), "2");
  EXPECT_EQ(Target().QueryValue("SELECT DESCRIPTION FROM M_UOMSYSTEM WHERE CODE = 'Metric'"), "Metric units");
  EXPECT_EQ(Target().QueryValue("SELECT COUNT(*) FROM M_UOMSYSTEM WHERE CODE = 'units'"), "1");
  // Only the two converted classes match: they have neither description nor note, whereas a
  // default class carries the text \"Created by conversion\".
  EXPECT_EQ(Target().QueryValue("SELECT COUNT(*) FROM M_UOMCLASS WHERE DESCRIPTION IS NULL AND NOTEID IS NULL"), "2");
  const std::map<std::string, int32_t> uom = UomIds(Target());
  // The old code is 'kg' followed by three blanks, so KG is found only if both the case and the
  // padding were handled. It is asserted because the cases below look their units up with at().
  ASSERT_EQ(uom.count("KG"), 1u) << "unit code not upper-cased and trimmed";
  EXPECT_EQ(Target().QueryValue("SELECT MULTIPLIER FROM M_UOM WHERE CODE = 'G'"), "0.001");
  // The five units of the old database and DEFAULT-UOM make six.
  EXPECT_EQ(duvodu::UomTable(duvodutest::CurrentTestRun().UnitTables()).size(), 6u);

  // Expected results: I-OWN keeps no units of its own, as 12.0 for the box only restates box 12
  // over ea 1, and 1.000001 for its stock unit counts as 1. I-NONE falls back to the default unit
  // twice. I-OTHER has 250 g to the piece and kg as old unit, so its factor is 250 * 0.001 / 1 =
  // 0.25.
  const auto items = BuildItems();
  struct Case {
    const char* item;
    const char* stock;
    const char* old;  // nullptr: null
    double factor;
    std::vector<std::pair<const char*, double>> uoms;
  } cases[] = {
      {"I-OWN", "EA", nullptr, 0, {}},
      {"I-NONE", "DEFAULT-UOM", "DEFAULT-UOM", 0, {}},
      {"I-OTHER", "EA", "KG", 0.25, {{"G", 250.0}}},
  };
  for (const Case& c : cases) {
    const SQLId itemId = LookupNewId(items.at(c.item), IdKind::kPrimary);
    const ItemConvEntry* e = FindItemConv(duvodutest::CurrentTestRun().UnitTables(), itemId);
    ASSERT_NE(e, nullptr) << c.item;
    EXPECT_EQ(e->stockUomId.value, uom.at(c.stock)) << c.item;
    // A null id shows as the value -1. I-OWN has no record of type 2, so it has no old unit.
    EXPECT_EQ(e->oldUomId.value, c.old ? uom.at(c.old) : -1) << c.item;
    // The factor is computed from 0.001, which has no exact binary form, so it is compared within
    // rounding. The multipliers below are carried over unchanged and must be equal.
    EXPECT_DOUBLE_EQ(e->factor, c.factor) << c.item;
    ASSERT_EQ(e->uoms.size(), c.uoms.size()) << c.item;
    for (size_t i = 0; i < c.uoms.size(); ++i) {
      EXPECT_EQ(e->uoms[i].uomId.value, uom.at(c.uoms[i].first)) << c.item;
      EXPECT_EQ(e->uoms[i].multiplier, c.uoms[i].second) << c.item;
    }
  }
}

TEST_P(ConvertUoms, ResumeFromPoint7WritesTheSameItemUnitsAndRefusesCutFiles) {
  Start(*units_);
  ScopedOutputCapture output;
  RunStep(6);
  BuildItems(false, false);
  SaveExecPoint(duvodutest::CurrentTestRun(), 7);  // sorts the list by the moved ids before writing it
  // The entries were left unsorted, so 101 in front shows that they are in the order of the new
  // ids now.
  ASSERT_EQ(ItemConvList(duvodutest::CurrentTestRun().UnitTables()).front().itemId.value, 101);
  const std::vector<unsigned char> savedItems =
      EncodeItemConvFile(ItemConvList(duvodutest::CurrentTestRun().UnitTables()));
  ASSERT_EQ(folder_->Read("itemconv.bin"), std::string(savedItems.begin(), savedItems.end()));
  const std::string query = "SELECT ITEMID, UOMID, MULTIPLIER FROM M_ITEMUOM ORDER BY ITEMID, UOMID";
  RunStep(28);
  // These rows are the yardstick for the resumed run further down.
  const auto uninterrupted = Target().Query(query);
  ASSERT_EQ(uninterrupted.size(), 1u);  // I-OTHER's gram
  // Step 28 empties both tables when it is done, so whatever the second run uses must come from
  // the files.
  EXPECT_TRUE(duvodu::UomTable(duvodutest::CurrentTestRun().UnitTables()).empty());
  EXPECT_TRUE(ItemConvList(duvodutest::CurrentTestRun().UnitTables()).empty());

  // Puts the run back to where a new process would start: no item units in the target and no
  // default unit id. The 1 checked after the reload can then only come from uomtable.bin.
  Target().Execute("DELETE FROM M_ITEMUOM");
  duvodutest::CurrentTestRun().UnitTables().defaultUomId = SQLId();
  output.Clear();
  ASSERT_EQ(ReloadUomTable(duvodutest::CurrentTestRun().UnitTables()), Status::Ok());
  ASSERT_EQ(ReloadItemConv(duvodutest::CurrentTestRun().UnitTables()), Status::Ok());
  EXPECT_EQ(
      output.console(),
      "...loading UOM table.  Please wait...Done.\n\n\n...loading item conversion table.  Please wait...Done.\n\n");
  EXPECT_EQ(duvodutest::CurrentTestRun().UnitTables().defaultUomId.value, 1);
  RunStep(28);
  EXPECT_EQ(Target().Query(query), uninterrupted);

  const std::string items = folder_->Read("itemconv.bin");
  const std::string units = folder_->Read("uomtable.bin");
  // One byte less cuts the last value of each file short. The reload must report this and abort
  // instead of going on with a partly filled table.
  folder_->Write("itemconv.bin", items.substr(0, items.size() - 1));
  folder_->Write("uomtable.bin", units.substr(0, units.size() - 1));
  output.Clear();
  EXPECT_EQ(ReloadItemConv(duvodutest::CurrentTestRun().UnitTables()), Status::Aborted());
  EXPECT_NE(output.console().find("\nError! Item conversion vector not restored.\n\n"), std::string::npos);
  EXPECT_EQ(ReloadUomTable(duvodutest::CurrentTestRun().UnitTables()), Status::Aborted());
  EXPECT_NE(output.console().find("\nError! UOM Table not restored.\n\n"), std::string::npos);
}

TEST_P(ConvertUoms, UnitMultiplierOfZeroEndsTheRunNamingTheUnit) {
  Start(*units_);
  ScopedOutputCapture output;
  RunStep(6);
  // I-ZERO's own unit is listed at 1; its old unit has multiplier 0.
  try {
    // I-ZERO has ea as its stock unit and zero as its old unit, so the factor would be 1 * 1 / 0.
    // The build has to throw, and the message must give the upper-cased code of the unit with its
    // id.
    BuildItems(true);
    ADD_FAILURE() << "a factor into a unit of multiplier 0";
  } catch (const KvException& e) {
    EXPECT_NE(std::string(e.what()).find("ZERO (UOMID"), std::string::npos) << e.what();
  }
}

}  // namespace

}  // namespace duvodu
