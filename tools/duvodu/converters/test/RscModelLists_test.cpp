// Steps 11 and 12: resource-model lists and setup responsibilities.
#include "RscModelLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConversionLog.h"
#include "ExecPoint.h"
#include "IdMap.h"
#include "KvErrorOf.h"
#include "ConverterFixture.h"
#include "OldSchema.h"
#include "StepRuns.h"

namespace duvodu {

namespace duvodutest {

using namespace oldrec;

namespace {

// Ids of the three classes in the plan cases. The expected rows give them as plain numbers, so 1
// is A, 2 is B and 3 is C.
const SQLId A(1), B(2), C(3);

struct Expected {
  int32_t setupClass, state, used;
};

// Keeps the order of the planned rows, so a case fails when the right rows come out in the wrong
// order.
std::vector<Expected> ExpectedOf(const std::vector<SetupRspRow>& rows) {
  std::vector<Expected> out;
  for (const SetupRspRow& r : rows) out.push_back({r.setupClassId.value, r.state, r.used});
  return out;
}

bool operator==(const Expected& a, const Expected& b) {
  return a.setupClass == b.setupClass && a.state == b.state && a.used == b.used;
}
// gtest finds this operator when a comparison fails and prints the rows as (class, STATE, USED)
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Expected& e) {
  return out << "(" << e.setupClass << ", " << e.state << ", " << e.used << ")";
}

// Named classes come first, in the order named, with USED 1; classes not named follow in list
// order with STATE 0 and USED 0. The kind decides which STATE is kept, but a dropped class still
// counts as named. With kind 2, {B, 1} gives (2, 1, 1), {C, 0} gives nothing, and A is left over
// as (1, 0, 0).
TEST(RscModelLists, ResponsibilitiesByKindAndTheClassesLeftOver) {
  struct Case {
    const char* name;
    int32_t kind;
    std::vector<SetupResponsibility> named;  // {class, STATE}
    std::vector<Expected> rows;
    // A class is a repeat once a row was written for it, not once it was named. With kind 0, {A,
    // 1} then {A, 0} gives 0 repeats, because the first was dropped and the second is the one
    // written.
    size_t repeats;
  } cases[] = {
      {"kind 0 keeps STATE 0", 0, {{A, 0}}, {{1, 0, 1}, {2, 0, 0}, {3, 0, 0}}, 0},
      {"kind 0 drops STATE 1 but A counts as named", 0, {{A, 1}}, {{2, 0, 0}, {3, 0, 0}}, 0},
      {"kind 1 gives completion rows only", 1, {{A, 0}, {B, 1}}, {{3, 0, 0}}, 0},
      {"kind 2 keeps STATE 1", 2, {{B, 1}, {C, 0}}, {{2, 1, 1}, {1, 0, 0}}, 0},
      {"another kind keeps both", 7, {{C, 0}, {A, 1}}, {{3, 0, 1}, {1, 1, 1}, {2, 0, 0}}, 0},
      {"no responsibilities no rows", 0, {}, {}, 0},
      {"every class named no completion", 0, {{A, 0}, {B, 0}, {C, 0}}, {{1, 0, 1}, {2, 0, 1}, {3, 0, 1}}, 0},
      {"a repeated class once, first wins", 7, {{A, 0}, {A, 1}}, {{1, 0, 1}, {2, 0, 0}, {3, 0, 0}}, 1},
      {"a repeat after a dropped one is written", 0, {{A, 1}, {A, 0}}, {{1, 0, 1}, {2, 0, 0}, {3, 0, 0}}, 0},
  };
  // The repeats vector is new for each case, so its size counts that case's repeats alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SetupResponsibility> repeats;
    EXPECT_EQ(ExpectedOf(PlanSetupRsps({A, B, C}, c.kind, c.named, &repeats)), c.rows);
    EXPECT_EQ(repeats.size(), c.repeats);
  }
}

// Values 0 to 2 map to themselves. 3 is the first one past the range and must raise an error that
// names it, not fall back to a default.
TEST(RscModelLists, WorkTypes) {
  for (int32_t w = 0; w <= 2; ++w) EXPECT_EQ(MapWorkType(RecordBytes(kDbcmp, 16).I32(dbcmp::kWrkcmp, w).Record()), w);
  EXPECT_EQ(ErrorOf([] { MapWorkType(RecordBytes(kDbcmp, 16).I32(dbcmp::kWrkcmp, 3).Record()); }),
            "Invalid WorkType : 3");
}

// Classes A, B, C; a resource and a model; one team. e1 (kind none, owned by
// the resource) names A twice with value 1 (STATE 0); e2 (kind employee,
// owned by the model) names B; e3 (kind tool) names nothing.
const char* const kLists = R"(
db.add('CLA', 'ca', cod='A')
db.add('CLA', 'cb', cod='B')
db.add('CLA', 'cc', cod='C')
db.add('RSC', 'r1', cod='R1', typ=1)
db.add('RSC', 'm1', cod='M1', typ=2, mdl=1)
db.add('GRS', 't1', cod='T1')
db.add('CMP', 'e1', {20050: 'r1', 20053: 't1'}, qty=-1, flw=5, wrk=2, typ=0)
db.add('CMP', 'e2', {20050: 'm1', 20053: 't1'}, qty=3, flw=0, wrk=1, typ=1)
db.add('CMP', 'e3', {20053: 't1'}, qty=1, typ=2)
db.add('AJR', 'a1', {20051: 'ca', 20052: 'e1'}, rsp=1)
db.add('AJR', 'a2', {20051: 'ca', 20052: 'e1'}, rsp=1)
db.add('AJR', 'a3', {20051: 'cb', 20052: 'e2'}, rsp=0)
)";

// Steps 11 and 12 once per stand-in over classes, resources, a model and a
// team whose ids are given.
struct RscModelListsState {
  // Both steps run in the constructor, so the tests read one finished conversion. The ids must be
  // seeded before step 11, since the list rows refer to them.
  explicit RscModelListsState(Flavour flavour)
      : fixture(OldDb::FromPython("empty", kLists), {flavour, /*constraintsOff=*/true}) {
    // The classes get 41, 42 and 43 in stored order, apart from the small ids of the list entries,
    // so a swapped column shows up in the expected rows.
    int32_t id = 41;
    for (db_address a : Addresses(kDbcla)) Seed(a, id++);
    Seed(AddressOf(kDbrsc, "R1"), 7, IdKind::kResource);
    Seed(AddressOf(kDbrsc, "M1"), 8, IdKind::kRscModel);
    Seed(AddressOf(kDbgrs, "T1"), 5);
    ScopedOutputCapture capture;
    RunStep(11);
    // Read between the steps because step 12 moves the point: the tests expect 0 here and 10 at
    // the end.
    pointAfterLists = GetExecPoint();
    RunStep(12);
    log = capture.log();
  }
  ConverterFixture fixture;
  // Starts at a value other than the expected 0, so a point that was never read cannot pass.
  int pointAfterLists = -1;
  std::string log;
};

class RscModelListsConverted : public ConverterSuite<RscModelListsState> {
 protected:
  static TestTarget& Target() { return Suite().fixture.Target(); }
};
DUVODU_ON_BOTH_STANDINS(RscModelListsConverted);

// A resource goes to RESOURCEID and a model to RSCMODELID, with the other column NULL. The third
// entry has neither and keeps both NULL, yet still gets its row and team.
TEST_P(RscModelListsConverted, ListRowsNameTheResourceOrTheModel) {
  EXPECT_EQ(Target().Query("SELECT RSCMODELLISTID, RSCMODELID, RESOURCEID, QUALIFIEDTEAMID, REQUIREDQTY, "
                           "FOLLOWINGRSC, WORKTYPE FROM M_RSCMODELLIST ORDER BY RSCMODELLISTID"),
            (std::vector<duvodutest::Row>{{"1", std::nullopt, "7", "5", "-1", "5", "2"},
                                          {"2", "8", std::nullopt, "5", "3", "0", "1"},
                                          {"3", std::nullopt, std::nullopt, "5", "1", "0", "0"}}));
  // Counts the distinct creation dates among rows whose two dates agree; 1 means those rows share
  // a single moment.
  EXPECT_EQ(Target().QueryValue("SELECT COUNT(DISTINCT CREATIONDATE) FROM M_RSCMODELLIST WHERE "
                                "CREATIONDATE = MODIFICATIONDATE"),
            "1");
  const std::vector<db_address> entries = Addresses(kDbcmp);
  EXPECT_EQ(LookupNewId(entries.at(1), IdKind::kPrimary).value, 2);
  EXPECT_EQ(Suite().pointAfterLists, 0);
}

// Entry 1 names class 41 twice: the first gives the row with USED 1, the second is logged as a
// repeat, and 42 and 43 are completed with USED 0. Entry 2 names 42, which its kind drops, so 41
// and 43 remain. Entry 3 names nothing and has no rows.
TEST_P(RscModelListsConverted, ResponsibilityRowsAreWrittenOncePerEntryAndClass) {
  EXPECT_EQ(Target().Query("SELECT SETUPCLASSID, RSCMODELLISTID, STATE, USED FROM M_RSCMODELSETUPRSP "
                           "ORDER BY RSCMODELLISTID, USED DESC, SETUPCLASSID"),
            (std::vector<duvodutest::Row>{{"41", "1", "0", "1"},
                                          {"42", "1", "0", "0"},
                                          {"43", "1", "0", "0"},
                                          {"41", "2", "0", "0"},
                                          {"43", "2", "0", "0"}}));
  EXPECT_NE(Suite().log.find("repeats setup class 41 of resource-model list entry 1"), std::string::npos)
      << Suite().log;
  // The summary shows 3, which matches the stored AJR records and not the five rows in the table.
  EXPECT_NE(Suite().log.find("RscModelSetupRsp :        3"), std::string::npos) << Suite().log;
  EXPECT_EQ(GetExecPoint(), 10);
}

}  // namespace
}  // namespace duvodutest

}  // namespace duvodu
