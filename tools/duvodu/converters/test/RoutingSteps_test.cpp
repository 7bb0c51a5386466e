// Steps 14 to 17 on a generated old database: operation blocks, block
// setups, bill-of-material items and successors, run in order on one target.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../../test/ResumeFolder.h"
#include "ConverterFixture.h"
#include "BomItems.h"
#include "ConversionLog.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ExecPoint.h"
#include "IdMap.h"
#include "ItemConv.h"
#include "KvErrorOf.h"
#include "Notes.h"
#include "OperationBlocks.h"
#include "OprBlkSuccPreds.h"
#include "SequenceTable.h"
#include "StepRuns.h"
#include "UomTable.h"
#include "tdd_records.h"

namespace duvodu {

namespace duvodutest {
namespace {

const std::vector<std::string> kTables = {"M_OPERATIONBLOCK", "M_OPRBLKOPR",      "M_ALTBLOCKGROUP",
                                          "M_ALTBLOCKROUTE",  "M_INDVISOPRBLK",   "M_OPRBLKSETUP",
                                          "M_BOMITEM",        "M_OPRBLKSUCCPRED", "M_NOTE"};

// Shared by the fixtures: operations, items, units and helpers to make
// processes, lists and blocks.
const char* const kCommon = R"(
od = describe.od
db.add('OPN', 'op1', cod='OP1', des='Op one', rjm=0.02, rjc=0.5)
db.add('OPN', 'op2', cod='OP2', des='Op two', rjm=0.01, rjc=0.0)
for i in ('i_p1', 'i_p2', 'i_p3', 'i_a'):
    db.add('PCE', i, cod=i.upper(), des='Desc ' + i)
db.add('UNT', 'u_kg', cod='kg', mul=1.0)
db.add('UNT', 'u_g', cod='g', mul=0.001)
def lst(rid, proc, typ, nom=None):
    kw = {'nom': nom} if nom else {}
    db.add('LST', rid, {20046: proc}, typ=typ, **kw)
def blk(rid, lst, opn=None, nest=None, mul=1.0, rjm=-1.0, rjc=-1.0, mtp=0, **kw):
    owners = {20045: lst}
    if opn: owners[20037] = opn
    if nest: owners[20038] = nest
    db.add('BOM', rid, owners, mul=mul, rjm=rjm, rjc=rjc, mtp=mtp, typ=2 if nest else 0, **kw)
)";

// P1 (multiplier 2): L1 = [b1 -> N1 seq [b2, b3 -> N2 alt [b4, b5 -> N3 seq
//   [b6 -> N4 alt [b7, b8], b9], b10]]]
// P2: L2 = [c1 -> V visible [c2, c3]] linked to L3 = [c4 -> Par [c5, c6]];
//   L4 (operation references) = [c7]
// P3: L5 = [d1] with a type-1 component of P3's own item.
const char* const kRouting = R"(
db.add('PCD', 'p1', {20034: 'i_p1'}, cod='P1', mul=2.0)
db.add('PCD', 'p2', {20034: 'i_p2'}, cod='P2', mul=1.0)
db.add('PCD', 'p3', {20034: 'i_p3'}, cod='P3', mul=1.0)
lst('L1', 'p1', 0); lst('N1', 'p1', 3); lst('N2', 'p1', 2, 'Choice\nof paint'); lst('N3', 'p1', 3)
lst('N4', 'p1', 2, 'Inner')
lst('L2', 'p2', 1); lst('V', 'p2', 5); lst('L3', 'p2', 0); lst('Par', 'p2', 4); lst('L4', 'p2', 6)
lst('L5', 'p3', 0)
db.add('LSP', 'lk', {20035: 'L2', 20036: 'L3'})
blk('b1', 'L1', nest='N1')
blk('b2', 'N1', 'op1', mul=3.0, rjc=0.1, note='Cut twice')
blk('b3', 'N1', nest='N2', rjm=0.2)
blk('b4', 'N2', 'op2')
blk('b5', 'N2', nest='N3')
blk('b6', 'N3', nest='N4')
blk('b7', 'N4', 'op1', mtp=1)
blk('b8', 'N4', 'op2')
blk('b9', 'N3', 'op1')
blk('b10', 'N2', 'op1')
blk('c1', 'L2', nest='V')
blk('c2', 'V', 'op1'); blk('c3', 'V', 'op2')
blk('c4', 'L3', nest='Par')
blk('c5', 'Par', 'op1'); blk('c6', 'Par', 'op2')
blk('c7', 'L4', 'op2')
blk('d1', 'L5', 'op1')
db.add('BPC', 'e1', {20042: 'b2', 20039: 'i_a', 20026: 'u_g'}, qty=5e-11,
       deb=od('2024-01-01 00:00'), fin=100, cns=1, pct=-5, typ=0)
db.add('BPC', 'e2', {20042: 'b6', 20039: 'i_a'}, qty=2.0, deb=-1, fin=0, cns=2, pct=100, typ=2)
db.add('BPC', 'e3', {20042: 'd1', 20039: 'i_p3'}, qty=1.0, deb=od('2024-01-01 00:00'),
       fin=od('2024-02-01 00:00'), cns=0, pct=100, typ=1)
db.add('BPC', 'e4', {20042: 'c1', 20039: 'i_a'}, qty=3.0, cns=0, pct=100, typ=0)
db.add('BPC', 'e5', {20042: 'c4', 20039: 'i_a'}, qty=4.0, cns=0, pct=100, typ=0)
db.add('BPC', 'e6', {20042: 'b6', 20039: 'i_a'}, qty=6.0, cns=0, pct=100, typ=0)
db.add('AJS', 'su1', cod='SU1'); db.add('AJS', 'cs1', cod='CS1'); db.add('AJS', 'cs2', cod='CS2')
db.add('BAC', 's1', {20043: 'su1', 20044: 'b2'})
db.add('BAC', 's2', {20043: 'cs1', 20044: 'b2'})
db.add('BAC', 's3', {20043: 'cs2', 20044: 'b2'})
db.add('BAC', 's4', {20043: 'su1', 20044: 'b1'})
)";

// Every record of the type in slot order.
std::vector<db_address> AddressesOf(int32_t recordType) {
  std::vector<db_address> out;
  for (bool ok = tdd_rec_first(recordType); ok; ok = tdd_rec_next()) out.push_back(tdd_current_dba());
  return out;
}

// Ids 1, 2, ... in slot order, as the earlier steps would have made them.
void SeedPrimaryIds(int32_t recordType) {
  int32_t id = 0;
  for (db_address address : AddressesOf(recordType)) AddPendingId(address, SQLId(++id), IdKind::kPrimary);
}

// The state the earlier steps leave: ids of processes, operations, items,
// units and setups (the last two setups stand for their class), a unit
// table of kg (1) and g (2), and one item conversion entry per item.
void SeedEarlierSteps() {
  CreateIdMap();
  InitSequenceTable(duvodutest::CurrentTestRun(), kTables);
  for (int32_t type : {10031, 10038, 10027, 10026}) SeedPrimaryIds(type);
  std::vector<db_address> setups = AddressesOf(10013);
  for (size_t i = 0; i < setups.size(); ++i) AddPendingId(setups[i], i == 0 ? SQLId(1) : SQLId(), IdKind::kPrimary);
  MovePendingIds();
  AddUomTableEntry(duvodutest::CurrentTestRun().UnitTables(), SQLId(1), SQLId(1), 1.0, 1.0);
  AddUomTableEntry(duvodutest::CurrentTestRun().UnitTables(), SQLId(1), SQLId(2), 1.0, 0.001);
  SortUomTable(duvodutest::CurrentTestRun().UnitTables());
  duvodutest::CurrentTestRun().UnitTables().defaultUomId = SQLId(1);
  for (db_address item : AddressesOf(10027)) {
    tdd_set_current_dba(item);
    BuildItemConv(duvodutest::CurrentTestRun().UnitTables()).oldAddress = item;
  }
  SortItemConv(duvodutest::CurrentTestRun().UnitTables());
}

std::string Cell(const std::optional<std::string>& v) { return v ? *v : "NULL"; }

std::vector<std::string> QueryRows(const TestTarget& target, const std::string& sql) {
  std::vector<std::string> out;
  for (const Row& row : target.Query(sql)) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + Cell(row[i]);
    out.push_back(line);
  }
  return out;
}

// ---- the whole chain on one target ------------------------------------------

// Steps 14 to 17 once per stand-in over the state the earlier steps leave.
struct RoutingState {
  explicit RoutingState(Flavour flavour)
      : fixture(OldDb::FromPython("empty", std::string(kCommon) + kRouting), {flavour}) {
    ScopedOutputCapture capture;
    setUpError = ErrorOf([this] {
      SeedEarlierSteps();
      RunStep(14);
      RunStep(15);
      execPointAfter15 = GetExecPoint();
      RunStep(16);
      RunStep(17);
    });
    console = capture.console();
    log = capture.log();
  }
  ConverterFixture fixture;
  ResumeFolder folder;
  std::string console, log, setUpError;
  int execPointAfter15 = 0;
};

class RoutingSteps : public ConverterSuite<RoutingState> {
 protected:
  void SetUp() override {
    ConverterSuite::SetUp();
    ASSERT_EQ(Suite().setUpError, "(no error)") << Suite().log;
  }
  static TestTarget& Target() { return Suite().fixture.Target(); }
};
DUVODU_ON_BOTH_STANDINS(RoutingSteps);

// Walk order of the operation blocks, and so their ids and codes:
// 1 b2, 2 b4, 3 b7, 4 b8, 5 b9, 6 b10, 7 c2, 8 c3, 9 c5, 10 c6, 11 d1.
TEST_P(RoutingSteps, OperationBlocksInWalkOrderWithRoutesGroupsAndRejects) {
  EXPECT_EQ(QueryRows(Target(),
                      "SELECT b.OPERATIONBLOCKID, b.PROCESSID, b.INDVISOPRBLKID, b.ALTBLOCKROUTEID, b.CODE, "
                      "b.MULTIPLIER, b.MULTIPLIERTYPE, b.NOTEID IS NOT NULL, b.XPOS, b.DUPLICATEOPR, o.OPERATIONID, "
                      "o.REJECTMULTIPLIER, o.REJECTCONSTANT, o.USEOPRREJECTS, o.PRIORITY FROM M_OPERATIONBLOCK b "
                      "JOIN M_OPRBLKOPR o ON o.OPERATIONBLOCKID = b.OPERATIONBLOCKID ORDER BY 1"),
            (std::vector<std::string>{
                "1|1|NULL|NULL|1|1.5|0|1|NULL|0|1|0.02|0.5|1|1",  // b2: 3 / 2; block pair incomplete
                "2|1|NULL|1|2|0.5|0|0|NULL|0|2|0.2|-1.0|0|1",     // b4: route 1, the list block's pair
                "3|1|NULL|3|3|0.5|1|0|NULL|0|1|0.02|0.5|1|1",     // b7: inner route 1
                "4|1|NULL|4|4|0.5|0|0|NULL|0|2|0.01|0.0|1|1",
                "5|1|NULL|2|5|0.5|0|0|NULL|0|1|0.02|0.5|1|1",  // b9 keeps its route 2
                "6|1|NULL|5|6|0.5|0|0|NULL|0|1|0.2|-1.0|0|1",  // b10: route 3 of the outer list
                "7|2|1|NULL|7|1.0|0|0|NULL|0|1|0.02|0.5|1|1",
                "8|2|1|NULL|8|1.0|0|0|NULL|0|2|0.01|0.0|1|1",
                "9|2|NULL|NULL|9|1.0|0|0|NULL|0|1|0.02|0.5|1|1",
                "10|2|NULL|NULL|10|1.0|0|0|NULL|0|2|0.01|0.0|1|1",
                "11|3|NULL|NULL|11|1.0|0|0|NULL|0|1|0.02|0.5|1|1",
            }));
  EXPECT_EQ(QueryRows(Target(),
                      "SELECT ALTBLOCKROUTEID, ALTBLOCKGROUPID, ALTROUTENUMBER, DEFAULTROUTE "
                      "FROM M_ALTBLOCKROUTE ORDER BY 1"),
            (std::vector<std::string>{"1|1|1|1", "2|1|2|0", "3|2|1|1", "4|2|2|0", "5|1|3|0"}));
  EXPECT_EQ(QueryRows(Target(), "SELECT ALTBLOCKGROUPID, CODE, ISPERMANENT, PROCESSID FROM M_ALTBLOCKGROUP ORDER BY 1"),
            (std::vector<std::string>{"1|Choiceof paint|0|1", "2|Inner|0|1"}));
  EXPECT_EQ(QueryRows(Target(), "SELECT INDVISOPRBLKID, PROCESSID FROM M_INDVISOPRBLK"),
            std::vector<std::string>{"1|2"});
  EXPECT_EQ(Target().QueryValue("SELECT n.NOTE FROM M_NOTE n JOIN M_OPERATIONBLOCK b ON b.NOTEID = n.NOTEID"),
            "Cut twice\n");
  EXPECT_NE(Suite().log.find("The multiplier of process P1: 2.000000 will be used as a divisor for the multiplier of "
                             "its operations.\n"),
            std::string::npos);
  EXPECT_EQ(Suite().log.find("The multiplier of process P2"), std::string::npos);
}

TEST_P(RoutingSteps, BlocksMapToTheirIdsAndOperations) {
  std::vector<db_address> blocks = AddressesOf(10034);  // slot order b1..b10, c1..c7, d1
  ASSERT_EQ(blocks.size(), 18u);
  std::map<std::string, db_address> byName;
  const char* names[] = {"b1",  "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9",
                         "b10", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "d1"};
  for (size_t i = 0; i < blocks.size(); ++i) byName[names[i]] = blocks[i];
  EXPECT_EQ(LookupNewId(byName["b9"], IdKind::kOperationBlock).value, 5);
  EXPECT_EQ(LookupNewId(byName["b9"], IdKind::kBlockOperation).value, 1);
  EXPECT_TRUE(LookupNewId(byName["b3"], IdKind::kOperationBlock).IsNull());  // a list block
  // A block of a list of operation references: its operation, no block id.
  EXPECT_EQ(LookupNewId(byName["c7"], IdKind::kBlockOperation).value, 2);
  EXPECT_TRUE(LookupNewId(byName["c7"], IdKind::kOperationBlock).IsNull());
}

TEST_P(RoutingSteps, BlockSetupsOncePerPairAndOnlyOnOperationBlocks) {
  EXPECT_EQ(QueryRows(Target(), "SELECT OPERATIONBLOCKID, SETUPID FROM M_OPRBLKSETUP ORDER BY 2"),
            (std::vector<std::string>{"1|NULL", "1|1"}));
  EXPECT_NE(Suite().log.find("of setup CS2 repeats a setup of operation block 1"), std::string::npos) << Suite().log;
  EXPECT_EQ(Suite().execPointAfter15, 12);
}

TEST_P(RoutingSteps, BillOfMaterialItems) {
  EXPECT_EQ(QueryRows(Target(),
                      "SELECT BOMITEMID, OPERATIONBLOCKID, UOMID, ITEMID, QTY, EFFECSTARTDATE, EFFECENDDATE, "
                      "PCTREQUIRED, MULQTYUOM, BOMITEMTYPE, CONSUMPTIONTYPE, MULTIPLEITEMS, ALTSELTYPE "
                      "FROM M_BOMITEM WHERE BOMITEMID <= 7 ORDER BY 1"),
            (std::vector<std::string>{
                // e1: quantity snapped to 0, unit g, end of old value 101.
                "1|1|2|4|0.0|2024-01-01 00:00:00|1986-01-01 00:01:40|-5|1000.0|0|1|0|0",
                // e2 on the inner alternative list: one row per route, the
                // out-of-range start converted as 1986-01-01.
                "2|3|1|4|2.0|1986-01-01 00:00:00|NULL|100|1.0|2|2|0|0",
                "3|4|1|4|2.0|1986-01-01 00:00:00|NULL|100|1.0|2|2|0|0",
                "4|11|1|3|1.0|NULL|NULL|100|1.0|1|0|0|0",  // e3: item type 1, no dates
                "5|7|1|4|3.0|NULL|NULL|100|1.0|0|0|0|0",   // e4: first block of the visible group
                "6|3|1|4|6.0|NULL|NULL|100|1.0|0|0|0|0",   // e6 (e5 reached no block)
                "7|4|1|4|6.0|NULL|NULL|100|1.0|0|0|0|0",
            }));
  EXPECT_NE(Suite().log.find("\nDate out of range in DBBPC (effecStartDate) [OprBlock:  Item: Desc i_a]"
                             "\nDate was set to Jan 1st 1986 00:00:00"),
            std::string::npos)
      << Suite().log;
  EXPECT_NE(Suite().log.find("item I_A [OprBlock:  Item: Desc i_a] reaches no operation block"), std::string::npos)
      << Suite().log;
}

TEST_P(RoutingSteps, SuccessorsAndTheProcessItemsOnTheLastBlocks) {
  EXPECT_EQ(QueryRows(Target(),
                      "SELECT OPRBLKSUCCPREDID, PROCESSID, OPRBLKPREDID, OPRBLKSUCCID "
                      "FROM M_OPRBLKSUCCPRED ORDER BY 1"),
            (std::vector<std::string>{
                "1|1|3|5", "2|1|4|5",                        // the inner alternatives, then b9
                "3|1|1|2", "4|1|1|3", "5|1|1|4", "6|1|1|6",  // b2, then every head of the alternatives
                "7|2|7|8",                                   // the visible group
                "8|2|8|9", "9|2|8|10",                       // the link from L2 to L3
            }));
  // P1: every last block lies in an alternative list, b9 too after the inner
  // list ended; P2: only the first plain last block; P3 produces its item.
  EXPECT_EQ(
      QueryRows(Target(),
                "SELECT OPERATIONBLOCKID, ITEMID, UOMID, QTY, PCTREQUIRED, BOMITEMTYPE, "
                "CONSUMPTIONTYPE FROM M_BOMITEM WHERE BOMITEMID > 7 ORDER BY 1"),
      (std::vector<std::string>{"2|1|1|1.0|100|1|2", "5|1|1|1.0|100|1|2", "6|1|1|1.0|100|1|2", "9|2|1|1.0|100|1|2"}));
  EXPECT_NE(Suite().log.find("OprBlkSuccPred"), std::string::npos);
  EXPECT_EQ(GetExecPoint(), 13);
  EXPECT_EQ(Suite().folder.Read("execpoint.bin"), std::string("\x0d\0\0\0", 4));
}

// ---- runs that end ---------------------------------------------------------------

class RoutingStepErrors : public ConverterTest {};
DUVODU_ON_BOTH_STANDINS(RoutingStepErrors);

TEST_P(RoutingStepErrors, ProcessMultiplierZeroEndsTheRunNamingTheProcess) {
  OldDb db = OldDb::FromPython("empty", std::string(kCommon) + R"(
db.add('PCD', 'p1', {20034: 'i_p1'}, cod='P-ZERO', mul=0.0)
lst('L1', 'p1', 0)
blk('b1', 'L1', 'op1')
)");
  ConverterFixture fixture(db, {StandIn()});
  ResumeFolder folder;
  ScopedOutputCapture capture;
  ASSERT_EQ(ErrorOf(SeedEarlierSteps), "(no error)") << capture.log();
  std::string error = ErrorOf([] { RunStep(14); });
  EXPECT_NE(error.find("P-ZERO"), std::string::npos) << error;
  EXPECT_NE(error.find("multiplier"), std::string::npos) << error;
}

TEST_P(RoutingStepErrors, CyclicListEndsEachWalkNamingTheProcess) {
  OldDb db = OldDb::FromPython("empty", std::string(kCommon) + R"(
db.add('PCD', 'p1', {20034: 'i_p1'}, cod='P-LOOP', mul=1.0)
lst('L1', 'p1', 0); lst('N1', 'p1', 3)
blk('b1', 'L1', nest='N1')
blk('b2', 'N1', 'op1')
blk('b3', 'N1', nest='N1')
)");
  ConverterFixture fixture(db, {StandIn()});
  ResumeFolder folder;
  ScopedOutputCapture capture;
  ASSERT_EQ(ErrorOf(SeedEarlierSteps), "(no error)") << capture.log();
  for (const int32_t step : {14, 17}) {
    std::string error = ErrorOf([step] { RunStep(step); });
    EXPECT_NE(error.find("P-LOOP"), std::string::npos) << error;
  }
}

TEST_P(RoutingStepErrors, RefusedBillOfMaterialRowNamesItsOwnEntry) {
  OldDb db = OldDb::FromPython("empty", std::string(kCommon) + kRouting);
  ConverterFixture fixture(db, {StandIn()});
  ResumeFolder folder;
  ScopedOutputCapture capture;
  ASSERT_EQ(ErrorOf(SeedEarlierSteps), "(no error)") << capture.log();
  RunStep(14);
  // The last row (e6's second) collides with a row already there: with one
  // tag per entry it would have none, as e5 wrote no row.
  fixture.Target().Execute("INSERT INTO M_BOMITEM (BOMITEMID) VALUES (7)");
  std::string error = ErrorOf([] { RunStep(16); });
  EXPECT_NE(error.find(" \r\n\r\nUlv_4 elem. code: DBBPC\r\n"), std::string::npos) << error;
  EXPECT_EQ(GetExecPoint(), 0);
}

}  // namespace
}  // namespace duvodutest

}  // namespace duvodu
