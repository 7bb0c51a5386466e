// Line items of a process with alternate routings (the altrouting sample):
// the import files instead of rows, the exclusion of their steps in the later
// steps, and the resume that must rebuild the exclusion or refuse.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AltRouting.h"
#include "KvErrorOf.h"
#include "LineItems.h"
#include "MoSteps.h"
#include "OrderCases.h"
#include "OrderRecords.h"
#include "PartnersAndOrders.h"
#include "StepRuns.h"

namespace duvodu {

namespace duvodutest {

using namespace oldrec;

namespace {

// The rows of steps 20 to 23 that a resume must give again, ids included.
const char* const kSnapshots[] = {
    "SELECT * FROM M_MO ORDER BY MOID",
    "SELECT * FROM M_MOSTEP ORDER BY MOSTEPID",
    "SELECT * FROM M_INDVISMOSTEP ORDER BY INDVISMOSTEPID",
    "SELECT * FROM M_MOSTEPSUCCPRED ORDER BY MOSTEPSUCCPREDID",
    "SELECT MOCODE FROM M_MOSTEP ORDER BY MOSTEPID",
};

// Result k belongs to query k of kSnapshots. The tests pick results by position (1, 3 and 4), so
// reordering the queries means changing those indexes too.
std::vector<std::vector<Row>> Snapshot(TestTarget& target) {
  std::vector<std::vector<Row>> out;
  for (const char* sql : kSnapshots) out.push_back(target.Query(sql));
  return out;
}

}  // namespace

// The uninterrupted run, then one that stops after step 20 and resumes from
// its save point in a process that never built the exclusion list; once per
// stand-in.
struct AltRoutingState {
  // The old database is a member with its own initializer, so it is ready before this body runs
  // and serves both runs. The inner block ends the first run's folder, fixture and capture before
  // the second run sets up its own.
  explicit AltRoutingState(Flavour flavour) {
    {
      ScopedWorkDir work;
      ConverterFixture run(db, {flavour});
      SeedMasterIds();
      ScopedOutputCapture out;
      failure = RunOrderSteps();
      console = out.console();
      // The files, rows and list size are copied out here, while the first run's work folder and
      // fixture are still in scope.
      for (const char* f : {"ToDoAltCOLineItem.tni", "StartedAltCOLineItem.tni", "ToDoAltMO.tni", "StartedAltMO.tni"})
        files[f] = work.Read(f);
      uninterrupted = Snapshot(run.Target());
      // The two notes set in the old database begin with "Alt", so this count shows whether an
      // excluded line item still got a note.
      notes = run.Target().QueryValue("SELECT COUNT(*) FROM M_NOTE WHERE NOTE LIKE 'Alt%'");
      excluded = AltRoutingLineItemCount(duvodutest::CurrentTestRun().AltRouting());
    }
    ScopedWorkDir work;
    ConverterFixture run(db, {flavour});
    SeedMasterIds();
    ScopedOutputCapture out;
    // An error in any of these steps is kept as text instead of leaving the constructor, and the
    // resume test reports it.
    resumeFailure = ErrorOf([&] {
      RunStep(18);
      RunStep(19);
      // A resume from point 15 would run step 20 itself: refused before it writes.
      duvodutest::CurrentTestRun().Options().resume = true;
      refusal = ErrorOf([] { RunStep(20); });
      // Rows, file and point are looked at before step 20 runs for real below, since that run
      // writes the same tables and files. The sum is 0 only when all four tables are empty.
      refusedRows = run.Target().Count("M_MO") + run.Target().Count("M_COLINEITEM") +
                    run.Target().Count("M_POLINEITEM") + run.Target().Count("M_PURCHASERCM");
      refusedFiles = work.Exists("ToDoAltCOLineItem.tni");
      pointAfterRefusal = GetExecPoint();
      // With resume still on, the next call would be refused again.
      duvodutest::CurrentTestRun().Options().resume = false;
      RunStep(20);
      // The resumed process: point 16 saved, no list built yet.
      ResetAltRoutingList(duvodutest::CurrentTestRun().AltRouting());
      duvodutest::CurrentTestRun().Options().resume = true;
      RunStep(21);
      RunStep(22);
      RunStep(23);
    });
    // Placed after ErrorOf so that the option is switched off even when a step above failed.
    duvodutest::CurrentTestRun().Options().resume = false;
    resumed = Snapshot(run.Target());
  }
  OldDb db = OldDb::FromPython("altrouting",
                               "db.set('ia1', **{'not': 'Alt CO note'})\n"
                               "db.set('ia3', **{'not': 'Alt MO note'})\n");
  std::string failure, resumeFailure, refusal, console, notes;
  std::map<std::string, std::string> files;
  std::vector<std::vector<Row>> uninterrupted, resumed;
  // These start at values the refusal test rejects, so a constructor that stopped early cannot
  // look like a proper refusal.
  long long refusedRows = -1;
  bool refusedFiles = true;
  int pointAfterRefusal = -1;
  size_t excluded = 0;
};

class AltRoutingRun : public ConverterSuite<AltRoutingState> {};
DUVODU_ON_BOTH_STANDINS(AltRoutingRun);

// Line items are split by kind (CO or MO) and by state (to do or started), one file for each pair.
// Five are excluded, but OT-3001-6 with line status 5 goes to no file and is only reported on the
// console, so the files hold four of the five.
TEST_P(AltRoutingRun, LineItemsGoToTheImportFiles) {
  ASSERT_EQ(Suite().failure, kNoError);
  EXPECT_EQ(Suite().excluded, 5u);
  EXPECT_EQ(
      MaskFirstLine(Suite().files["ToDoAltCOLineItem.tni"]),
      ImportFileHeader(true, false) +
          "INSERT(COLineItemDef):2,2,3,1,2,0,2,2024-04-20 00:00:01,2024-04-15 00:00:01,0,120,2,1,Alt frame 1\r\n");
  EXPECT_EQ(MaskFirstLine(Suite().files["StartedAltMO.tni"]),
            ImportFileHeader(false, true) +
                "INSERT(MODef):OT-3001-5,1,2,3,2,2024-04-10 08:00:00,2024-04-15 00:00:01,0,Alt frame 5\r\n");
  EXPECT_NE(Suite().files["StartedAltCOLineItem.tni"].find("INSERT(COLineItemDef):2,2,3,2,"), std::string::npos);
  EXPECT_NE(Suite().files["ToDoAltMO.tni"].find("INSERT(MODef):OT-3001-4,"), std::string::npos);
  EXPECT_EQ(Suite().files["StartedAltMO.tni"].find("OT-3001-6"), std::string::npos) << "line status 5 goes nowhere";
  EXPECT_NE(Suite().console.find("Line item OT-3001-6 (line status 5)"), std::string::npos) << "but is reported";
  EXPECT_NE(Suite().console.find("\nFound To Do Line Items linked to Process with Alt. routings.\n"
                                 "See TNImport file 'ToDoAltCOLineItem.tni'\n"),
            std::string::npos)
      << Suite().console;
  EXPECT_EQ(Suite().notes, "0") << "a line item sent to a file gets no note";
}

// Result 4 holds the MOCODE of the step rows, where a NULL reads as an empty text and matches none
// of the excluded codes.
TEST_P(AltRoutingRun, ExcludedLineItemsGetNoRowsInLaterSteps) {
  ASSERT_EQ(Suite().failure, kNoError);
  for (const Row& r : Suite().uninterrupted[4]) {
    const std::string code = r[0].value_or("");
    for (const char* excluded : {"CO-4001-1", "CO-4001-2", "OT-3001-4", "OT-3001-5", "OT-3001-6"})
      EXPECT_NE(code, excluded) << "an M_MOSTEP row of an excluded line item";
  }
  // Guards the loop above, which would also pass on an empty table.
  EXPECT_FALSE(Suite().uninterrupted[1].empty());
  EXPECT_EQ(Suite().uninterrupted[3].size(), 3u) << "happy's three links; the excluded one left out";
}

// The refusal must leave nothing behind: no rows in the four tables, no import file, and the point
// still at the 15 that step 19 left.
TEST_P(AltRoutingRun, ResumeFromPointFifteenIsRefusedBeforeStepTwentyWrites) {
  EXPECT_EQ(Suite().refusal, "Resume not supported when revising LineItems linked to process with alternate routing.");
  EXPECT_EQ(Suite().refusedRows, 0);
  EXPECT_FALSE(Suite().refusedFiles);
  EXPECT_EQ(Suite().pointAfterRefusal, 15);
}

// The snapshots include the ids, so a resumed run must also continue the numbering as the
// uninterrupted one did, not just give equal contents. The size check comes first because the loop
// indexes both results.
TEST_P(AltRoutingRun, ResumeFromPointSixteenGivesTheRowsOfAnUninterruptedRun) {
  ASSERT_EQ(Suite().resumeFailure, kNoError);
  ASSERT_EQ(Suite().resumed.size(), Suite().uninterrupted.size());
  for (size_t k = 0; k < Suite().resumed.size(); ++k)
    EXPECT_EQ(Suite().resumed[k], Suite().uninterrupted[k]) << kSnapshots[k];
}
}  // namespace duvodutest

}  // namespace duvodu
