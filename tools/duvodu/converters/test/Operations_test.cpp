// Steps 8 to 10: operations, qualified teams and their links.
#include "Operations.h"

#include <gtest/gtest.h>

#include <string>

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

// Covers both outcomes of MapOperationType in one table: old types 0, 1, 2 and 4 give a number,
// with 1 and 2 both landing on 1, while 3 has a message of its own and 5 and -1 share one that
// quotes the value.
TEST(Operations, OperationTypes) {
  struct Case {
    int32_t old;
    // Holds either the mapped number as text or the exception's message.
    const char* result;
  } cases[] = {
      {0, "0"},
      {1, "1"},
      {2, "1"},
      {4, "2"},
      {3, "Conditional operations are not supported"},
      {5, "Operation type invalid: 5"},
      {-1, "Operation type invalid: -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old);
    // Only the type field is set; the other bytes of the record stay zero.
    const OldRecord operation = RecordBytes(kDbopn, 208).I32(dbopn::kTypopn, c.old).Record();
    // Throwing the mapped number as text lets ErrorOf return successes and failures alike as a
    // string. For old type 4 the lambda throws "2"; for 3 MapOperationType throws first and its
    // own message comes back.
    std::string result = ErrorOf([&] { throw std::runtime_error(std::to_string(MapOperationType(operation))); });
    EXPECT_EQ(result, c.result);
  }
}

TEST(Operations, TeamRequirementsNeverGoBelowZero) {
  // The first two calls use the employee figures of teams T1 and T2 below: 5 - (2 + 4) would be -1
  // and becomes 0, and 5 - (1 + 1) leaves 3.
  EXPECT_EQ(RemainingRequirement(5, 2 + 4), 0);
  EXPECT_EQ(RemainingRequirement(5, 1 + 1), 3);
  EXPECT_EQ(RemainingRequirement(3, 0), 3);
  // A negative requirement also ends at 0, even with nothing to subtract.
  EXPECT_EQ(RemainingRequirement(-2, 0), 0);
}

// Two operations, two teams with resource-model list entries, and links
// (O1,T1), (O1,T1), (O2,T1), (O1,T1).
const char* const kOperations = R"(
db.add('OPN', 'o1', cod='O1', des='First', typ=2, rjm=0.5, rjc=0.25, cst=3.0, pbt=11, tlq=12, srq=13,
       srd=14, fix=15, tdl=16, pwi=17, wls=18, wmq=19, mpw=20, dly=21, svs=22, cyt=23, note='Careful')
db.add('OPN', 'o2', cod='O2', des='Second', typ=4)
db.add('GRS', 't1', cod='T1', des='Team one', emp=5, tol=1)
db.add('GRS', 't2', cod='T2', emp=5, tol=2, note='Night')
db.add('CMP', 'e1', {20053: 't1'}, qty=2, typ=1)
db.add('CMP', 'e2', {20053: 't1'}, qty=4, typ=1)
db.add('CMP', 'e3', {20053: 't2'}, qty=1, typ=1)
db.add('CMP', 'e4', {20053: 't2'}, qty=1, typ=1)
db.add('CMP', 'e5', {20053: 't2'}, qty=1, typ=2)
db.add('CMP', 'e6', {20053: 't2'}, qty=9, typ=0)
db.add('OGC', 'l1', {20049: 'o1', 20048: 't1'}, prq=1, prd=10, fix=100, set=1000)
db.add('OGC', 'l2', {20049: 'o1', 20048: 't1'}, prq=2, prd=20, fix=200, set=2000)
db.add('OGC', 'l3', {20049: 'o2', 20048: 't1'}, prq=3, prd=30, fix=300, set=3000)
db.add('OGC', 'l4', {20049: 'o1', 20048: 't1'}, prq=4, prd=40, fix=400, set=4000)
)";

// Steps 8 to 10 once per stand-in: operations, then the team steps on a
// resume from 9 (both skip themselves), then both from 8.
struct OperationsState {
  // The order of the calls matters: each result is copied into a member before the next step or
  // reset changes what it was read from.
  explicit OperationsState(Flavour flavour)
      : fixture(OldDb::FromPython("empty", kOperations), {flavour, /*constraintsOff=*/true}) {
    ScopedOutputCapture capture;
    RunStep(8);
    pointAfterOperations = GetExecPoint();
    // The target holds no teams or links yet, so rows found after this pass could only come from a
    // step that failed to skip.
    SetExecPoint(9);
    RunStep(9);
    RunStep(10);
    // Counted before the second pass fills both tables. Neither count can be negative, so a sum of
    // 0 means both are empty.
    rowsOnResume = fixture.Target().Count("M_QUALIFIEDTEAM") + fixture.Target().Count("M_QUALTEAMLIST");
    logOnResume = capture.log();
    SetExecPoint(8);
    RunStep(9);
    // Read between the two steps, because step 10 moves the point on to 9.
    pointAfterTeams = GetExecPoint();
    // Drops the output so far, so that linksLog holds the lines of step 10 alone.
    capture.Clear();
    RunStep(10);
    linksLog = capture.log();
  }
  ConverterFixture fixture;
  int pointAfterOperations = 0, pointAfterTeams = 0;
  // Starts at -1, which cannot pass for the expected count of 0.
  long long rowsOnResume = -1;
  std::string logOnResume, linksLog;
};

class OperationsConverted : public ConverterSuite<OperationsState> {
 protected:
  static TestTarget& Target() { return Suite().fixture.Target(); }
  static std::string Value(const std::string& sql) { return Target().QueryValue(sql); }
};
DUVODU_ON_BOTH_STANDINS(OperationsConverted);

TEST_P(OperationsConverted, OperationRows) {
  // The old fields from pbt to cyt hold the distinct values 11 to 23, so two swapped columns would
  // show. The last six columns have no value set in the old record and are expected as fixed 0s
  // and 1s.
  EXPECT_EQ(
      Target().Query("SELECT CODE, DESCRIPTION, OPRTYPE, REJECTMULTIPLIER, REJECTCONSTANT, STDCOST, PERISHBETWEENOPR, "
                     "TRANSFERLOTQTY, STDRATEQTY, STDRATEDURATION, FIXEDDURATION, TRANSFERDELAY, PERISHWITHINOPR, "
                     "WORKTEAMLOTSIZE, WORKTEAMMINQTY, MAXPRLLWORKTEAM, DELAYTYPE, SAVESETUP, CYCLETYPERATE, "
                     "QTYEACHLOT, WHOLEQTYLOT, COUNTPOINT, NUMBEROFLOTS, ERPRATES, CAPACITYUSED "
                     "FROM M_OPERATION WHERE CODE = 'O1'"),
      (std::vector<duvodutest::Row>{{"O1", "First", "1",  "0.5", "0.25", "3.0", "11", "12", "13",
                                     "14", "15",    "16", "17",  "18",   "19",  "20", "21", "22",
                                     "23", "0",     "0",  "0",   "1",    "1",   "1"}}));
  EXPECT_EQ(Value("SELECT OPRTYPE FROM M_OPERATION WHERE CODE = 'O2'"), "2");
  // The stored note text ends with a newline that the old note lacks.
  EXPECT_EQ(Value("SELECT N.NOTE FROM M_NOTE N JOIN M_OPERATION O ON O.NOTEID = N.NOTEID WHERE O.CODE = 'O1'"),
            "Careful\n");
  EXPECT_EQ(Value("SELECT NOTEID FROM M_OPERATION WHERE CODE = 'O2'"), "<null>");
  // The id map must give the id written to the row, since later steps find the operation through
  // its old address.
  const SQLId id = LookupNewId(AddressOf(kDbopn, "O2"), IdKind::kPrimary);
  EXPECT_EQ(Value("SELECT OPERATIONID FROM M_OPERATION WHERE CODE = 'O2'"), std::to_string(id.value));
  EXPECT_EQ(Suite().pointAfterOperations, 8);
}

TEST_P(OperationsConverted, TeamsNeedWhatTheirEntriesDoNotCoverAndSkipTogether) {
  // Entries of type 1 count against employees and type 2 against tools. T2 needs 5 - 2 = 3
  // employees and 2 - 1 = 1 tool; its type 0 entry of 9 reduces neither.
  EXPECT_EQ(Target().Query("SELECT CODE, NUMBEREMPREQ, NUMBERTOOLSREQ FROM M_QUALIFIEDTEAM ORDER BY CODE"),
            (std::vector<duvodutest::Row>{{"T1", "0", "1"}, {"T2", "3", "1"}}));
  EXPECT_EQ(Value("SELECT N.NOTE FROM M_NOTE N JOIN M_QUALIFIEDTEAM T ON T.NOTEID = N.NOTEID WHERE T.CODE = 'T2'"),
            "Night\n");
  const SQLId id = LookupNewId(AddressOf(kDbgrs, "T2"), IdKind::kPrimary);
  EXPECT_EQ(Value("SELECT QUALIFIEDTEAMID FROM M_QUALIFIEDTEAM WHERE CODE = 'T2'"), std::to_string(id.value));
  // Step 9 saves nothing: step 10 saves 9.
  EXPECT_EQ(Suite().pointAfterTeams, 8);
  // Reads the point as the constructor left it, after step 10.
  EXPECT_EQ(GetExecPoint(), 9);
  // Before that, a resume from 9 skipped both team steps: no rows, no lines.
  EXPECT_EQ(Suite().rowsOnResume, 0);
  EXPECT_EQ(Suite().logOnResume.find("QualifiedTeam"), std::string::npos) << Suite().logOnResume;
  EXPECT_EQ(Suite().logOnResume.find("DBGRS"), std::string::npos) << Suite().logOnResume;
}

TEST_P(OperationsConverted, EachLinkPairOnceWithAWarningPerDroppedLink) {
  // The first link of a pair wins: the O1 row carries the figures of l1, and those of l2 and l4
  // appear nowhere. l3 has the same team but another operation, so it stays.
  EXPECT_EQ(
      Target().Query("SELECT O.CODE, T.CODE, L.PRODRATEQTY, L.PRODRATEDURATION, L.FIXEDDURATION, L.SETUPDURATION, "
                     "L.CAPACITYUSED FROM M_QUALTEAMLIST L JOIN M_OPERATION O ON O.OPERATIONID = L.OPERATIONID "
                     "JOIN M_QUALIFIEDTEAM T ON T.QUALIFIEDTEAMID = L.QUALIFIEDTEAMID ORDER BY O.CODE"),
      (std::vector<duvodutest::Row>{{"O1", "T1", "1", "10", "100", "1000", "1"},
                                    {"O2", "T1", "3", "30", "300", "3000", "1"}}));
  const std::string warning = "WARNING: Duplicate Qualified Team List operation: O1 WorkTeam: T1\n";
  // l2 and l4 produce the same text, so each search starts just past the previous hit; the third
  // must find nothing, which makes exactly two warnings.
  size_t first = Suite().linksLog.find(warning);
  ASSERT_NE(first, std::string::npos) << Suite().linksLog;
  size_t second = Suite().linksLog.find(warning, first + 1);
  ASSERT_NE(second, std::string::npos) << Suite().linksLog;
  EXPECT_EQ(Suite().linksLog.find(warning, second + 1), std::string::npos) << Suite().linksLog;
  // The logged count is of the old links, 4, not of the 2 rows written.
  EXPECT_NE(Suite().linksLog.find("QualTeamList :        4"), std::string::npos) << Suite().linksLog;
}

}  // namespace
}  // namespace duvodutest

}  // namespace duvodu
