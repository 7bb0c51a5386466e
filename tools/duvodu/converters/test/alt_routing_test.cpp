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
#include "OrderFixture.h"
#include "OrderRecords.h"
#include "PartnersAndOrders.h"
#include "StepRuns.h"

using duvodutest::OldDb;
using duvodutest::Row;
using namespace ordertest;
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

std::vector<std::vector<Row>> Snapshot(duvodutest::TestTarget& target) {
  std::vector<std::vector<Row>> out;
  for (const char* sql : kSnapshots) out.push_back(target.Query(sql));
  return out;
}

}  // namespace

class AltRoutingRun : public ::testing::Test {
 protected:
  // The uninterrupted run, then one that stops after step 20 and resumes
  // from its save point in a process that never built the exclusion list.
  static void SetUpTestSuite() {
    db_ = new OldDb(OldDb::FromPython("altrouting",
                                      "db.set('ia1', **{'not': 'Alt CO note'})\n"
                                      "db.set('ia3', **{'not': 'Alt MO note'})\n"));
    open_ = db_->Open().release();
    {
      ScopedWorkDir work;
      OrderRun run;
      ScopedOutputCapture out;
      failure_ = RunOrderSteps();
      console_ = out.console();
      for (const char* f : {"ToDoAltCOLineItem.tni", "StartedAltCOLineItem.tni", "ToDoAltMO.tni", "StartedAltMO.tni"})
        files_[f] = work.Read(f);
      uninterrupted_ = Snapshot(run.Target());
      notes_ = run.Target().QueryValue("SELECT COUNT(*) FROM M_NOTE WHERE NOTE LIKE 'Alt%'");
      excluded_ = AltRoutingLineItemCount(duvodutest::CurrentTestRun().AltRouting());
    }
    ScopedWorkDir work;
    OrderRun run;
    ScopedOutputCapture out;
    resumeFailure_ = ErrorOf([&] {
      RunStep(18);
      RunStep(19);
      // A resume from point 15 would run step 20 itself: refused before it writes.
      duvodutest::CurrentTestRun().Options().resume = true;
      refusal_ = ErrorOf([] { RunStep(20); });
      refusedRows_ = run.Target().Count("M_MO") + run.Target().Count("M_COLINEITEM") +
                     run.Target().Count("M_POLINEITEM") + run.Target().Count("M_PURCHASERCM");
      refusedFiles_ = work.Exists("ToDoAltCOLineItem.tni");
      pointAfterRefusal_ = GetExecPoint();
      duvodutest::CurrentTestRun().Options().resume = false;
      RunStep(20);
      // The resumed process: point 16 saved, no list built yet.
      ResetAltRoutingList(duvodutest::CurrentTestRun().AltRouting());
      duvodutest::CurrentTestRun().Options().resume = true;
      RunStep(21);
      RunStep(22);
      RunStep(23);
    });
    duvodutest::CurrentTestRun().Options().resume = false;
    resumed_ = Snapshot(run.Target());
  }
  static void TearDownTestSuite() {
    delete open_;
    delete db_;
  }

  static OldDb* db_;
  static OldDb::OpenDatabase* open_;
  static std::string failure_, resumeFailure_, refusal_, console_, notes_;
  static std::map<std::string, std::string> files_;
  static std::vector<std::vector<Row>> uninterrupted_, resumed_;
  static long long refusedRows_;
  static bool refusedFiles_;
  static int pointAfterRefusal_;
  static size_t excluded_;
};

OldDb* AltRoutingRun::db_ = nullptr;
OldDb::OpenDatabase* AltRoutingRun::open_ = nullptr;
std::string AltRoutingRun::failure_, AltRoutingRun::resumeFailure_, AltRoutingRun::refusal_, AltRoutingRun::console_,
    AltRoutingRun::notes_;
std::map<std::string, std::string> AltRoutingRun::files_;
std::vector<std::vector<Row>> AltRoutingRun::uninterrupted_, AltRoutingRun::resumed_;
long long AltRoutingRun::refusedRows_ = -1;
bool AltRoutingRun::refusedFiles_ = true;
int AltRoutingRun::pointAfterRefusal_ = -1;
size_t AltRoutingRun::excluded_ = 0;

TEST_F(AltRoutingRun, LineItemsGoToTheImportFiles) {
  ASSERT_EQ(failure_, kNoError);
  EXPECT_EQ(excluded_, 5u);
  EXPECT_EQ(
      MaskFirstLine(files_["ToDoAltCOLineItem.tni"]),
      ImportFileHeader(true, false) +
          "INSERT(COLineItemDef):2,2,3,1,2,0,2,2024-04-20 00:00:01,2024-04-15 00:00:01,0,120,2,1,Alt frame 1\r\n");
  EXPECT_EQ(MaskFirstLine(files_["StartedAltMO.tni"]),
            ImportFileHeader(false, true) +
                "INSERT(MODef):OT-3001-5,1,2,3,2,2024-04-10 08:00:00,2024-04-15 00:00:01,0,Alt frame 5\r\n");
  EXPECT_NE(files_["StartedAltCOLineItem.tni"].find("INSERT(COLineItemDef):2,2,3,2,"), std::string::npos);
  EXPECT_NE(files_["ToDoAltMO.tni"].find("INSERT(MODef):OT-3001-4,"), std::string::npos);
  EXPECT_EQ(files_["StartedAltMO.tni"].find("OT-3001-6"), std::string::npos) << "line status 5 goes nowhere";
  EXPECT_NE(console_.find("Line item OT-3001-6 (line status 5)"), std::string::npos) << "but is reported";
  EXPECT_NE(console_.find("\nFound To Do Line Items linked to Process with Alt. routings.\n"
                          "See TNImport file 'ToDoAltCOLineItem.tni'\n"),
            std::string::npos)
      << console_;
  EXPECT_EQ(notes_, "0") << "a line item sent to a file gets no note";
}

TEST_F(AltRoutingRun, ExcludedLineItemsGetNoRowsInLaterSteps) {
  ASSERT_EQ(failure_, kNoError);
  for (const Row& r : uninterrupted_[4]) {
    const std::string code = r[0].value_or("");
    for (const char* excluded : {"CO-4001-1", "CO-4001-2", "OT-3001-4", "OT-3001-5", "OT-3001-6"})
      EXPECT_NE(code, excluded) << "an M_MOSTEP row of an excluded line item";
  }
  EXPECT_FALSE(uninterrupted_[1].empty());
  EXPECT_EQ(uninterrupted_[3].size(), 3u) << "happy's three links; the excluded one left out";
}

TEST_F(AltRoutingRun, ResumeFromPointFifteenIsRefusedBeforeStepTwentyWrites) {
  EXPECT_EQ(refusal_, "Resume not supported when revising LineItems linked to process with alternate routing.");
  EXPECT_EQ(refusedRows_, 0);
  EXPECT_FALSE(refusedFiles_);
  EXPECT_EQ(pointAfterRefusal_, 15);
}

TEST_F(AltRoutingRun, ResumeFromPointSixteenGivesTheRowsOfAnUninterruptedRun) {
  ASSERT_EQ(resumeFailure_, kNoError);
  ASSERT_EQ(resumed_.size(), uninterrupted_.size());
  for (size_t k = 0; k < resumed_.size(); ++k) EXPECT_EQ(resumed_[k], uninterrupted_[k]) << kSnapshots[k];
}
