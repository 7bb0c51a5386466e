#include "SQLStatement.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "SQLBackEnd.h"
#include "SQLConnection.h"
#include "SQLException.h"
#include "SQLText.h"

const bool SQLShortTrace = true;

SQLWhereText& SQLWhereText::Append(const std::string& text) {
  text_ += text;
  return *this;
}
SQLWhereText& SQLWhereText::AppendInt(int32_t value) {
  text_ += std::to_string(value);
  return *this;
}
SQLWhereText& SQLWhereText::AppendLong(int64_t value) {
  text_ += std::to_string(value);
  return *this;
}
SQLWhereText& SQLWhereText::AppendQuoted(const std::string& text) {
  text_ += SQLQuoted(text);
  return *this;
}
SQLWhereText& SQLWhereText::BindInt(int32_t* value) {
  if (owner_) text_ += owner_->AddParameter(value, SQLVT_INT, -1);
  return *this;
}
SQLWhereText& SQLWhereText::BindUnsigned(uint32_t* value) {
  if (owner_) text_ += owner_->AddParameter(value, SQLVT_UNSIGNED, -1);
  return *this;
}
SQLWhereText& SQLWhereText::BindId(SQLId* value) {
  if (owner_) text_ += owner_->AddParameter(value, SQLVT_ID, -1);
  return *this;
}
SQLWhereText& SQLWhereText::BindDate(SQLDate* value) {
  if (owner_) text_ += owner_->AddParameter(value, SQLVT_DATE, -1);
  return *this;
}
SQLWhereText& SQLWhereText::BindString(char* buffer, int32_t maxLength) {
  if (owner_) text_ += owner_->AddParameter(buffer, SQLVT_STRING, maxLength);
  return *this;
}

SQLStatement::SQLStatement(SQLConnection* connection)
    : where_(this),
      connection_(connection ? connection : SQLConnection::Current()),
      dbms_(connection_ ? connection_->Dbms() : SQLDbms::Oracle) {
  sql_.reserve(960);
}

SQLStatement::~SQLStatement() noexcept(false) = default;

void SQLStatement::AddTable(const std::string& name) {
  if (!tables_.empty()) tables_ += ",";
  tables_ += name;
}

SQLBackEndCursor& SQLStatement::Cursor() {
  if (!cursor_) {
    if (connection_ == nullptr || connection_->BackEnd() == nullptr || !connection_->Connected())
      throw SQLException(ErrorText("Statement on a connection that is not connected: "), 0);
    cursor_ = Call([&] { return connection_->BackEnd()->OpenCursor(); });
  }
  return *cursor_;
}

std::string SQLStatement::AddParameter(void* value, SQLValueType type, int32_t size, std::unique_ptr<SQLDate> date) {
  int32_t position = static_cast<int32_t>(params_.size()) + 1;
  params_.emplace_back(value, position, type, size, std::move(date));
  if (dbms_ == SQLDbms::Oracle) return ":" + std::to_string(position);
  return "?";
}

void SQLStatement::Execute() {
  if (!built_) BuildText();
  RunBuilt();
}

void SQLStatement::BuildText() { FinishText(sql_); }

void SQLStatement::Reset() {
  if (cursor_) Call([&] { cursor_->CloseResults(); });
  params_.clear();
  built_ = false;
  prepared_ = false;
  sql_.clear();
  tables_.clear();
  where_.Clear();
}

void SQLStatement::CloseResults() {
  if (cursor_) Call([&] { cursor_->CloseResults(); });
}

int32_t SQLStatement::NativeErrorCode() const { return cursor_ ? cursor_->LastNativeCode() : 0; }

void SQLStatement::FinishText(const std::string& text) {
  bool sqlServer = dbms_ == SQLDbms::SqlServer;
  sql_ = sqlServer ? AdaptSqlServer(text) : text;
  built_ = true;
  bool prepare = sqlServer ? HasBinds() : !sql_.empty();
  if (prepare) {
    Call([&] {
      Cursor().CloseResults();
      Cursor().Prepare(sql_);
    });
  }
  prepared_ = prepare;
  if (HasBinds()) BindParameters();
}

int64_t SQLStatement::RunArray(int32_t rows, bool& inArray) {
  inArray = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{inArray};
  if (!built_) BuildText();
  RefreshTimeParameters();
  try {
    return Cursor().Execute(rows);
  } catch (const SQLBackEndError& e) {
    OnArrayFailure(e.RowsProcessed(), e.RowsApplied());
    RaiseError(e);
  }
}

std::string SQLStatement::AdaptSqlServer(const std::string& text) const {
  if (connection_ == nullptr || connection_->VendorVerified() != 1) return text;
  return SQLRewriteConcatenation(text);
}

std::string SQLRewriteConcatenation(const std::string& text) {
  std::string out = text;
  bool inLiteral = false;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\'') {
      inLiteral = !inLiteral;
    } else if (!inLiteral && out[i] == '|' && i + 1 < out.size() && out[i + 1] == '|') {
      out[i] = '+';
      out[i + 1] = ' ';
      ++i;
    }
  }
  return out;
}

void SQLStatement::RefreshTimeParameters() {
  for (auto& p : params_) {
    if (p.type == SQLVT_TIME && p.date) {
      p.date->SetTime(*static_cast<const SQLTime*>(p.value));
      if (!p.date->IsNull()) SQLSetNotNull(p.date->Indicator());
    }
  }
}

SQLBufferBinding SQLBindingOf(int32_t position, SQLValueType type, void* target, int32_t size) {
  SQLBufferBinding b;
  b.position = position;
  b.type = type;
  b.rows = 1;
  b.data = target;
  switch (type) {
    case SQLVT_STRING:
    case SQLVT_LONG_RAW:
      b.elementSize = size;
      break;
    case SQLVT_DOUBLE:
      b.elementSize = 8;
      break;
    case SQLVT_DATE:
    case SQLVT_TIME: {
      auto* d = static_cast<SQLDate*>(target);
      b.data = d->Buffer();
      b.elementSize = d->NativeSize();
      b.indicators = &d->Indicator();
      break;
    }
    case SQLVT_ID: {
      auto* id = static_cast<SQLId*>(target);
      b.data = &id->value;
      b.elementSize = 4;
      b.indicators = &id->indicator;
      break;
    }
    case SQLVT_NULLABLE_INT: {
      auto* v = static_cast<SQLNullableInt*>(target);
      b.data = &v->value;
      b.elementSize = 4;
      b.indicators = &v->indicator;
      break;
    }
    default:
      b.elementSize = 4;
      break;
  }
  return b;
}

std::vector<SQLBufferBinding> SQLStatement::ParameterBindings() const {
  std::vector<SQLBufferBinding> out;
  out.reserve(params_.size());
  for (const auto& p : params_)
    out.push_back(SQLBindingOf(p.position, p.type, p.type == SQLVT_TIME ? p.date.get() : p.value, p.size));
  return out;
}

void SQLStatement::BindParameters() {
  auto bindings = ParameterBindings();
  Call([&] { Cursor().BindParameters(bindings); });
}

int64_t SQLStatement::RunBuilt() {
  RefreshTimeParameters();
  if (prepared_) return Call([&] { return Cursor().Execute(1); });
  return Call([&] { return Cursor().ExecuteDirect(sql_); });
}

void SQLStatement::Dump(std::string& out, bool) const { out += sql_; }

void SQLStatement::DumpWhere(std::string& out, size_t first) const {
  if (where_.Empty()) return;
  out += where_.Text();
  out += "\n";
  for (size_t i = first; i < params_.size(); ++i) {
    out += i == first ? "BINDED WHERE VARIABLES:\n" : ",";
    out += "\t" + ValueText(i) + "\n";
  }
}

std::string SQLStatement::ValueText(size_t i) const {
  if (i >= params_.size()) return std::string();
  const SQLBindValue& p = params_[i];
  char buffer[64];
  switch (p.type) {
    case SQLVT_STRING:
      return std::string(static_cast<const char*>(p.value), strnlen(static_cast<const char*>(p.value), p.size));
    case SQLVT_INT:
    case SQLVT_LONG:
      return std::to_string(*static_cast<const int32_t*>(p.value));
    case SQLVT_UNSIGNED:
      return std::to_string(*static_cast<const uint32_t*>(p.value));
    case SQLVT_DOUBLE:
      std::snprintf(buffer, sizeof buffer, "%lf", *static_cast<const double*>(p.value));
      return buffer;
    case SQLVT_DATE: {
      const auto* d = static_cast<const SQLDate*>(p.value);
      return d->IsNull() ? "NULL" : d->Format("%d/%m/%Y %H:%M:%S");
    }
    case SQLVT_ID: {
      const auto* id = static_cast<const SQLId*>(p.value);
      return id->value == -1 ? "NULL" : std::to_string(id->value);
    }
    case SQLVT_NULLABLE_INT: {
      const auto* v = static_cast<const SQLNullableInt*>(p.value);
      return SQLIsNull(v->indicator, dbms_) ? "NULL" : std::to_string(v->value);
    }
    default:
      return std::string();
  }
}

std::string SQLStatement::ErrorText(const std::string& prefix) const {
  std::string out = prefix;
  if (secret_) return out;
  Dump(out, SQLShortTrace);
  return out;
}

void SQLStatement::RaiseError(const SQLBackEndError& e) const {
  std::string message = e.what();
  if (dbms_ == SQLDbms::SqlServer) message += "(Error: " + std::to_string(e.NativeCode()) + ")";
  throw SQLException(ErrorText(message), e.NativeCode());
}

void SQLStatement::RaiseErrorText(const std::string& text, int32_t code) const {
  throw SQLException(ErrorText(text), code);
}
