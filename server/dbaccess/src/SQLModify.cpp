/*
 * Builds and runs insert, update and delete statements. The setters turn a value either into SQL
 * text or into a bound parameter, and pass the result to SetColumnText, which an insert collects
 * in two parallel lists and an update in one list of assignments. Execute composes the text, runs
 * it and resets a statement that has no binds; one with binds is kept, so it can run again with
 * new values in the same buffers. An insert can also draw its new id from the connection's child.
 */
#include "SQLModify.h"

#include <cstring>

#include "KvSeam.h"
#include "SQLBackEnd.h"
#include "SQLConnection.h"
#include "SQLException.h"
#include "SQLSelect.h"
#include "SQLText.h"

void SQLModify::SetServerTime(const std::string& column) {
  SetText(column, dbms_ == SQLDbms::Oracle ? "SYSDATE" : "{fn NOW()}");
}

void SQLModify::SetDateLiteral(const std::string& column, SQLTime t) {
  // Dashes on SQL Server: the ODBC escape accepts only yyyy-mm-dd.
  if (dbms_ == SQLDbms::Oracle)
    SetText(column, "To_Date('" + kvseam::FormatTime(t, "%Y/%m/%d %H:%M:%S") + "','YYYY/MM/DD HH24:MI:SS')");
  else
    SetText(column, "{ts '" + kvseam::FormatTime(t, "%Y-%m-%d %H:%M:%S") + "'}");
}

void SQLModify::SetIntText(const std::string& column, int32_t value) { SetText(column, std::to_string(value)); }
void SQLModify::SetLongText(const std::string& column, int32_t value) { SetText(column, std::to_string(value)); }
void SQLModify::SetDoubleText(const std::string& column, double value) { SetText(column, SQLDoubleLiteral(value)); }
void SQLModify::SetDate(const std::string& column, const SQLDate& date) { SetText(column, date.ToText()); }
void SQLModify::SetTimeText(const std::string& column, SQLTime t) {
  // The statement's own DBMS decides the literal's form.
  SetText(column, SQLDate(t, dbms_).ToText());
}
// Only a null pointer becomes NULL; an empty string goes in as quoted text.
void SQLModify::SetQuotedText(const std::string& column, const char* text) {
  if (text == nullptr)
    SetColumnText(column, nullptr);
  else
    SetText(column, SQLQuoted(text));
}
void SQLModify::SetNull(const std::string& column) { SetColumnText(column, nullptr); }
// An id of -1 stands for no id and is written as NULL.
void SQLModify::SetIdText(const std::string& column, const SQLId& id) {
  SetText(column, id.value == -1 ? std::string("NULL") : std::to_string(id.value));
}

// The parameter refers to the caller's buffer, so the buffer must outlive the runs of the
// statement. The same holds for the other setters that take a pointer.
void SQLModify::SetString(const std::string& column, char* buffer, int32_t maxLength) {
  SetText(column, AddParameter(buffer, SQLVT_STRING, maxLength));
}
void SQLModify::SetInt(const std::string& column, int32_t* value) {
  SetText(column, AddParameter(value, SQLVT_INT, -1));
}
void SQLModify::SetUnsigned(const std::string& column, uint32_t* value) {
  SetText(column, AddParameter(value, SQLVT_UNSIGNED, -1));
}
void SQLModify::SetDouble(const std::string& column, double* value) {
  SetText(column, AddParameter(value, SQLVT_DOUBLE, -1));
}
void SQLModify::SetDateRef(const std::string& column, SQLDate* value) {
  SetText(column, AddParameter(value, SQLVT_DATE, -1));
}
void SQLModify::SetId(const std::string& column, SQLId* value) { SetText(column, AddParameter(value, SQLVT_ID, -1)); }
void SQLModify::SetNullableInt(const std::string& column, SQLNullableInt* value) {
  SetText(column, AddParameter(value, SQLVT_NULLABLE_INT, -1));
}
void SQLModify::SetLongRaw(const std::string& column, void* buffer, int32_t length) {
  SetText(column, AddParameter(buffer, SQLVT_LONG_RAW, length));
}
void SQLModify::SetTime(const std::string& column, SQLTime* value) {
  // The parameter takes ownership of an SQLDate made for this statement's DBMS, to go with the
  // caller's time value.
  SetText(column, AddParameter(value, SQLVT_TIME, -1, std::make_unique<SQLDate>(dbms_)));
}
void SQLModify::SetLong(const std::string& column, int32_t* value) {
  SetText(column, AddParameter(value, SQLVT_LONG, -1));
}

// Looks at the first long raw parameter only. LongValueSize uses the same search, so the two
// results belong together.
const void* SQLModify::LongValueBuffer() const {
  for (const auto& p : params_)
    if (p.type == SQLVT_LONG_RAW) return p.value;
  return nullptr;
}
int32_t SQLModify::LongValueSize() const {
  for (const auto& p : params_)
    if (p.type == SQLVT_LONG_RAW) return p.size;
  return 0;
}

// Splits at commas, but an item with TO_DATE takes in the next piece as well, because the call has
// a comma of its own: A,TO_DATE('x','y'),3 gives three items. An empty list gives none, and a
// trailing comma gives an empty last item.
std::vector<std::string> SQLModify::SplitList(const std::string& list) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= list.size() && !list.empty()) {
    size_t comma = list.find(',', i);
    std::string item = list.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
    if (item.find("TO_DATE") != std::string::npos && comma != std::string::npos) {
      size_t next = list.find(',', comma + 1);
      item = list.substr(i, next == std::string::npos ? std::string::npos : next - i);
      comma = next;
    }
    out.push_back(item);
    if (comma == std::string::npos) break;
    i = comma + 1;
  }
  return out;
}

// The counter moves on only when a value is shown for a placeholder, which keeps it in step with
// the order of the binds.
std::string SQLModify::PlaceholderValue(const std::string& value, size_t& parameter, bool showValues) const {
  bool placeholder = value.find('?') != std::string::npos || (!value.empty() && value[0] == ':');
  if (!placeholder || !showValues) return value;
  return value + " (" + ValueText(parameter++) + ")";
}

void SQLModify::Dump(std::string& out, bool shortForm) const {
  if (shortForm) {
    out += sql_;
    return;
  }
  out = IsInsert() ? "INSERT\n" : "UPDATE\n";
  out += "TABLE(S): " + tables_ + "\n";
  std::vector<std::string> names, values;
  // One counter runs through the column values and on into the WHERE clause, the order in which
  // the binds stand in the text.
  size_t parameter = 0;
  GetColumnNames(names);
  GetColumnValues(values, parameter);
  if (values.size() == 1 && names.size() > 1) {
    for (const auto& n : names) out += "\t" + n + "\n";
  } else {
    out += "FIELDS ASSIGNATION:\n";
    for (size_t i = 0; i < names.size(); ++i)
      out += "\t" + names[i] + " = " + (i < values.size() ? values[i] : "") + "\n";
  }
  if (!where_.Empty()) {
    out += "WHERE CLAUSE: ";
    DumpWhere(out, parameter);
  }
}

// Insert

void SQLInsert::SetColumnText(const std::string& column, const std::string* text) {
  // Both lists grow together, so the nth value belongs to the nth column, and one test is enough
  // to place both commas.
  if (!columns_.empty()) {
    columns_ += ",";
    values_ += ",";
  }
  columns_ += column;
  values_ += text ? *text : std::string("NULL");
}

void SQLInsert::GetColumnNames(std::vector<std::string>& out) const { out = SplitList(columns_); }

void SQLInsert::GetColumnValues(std::vector<std::string>& out, size_t& parameter) const {
  out.clear();
  for (const auto& v : SplitList(values_)) out.push_back(PlaceholderValue(v, parameter, HasBinds() && !inArray_));
}

// Compose uses the select only while values_ is empty. A column set after this call would fill it
// and bring back the VALUES form.
void SQLInsert::SetSelect(SQLSelect& select) {
  values_.clear();
  selectText_ = select.ComposeText(nullptr);
}

std::string SQLInsert::Compose() const {
  if (values_.empty() && !selectText_.empty()) return "INSERT INTO " + tables_ + " (" + columns_ + ") " + selectText_;
  return "INSERT INTO " + tables_ + " (" + columns_ + ") VALUES (" + values_ + ")";
}

// Does nothing if the server makes the ids. With binds, newId_ is bound once and Execute fills it
// before each run; without binds, an id is drawn now and written into the text. Array inserts get
// theirs from AssignNewIds.
void SQLInsert::PrepareIdColumn() {
  if (idColumn_.empty() || connection_ == nullptr || connection_->ServerMakesIds() || idBound_) return;
  if (HasBinds()) {
    if (!inArray_) {
      SetId(idColumn_, &newId_);
      idBound_ = true;
    }
  } else {
    connection_->Child()->NextId(newId_, tables_, 1);
    SetIdText(idColumn_, newId_);
  }
}

void SQLInsert::BuildText() {
  PrepareIdColumn();
  FinishText(Compose());
}

void SQLInsert::Execute() {
  if (!inArray_ && HasBinds() && !idColumn_.empty() && connection_ && !connection_->ServerMakesIds()) {
    if (connection_->Child() == nullptr)
      throw SQLException(ErrorText("No id connection for the new ids of the insert: "), 0);
    // The bound parameter points at newId_, so a repeated insert gets a new id without its text
    // being rebuilt.
    connection_->Child()->NextId(newId_, tables_, 1);
  }
  bool literalOnly = !HasBinds();
  SQLStatement::Execute();
  if (literalOnly && !HasBinds()) Reset();
}

void SQLInsert::Reset() {
  SQLStatement::Reset();
  columns_.clear();
  values_.clear();
  idColumn_.clear();
  selectText_.clear();  // a reused insert must not take rows from an old select
  inArray_ = false;
  idBound_ = false;
}

// Reserves the ids for all new rows in one call. With first 2, count 5 and a first id of 40, three
// ids are taken and ids[2] to ids[4] become 40, 41 and 42.
void SQLInsert::AssignNewIds(SQLId* ids, int32_t count, int32_t first) {
  if (count <= first) return;
  if (connection_ == nullptr || connection_->Child() == nullptr)
    throw SQLException(ErrorText("No id connection for the new ids of the insert: "), 0);
  SQLId firstId;
  connection_->Child()->NextId(firstId, tables_, count - first);
  for (int32_t i = first; i < count; ++i) ids[i].Assign(firstId.value + (i - first));
  if (!built_ && !idBound_ && !idColumn_.empty()) {
    // Bound from element 0, not from first, so that array positions and row numbers agree. The
    // array must stay alive until the insert has run.
    SetId(idColumn_, &ids[0]);
    idBound_ = true;
  }
}

// SQLInsert::Reset leaves newId_ alone, so the id can still be read after Execute has reset a
// literal insert.
void SQLInsert::ExecuteGetId(SQLId& id) {
  Execute();
  id = newId_;
}

int64_t SQLInsert::ExecuteArray(int32_t rows) { return RunArray(rows, inArray_); }

// Update

void SQLUpdate::SetColumnText(const std::string& column, const std::string* text) {
  if (!set_.empty()) set_ += ",";
  set_ += column + "=" + (text ? *text : std::string("NULL"));
}

void SQLUpdate::GetColumnNames(std::vector<std::string>& out) const {
  out.clear();
  for (const auto& item : SplitList(set_)) out.push_back(item.substr(0, item.find('=')));
}

void SQLUpdate::GetColumnValues(std::vector<std::string>& out, size_t& parameter) const {
  out.clear();
  for (const auto& item : SplitList(set_)) {
    size_t eq = item.find('=');
    // Cuts at the first equals sign only, so one inside the value is kept.
    std::string v = eq == std::string::npos ? std::string() : item.substr(eq + 1);
    out.push_back(PlaceholderValue(v, parameter, HasBinds() && !inArray_));
  }
}

std::string SQLUpdate::Compose() const {
  std::string text = "UPDATE " + tables_ + " SET " + set_;
  // Without a condition the clause is left out and the update covers every row of the table.
  if (!where_.Empty()) text += " WHERE " + where_.Text();
  return text;
}

void SQLUpdate::BuildText() { FinishText(Compose()); }

// A statement with binds is built once and then rerun as it stands. One without binds is emptied
// after the run, so its table, columns and condition must be set again.
void SQLUpdate::Execute() {
  if (!built_) BuildText();
  affected_ = RunBuilt();
  if (!HasBinds()) Reset();
}

void SQLUpdate::Reset() {
  SQLStatement::Reset();
  set_.clear();
  inArray_ = false;
}

int64_t SQLUpdate::ExecuteArray(int32_t rows) { return RunArray(rows, inArray_); }

// Delete

std::string SQLDelete::Compose() const {
  std::string text = "DELETE FROM " + tables_;
  // As with an update, an empty condition means every row: the delete then empties the table.
  if (!where_.Empty()) text += " WHERE " + where_.Text();
  return text;
}

void SQLDelete::BuildText() { FinishText(Compose()); }

void SQLDelete::Execute() {
  if (!built_) BuildText();
  affected_ = RunBuilt();
  if (!HasBinds()) Reset();
}
