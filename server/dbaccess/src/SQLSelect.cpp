#include "SQLSelect.h"

#include <cstring>

#include "SQLBackEnd.h"
#include "SQLConnection.h"
#include "SQLException.h"
#include "SQLTokens.h"
#include "SQLTransaction.h"

SQLSelect::SQLSelect(SQLConnection* connection) : SQLStatement(connection) { columns_.reserve(960); }

SQLSelect::~SQLSelect() noexcept(false) = default;

SQLValue& SQLSelect::AddOutput(const std::string& column, SQLValueType type, void* target, int32_t size) {
  if (!columns_.empty()) columns_ += ",";
  columns_ += column;
  outputs_.push_back(std::make_unique<SQLValue>(type, target, size, dbms_));
  return *outputs_.back();
}

void SQLSelect::BindString(const std::string& column, char* buffer, int32_t size) {
  AddOutput(column, SQLVT_STRING, buffer, size);
}
void SQLSelect::BindInt(const std::string& column, int32_t* value, int32_t defaultValue) {
  AddOutput(column, SQLVT_INT, value, 0).SetDefault(&defaultValue);
}
void SQLSelect::BindUnsigned(const std::string& column, uint32_t* value, uint32_t defaultValue) {
  AddOutput(column, SQLVT_UNSIGNED, value, 0).SetDefault(&defaultValue);
}
void SQLSelect::BindLong(const std::string& column, int32_t* value, int32_t defaultValue) {
  AddOutput(column, SQLVT_LONG, value, 0).SetDefault(&defaultValue);
}
void SQLSelect::BindDouble(const std::string& column, double* value, double defaultValue) {
  AddOutput(column, SQLVT_DOUBLE, value, 0).SetDefault(&defaultValue);
}
void SQLSelect::BindNullableInt(const std::string& column, SQLNullableInt* value) {
  AddOutput(column, SQLVT_NULLABLE_INT, value, 0);
}
void SQLSelect::BindDate(const std::string& column, SQLDate* value) { AddOutput(column, SQLVT_DATE, value, 0); }
void SQLSelect::BindId(const std::string& column, SQLId* value) { AddOutput(column, SQLVT_ID, value, 0); }
void SQLSelect::BindLongRaw(const std::string& column, void* buffer, int32_t size) {
  AddOutput(column, SQLVT_LONG_RAW, buffer, size);
}
void SQLSelect::BindTime(const std::string& column, SQLTime* value) {
  // The date is made in the form of this statement's DBMS.
  AddOutput(column, SQLVT_DATE, nullptr, 0).SetTimeOut(value);
}
void SQLSelect::BindIdAsInt(const std::string& column, int32_t* value) {
  AddOutput(column, SQLVT_ID, nullptr, 0).SetIntOut(value);
}

void SQLSelect::AddColumnText(const std::string& text) {
  if (!columns_.empty()) columns_ += ",";
  columns_ += text;
}

void SQLSelect::AppendTrailing(const std::string& text) { trailing_ += text; }

namespace {
bool ListHolds(const std::string& list, const std::string& table) { return list.find(table) != std::string::npos; }
std::string Qualified(const std::string& table, const std::string& column) {
  return column.find('.') == std::string::npos ? table + "." + column : column;
}
}  // namespace

void SQLSelect::AddOuterJoin(const std::string& left, const std::string& right, const std::string& leftColumn,
                             const std::string& rightColumn) {
  const std::string& rc = rightColumn.empty() ? leftColumn : rightColumn;
  if (dbms_ == SQLDbms::Oracle) {
    if (!ListHolds(tables_, left)) AddTable(left);
    if (!ListHolds(tables_, right)) AddTable(right);
    if (!where_.Empty()) where_.Append(" AND ");
    where_.Append(Qualified(left, leftColumn) + " = " + Qualified(right, rc) + "(+)");
  } else if (connection_ && connection_->VendorVerified() == 1) {
    AddTable("{oj " + left + " LEFT OUTER JOIN " + right + " ON " + Qualified(left, leftColumn) + " = " +
             Qualified(right, rc) + "} ");
  }
}

std::string SQLSelect::FromPart(bool sqlServer) const {
  if (tables_.empty()) return sqlServer ? std::string() : " FROM Dual";
  std::string out = " FROM " + tables_;
  if (sqlServer && updateLock_ && connection_ && connection_->VendorVerified() == 1) out += " (UPDLOCK) ";
  return out;
}

std::string SQLSelect::ComposeOracle() const {
  std::string text = "SELECT ";
  if (distinct_) text += "DISTINCT ";
  text += columns_ + FromPart(false);
  if (!where_.Empty()) text += " WHERE " + where_.Text();
  if (!trailing_.empty()) text += " " + trailing_;
  return text;
}

std::string SQLSelect::ComposeSqlServer() const {
  std::string text = "SELECT ";
  if (distinct_) text += "DISTINCT ";
  text += columns_ + FromPart(true);
  if (!where_.Empty()) text += " WHERE " + where_.Text();
  if (!trailing_.empty()) text += " " + trailing_;
  return text;
}

void SQLSelect::FinishBuild(const std::string& text, bool lockCursor) {
  sql_ = text;
  built_ = true;
  Call([&] {
    Cursor().CloseResults();
    Cursor().SetRowLocking(lockCursor);
    if (streaming_) Cursor().SetStreaming();
  });
  bool prepare = dbms_ == SQLDbms::Oracle || HasBinds();
  if (prepare) Call([&] { Cursor().Prepare(sql_); });
  prepared_ = prepare;
  DefineColumns();
  if (HasBinds()) BindParameters();
}

std::string SQLSelect::ComposeText(bool* locks) const {
  bool lock = false;
  std::string text;
  if (dbms_ == SQLDbms::Oracle) {
    text = ComposeOracle();
    bool wanted = updateLock_ || SQLTransactionForUpdate(connection_);
    if (wanted && !distinct_ && LockableOracle(text)) {
      text += " FOR UPDATE";
      if (SQLTransactionNoWait(connection_) || noWait_) text += " NOWAIT";
      lock = true;
    }
  } else {
    text = AdaptSqlServer(ComposeSqlServer());
    lock = updateLock_ && connection_ && connection_->VendorVerified() == 1;
  }
  if (locks) *locks = lock;
  return text;
}

bool SQLSelect::LockableOracle(const std::string& text) const {
  // Words outside literals: a column named CONSUMPTIONID is no SUM, a literal
  // 'UNION' no set operator, a column FORMAT no FOR.
  static const std::vector<std::string> aggregates = {"AVG", "COUNT",  "GLB", "LUB",     "MAX",
                                                      "MIN", "STDDEV", "SUM", "VARIANCE"};
  auto columns = SQLTokenize(columns_);
  auto where = SQLTokenize(where_.Text());
  auto whole = SQLTokenize(text);
  return !(SQLHasCallOf(columns, aggregates) || SQLHasWord(where, "UNION") || SQLHasWord(where, "INTERSECT") ||
           SQLHasWord(where, "MINUS") || SQLHasWordPair(whole, "GROUP", "BY"));
}

void SQLSelect::BuildText() {
  bool lock = false;
  std::string text = ComposeText(&lock);
  locksRows_ = lock;
  // Oracle's text carries the lock (FOR UPDATE); on SQL Server the cursor takes it.
  FinishBuild(text, lock && dbms_ == SQLDbms::SqlServer);
}

void SQLSelect::DefineColumns() {
  std::vector<SQLBufferBinding> columns;
  int32_t n = 0;
  for (auto& v : outputs_) {
    SQLBufferBinding b = SQLBindingOf(++n, v->Type(), v->Target(), v->Size());
    b.indicators = &v->Indicator();  // the column's own indicator
    columns.push_back(b);
  }
  Call([&] { Cursor().DefineColumns(columns); });
}

bool SQLSelect::Fetch() {
  int32_t n = Call([&] { return Cursor().Fetch(1); });
  AfterFetch(n == 0);
  return n > 0;
}

bool SQLSelect::IsNull(size_t column) const {
  if (column == 0 || column > outputs_.size()) return true;
  return SQLIsNull(outputs_[column - 1]->Indicator(), dbms_);
}

void SQLSelect::AfterFetch(bool end) {
  for (auto& v : outputs_) AfterFetchColumn(*v, end || SQLIsNull(v->Indicator(), dbms_));
}

void SQLSelect::AfterFetchColumn(SQLValue& v, bool isNull) {
  void* t = v.Target();
  switch (v.Type()) {
    case SQLVT_STRING:
      if (isNull) {
        static_cast<char*>(t)[0] = '\0';
      } else {
        char* s = static_cast<char*>(t);
        size_t n = strnlen(s, static_cast<size_t>(v.Size()));
        if (n >= static_cast<size_t>(v.Size()) && n > 0) s[--n] = '\0';
        while (n > 0 && s[n - 1] == ' ') s[--n] = '\0';
      }
      break;
    case SQLVT_INT:
    case SQLVT_UNSIGNED:
    case SQLVT_LONG:
      if (isNull && v.Default()) std::memcpy(t, v.Default(), 4);
      break;
    case SQLVT_DOUBLE:
      if (isNull && v.Default()) std::memcpy(t, v.Default(), 8);
      break;
    case SQLVT_DATE: {
      auto* d = static_cast<SQLDate*>(t);
      d->MarkFetched(isNull);
      if (v.TimeOut()) *v.TimeOut() = isNull ? 0 : d->GetTime();
      break;
    }
    case SQLVT_ID: {
      auto* id = static_cast<SQLId*>(t);
      if (isNull)
        id->Assign(-1);
      else
        id->UpdateIndicator();
      if (!isNull && v.IntOut()) *v.IntOut() = id->value;
      break;
    }
    case SQLVT_NULLABLE_INT: {
      auto* p = static_cast<SQLNullableInt*>(t);
      if (isNull) {
        p->value = -1;
        SQLSetNull(p->indicator);
      } else {
        SQLSetNotNull(p->indicator);
      }
      break;
    }
    default:
      break;
  }
}

void SQLSelect::Reset() {
  SQLStatement::Reset();
  outputs_.clear();
  columns_.clear();
  trailing_.clear();
  distinct_ = false;
  updateLock_ = false;
  locksRows_ = false;
}

void SQLSelect::Dump(std::string& out, bool shortForm) const {
  out += sql_;
  if (shortForm) return;
  out += "\nDETAILLED SELECT:\n";
  out += "TABLE(S):         " + tables_ + "\n";
  out += "COLUMN(S):        " + columns_ + "\n";
  if (!where_.Empty()) {
    out += "WHERE CLAUSE:     ";
    DumpWhere(out, 0);
  }
}

const void* SQLSelect::LongValueBuffer() const {
  for (const auto& v : outputs_)
    if (v->Type() == SQLVT_LONG_RAW) return v->Target();
  return nullptr;
}

int32_t SQLSelect::LongValueSize() const {
  for (const auto& v : outputs_)
    if (v->Type() == SQLVT_LONG_RAW) return v->Size();
  return 0;
}

SQLDualSelect::SQLDualSelect() : SQLSelect(nullptr) {}

std::string SQLDualSelect::FromPart(bool sqlServer) const {
  if (!tables_.empty()) return " FROM " + tables_;
  std::string dummy = connection_ ? connection_->DummyTable() : std::string(sqlServer ? "m_dummy" : "Dual");
  return dummy.empty() ? std::string() : " FROM " + dummy;
}

std::string SQLDualSelect::ComposeText(bool* locks) const {
  if (locks) *locks = false;
  return dbms_ == SQLDbms::Oracle ? ComposeOracle() : AdaptSqlServer(ComposeSqlServer());
}

void SQLDualSelect::BuildText() { FinishBuild(ComposeText(nullptr), false); }
