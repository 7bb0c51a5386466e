// The frame over a generated old database and a stand-in target: notes,
// element codes, progress lines, table writers with the step shell, and the
// row error text of a batch.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ColumnText.h"
#include "ConversionLog.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "ConverterStep.h"
#include "ConverterWalks.h"
#include "ExecPoint.h"
#include "FreshRun.h"
#include "IdHashTable.h"
#include "KVCOREException.h"
#include "LeBytes.h"
#include "Notes.h"
#include "OldDb.h"
#include "ResumeFolder.h"
#include "SequenceTable.h"
#include "StepEngine.h"
#include "TableWriter.h"
#include "TargetTables.h"
#include "TestTarget.h"
#include "tdd_records.h"

using duvodutest::OldDb;
using duvodutest::TestTarget;

namespace {

using oldrec::kCalendarNote;
using oldrec::kDbhor;
using oldrec::kSetSectionCalendars;

class FrameWithOldDb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new OldDb(OldDb::FromPython("empty",
                                      "db.add('HOR', 'h_two', cod='N2', note='a' * 10 + '\\n' + 'b' * 10)\n"
                                      "db.add('HOR', 'h_wrap', cod='N78', note='c' * 78 + '\\n' + 'd' * 5)\n"
                                      "db.add('HOR', 'h_long', cod='N2500', note='e' * 2500)\n"
                                      "db.add('HOR', 'h_none', cod='N0')\n"
                                      "db.add('ITM', 'li_alone', lin=7)\n"));
    open_ = db_->Open().release();
    target_ = new TestTarget();
  }
  static void TearDownTestSuite() {
    delete target_;
    delete open_;
    delete db_;
  }
  void SetUp() override {
    InitSequenceTable(TargetTableList());
    CreateIdHashTable();
    for (const char* table : {"M_NOTE", "M_CALENDAR"}) target_->Execute(std::string("DELETE FROM ") + table);
  }

  // The HOR records in slot order with their codes.
  static std::vector<std::pair<db_address, std::string>> Calendars() {
    std::vector<std::pair<db_address, std::string>> out;
    ForEachRecord(kDbhor, [&](OldRecord& r) { out.emplace_back(r.Address(), r.RawText(8, 51)); });
    return out;
  }

  static OldDb* db_;
  static OldDb::OpenDatabase* open_;
  static TestTarget* target_;
  duvodutest::FreshRun run_;
};
OldDb* FrameWithOldDb::db_ = nullptr;
OldDb::OpenDatabase* FrameWithOldDb::open_ = nullptr;
TestTarget* FrameWithOldDb::target_ = nullptr;

TEST_F(FrameWithOldDb, NotesJoinCutAndUseIdsOnlyWhenWritten) {
  struct Case {
    const char* code;
    bool written;
    size_t stored;
    int length;
  };
  const Case cases[] = {
      {"N2", true, 22, 22},         // each short line followed by a newline
      {"N78", true, 84, 84},        // a 78-character line is wrapped: no newline after it
      {"N2500", true, 2000, 2500},  // cut at 2000, NOTELENGTH before the cut
      {"N0", false, 0, 0},          // no lines: NULL, no id used
  };
  const int32_t first = Counter("M_NOTE");
  int32_t next = first;
  for (const auto& [address, code] : Calendars()) {
    const Case* c = nullptr;
    for (const Case& k : cases)
      if (code == k.code) c = &k;
    ASSERT_NE(c, nullptr) << code;
    tdd_set_current_dba(address);
    const SQLId id = ConvertNote(kCalendarNote);
    if (!c->written) {
      EXPECT_EQ(id.value, -1) << code;
      EXPECT_EQ(Counter("M_NOTE"), next) << code;
      continue;
    }
    EXPECT_EQ(id.value, next++) << code;
  }
  FlushNotes();
  CommitStep();
  EXPECT_EQ(target_->Count("M_NOTE"), 3);
  for (const Case& c : cases) {
    if (!c.written) continue;
    const auto rows =
        target_->Query("SELECT LEN(NOTE), NOTELENGTH FROM M_NOTE WHERE NOTELENGTH = " + std::to_string(c.length));
    ASSERT_EQ(rows.size(), 1u) << c.code;
    EXPECT_EQ(*rows[0][0], std::to_string(c.stored)) << c.code;
  }
  EXPECT_EQ(target_->QueryValue("SELECT NOTE FROM M_NOTE WHERE NOTELENGTH = 22"),
            std::string(10, 'a') + "\n" + std::string(10, 'b') + "\n");
  EXPECT_EQ(target_->QueryValue("SELECT NOTE FROM M_NOTE WHERE NOTELENGTH = 84"),
            std::string(78, 'c') + std::string(5, 'd') + "\n");
}

TEST_F(FrameWithOldDb, NoteTextIntoAFullBufferIsTerminated) {
  for (const auto& [address, code] : Calendars()) {
    if (code != "N2500") continue;
    tdd_set_current_dba(address);
    // Exactly 2000 bytes on the heap: a write or read past them is caught by asan.
    std::unique_ptr<char[]> buffer(new char[2000]);
    ReadNoteText(kCalendarNote, buffer.get(), 2000);
    EXPECT_EQ(std::string(buffer.get()), std::string(1999, 'e'));
    EXPECT_EQ(NoteText(kCalendarNote, 2000), std::string(2000, 'e'));
  }
}

TEST_F(FrameWithOldDb, ElementCodesNameTheRecord) {
  db_address lineItem = 0;
  ForEachRecord(oldrec::kDbitm, [&](OldRecord& r) { lineItem = r.Address(); });
  ASSERT_NE(lineItem, 0u);
  std::string text = "E";
  AppendElementCode(text, lineItem);
  EXPECT_EQ(text, "E \r\n\r\nUlv_4 elem. code: \r\n");  // no order: empty code

  text = "E";
  AppendElementCode(text, Calendars()[0].first);
  EXPECT_EQ(text, "E \r\n\r\nUlv_4 elem. code: N2\r\n");

  tdd_rec_first(10001);
  EXPECT_STREQ(GetElementCode(tdd_current_dba()), "DBSYS");
}

TEST_F(FrameWithOldDb, ProgressLinesAndSummaries) {
  ScopedOutputCapture capture;
  RestartPhaseTimer();
  StartProgress("DBHOR", kDbhor);
  for (int i = 0; i < 4; ++i) TickProgress();
  PrintConverterSummary("Calendar", -1);
  PrintConverterSummary("Note", 3);
  EXPECT_EQ(capture.console(),
            "Processing DBHOR (  0%)\b\b\b\b\b 25%)\b\b\b\b\b 50%)\b\b\b\b\b 75%)\b\b\b\b\b100%)"
            "\t\t-            Calendar :        4 (0 secs)\n"
            "\t\t\t\t-                Note :        3 (0 secs)\n");
  EXPECT_EQ(capture.log(),
            "Processing DBHOR"
            "\t\t-            Calendar :        4 (0 secs)\n"
            "\t\t\t\t-                Note :        3 (0 secs)\n");

  capture.Clear();
  StartProgress("DBCLA", 10011);  // no records: stays at 0 per cent
  PrintConverterSummary("Setup class", -1);
  EXPECT_EQ(capture.console(), "Processing DBCLA (  0%)\t\t-         Setup class :        0 (0 secs)\n");
}

// What a terminal shows of console text: a backspace steps back over the
// line, a line end starts the next one.
std::vector<std::string> TerminalLines(const std::string& console) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (const char c : console) {
    if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (c == '\b') {
      if (column > 0) --column;
    } else {
      std::string& line = lines.back();
      if (column < line.size())
        line[column] = c;
      else
        line += c;
      ++column;
    }
  }
  return lines;
}

TEST_F(FrameWithOldDb, MessagesInTheMiddleOfAProgressLineKeepTheirWholeText) {
  // Messages as the converters write them: the frame's pair warning (a line
  // end before, none after), one ended by its own line end, a console-only
  // text, and two lines of one date warning.
  struct Case {
    std::vector<std::string> messages;  // printed after the first of four ticks
    bool console;                       // ConsoleText instead of LogText
    std::vector<std::string> screen;
  } cases[] = {
      {{"\nRepeated pair left out of M_RSCSETUP (3, 4) [DBRAC 1:17]"},
       false,
       {"Processing DBHOR ( 25%)", "Repeated pair left out of M_RSCSETUP (3, 4) [DBRAC 1:17]",
        "Processing DBHOR (100%)\t\t-            Calendar :        4 (0 secs)", ""}},
      {{"Setup responsibility S1 repeats setup class 2: left out\n"},
       false,
       {"Processing DBHOR ( 25%)", "Setup responsibility S1 repeats setup class 2: left out",
        "Processing DBHOR (100%)\t\t-            Calendar :        4 (0 secs)", ""}},
      {{"Item 'I-BIKE' changed"},
       true,
       {"Processing DBHOR ( 25%)", "Item 'I-BIKE' changed",
        "Processing DBHOR (100%)\t\t-            Calendar :        4 (0 secs)", ""}},
      {{"\nDate out of range in DBHOR", "\nDate was set to Jan 1st 1986 00:00:00"},
       false,
       {"Processing DBHOR ( 25%)", "Date out of range in DBHOR", "Date was set to Jan 1st 1986 00:00:00",
        "Processing DBHOR (100%)\t\t-            Calendar :        4 (0 secs)", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.messages[0]);
    ScopedOutputCapture capture;
    RestartPhaseTimer();
    StartProgress("DBHOR", kDbhor);
    TickProgress();
    std::string logged;
    for (const std::string& m : c.messages) {
      if (c.console) {
        ConsoleText(m);
      } else {
        LogText(m);
        logged += m;
      }
    }
    for (int i = 0; i < 3; ++i) TickProgress();
    PrintConverterSummary("Calendar", -1);
    EXPECT_EQ(TerminalLines(capture.console()), c.screen) << capture.console();
    // The log file has no progress line to keep: its text stays as written.
    EXPECT_EQ(capture.log(), "Processing DBHOR" + logged + "\t\t-            Calendar :        4 (0 secs)\n");
  }

  // A message right before the summary: the progress line comes back for it.
  ScopedOutputCapture capture;
  StartProgress("DBHOR", kDbhor);
  for (int i = 0; i < 4; ++i) TickProgress();
  LogText("\nMoment of no workshift left out [DBMMT 2:5]");
  PrintConverterSummary("Calendar", -1);
  EXPECT_EQ(TerminalLines(capture.console()),
            (std::vector<std::string>{"Processing DBHOR (100%)", "Moment of no workshift left out [DBMMT 2:5]",
                                      "Processing DBHOR (100%)\t\t-            Calendar :        4 (0 secs)", ""}));
  // Once the summary has ended the line, messages are printed as they are.
  capture.Clear();
  LogText("Done\n");
  EXPECT_EQ(capture.console(), "Done\n");
}

struct CalendarRow {
  SQLId id;
  SQLId note;
  char code[51];
};

// A converter of the test: calendars through the table writer and the shell.
void ConvertCalendarsForTest(ConverterStep& step) {
  int32_t& counter = Counter("M_CALENDAR");
  TableWriter<CalendarRow> calendars("M_CALENDAR");
  calendars.Id("CALENDARID", &CalendarRow::id).Id("NOTEID", &CalendarRow::note).Text("CODE", &CalendarRow::code);
  step.Track(calendars, IdKind::kPrimary);
  ForEachRecord(kDbhor, [&](OldRecord& r) {
    CalendarRow row{};
    CopyText(row.code, r.RawText(8, 51));
    row.note = ConvertNote(kCalendarNote);
    row.id = NextIdOf(counter);
    calendars.Add(row, r.Address(), row.id);
    TickProgress();
  });
  step.Finish();
}

// Its row: skip point 1, no save point; the progress and summary of the row.
const ConversionStep kCalendarsForTest{
    1, "ConvertCalendarsForTest", ConvertCalendarsForTest, 1, 0, {"DBHOR", kDbhor}, "Calendar", {}};

TEST_F(FrameWithOldDb, StepShellWritesRegistersAndSkips) {
  ScopedOutputCapture capture;
  RunStep(kCalendarsForTest);
  EXPECT_EQ(target_->Count("M_CALENDAR"), 4);
  EXPECT_EQ(target_->Count("M_NOTE"), 3);
  EXPECT_EQ(target_->QueryValue("SELECT COUNT(*) FROM M_CALENDAR c JOIN M_NOTE n ON n.NOTEID = c.NOTEID"), "3");
  for (const auto& [address, code] : Calendars())
    EXPECT_EQ(target_->QueryValue("SELECT CODE FROM M_CALENDAR WHERE CALENDARID = " +
                                  std::to_string(LookupNewId(address, IdKind::kPrimary).value)),
              code);
  EXPECT_NE(capture.log().find("-            Calendar :        4 ("), std::string::npos) << capture.log();

  SetExecPoint(1);  // at the skip point: nothing is written
  RunStep(kCalendarsForTest);
  EXPECT_EQ(target_->Count("M_CALENDAR"), 4);
}

int g_alwaysRuns = 0;
void CountAlways() { ++g_alwaysRuns; }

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
    ConversionStep row = kCalendarsForTest;
    row.skipPoint = c.skipPoint;
    row.savePoint = c.savePoint;
    row.always = CountAlways;
    ScopedOutputCapture capture;
    RunStep(row);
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

TEST_F(FrameWithOldDb, MissingCounterAndUnconnectedOwnerFailLoudly) {
  ScopedOutputCapture capture;
  try {
    Counter("M_NOSUCHTABLE");
    FAIL();
  } catch (const KvException& e) {
    EXPECT_NE(std::string(e.what()).find("M_NOSUCHTABLE"), std::string::npos);
  }
  EXPECT_THROW(PrimaryId(0, "Calendar of a resource"), KvException);
  MakeCurrent(Calendars()[0].first);
  EXPECT_EQ(OwnerAddr(kSetSectionCalendars), 0u);
  EXPECT_EQ(OwnerId(kSetSectionCalendars).value, -1);
  EXPECT_THROW(RequiredOwnerAddr(kSetSectionCalendars, "Section of a calendar"), KvException);
}

// A converter's make-current that the old database refuses ends the run
// naming the address, and leaves the current record where it was. The record
// layer keeps the refused call's error for its next check, so each case runs
// in a child process that prints the text of the raise.
TEST_F(FrameWithOldDb, MakingAnAddressCurrentThatIsNotThereNamesIt) {
  const db_address calendar = Calendars()[1].first;
  const db_address pastTheFile = (calendar & 0xFF000000u) | 0x00FFFFF0u;
  const db_address noFile = 0x7F000001u;
  for (const db_address bad : {db_address{0}, pastTheFile, noFile}) {
    SCOPED_TRACE(AddressText(bad));
    std::string named = AddressText(bad);  // "[file:slot]", as a pattern
    for (char& c : named)
      if (c == '[' || c == ']') c = '.';
    EXPECT_EXIT(
        {
          MakeCurrent(calendar);
          try {
            MakeCurrent(bad);
          } catch (const KvException& e) {
            std::fprintf(stderr, "%s|%s\n", e.what(), CurrentAddress() == calendar ? "kept" : "moved");
            std::_Exit(0);
          }
          std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "Unable to make the old record at " + named + " current.*\\|kept");
  }
}

}  // namespace
