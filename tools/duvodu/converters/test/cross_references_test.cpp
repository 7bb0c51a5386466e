// Step 27 over a database made for it, and its redo on a resume from 19.
#include <gtest/gtest.h>

#include "CrossReferences.h"
#include "ExecPoint.h"
#include "IdMap.h"
#include "LateStepsSupport.h"
#include "OrderRecords.h"
#include "SQLConnection.h"
#include "SQLTransaction.h"
#include "StepRuns.h"
#include "StepTable.h"
#include "TargetTables.h"

namespace duvodu {

namespace duvodutest {

using namespace oldrec;

namespace {

// Partners: a customer (with trailing blanks in its code), a supplier, one of
// both kinds, the reference partner (only a supplier id) and one of type 0.
const char* const kCrossRefsBody = R"(
od = describe.od
for rid in ('i1', 'i2'):
    db.add('PCE', rid, cod=rid.upper())
dates = dict(cre=od('2024-01-15 09:00'), mod=od('2024-02-01 10:30'))
db.add('CLI', 'k_cust', cod='C-ACME   ', typ=1, **dates)
db.add('CLI', 'k_sup', cod='S-ONE', typ=2, **dates)
db.add('CLI', 'k_both', cod='B-BOTH', typ=3, **dates)
db.add('CLI', 'k_ref', cod='REF-PARTNER', typ=3, **dates)
db.add('CLI', 'k_none', cod='X-ZERO', typ=0, **dates)
for rid, item, cli, cst, ltm in (('x1', 'i1', 'k_sup', 12.5, 7), ('x2', 'i1', 'k_both', 13.0, 5),
                                 ('x3', 'i2', 'k_cust', 0.0, 0), ('x4', 'i2', 'k_none', 1.0, 1),
                                 ('x5', 'i2', 'k_ref', 2.0, 2), ('x6', 'i1', 'k_cust', 3.0, 3)):
    db.add('SPC', rid, {20055: item, 20056: cli}, cst=cst, ltm=ltm)
)";

// Runs step 27 once while it is being constructed, so the tests only read what it left. The step
// looks up the new ids of items and partners, which earlier steps would have made, so they are
// seeded here.
struct CrossReferencesState : LateStepRun {
  explicit CrossReferencesState(Flavour flavour) : LateStepRun(OldDb::FromPython("empty", kCrossRefsBody), flavour) {
    SeedIds(kDbpce);
    // Records count from 0 in the order the body adds them. The partner of both kinds gets two
    // ids, 2 as customer and 2 as supplier, and X-ZERO gets none, so its link x4 can make no row.
    SeedId(NthRecord(kDbcli, 0), 1, IdKind::kCustomer);
    SeedId(NthRecord(kDbcli, 1), 1, IdKind::kSupplier);
    SeedId(NthRecord(kDbcli, 2), 2, IdKind::kCustomer);
    SeedId(NthRecord(kDbcli, 2), 2, IdKind::kSupplier);
    SeedId(NthRecord(kDbcli, 3), 3, IdKind::kReferenceSupplier);
    // Seeded ids stay pending, and lookups miss them, until this call; it has to come before the
    // step runs.
    MovePendingIds();
    LateStepRun::Run(27);
  }
};

class CrossReferences : public LateStepSuite<CrossReferencesState> {};
DUVODU_ON_BOTH_STANDINS(CrossReferences);

// Rows of x1, x2 and x5 in link order. The last column is 1 for the first supplier link of an
// item: x1 for item 1 and x5 for item 2, while x2 comes second for item 1 and gets 0.
const TableRows kSuppliers = {{"1", "1", "S-ONE", "7", "12.5", "1"},
                              {"2", "1", "B-BOTH", "5", "13.0", "0"},
                              {"3", "2", "REF-PARTNER", "2", "2.0", "1"}};
// Rows of x2, x3, x5 and x6. C-ACME has lost its trailing blanks, and the reference partner's row
// has a null customer because only a supplier id exists for it.
const TableRows kCustomers = {
    {"2", "1", "B-BOTH"}, {"1", "2", "C-ACME"}, {std::nullopt, "2", "REF-PARTNER"}, {"1", "1", "C-ACME"}};
const char* const kSupplierQuery =
    "SELECT SUPPLIERID, ITEMID, CROSSREFCODE, LEADTIME, COST, DEFAULTSUPPLIER FROM M_CROSSREFSUP ORDER BY "
    "CROSSREFSUPID";
const char* const kCustomerQuery =
    "SELECT CUSTOMERID, ITEMID, CROSSREFCODE FROM M_CROSSREFCUST ORDER BY CROSSREFCUSTID";

TEST_P(CrossReferences, SupplierLinksWithTheFirstOfEachItemAsDefault) {
  EXPECT_EQ(Query(kSupplierQuery), kSuppliers);
  // A single distinct row shows that the three links carry the same dates, those the body gives to
  // the partners.
  EXPECT_EQ(Query("SELECT DISTINCT CREATIONDATE, MODIFICATIONDATE FROM M_CROSSREFSUP"),
            (TableRows{{"2024-01-15 09:00:00", "2024-02-01 10:30:00"}}));
}

TEST_P(CrossReferences, CustomerLinksAndTheReferencePartnersWithoutCustomerId) {
  EXPECT_EQ(Query(kCustomerQuery), kCustomers);
  EXPECT_NE(Suite().Log().find("partner REF-PARTNER of DBSPC"), std::string::npos) << Suite().Log();
  EXPECT_NE(Suite().Log().find("CrossRefCust :        4"), std::string::npos);
  EXPECT_NE(Suite().Log().find("CrossRefSup :        3"), std::string::npos);
  // x2 made one row of each kind.
  EXPECT_EQ(LookupNewId(NthRecord(kDbspc, 1), IdKind{21}).value, 1);
  // x2 follows x1 among the supplier rows, hence 2 here, but it is the first link to make a
  // customer row, hence 1 above.
  EXPECT_EQ(LookupNewId(NthRecord(kDbspc, 1), IdKind{20}).value, 2);
  // The type-0 partner's link is ticked too: every record counts.
  EXPECT_NE(Suite().Console().rfind("100%)"), std::string::npos);
}

TEST_P(CrossReferences, AResumeFrom19RedoesTheStepWithoutDuplicates) {
  SetExecPoint(19);
  {
    // The purge is committed in a scope of its own, so the tables are already emptied when the
    // step runs again.
    SQLTransaction scope(SQLConnection::Current());
    PurgeResumeStepTables(19, ConversionSteps());
    scope.Commit();
  }
  LateStepRun::Run(27);
  // Left-over rows would show up as extra ones here, and a default flag not worked out afresh
  // would differ.
  EXPECT_EQ(Query(kSupplierQuery), kSuppliers);
  EXPECT_EQ(Query(kCustomerQuery), kCustomers);
}

}  // namespace
}  // namespace duvodutest

}  // namespace duvodu
