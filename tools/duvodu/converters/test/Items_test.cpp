// Step 7: items.
#include "Items.h"

#include <gtest/gtest.h>

#include <string>

#include "ConversionLog.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ExecPoint.h"
#include "IdMap.h"
#include "ItemConv.h"
#include "KvErrorOf.h"
#include "ConverterFixture.h"
#include "OldSchema.h"
#include "StepRuns.h"
#include "UomTable.h"

namespace duvodu {

namespace duvodutest {

using namespace oldrec;

namespace {

// Builds a DBPCE record with just these four fields set, so the mapping functions can be tested
// without converting a database.
OldRecord Item(int32_t itemType, int32_t rcmType, int32_t leadTime02, int32_t leadTime1) {
  return RecordBytes(kDbpce, 320)
      .I32(dbpce::kTyppce, itemType)
      .I32(dbpce::kRcmpce, rcmType)
      .I32(dbpce::kLt0pce, leadTime02)
      .I32(dbpce::kLt1pce, leadTime1)
      .Record();
}

TEST(Items, LeadTimeComesFromTheFieldOfTheItemType) {
  // The two lead times differ, so the result shows which field was read: type 1 takes the second,
  // types 0 and 2 the first.
  struct Case {
    int32_t itemType;
    int32_t leadTime;
  } cases[] = {{0, 100}, {1, 200}, {2, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.itemType);
    EXPECT_EQ(MapLeadTimeType(Item(c.itemType, 0, 100, 200)), c.leadTime);
    EXPECT_EQ(MapItemType(Item(c.itemType, 0, 100, 200)), c.itemType);
  }
}

TEST(Items, UnknownCodesEndTheRunWithTheirTexts) {
  // The codes lie just outside the accepted ones: item types run from 0 to 2 and recommendation
  // types from 0 to 4. ErrorOf gives "(no error)" when nothing is thrown, so a code that is let
  // through fails the comparison.
  EXPECT_EQ(ErrorOf([] { MapLeadTimeType(Item(3, 0, 1, 2)); }), "Invalid LeadTime : 3");
  EXPECT_EQ(ErrorOf([] { MapItemType(Item(-1, 0, 1, 2)); }), "ItemType : -1");
  EXPECT_EQ(ErrorOf([] { MapRcmType(Item(0, 5, 1, 2)); }), "Invalid RcmType : 5");
  // The accepted types come through with their numbers unchanged.
  for (int32_t rcm = 0; rcm <= 4; ++rcm) EXPECT_EQ(MapRcmType(Item(0, rcm, 1, 2)), rcm);
}

TEST(Items, OnlyMadeToStockItemsLoseTheAllocatingRecommendations) {
  struct Case {
    // For item type 0, recommendation 3 becomes 1 and 4 becomes 2. The last three cases show that
    // another recommendation or another item type changes nothing and leaves the message empty.
    int32_t itemType, rcmType, written;
    const char* tail;  // of the console line; null: no line
  } cases[] = {
      {0, 3, 1, "Production with firm allocation'.\n"},
      {0, 4, 2, "Production with temp allocation'.\n"},
      {0, 2, 2, nullptr},
      {1, 3, 3, nullptr},
      {2, 4, 4, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.itemType << "/" << c.rcmType);
    std::string message;
    EXPECT_EQ(CorrectRcmType(c.itemType, c.rcmType, "I-X", &message), c.written);
    if (c.tail)
      EXPECT_EQ(message, std::string("Item 'I-X' has an invalid recommendation type it was changed to: '") + c.tail);
    else
      EXPECT_EQ(message, "");
  }
}

// Four items: a purchased one, two made to stock with allocating
// recommendations, one made to order; one note and a 2000-character long
// description.
const char* const kItems = R"(
db.add('PCE', 'i1', cod='I-T1', des='Type one', typ=1, rcm=0, lt0=111, lt1=222, llc=1,
       cs1=5e-11, cs2=2.0, pr1=1.5, pr2=2.0, ohn=1e-11, grp=-1, cre=1, mod=61)
db.add('PCE', 'i0', cod='I-T0', des='Type zero', typ=0, rcm=3, lt0=333, lt1=444, llc=0, grp=4,
       note='Stock it', lds='L' * 1999 + 'E')
db.add('PCE', 'i2', cod='I-T2', typ=2, rcm=4, lt0=555, lt1=666, llc=1)
db.add('PCE', 'i4', cod='I-T0B', typ=0, rcm=4, lt0=1, lds='two\nlines')
)";

// Step 7 run once per stand-in, its output captured.
struct ItemsState {
  // The set-up has to stand before the step runs. Parameter 50 gets 7, a value the tests can
  // recognise in MTO, and unit 1 is entered by hand as the default, because the step that fills
  // the unit table is not run here.
  explicit ItemsState(Flavour flavour)
      : fixture(OldDb::FromPython("empty", kItems), {flavour, /*constraintsOff=*/true}) {
    fixture.Target().Execute("UPDATE M_SYSPARAM SET PARAMVALUE = '7' WHERE PARAMNUMBER = 50");
    duvodutest::CurrentTestRun().UnitTables().defaultUomId = SQLId(1);
    AddUomTableEntry(duvodutest::CurrentTestRun().UnitTables(), SQLId(1), SQLId(1), 1.0, 1.0);
    // Opened after the set-up, so that both texts hold only what step 7 puts out; they are copied
    // while the capture is still in scope.
    ScopedOutputCapture capture;
    RunStep(7);
    console = capture.console();
    log = capture.log();
  }
  ConverterFixture fixture;
  std::string console;
  std::string log;
};

class ItemsConverted : public ConverterSuite<ItemsState> {
 protected:
  // Reads one column of one item as text, which is why numbers are compared as strings and a NULL
  // as <null>. The codes in the test data are all different, so one row answers.
  static std::string Value(const std::string& column, const std::string& code) {
    return Suite().fixture.Target().QueryValue("SELECT " + column + " FROM M_ITEM WHERE CODE = '" + code + "'");
  }
};
DUVODU_ON_BOTH_STANDINS(ItemsConverted);

TEST_P(ItemsConverted, TypeDecidesLeadTimeMadeToOrderAndRecommendation) {
  // The old values tell which field was used: I-T1 has lead times 111 and 222 and, being type 1,
  // shows 222. MTO is 0 for type 1 and the 7 of parameter 50 for types 0 and 2.
  struct Case {
    const char* code;
    const char* leadTime;
    const char* mto;
    const char* itemType;
    const char* rcmType;
  } cases[] = {
      {"I-T1", "222", "0", "1", "0"},
      {"I-T0", "333", "7", "0", "1"},
      {"I-T2", "555", "7", "2", "4"},
      {"I-T0B", "1", "7", "0", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Value("LEADTIME", c.code), c.leadTime);
    EXPECT_EQ(Value("MTO", c.code), c.mto);
    EXPECT_EQ(Value("ITEMTYPE", c.code), c.itemType);
    EXPECT_EQ(Value("RCMTYPE", c.code), c.rcmType);
  }
  // The corrections are for the operator: console, not log.
  const std::string firm =
      "Item 'I-T0' has an invalid recommendation type it was changed to: 'Production with firm allocation'.\n";
  const std::string temp =
      "Item 'I-T0B' has an invalid recommendation type it was changed to: 'Production with temp allocation'.\n";
  EXPECT_NE(Suite().console.find(firm), std::string::npos) << Suite().console;
  EXPECT_NE(Suite().console.find(temp), std::string::npos) << Suite().console;
  // I-T2 also has recommendation 4, but as type 2 it keeps it and is not reported.
  EXPECT_EQ(Suite().console.find("I-T2"), std::string::npos);
  EXPECT_EQ(Suite().log.find("invalid recommendation type"), std::string::npos) << Suite().log;
}

TEST_P(ItemsConverted, QuantitiesTextsDatesAndNotes) {
  // The low level code is written one lower than the old one: 0 becomes -1 and 1 becomes 0.
  EXPECT_EQ(Value("LOWLEVELCODE", "I-T0"), "-1");
  EXPECT_EQ(Value("LOWLEVELCODE", "I-T1"), "0");
  // The sum of the two old quantities 5e-11 and 2.0, where the tiny one leaves no trace; the
  // quantity to produce is 1.5 plus 2.0.
  EXPECT_EQ(Value("TOCONSUMEQTY", "I-T1"), "2.0");
  EXPECT_EQ(Value("TOPRODUCEQTY", "I-T1"), "3.5");
  // An old quantity of 1e-11 is written as plain zero.
  EXPECT_EQ(Value("ONHANDQTY", "I-T1"), "0.0");
  // A grouping of -1 becomes 0, while the 4 of I-T0 stays.
  EXPECT_EQ(Value("MAXIMUMGROUPING", "I-T1"), "0");
  EXPECT_EQ(Value("MAXIMUMGROUPING", "I-T0"), "4");
  EXPECT_EQ(Value("DESCRIPTION", "I-T1"), "Type one");
  // The old stamp 1 is the first moment of 1986 and the stamps count seconds, so 61 is one minute
  // later.
  EXPECT_EQ(Value("CREATIONDATE", "I-T1"), "1986-01-01 00:00:00");
  EXPECT_EQ(Value("MODIFICATIONDATE", "I-T1"), "1986-01-01 00:01:00");
  // Both units are the default that ItemsState entered by hand.
  EXPECT_EQ(Value("UOMID", "I-T1"), "1");
  EXPECT_EQ(Value("ALTERNATIVEUOMID", "I-T1"), "1");
  EXPECT_EQ(
      Suite().fixture.Target().QueryValue("SELECT COUNT(*) FROM M_ITEM WHERE ITEMCLASSID IS NULL AND "
                                          "BUYERPLANNER IS NULL AND ITEMQUOTABYBATCH IS NULL AND LOTMULTIPLIER = 0 "
                                          "AND BATCHINGMAXDELAY = 0 AND USEUP = 0"),
      "4");
  // The closing E shows that the last of the 2000 characters is not cut off.
  EXPECT_EQ(Value("LONGDESCRIPTION", "I-T0"), std::string(1999, 'L') + "E");
  // Each of the two lines ends in a newline, the last one too.
  EXPECT_EQ(Value("LONGDESCRIPTION", "I-T0B"), "two\nlines\n");
  EXPECT_EQ(Value("LONGDESCRIPTION", "I-T1"), "<null>");
  EXPECT_EQ(Value("NOTEID", "I-T1"), "<null>");
  EXPECT_EQ(Suite().fixture.Target().QueryValue(
                "SELECT N.NOTE FROM M_NOTE N JOIN M_ITEM I ON I.NOTEID = N.NOTEID WHERE I.CODE = 'I-T0'"),
            "Stock it\n");
}

TEST_P(ItemsConverted, IdsConversionTableSummaryAndSavePoint) {
  for (const char* code : {"I-T1", "I-T0", "I-T2", "I-T0B"}) {
    SCOPED_TRACE(code);
    const db_address address = AddressOf(kDbpce, code);
    const SQLId id = LookupNewId(address, IdKind::kPrimary);
    EXPECT_EQ(std::to_string(id.value), Value("ITEMID", code));
    // The entry is found by the new id and must lead back to the old address, the reverse of the
    // lookup above.
    const ItemConvEntry* entry = FindItemConv(duvodutest::CurrentTestRun().UnitTables(), id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->oldAddress, address);
  }
  EXPECT_NE(Suite().log.find("-                Item :        4"), std::string::npos) << Suite().log;
  EXPECT_EQ(GetExecPoint(), 7);
  // Saved at 7: the step skips itself.
  SetExecPoint(7);
  // A second capture around a second run: an empty log and still four items show that nothing was
  // converted again.
  ScopedOutputCapture capture;
  RunStep(7);
  EXPECT_EQ(capture.log(), "");
  EXPECT_EQ(Suite().fixture.Target().Count("M_ITEM"), 4);
}

}  // namespace
}  // namespace duvodutest

}  // namespace duvodu
