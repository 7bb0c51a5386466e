// Step 24 over generated old databases: one made for the work-team rules,
// and the altrouting sample, whose excluded step carries a history.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ExecPoint.h"
#include "IdMap.h"
#include "LateStepsSupport.h"
#include "OrderRecords.h"
#include "StepRuns.h"
#include "WorkTeamHistory.h"

namespace duvodu {

namespace duvodutest {

using namespace oldrec;

namespace {

// Three steps of one line item; r1 is assigned to s2 (a1) and named in
// histories of s1; r2 is named in histories of s1 and s3 in slot order
// 03-11, 03-14, 03-12 (and 03-12 once more for h2); m1 is a model.
const char* const kWorkTeamBody = R"(
od = describe.od
db.add('CMD', 'o1', cod='CO-1', typ=0, sta=6)
db.add('ITM', 'it1', {20059: 'o1'}, des='LINE-A', lin=1)
db.add('OPN', 'op1', cod='OP-A', typ=0)
db.add('BOM', 'b1', {20037: 'op1'})
for rid, num in (('s1', 10), ('s2', 20), ('s3', 30)):
    db.add('BTS', rid, {20063: 'it1', 20064: 'b1'}, num=num)
for rid in ('r1', 'r2', 'm1'):
    db.add('RSC', rid, cod=rid.upper())
db.add('EBT', 'h1', {20074: 's1'}, knd=0, sta=0, qty=2.0, rej=0.5, deb=od('2024-03-11 08:00'),
       fin=od('2024-03-11 12:00'), dur=14400, note='First shift', cre=od('2024-01-15 09:00'),
       mod=od('2024-02-01 10:30'))
db.add('EBT', 'h2', {20074: 's1'}, knd=0, sta=1, qty=3.0, deb=od('2024-03-12 08:00'),
       fin=od('2024-03-12 11:00'), dur=10800)
db.add('EBT', 'a1', {20074: 's2'}, knd=1, sta=5, deb=od('2024-03-13 08:00'))
db.add('EBT', 'x3', {20074: 's1'}, knd=3, sta=7)
db.add('EBT', 'k2', {20074: 's3'}, knd=2, sta=1, deb=od('2024-03-01 08:00'), fin=-1)
db.add('EBT', 'h3', {20074: 's3'}, knd=0, sta=0, deb=od('2024-03-14 08:00'), fin=0)
for rid, ebt, rsc, t in (('e1', 'h1', 'r1', '2024-03-11 08:00'), ('e2', 'h1', 'r2', '2024-03-11 08:00'),
                         ('e3', 'h3', 'r2', '2024-03-14 08:00'), ('e4', 'h2', 'r2', '2024-03-12 08:00'),
                         ('e5', 'h2', 'm1', '2024-03-12 08:00'), ('e6', 'a1', 'r1', '2024-03-13 08:00'),
                         ('e7', 'h2', 'r2', '2024-03-12 08:00'), ('e8', 'x3', 'r1', '2024-03-20 08:00'),
                         ('e9', 'k2', 'r1', '2024-03-21 08:00')):
    db.add('ERC', rid, {20070: ebt, 20069: rsc}, dat=od(t))
)";

// The percentage last written between the two texts of the console.
std::string LastPercentage(const std::string& console, const std::string& from, const std::string& to) {
  const size_t start = console.find(from);
  const size_t end = to.empty() ? std::string::npos : console.find(to, start);
  const std::string part = console.substr(start, end == std::string::npos ? std::string::npos : end - start);
  const size_t pos = part.rfind("%)");
  return pos == std::string::npos || pos < 3 ? "" : part.substr(pos - 3, 3);
}

// The steps' ids from firstStepId on, the first two resources' ids and the
// third's as a model, then step 24.
void SeedOwnersAndRun(int32_t firstStepId) {
  SeedIds(kDbbts, IdKind::kPrimary, firstStepId);
  SeedId(NthRecord(kDbrsc, 0), 1, IdKind::kResource);
  SeedId(NthRecord(kDbrsc, 1), 2, IdKind::kResource);
  SeedId(NthRecord(kDbrsc, 2), 1, IdKind::kRscModel);
  MovePendingIds();
  LateStepRun::Run(24);
}

struct WorkTeamHistoryState : LateStepRun {
  explicit WorkTeamHistoryState(Flavour flavour) : LateStepRun(OldDb::FromPython("empty", kWorkTeamBody), flavour) {
    SeedOwnersAndRun(101);
  }
};

class WorkTeamHistory : public LateStepSuite<WorkTeamHistoryState> {};
DUVODU_ON_BOTH_STANDINS(WorkTeamHistory);

TEST_P(WorkTeamHistory, HistoriesGetRunningTeamNumbersAndTheirValues) {
  const TableRows rows = Query(
      "SELECT HSTWORKTEAMID, MOSTEPID, TEAMNUMBER, QTY, REJECTEDQTY, STARTDATE, ENDDATE, DURATION, TEAMSTATUS,"
      " CREATIONDATE, NOTEID IS NOT NULL FROM M_HSTWORKTEAM ORDER BY HSTWORKTEAMID");
  const TableRows expected = {
      {"1", "101", "1", "2.0", "0.5", "2024-03-11 08:00:00", "2024-03-11 12:00:01", "14400", "0", "2024-01-15 09:00:00",
       "1"},
      {"2", "101", "2", "3.0", "0.0", "2024-03-12 08:00:00", "2024-03-12 11:00:01", "10800", "1", std::nullopt, "0"},
      {"3", "103", "3", "0.0", "0.0", "2024-03-14 08:00:00", std::nullopt, "0", "0", std::nullopt, "0"},
  };
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t c = 0; c < expected[i].size(); ++c) {
      // Creation dates of 0 become the run's now: only that they are set matters.
      if (c == 9 && !expected[i][c]) {
        EXPECT_TRUE(rows[i][c].has_value());
        continue;
      }
      EXPECT_EQ(rows[i][c], expected[i][c]) << "row " << i << " column " << c;
    }
  }
  EXPECT_NE(Suite().Log().find("HstWorkTeam :        3"), std::string::npos) << Suite().Log();
}

TEST_P(WorkTeamHistory, ResourcesEndOnTheAssignedOrLatestStep) {
  // r1 keeps the assignment's s2 against its later histories; r2 ends on
  // s3, the latest of its dates, though an earlier one came after it.
  EXPECT_EQ(Query("SELECT MOSTEPID, RESOURCEID, FOLLOWUPDATE FROM M_RSCMOSTEP"),
            (TableRows{{"102", "1", "2024-03-13 08:00:00"}, {"103", "2", "2024-03-14 08:00:00"}}));
}

TEST_P(WorkTeamHistory, HistoryResourcesLeaveOutModelsAssignmentsAndRepeats) {
  EXPECT_EQ(Query("SELECT HSTWORKTEAMID, RESOURCEID FROM M_HSTRSC"),
            (TableRows{{"1", "1"}, {"1", "2"}, {"3", "2"}, {"2", "2"}}));
  EXPECT_NE(Suite().Log().find("HstRsc :        4"), std::string::npos);
  EXPECT_NE(Suite().Log().find("written once"), std::string::npos);
}

TEST_P(WorkTeamHistory, OtherKindsAreMarkedOrCheckedAndTickedWithoutRows) {
  const db_address h1 = NthRecord(kDbebt, 0), a1 = NthRecord(kDbebt, 2), x3 = NthRecord(kDbebt, 3);
  const db_address k2 = NthRecord(kDbebt, 4);
  EXPECT_EQ(LookupNewId(h1, IdKind{1}).value, 1);
  EXPECT_EQ(LookupNewId(h1, IdKind{19}).value, 101);
  EXPECT_EQ(LookupNewId(a1, IdKind{2}).value, 1);
  EXPECT_EQ(LookupNewId(x3, IdKind{3}).value, 1);
  EXPECT_TRUE(LookupNewId(k2, IdKind{1}).IsNull());
  EXPECT_TRUE(LookupNewId(k2, IdKind{19}).IsNull());
  // The kind-2 record's end date was checked, named by its step: order
  // code, line number and step number, never the line's description.
  EXPECT_NE(Suite().Log().find("\nDate out of range in DBEBT (endDate) [MOStep: CO-1-1-30] "
                               "\nDate was set to Jan 1st 1986 00:00:00"),
            std::string::npos)
      << Suite().Log();
  EXPECT_EQ(Suite().Log().find("LINE-A"), std::string::npos) << Suite().Log();
  // h1, h2, k2 and h3 tick; the assignment and the kind-3 record do not.
  EXPECT_EQ(LastPercentage(Suite().Console(), "Processing DBEBT", "Processing DBERC"), " 66");
  EXPECT_EQ(GetExecPoint(), 18);
}

// The altrouting sample: happy's histories, plus wta on a step of an
// excluded line item, with its resource wra.
struct WorkTeamHistoryAltRoutingState : LateStepRun {
  explicit WorkTeamHistoryAltRoutingState(Flavour flavour) : LateStepRun(OldDb::Sample("altrouting"), flavour) {
    SeedOwnersAndRun(1);
  }
};

class WorkTeamHistoryAltRouting : public LateStepSuite<WorkTeamHistoryAltRoutingState> {};
DUVODU_ON_BOTH_STANDINS(WorkTeamHistoryAltRouting);

TEST_P(WorkTeamHistoryAltRouting, GivesHappysRowsAndLeavesOutTheExcludedStep) {
  const TableRows& target = Suite().fixture.Target().Query(
      "SELECT MOSTEPID, TEAMNUMBER, STARTDATE, ENDDATE, TEAMSTATUS FROM M_HSTWORKTEAM ORDER BY HSTWORKTEAMID");
  EXPECT_EQ(target, (TableRows{{"1", "1", "2024-03-11 08:00:00", "2024-03-11 12:00:01", "0"},
                               {"1", "2", "2024-03-12 08:00:00", "2024-03-12 11:00:01", "1"}}));
  EXPECT_EQ(Suite().fixture.Target().Query("SELECT HSTWORKTEAMID, RESOURCEID FROM M_HSTRSC"),
            (TableRows{{"1", "1"}, {"2", "2"}}));
  EXPECT_EQ(Suite().fixture.Target().Query("SELECT MOSTEPID, RESOURCEID, FOLLOWUPDATE FROM M_RSCMOSTEP"),
            (TableRows{{"2", "1", "2024-03-13 08:00:00"}, {"1", "2", "2024-03-12 08:00:00"}}));
}

// One resource assigned at one moment on the steps of a line item, in slot
// order: a later assignment goes beside the first only when its own step's
// operation is a split. A block of None leaves the step out of any block.
std::string AssignedStepsBody(const std::vector<std::pair<const char*, const char*>>& steps) {
  std::string body = R"(
od = describe.od
db.add('CMD', 'o1', cod='CO-1', typ=0, sta=6)
db.add('ITM', 'it1', {20059: 'o1'}, lin=1)
db.add('OPN', 'ops', cod='OP-S', typ=4)
db.add('OPN', 'opo', cod='OP-O', typ=0)
db.add('BOM', 'bs', {20037: 'ops'})
db.add('BOM', 'bo', {20037: 'opo'})
db.add('RSC', 'r1', cod='R1')
t = od('2024-03-13 08:00')
)";
  for (const auto& [name, block] : steps) {
    const std::string n(name);
    body += block ? "db.add('BTS', '" + n + "', {20063: 'it1', 20064: '" + block + "'}, num=10, sta=6)\n"
                  : "db.add('BTS', '" + n + "', {20063: 'it1'}, num=10, sta=6)\n";
    body += "db.add('EBT', 'a" + n + "', {20074: '" + n + "'}, knd=1, sta=0, deb=t)\n";
    body += "db.add('ERC', 'e" + n + "', {20070: 'a" + n + "', 20069: 'r1'}, dat=t)\n";
  }
  return body;
}

struct StepBlockCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> steps;  // name and block, in slot order
  TableRows rscMoSteps;                                    // when the step ends well
  const char* error;                                       // else the start of its error
};

class WorkTeamOperations : public ConverterTest {};
DUVODU_ON_BOTH_STANDINS(WorkTeamOperations);

// The operation of an assignment's step is found through the block the MO
// steps' step kept for the step in the same run, or through the step read
// in a run that starts at the work teams: the same rows or the same error
// either way, and the ones the blocks give.
TEST_P(WorkTeamOperations, TheStepsBlockGivesTheSameAnswerKeptOrRead) {
  const StepBlockCase cases[] = {
      {"an ordinary operation between two splits",
       {{"s1", "bs"}, {"s2", "bo"}, {"s3", "bs"}},
       {{"1", "1"}, {"3", "1"}},
       nullptr},
      {"a split after an ordinary operation",
       {{"s1", "bo"}, {"s2", "bs"}, {"s3", "bo"}},
       {{"1", "1"}, {"2", "1"}},
       nullptr},
      {"a step in no block",
       {{"s1", "bs"}, {"s2", nullptr}},
       {},
       "DBBTS operation block: record not connected through set 20064"},
  };
  for (const StepBlockCase& c : cases) {
    std::string errors[2];
    for (const bool kept : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (kept ? ", kept" : ", read"));
      ConverterFixture fixture(OldDb::FromPython("empty", AssignedStepsBody(c.steps)), {StandIn()});
      SeedId(NthRecord(kDbrsc, 0), 1, IdKind::kResource);
      if (!kept) SeedIds(kDbbts, IdKind::kPrimary, 1);
      MovePendingIds();
      if (kept) {
        ASSERT_EQ(RunCaptured(21).error, kNoError);
        ASSERT_NE(fixture.Run().MoStepBlocks().Find(NthRecord(kDbbts, 1)), nullptr)
            << "nothing kept: both ways would read the steps";
      }
      const StepOutcome run = RunCaptured(24);
      errors[kept] = run.error;
      if (!c.error) {
        EXPECT_EQ(run.error, kNoError);
        EXPECT_EQ(fixture.Target().Query("SELECT MOSTEPID, RESOURCEID FROM M_RSCMOSTEP"), c.rscMoSteps);
        EXPECT_TRUE(fixture.Run().MoStepBlocks().Empty()) << "kept past its last reader";
      } else {
        EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
      }
    }
    EXPECT_EQ(errors[true], errors[false]) << c.name;
  }
}

}  // namespace
}  // namespace duvodutest

}  // namespace duvodu
