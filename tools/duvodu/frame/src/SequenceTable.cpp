#include "SequenceTable.h"

#include <algorithm>

#include "ConversionError.h"
#include "ConversionRun.h"
#include "ExecPoint.h"
#include "ResumeSet.h"
#include "SQLBatch.h"
#include "SQLConnection.h"
#include "SQLIndexList.h"
#include "SQLModify.h"
#include "SQLSelect.h"

namespace duvodu {

namespace {

constexpr const char* kNoteTable = "M_NOTE";

std::string Quoted(const std::string& name) {
  std::string out = "'";
  for (char c : name) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// The names of the list that M_SEQUENCE has no row for, in list order.
std::vector<std::string> TablesWithoutSequenceRow(const std::vector<std::string>& names) {
  std::vector<std::string> found;
  if (!names.empty()) {
    char name[129] = {};
    SQLArraySelect select;
    select.AddTable("M_SEQUENCE");
    select.BindString("M_SEQUENCE.TABLENAME", name, sizeof name);
    select.Where().Append("M_SEQUENCE.TABLENAME" + FormatInList(names));
    select.Execute();
    while (select.Fetch()) found.emplace_back(name);
  }
  std::vector<std::string> missing;
  for (const auto& n : names)
    if (std::find(found.begin(), found.end(), n) == found.end()) missing.push_back(n);
  return missing;
}

void RequireSequenceRows(const std::vector<std::string>& names) {
  const auto missing = TablesWithoutSequenceRow(names);
  if (missing.empty()) return;
  std::string text = "Error! No row in M_SEQUENCE for the target table";
  text += missing.size() > 1 ? "s " : " ";
  for (size_t i = 0; i < missing.size(); ++i) text += (i ? ", " : "") + missing[i];
  RaiseConversionError(text + ".");
}

// The one-column primary key of a target table ("M_X" has "X_P"), if any.
std::string IdColumn(const std::string& table) {
  const SQLIndexTable* t = SQLFindIndexTable(table);
  if (!t || table.size() < 3) return std::string();
  const std::string primary = table.substr(2) + "_P";
  for (int i = 0; i < t->count; ++i) {
    const SQLIndexRow& row = t->first[i];
    if (primary != row.name) continue;
    std::string columns = row.columns;
    if (columns.size() < 3 || columns.find(',') != std::string::npos) return std::string();
    return columns.substr(1, columns.size() - 2);
  }
  return std::string();
}

int32_t MaxId(const std::string& table, const std::string& column) {
  int32_t value = 0;
  SQLSelect select;
  select.AddTable(table);
  select.BindLong("MAX(" + table + "." + column + ")", &value, 0);
  select.Execute();
  if (!select.Fetch()) return 0;
  return value;
}

}  // namespace

void SequenceTable::AddTable(const std::string& name) {
  entries_.push_back(Entry{name, std::make_unique<int32_t>(1), 1});
}

bool SequenceTable::LoadTable(const std::string& name) {
  int32_t value = 0;
  SQLSelect select;
  select.AddTable("M_SEQUENCE");
  select.BindLong("M_SEQUENCE.CURVAL", &value, 0);
  select.Where().Append("M_SEQUENCE.TABLENAME=").AppendQuoted(name);
  select.Execute();
  if (!select.Fetch()) return false;
  entries_.push_back(Entry{name, std::make_unique<int32_t>(value), value});
  return true;
}

int32_t* SequenceTable::Counter(const std::string& name) {
  for (auto& e : entries_)
    if (e.name == name) return e.counter.get();
  return nullptr;
}

void SequenceTable::WriteBackEntries(bool afterFailure) {
  for (auto& e : entries_) {
    if (*e.counter <= 1 || (afterFailure && e.name == kNoteTable)) continue;
    // After a failure every counter goes back: the run cannot tell what its
    // last updates left behind.
    if (!afterFailure && *e.counter == e.stored) continue;
    SQLUpdate update;
    update.AddTable("M_SEQUENCE");
    update.SetLongText("M_SEQUENCE.CURVAL", *e.counter);
    update.Where().Append("M_SEQUENCE.TABLENAME = ").AppendQuoted(e.name);
    update.Execute();
    e.stored = *e.counter;
  }
}

void SequenceTable::WriteBack() { WriteBackEntries(false); }
void SequenceTable::WriteBackAfterFailure() { WriteBackEntries(true); }

std::vector<std::pair<std::string, int32_t>> SequenceTable::Entries() const {
  std::vector<std::pair<std::string, int32_t>> out;
  for (const auto& e : entries_) out.emplace_back(e.name, *e.counter);
  return out;
}

TableIdAllocator::TableIdAllocator(SequenceTable& sequences, const std::string& tableName, int32_t blockSize)
    : blockSize_(blockSize), tableName_(tableName) {
  const int32_t* counter = sequences.Counter(tableName);
  if (!counter) RaiseConversionError("Error! No sequence counter for the target table " + tableName + ".");
  nextId_ = *counter;
}

SQLId TableIdAllocator::Next() {
  current_.Assign(nextId_);
  ++nextId_;
  return current_;
}

std::string FormatInList(const std::vector<std::string>& names) {
  std::string out = " in (";
  for (size_t i = 0; i < names.size(); ++i) out += (i ? "," : "") + Quoted(names[i]);
  return out + ")";
}

void InitSequenceTable(ConversionRun& run, const std::vector<std::string>& tableNames) {
  ResumeMessage("Initializing sequence table...");
  RequireSequenceRows(tableNames);
  SQLUpdate update;
  update.AddTable("M_SEQUENCE");
  update.SetIntText("M_SEQUENCE.CURVAL", 1);
  update.Where().Append("M_SEQUENCE.TABLENAME" + FormatInList(tableNames));
  update.Execute();
  if (SQLConnection* c = SQLConnection::Current()) c->Commit();
  SequenceTable& table = run.Sequences();
  table.Clear();
  for (const auto& name : tableNames) table.AddTable(name);
  ResumeMessage("done\n");
}

void LoadSequenceTables(ConversionRun& run, const std::vector<std::string>& tableNames) {
  RequireSequenceRows(tableNames);
  SequenceTable& table = run.Sequences();
  table.Clear();
  for (const auto& name : tableNames) table.LoadTable(name);
  // A failure handler wrote the counters of the failed step back: the save
  // point's, recorded with the resume set, hand out the ids the step had.
  for (const auto& [name, value] : SavedCounters(GetExecPoint()))
    if (int32_t* counter = table.Counter(name)) *counter = value;
  run.Resume().counters = table.Entries();
  // Notes of the interrupted step: nothing refers to them, and their ids
  // would be handed out again. A value of 1 is also what a target holds whose
  // counters were never written back; it cannot tell which notes are whose,
  // so they stay (the counter still moves past them).
  if (int32_t* notes = table.Counter(kNoteTable); notes && *notes > 1) {
    SQLDelete remove;
    remove.AddTable(kNoteTable);
    remove.Where().Append(std::string(kNoteTable) + ".NOTEID>=").AppendInt(*notes);
    remove.Execute();
  }
  if (SQLConnection* c = SQLConnection::Current()) c->Commit();
}

void RaiseSequenceCounters(ConversionRun& run) {
  SequenceTable& table = run.Sequences();
  // A killed run may have written rows past the counters it saved.
  for (const auto& [name, value] : table.Entries()) {
    const std::string column = IdColumn(name);
    if (column.empty()) continue;
    const int32_t next = MaxId(name, column) + 1;
    if (next > value) *table.Counter(name) = next;
  }
  if (SQLConnection* c = SQLConnection::Current()) c->Commit();
}

}  // namespace duvodu
