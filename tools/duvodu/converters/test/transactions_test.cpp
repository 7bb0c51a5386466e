// Steps 25 and 26 over a database made for their rules, and over the
// altrouting sample, whose excluded line item carries a transaction and an
// allocation.
#include <gtest/gtest.h>

#include <string>

#include "ExecPoint.h"
#include "FirmAllocations.h"
#include "IdMap.h"
#include "LateStepsSupport.h"
#include "OrderRecords.h"
#include "SQLConnection.h"
#include "StepRuns.h"
#include "Transactions.h"

namespace duvodu {

namespace duvodutest {

using namespace oldrec;

namespace {

// Items i1-i3 (ids 1-3); i3 is the phantom component of block b1, whose step
// s1 (id 101) belongs to line item it1 (CO line 11, MO 21); it2 is PO line 12.
// Transactions t1-t11 (ids 1-11 in slot order) and allocations a1-a10.
const char* const kTransactionsBody = R"(
od = describe.od
for rid in ('i1', 'i2', 'i3'):
    db.add('PCE', rid, cod=rid.upper())
db.add('CMD', 'o1', cod='CO-1', typ=0, sta=6)
db.add('ITM', 'it1', {20059: 'o1'}, lin=1, des='LINE-1')
db.add('ITM', 'it2', {20059: 'o1'}, lin=2, des='LINE-2')
db.add('OPN', 'op1', cod='OP-1', typ=0)
db.add('BOM', 'b1', {20037: 'op1'})
db.add('BPC', 'c1', {20042: 'b1', 20039: 'i3'}, typ=2)
db.add('BPC', 'c2', {20042: 'b1', 20039: 'i2'}, typ=1)
db.add('BTS', 's1', {20063: 'it1', 20064: 'b1'}, num=10)
def trn(rid, typ, item, lin=None, stp=None, **kw):
    owners = {20028: item}
    if lin:
        owners[20029] = lin
    if stp:
        owners[20030] = stp
    db.add('TRN', rid, owners, typ=typ, **kw)
trn('t1', 2, 'i1', qty=5.0, dat=0)
trn('t2', 3, 'i1', 'it1', qty=1.0, al1=2.0, al2=1.0, dat=0)
trn('t3', 3, 'i1', qty=1.0, dat=100)
trn('t4', 4, 'i2', 'it2', qty=1.0, dat=100)
trn('t5', 1, 'i1', qty=4e-11, dat=0, usr='A' * 75)
trn('t6', 5, 'i1', 'it1', 's1', qty=2.5, al1=7.0, dat=od('2024-03-11 08:00'), pct=100)
trn('t7', 7, 'i3', 'it1', 's1', qty=1.0, cns=3, dat=od('2024-03-12 08:00'))
trn('t8', 7, 'i2', None, 's1', qty=1.0, cns=1, dat=od('2024-03-12 09:00'))
trn('t9', 6, 'i1', 'it1', qty=1.0, cns=1, dat=od('2024-03-12 10:00'), note='Kept')
trn('t10', 11, 'i1', 'it1', 's1', qty=1.0, dat=od('2024-03-12 11:00'))
trn('t11', 5, 'i1', 'it1', qty=1.0, dat=od('2024-03-12 12:00'))
for rid, cons, prod, qty, frm in (('a1', 't5', 't9', 2.0, 1), ('a2', 't5', 't9', 3.0, 1),
                                  ('a9', 't5', 't9', 4.0, 0), ('a3', 't8', 't5', 4.0, 1),
                                  ('a4', 't6', 't8', 2.0, 1), ('a5', 't7', 't10', 1.5, 1),
                                  ('a6', 't7', 't9', 1.0, 0), ('a7', 't8', 't4', 1.0, 2),
                                  ('a10', 't11', 't10', 1.0, 1)):
    db.add('TTC', rid, {20033: cons, 20032: prod}, qty=qty, frm=frm)
)";

const char* const kColumns =
    "TRANSACTIONID, ITEMID, UOMID, MULQTYUOM, MOSTEPID, MOID, COLINEITEMID, POLINEITEMID, QTY,"
    " FIRMALLOCATIONQTY, TEMPALLOCATIONQTY, INVFIRMALLOCQTY, ORGFIRMALLOCQTY, CONSUMPTIONTYPE, TRANSACTIONDATE,"
    " PCTREQUIRED, TRANSACTIONTYPE, USERINFO, NOTEID IS NOT NULL, SOURCEREFCODE, ALTERNATEITEM";

// The suite's database and target with the owners' ids seeded, steps 25
// and 26 run, and M_TRANSACTION as step 25 left it.
struct TransactionsState : LateStepRun {
  explicit TransactionsState(Flavour flavour) : LateStepRun(OldDb::FromPython("empty", kTransactionsBody), flavour) {
    SeedIds(kDbpce);
    SeedId(NthRecord(kDbitm, 0), 11, IdKind::kCoLineItem);
    SeedId(NthRecord(kDbitm, 0), 21, IdKind::kLineItemMo);
    SeedId(NthRecord(kDbitm, 1), 12, IdKind::kPoLineItem);
    SeedId(NthRecord(kDbbts, 0), 101);
    MovePendingIds();
    SeedItemUnits(3);
    // The line item and the MO the classifications look at.
    fixture.Target().Execute("INSERT INTO M_COLINEITEM (COLINEITEMID, MTO) VALUES (11, 1)");
    fixture.Target().Execute("INSERT INTO M_MO (MOID, ITEMID, LINKEDTOMOSTEPID) VALUES (21, 1, 101)");
    Run(25);
    afterStep25 =
        fixture.Target().Query(std::string("SELECT ") + kColumns + " FROM M_TRANSACTION ORDER BY TRANSACTIONID");
    Run(26);
  }
  TableRows afterStep25;
};

const char* const kLinkedQuery = "SELECT TRANSACTIONID FROM M_TRANSACTION WHERE LINKEDSUBASSEMBLY = 1 ORDER BY 1";
const char* const kFirmQuantityQuery = "SELECT TRANSACTIONID, FIRMALLOCATIONQTY FROM M_TRANSACTION ORDER BY 1";
const char* const kFirmAllocationQuery =
    "SELECT FIRMALLOCID, PRODUCTIONID, CONSUMPTIONID, QTY, FIRMALLOCTYPE,"
    " CREATIONDATE IS NOT NULL AND CREATIONDATE = MODIFICATIONDATE FROM M_FIRMALLOCATION ORDER BY 1";
const TableRows kLinked = {{"7"}, {"10"}};
// t5 consumes 2 and 3 and produces 4, all firm (and consumes 4 temporarily).
const TableRows kFirmQuantities = {{"1", "0.0"}, {"2", "2.0"}, {"3", "0.0"}, {"4", "0.0"},  {"5", "9.0"}, {"6", "2.0"},
                                   {"7", "1.5"}, {"8", "6.0"}, {"9", "5.0"}, {"10", "2.5"}, {"11", "1.0"}};
// a9 and a6 (firm flag 0) write no row; a7 (flag 2) does. a4 consumes for
// the MTO line 11; a5 produces from the linked MO 21; a10 does both.
const TableRows kFirmAllocations = {{"1", "9", "5", "2.0", "1", "1"},  {"2", "9", "5", "3.0", "1", "1"},
                                    {"3", "5", "8", "4.0", "1", "1"},  {"4", "8", "6", "2.0", "2", "1"},
                                    {"5", "10", "7", "1.5", "3", "1"}, {"6", "4", "8", "1.0", "1", "1"},
                                    {"7", "10", "11", "1.0", "3", "1"}};

// On both stand-ins: the Oracle one gets the statements of both steps in
// its own form (date literals, the classifications' selects, the literal
// updates).
class Transactions : public LateStepSuite<TransactionsState> {};
DUVODU_ON_BOTH_STANDINS(Transactions);

using V = std::optional<std::string>;
const V N = std::nullopt;

// M_TRANSACTION as step 25 writes it.
TableRows Step25Rows() {
  const std::string a60(60, 'A');
  // id item uom mul step mo co po qty firm temp invfirm org cons date pct type user note src alt
  return {
      {"1", "1", "1",      "1.0", N, N,  N, N, "-5.0", "0.0", "0.0", "0.0", "0.0", N, "1970-01-01 00:00:01",
       "0", "0", "duvodu", "0",   N, "0"},
      {"2", "1", "1", "1.0", N, N, "11", N, "1.0", "2.0", "1.0", "0.0", "2.0", N, N, "0", "1", "duvodu", "0", N, "0"},
      {"3", "1", "1",      "1.0", N, N,  N, N, "1.0", "0.0", "0.0", "0.0", "0.0", N, "1986-01-01 00:01:40",
       "0", "1", "duvodu", "0",   N, "0"},
      {"4", "2", "1",      "1.0", N, N,  N, "12", "1.0", "0.0", "0.0", "0.0", "0.0", N, "1986-01-01 00:01:39",
       "0", "2", "duvodu", "0",   N, "0"},
      {"5", "1", "1", "1.0", N, N,  N, N, "0.0", "5.0", "4.0", "0.0", "5.0", N, "1970-01-01 00:00:01",
       "0", "0", a60, "0",   N, "0"},
      {"6",   "1", "1",      "1.0", "101", "21", "11", N, "2.5", "2.0", "0.0", "7.0", "9.0", N, "2024-03-11 08:00:01",
       "100", "3", "duvodu", "0",   N,     "0"},
      {"7", "3", "1",      "1.0", "101", "21", N, N, "1.0", "1.5", "1.0", "0.0", "1.5", N, "2024-03-12 08:00:00",
       "0", "5", "duvodu", "0",   N,     "0"},
      {"8", "2", "1",      "1.0", "101", N,  N, N, "1.0", "4.0", "1.0", "0.0", "4.0", "1", "2024-03-12 09:00:00",
       "0", "5", "duvodu", "0",   N,     "0"},
      {"9", "1", "1",      "1.0", N, N,  "11", N, "1.0", "0.0", "0.0", "0.0", "0.0", N, "2024-03-12 10:00:00",
       "0", "4", "duvodu", "1",   N, "0"},
      {"10", "1", "1",      "1.0", "101", "21", N, N, "1.0", "0.0", "0.0", "0.0", "0.0", N, "2024-03-12 11:00:00",
       "0",  "7", "duvodu", "0",   N,     "0"},
      {"11", "1", "1",      "1.0", N, N,  "11", N, "1.0", "1.0", "0.0", "0.0", "1.0", N, "2024-03-12 12:00:01",
       "0",  "3", "duvodu", "0",   N, "0"},
  };
}

TEST_P(Transactions, RowsAsStep25WritesThem) {
  const TableRows expected = Step25Rows();
  ASSERT_EQ(Suite().afterStep25.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(Suite().afterStep25[i], expected[i]) << "transaction " << i + 1;
  EXPECT_NE(Suite().Log().find("M_TRANSACTION.USERINFO"), std::string::npos) << "the cut is logged";
  EXPECT_NE(Suite().Log().find("Transaction :       11"), std::string::npos) << Suite().Log();
  EXPECT_EQ(LookupNewId(NthRecord(kDbtrn, 6), IdKind{15}).value, 3);  // the item id beside the transaction's
}

TEST_P(Transactions, LinkedSubassembliesAreTheComponentsTransactionsAndTheirFirmProducers) {
  // t7 is s1's transaction of the phantom item i3; t10 produces for it under
  // a firm allocation, t9 only under a temporary one; t8's item is no phantom.
  EXPECT_EQ(Query(kLinkedQuery), kLinked);
}

TEST_P(Transactions, Step26RecountsFirmQuantitiesOfBothSides) { EXPECT_EQ(Query(kFirmQuantityQuery), kFirmQuantities); }

TEST_P(Transactions, FirmAllocationRowsAndTheirClassification) {
  EXPECT_EQ(Query(kFirmAllocationQuery), kFirmAllocations);
  EXPECT_NE(Suite().Log().find("FirmAllocation :        7"), std::string::npos);
  EXPECT_EQ(GetExecPoint(), 19);
}

TEST_P(Transactions, AResumeAtPoint19ConvertsNothingButMarksLinkedSubassemblies) {
  Suite().fixture.Target().Execute("UPDATE M_TRANSACTION SET LINKEDSUBASSEMBLY = 0");
  SetExecPoint(19);
  LateStepRun::Run(25);
  LateStepRun::Run(26);
  Suite().fixture.Target().Connection().Commit();
  EXPECT_EQ(Suite().fixture.Target().Count("M_TRANSACTION"), 11);
  EXPECT_EQ(Suite().fixture.Target().Count("M_FIRMALLOCATION"), 7);
  EXPECT_EQ(Query(kLinkedQuery), kLinked);
}

// The altrouting sample: ta1 (of an excluded line item and its step) and
// aa1 (its production) are left out; ta2 is converted.
struct TransactionsAltRoutingState : LateStepRun {
  explicit TransactionsAltRoutingState(Flavour flavour) : LateStepRun(OldDb::Sample("altrouting"), flavour) {
    SeedIds(kDbpce);
    SeedIds(kDbbts);
    for (IdKind kind : {IdKind::kCoLineItem, IdKind::kPoLineItem, IdKind::kPurchaseRcm, IdKind::kLineItemMo})
      SeedIds(kDbitm, kind);
    MovePendingIds();
    SeedItemUnits(4);
    LateStepRun::Run(25);
    LateStepRun::Run(26);
  }
};

class TransactionsAltRouting : public LateStepSuite<TransactionsAltRoutingState> {};
DUVODU_ON_BOTH_STANDINS(TransactionsAltRouting);

TEST_P(TransactionsAltRouting, ExcludedLineItemsTransactionsAndAllocationsAreLeftOut) {
  const TableRows rows = Suite().fixture.Target().Query(
      "SELECT TRANSACTIONID, QTY, TRANSACTIONTYPE, LINKEDSUBASSEMBLY FROM M_TRANSACTION WHERE TRANSACTIONID >= 9"
      " ORDER BY 1");
  EXPECT_EQ(rows, (TableRows{{"9", "5.0", "7", "1"}, {"10", "5.0", "3", "1"}, {"11", "2.0", "3", "0"}}));
  EXPECT_EQ(Suite().fixture.Target().Count("M_TRANSACTION"), 11);
  EXPECT_EQ(Suite().fixture.Target().Query(
                "SELECT PRODUCTIONID, CONSUMPTIONID, QTY FROM M_FIRMALLOCATION ORDER BY FIRMALLOCID"),
            (TableRows{{"1", "5", "2.0"}, {"9", "10", "5.0"}, {"6", "8", "1.0"}}));
  EXPECT_TRUE(LookupNewId(NthRecord(kDbtrn, 10), IdKind{15}).IsNull());  // ta1
  EXPECT_EQ(LookupNewId(NthRecord(kDbtrn, 11), IdKind::kPrimary).value, 11);
}

}  // namespace
}  // namespace duvodutest

}  // namespace duvodu
