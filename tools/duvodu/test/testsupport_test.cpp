// The converter test support: a generated old database opens through the
// record layer, a fresh target starts empty and is seen by the query helper
// as the connection under test commits, and the converter fixture's suites
// run on the stand-in they are named after, each test from a fresh run.
#include <gtest/gtest.h>

#include "ConversionRun.h"
#include "ConverterFixture.h"
#include "ExecPoint.h"
#include "IdMap.h"
#include "OldDb.h"
#include "OldSchema.h"
#include "SQLConnection.h"
#include "SequenceTable.h"
#include "TestTarget.h"
#include "tdd_records.h"

namespace duvodu {

namespace {

using duvodutest::OldDb;
using duvodutest::TestTarget;

TEST(TestSupport, HappyOpensAndAFreshTargetIsEmpty) {
  const OldDb happy = OldDb::Sample("happy");
  {
    auto open = happy.Open();
    EXPECT_TRUE(tdd_key_first(1000));  // the system record
    EXPECT_EQ(tdd_current_type(), 10001);
  }
  TestTarget target;
  EXPECT_EQ(SQLConnection::Current(), &target.Connection());
  EXPECT_EQ(target.Count("M_CALENDAR"), 0);
  target.Connection().ExecuteText("INSERT INTO M_NOTE (NOTEID, NOTE, NOTELENGTH) VALUES (7, NULL, 0)");
  target.Connection().Commit();
  const auto rows = target.Query("SELECT NOTEID, NOTE FROM M_NOTE");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "7");
  EXPECT_FALSE(rows[0][1].has_value());
}

TEST(TestSupport, PythonBodyEditsTheSampleAndBadBodiesSayWhy) {
  const OldDb edited = OldDb::FromPython("empty", "db.set('cnt', rcd=2000)");
  EXPECT_NO_THROW(edited.Open());
  EXPECT_THROW(OldDb::FromPython("empty", "db.add('NOPE')"), std::runtime_error);
}

// A suite named for a stand-in that ran on the other would pass its
// checks on the wrong server without a word.
class ConverterFixtures : public duvodutest::ConverterTest {};
DUVODU_ON_BOTH_STANDINS(ConverterFixtures);

TEST_P(ConverterFixtures, TheConnectionIsTheParametersStandInAndTheRunIsCurrent) {
  duvodutest::ConverterFixture fixture(OldDb::Sample("empty"), {StandIn()});
  ASSERT_EQ(SQLConnection::Current(), &fixture.Target().Connection());
  EXPECT_EQ(fixture.Target().GetFlavour(), StandIn());
  EXPECT_EQ(SQLConnection::Current()->Dbms(),
            StandIn() == duvodutest::Flavour::Oracle ? SQLDbms::Oracle : SQLDbms::SqlServer);
  EXPECT_EQ(&duvodutest::CurrentTestRun(), &fixture.Run());
  EXPECT_EQ(ResumeFileDir(), fixture.ResumeFolder() + "/");
}

// What a step left in the run (an id, a point, a counter handed out) is gone
// after Restart: a fresh run's counters start at 1 again.
TEST_P(ConverterFixtures, RestartGivesAFreshRunOverTheSameTarget) {
  duvodutest::ConverterFixture fixture(OldDb::Sample("happy"), {StandIn()});
  const db_address calendar = duvodutest::NthRecord(oldrec::kDbhor, 0);
  duvodutest::Seed(calendar, 7, IdKind::kCustomer);
  ASSERT_EQ(LookupNewId(calendar, IdKind::kCustomer).value, 7);
  SetExecPoint(5);
  ASSERT_NE(fixture.Run().Sequences().Counter("M_CALENDAR"), nullptr);
  *fixture.Run().Sequences().Counter("M_CALENDAR") = 40;
  fixture.Restart();
  EXPECT_EQ(&duvodutest::CurrentTestRun(), &fixture.Run());
  EXPECT_TRUE(LookupNewId(calendar, IdKind::kCustomer).IsNull());
  EXPECT_EQ(GetExecPoint(), 0);
  ASSERT_NE(fixture.Run().Sequences().Counter("M_CALENDAR"), nullptr);
  EXPECT_EQ(*fixture.Run().Sequences().Counter("M_CALENDAR"), 1);
}

}  // namespace

}  // namespace duvodu
