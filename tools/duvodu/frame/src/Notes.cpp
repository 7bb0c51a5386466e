#include "Notes.h"

#include <cstring>
#include <memory>
#include <utility>

#include "ConversionRun.h"
#include "ColumnText.h"
#include "ConversionLog.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "ConverterWalks.h"
#include "IdMap.h"
#include "SQLBatch.h"
#include "SQLConnection.h"
#include "tdd_records.h"

namespace duvodu {

namespace {
constexpr size_t kWrappedLine = 78;
}  // namespace

// The batched insert of M_NOTE and the variables its columns are bound to.
struct NoteWriter {
  explicit NoteWriter(SQLConnection* c) : connection(c), insert(c) {
    insert.AddTable("M_NOTE");
    insert.SetId("NOTEID", &id);
    insert.SetString("NOTE", note, static_cast<int32_t>(kNoteMaxLength));
    insert.SetInt("NOTELENGTH", &length);
  }
  ~NoteWriter() {
    try {
      insert.Reset();
    } catch (...) {
    }
  }
  SQLConnection* connection;
  SQLBatchInsert insert;
  BatchIdHolder holder;
  SQLId id;
  char note[kNoteMaxLength + 1] = {};
  int32_t length = 0;
};

namespace {

// The writer is the run's, which closes it (ResetNotes) before its connection
// on every way out; never destroyed from a static destructor, when the
// client library may already be gone.
NoteWriter& Writer(ConversionRun& run) {
  SQLConnection* current = SQLConnection::Current();
  NoteWriter*& writer = run.NoteState().writer;
  if (!writer || writer->connection != current) {
    delete std::exchange(writer, nullptr);
    writer = new NoteWriter(current);
  }
  return *writer;
}

}  // namespace

namespace {

// One line into a note's text: a line shorter than a wrapped one ends with
// "\n", a wrapped one joins the next directly.
void AppendNoteLine(std::string& text, const char* line, size_t size) {
  text.append(line, size);
  if (size < kWrappedLine) text += '\n';
}

// Reads a text field of the current record and hands each line to
// line(text, size); false for a field of no lines.
template <class Line>
bool ForEachNoteLine(ConversionRun& run, int32_t textField, Line line) {
  KVVEC lines{};
  tdd_get_text(textField, &lines);
  if (const char* warning = tdd_text_warning(); *warning != '\0') {
    // The record layer keeps it a warning; the run says so and ends non-zero.
    ++run.NoteState().brokenTexts;
    LogMessage("Warning: a text of the old database ends before its last line, the rest is lost: %s\n", warning);
  }
  if (lines.chunk == 0) return false;
  const int32_t count = lines.length;
  char** items = reinterpret_cast<char**>(lines.items);
  for (int32_t i = 0; i < count; ++i) {
    const char* text = items[i] ? items[i] : "";
    line(text, std::strlen(text));
  }
  tdd_free_text(&lines);
  return count > 0;
}

// The lines of a text field of the current record joined (JoinNoteLines),
// into text; false for a field of no lines.
bool ReadJoinedNote(ConversionRun& run, int32_t textField, std::string& text) {
  text.clear();
  return ForEachNoteLine(run, textField, [&text](const char* line, size_t size) { AppendNoteLine(text, line, size); });
}

}  // namespace

std::string JoinNoteLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) AppendNoteLine(text, line.data(), line.size());
  return text;
}

std::vector<std::string> ReadNoteLines(ConversionRun& run, int32_t textField) {
  std::vector<std::string> out;
  ForEachNoteLine(run, textField, [&out](const char* line, size_t size) { out.emplace_back(line, size); });
  return out;
}

void AppendTextLines(ConversionRun& run, int32_t textField, std::string& text) {
  ForEachNoteLine(run, textField, [&text](const char* line, size_t size) { text.append(line, size); });
}

SQLId ConvertNote(ConversionRun& run, int32_t textField) {
  // The run's buffer: a note per record costs no allocation once it has grown.
  std::string& text = run.NoteState().text;
  if (!ReadJoinedNote(run, textField, text)) return SQLId{};
  tdd_xlat_high(text.data());
  return InsertNote(run, text);
}

namespace {

// The text cut to at most maxChars characters, with no trailing blank
// before the cut or after it: the SQL Server session drops a text's
// trailing blanks and Oracle keeps them, so both targets hold this text.
void CutTrimmed(std::string& text, size_t maxChars) {
  TrimRight(text);
  if (text.size() > maxChars) {
    text.resize(maxChars);
    TrimRight(text);
  }
}

}  // namespace

SQLId InsertNote(ConversionRun& run, std::string& text) {
  if (!run.NoteState().counter) run.NoteState().counter = &Counter(run.Sequences(), "M_NOTE");
  NoteWriter& w = Writer(run);
  TrimRight(text);
  w.length = static_cast<int32_t>(text.size());
  CutTrimmed(text, kNoteMaxLength);
  w.id = NextIdOf(*run.NoteState().counter);
  // The row takes the text up to its terminator: what lies beyond is never read.
  std::memcpy(w.note, text.data(), text.size());
  w.note[text.size()] = '\0';
  ExecuteBatchRow(w.holder, w.insert, tdd_current_dba(), SQLId{});
  return w.id;
}

void FlushNotes(ConversionRun& run) {
  NoteWriter* writer = run.NoteState().writer;
  if (!writer) return;
  FlushBatchRows(writer->holder, writer->insert);
  writer->holder.Clear();
}

void ResetNotes(ConversionRun& run) {
  delete std::exchange(run.NoteState().writer, nullptr);
  run.NoteState().counter = nullptr;
}

int32_t BrokenTextCount(ConversionRun& run) { return run.NoteState().brokenTexts; }

void ReadNoteText(ConversionRun& run, int32_t textField, char* buffer, size_t size) {
  if (size == 0) return;
  const std::string text = NoteText(run, textField, size - 1);
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
}

std::string NoteText(ConversionRun& run, int32_t textField, size_t maxChars) {
  std::string text;
  ReadJoinedNote(run, textField, text);
  CutTrimmed(text, maxChars);
  return text;
}

SQLId ConvertNoteOf(ConversionRun& run, db_address record, int32_t textField) {
  const db_address saved = CurrentAddress();
  MakeCurrent(record);
  const SQLId note = ConvertNote(run, textField);
  RestoreCurrent(saved);
  return note;
}

std::vector<std::string> NoteLinesOf(ConversionRun& run, db_address record, int32_t textField) {
  const db_address saved = CurrentAddress();
  MakeCurrent(record);
  std::vector<std::string> lines = ReadNoteLines(run, textField);
  RestoreCurrent(saved);
  return lines;
}

}  // namespace duvodu
