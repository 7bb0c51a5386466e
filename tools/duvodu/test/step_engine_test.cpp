// The step engine and the table writer over a generated old database: a
// converter of the test through the step shell, the row's skip and save
// points, and the row error text of a batch.
#include <gtest/gtest.h>

#include <string>

#include "ColumnText.h"
#include "ConversionLog.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "StepContext.h"
#include "FrameWithOldDb.h"
#include "KVCOREException.h"
#include "LeBytes.h"
#include "ResumeFolder.h"
#include "StepEngine.h"
#include "TableWriter.h"

namespace duvodu {

using duvodutest::Le32;
using duvodutest::ResumeFolder;

using duvodutest::FrameWithOldDb;

namespace {

namespace dbhor = oldrec::dbhor;
using oldrec::kDbhor;

struct CalendarRow {
  SQLId id;
  SQLId note;
  char code[51];
};

// A converter of the test: calendars through the table writer and the shell.
void ConvertCalendarsForTest(StepContext& step) {
  int32_t& counter = step.Counter("M_CALENDAR");
  TableWriter<CalendarRow> calendars("M_CALENDAR");
  calendars.Id("CALENDARID", &CalendarRow::id).Id("NOTEID", &CalendarRow::note).Text("CODE", &CalendarRow::code);
  step.Track(calendars, IdKind::kPrimary);
  ForEachRecord(kDbhor, [&](OldRecord& r) {
    CalendarRow row{};
    CopyText(row.code, r.RawText(dbhor::kCodhor, dbhor::kCodhorSize));
    row.note = ConvertNote(step.Run(), dbhor::kNothorField);
    row.id = NextIdOf(counter);
    calendars.Add(row, r.Address(), row.id);
    TickProgress(step.Run());
  });
  step.Finish();
}

// Its row: skip point 1, no save point; the progress and summary of the row.
const StepTableRow kCalendarsForTest{
    1, "ConvertCalendarsForTest", ConvertCalendarsForTest, 1, 0, {"DBHOR", kDbhor}, "Calendar", {}};

TEST_F(FrameWithOldDb, StepShellWritesRegistersAndSkips) {
  ScopedOutputCapture capture;
  RunStep(duvodutest::CurrentTestRun(), kCalendarsForTest);
  EXPECT_EQ(target_->Count("M_CALENDAR"), 4);
  EXPECT_EQ(target_->Count("M_NOTE"), 3);
  EXPECT_EQ(target_->QueryValue("SELECT COUNT(*) FROM M_CALENDAR c JOIN M_NOTE n ON n.NOTEID = c.NOTEID"), "3");
  for (const auto& [address, code] : Calendars())
    EXPECT_EQ(target_->QueryValue("SELECT CODE FROM M_CALENDAR WHERE CALENDARID = " +
                                  std::to_string(LookupNewId(address, IdKind::kPrimary).value)),
              code);
  EXPECT_NE(capture.log().find("-            Calendar :        4 ("), std::string::npos) << capture.log();

  SetExecPoint(1);  // at the skip point: nothing is written
  RunStep(duvodutest::CurrentTestRun(), kCalendarsForTest);
  EXPECT_EQ(target_->Count("M_CALENDAR"), 4);
}

int g_alwaysRuns = 0;
void CountAlways(StepContext&) { ++g_alwaysRuns; }

// The engine goes by the row: its skip point decides, its save point is the
// one saved, and its `always` part runs whether the step ran or not.
TEST_F(FrameWithOldDb, EngineSkipsAndSavesByTheRow) {
  struct Case {
    const char* name;
    int32_t pointBefore, skipPoint, savePoint;
    int calendars;
    int32_t pointAfter;
    std::string execPointFile;
  };
  const Case cases[] = {
      {"below its skip point: runs, saves the row's point", 0, 1, 3, 4, 3, Le32(3)},
      {"at its skip point: skipped, nothing saved", 1, 1, 3, 0, 1, "<missing>"},
      {"no skip point: runs at any point; no save point", 5, kAlwaysRuns, 0, 4, 5, "<missing>"},
  };
  for (const Case& c : cases) {
    SetUp();
    ResumeFolder folder;
    SetExecPoint(c.pointBefore);
    g_alwaysRuns = 0;
    StepTableRow row = kCalendarsForTest;
    row.skipPoint = c.skipPoint;
    row.savePoint = c.savePoint;
    row.always = CountAlways;
    ScopedOutputCapture capture;
    RunStep(duvodutest::CurrentTestRun(), row);
    EXPECT_EQ(target_->Count("M_CALENDAR"), c.calendars) << c.name;
    EXPECT_EQ(GetExecPoint(), c.pointAfter) << c.name;
    EXPECT_EQ(folder.Read("execpoint.bin"), c.execPointFile) << c.name;
    EXPECT_EQ(g_alwaysRuns, 1) << c.name;
  }
}

TEST_F(FrameWithOldDb, RowErrorNamesTheFirstRowNotWritten) {
  ScopedOutputCapture capture;
  TableWriter<CalendarRow> calendars("M_CALENDAR");
  calendars.Id("CALENDARID", &CalendarRow::id).Text("CODE", &CalendarRow::code);
  const auto hor = Calendars();
  for (size_t i = 0; i < 2; ++i) {
    CalendarRow row{};
    CopyText(row.code, hor[i].second);
    row.id = SQLId(7);  // the second row repeats the key
    calendars.Add(row, hor[i].first, row.id);
  }
  try {
    calendars.Flush();
    FAIL() << "a repeated key was written";
  } catch (const KvException& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find(" \r\n\r\nUlv_4 elem. code: " + hor[1].second + "\r\n"), std::string::npos) << text;
  }
}

}  // namespace

}  // namespace duvodu
