// The frame over a generated old database and a stand-in target: notes,
// element codes, progress lines, and loud failures of a missing counter, owner
// or record. The step engine's tests over the same database are in
// step_engine_test.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ConversionLog.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "IdLookups.h"
#include "ConverterWalks.h"
#include "ExecPoint.h"
#include "FrameWithOldDb.h"
#include "IdMap.h"
#include "KVCOREException.h"
#include "Notes.h"
#include "tdd_records.h"

namespace duvodu {

using duvodutest::FrameWithOldDb;

namespace {

namespace dbhor = oldrec::dbhor;
using oldrec::kDbhor;
using oldrec::kSetSectionCalendars;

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
  const int32_t first = Counter(duvodutest::CurrentTestRun().Sequences(), "M_NOTE");
  int32_t next = first;
  for (const auto& [address, code] : Calendars()) {
    const Case* c = nullptr;
    for (const Case& k : cases)
      if (code == k.code) c = &k;
    ASSERT_NE(c, nullptr) << code;
    tdd_set_current_dba(address);
    const SQLId id = ConvertNote(duvodutest::CurrentTestRun(), dbhor::kNothorField);
    if (!c->written) {
      EXPECT_EQ(id.value, -1) << code;
      EXPECT_EQ(Counter(duvodutest::CurrentTestRun().Sequences(), "M_NOTE"), next) << code;
      continue;
    }
    EXPECT_EQ(id.value, next++) << code;
  }
  FlushNotes(duvodutest::CurrentTestRun());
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
    ReadNoteText(duvodutest::CurrentTestRun(), dbhor::kNothorField, buffer.get(), 2000);
    EXPECT_EQ(std::string(buffer.get()), std::string(1999, 'e'));
    EXPECT_EQ(NoteText(duvodutest::CurrentTestRun(), dbhor::kNothorField, 2000), std::string(2000, 'e'));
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
  duvodutest::CurrentTestRun().RestartPhaseTimer();
  StartProgress(duvodutest::CurrentTestRun(), "DBHOR", kDbhor);
  for (int i = 0; i < 4; ++i) TickProgress(duvodutest::CurrentTestRun());
  PrintConverterSummary(duvodutest::CurrentTestRun(), "Calendar", -1);
  PrintConverterSummary(duvodutest::CurrentTestRun(), "Note", 3);
  EXPECT_EQ(capture.console(),
            "Processing DBHOR (  0%)\b\b\b\b\b 25%)\b\b\b\b\b 50%)\b\b\b\b\b 75%)\b\b\b\b\b100%)"
            "\t\t-            Calendar :        4 (0 secs)\n"
            "\t\t\t\t-                Note :        3 (0 secs)\n");
  EXPECT_EQ(capture.log(),
            "Processing DBHOR"
            "\t\t-            Calendar :        4 (0 secs)\n"
            "\t\t\t\t-                Note :        3 (0 secs)\n");

  capture.Clear();
  StartProgress(duvodutest::CurrentTestRun(), "DBCLA", 10011);  // no records: stays at 0 per cent
  PrintConverterSummary(duvodutest::CurrentTestRun(), "Setup class", -1);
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
    duvodutest::CurrentTestRun().RestartPhaseTimer();
    StartProgress(duvodutest::CurrentTestRun(), "DBHOR", kDbhor);
    TickProgress(duvodutest::CurrentTestRun());
    std::string logged;
    for (const std::string& m : c.messages) {
      if (c.console) {
        ConsoleText(m);
      } else {
        LogText(m);
        logged += m;
      }
    }
    for (int i = 0; i < 3; ++i) TickProgress(duvodutest::CurrentTestRun());
    PrintConverterSummary(duvodutest::CurrentTestRun(), "Calendar", -1);
    EXPECT_EQ(TerminalLines(capture.console()), c.screen) << capture.console();
    // The log file has no progress line to keep: its text stays as written.
    EXPECT_EQ(capture.log(), "Processing DBHOR" + logged + "\t\t-            Calendar :        4 (0 secs)\n");
  }

  // A message right before the summary: the progress line comes back for it.
  ScopedOutputCapture capture;
  StartProgress(duvodutest::CurrentTestRun(), "DBHOR", kDbhor);
  for (int i = 0; i < 4; ++i) TickProgress(duvodutest::CurrentTestRun());
  LogText("\nMoment of no workshift left out [DBMMT 2:5]");
  PrintConverterSummary(duvodutest::CurrentTestRun(), "Calendar", -1);
  EXPECT_EQ(TerminalLines(capture.console()),
            (std::vector<std::string>{"Processing DBHOR (100%)", "Moment of no workshift left out [DBMMT 2:5]",
                                      "Processing DBHOR (100%)\t\t-            Calendar :        4 (0 secs)", ""}));
  // Once the summary has ended the line, messages are printed as they are.
  capture.Clear();
  LogText("Done\n");
  EXPECT_EQ(capture.console(), "Done\n");
}

TEST_F(FrameWithOldDb, MissingCounterAndUnconnectedOwnerFailLoudly) {
  ScopedOutputCapture capture;
  try {
    Counter(duvodutest::CurrentTestRun().Sequences(), "M_NOSUCHTABLE");
    FAIL();
  } catch (const KvException& e) {
    EXPECT_NE(std::string(e.what()).find("M_NOSUCHTABLE"), std::string::npos);
  }
  EXPECT_THROW(PrimaryId(duvodutest::CurrentTestRun().IdChains(), 0, "Calendar of a resource"), KvException);
  MakeCurrent(Calendars()[0].first);
  EXPECT_EQ(OwnerAddr(kSetSectionCalendars), 0u);
  EXPECT_EQ(OwnerId(duvodutest::CurrentTestRun().IdChains(), kSetSectionCalendars).value, -1);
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

}  // namespace duvodu
