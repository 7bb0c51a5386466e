// From SQLite's result codes and texts to the dialect's native errors.
#include <sqlite3.h>

#include "Dialect.h"

namespace sqlengine {
namespace {

bool StartsWith(const std::string& s, const char* prefix, std::string& rest) {
  const size_t n = std::char_traits<char>::length(prefix);
  if (s.compare(0, n, prefix) != 0) return false;
  rest = s.substr(n);
  return true;
}

std::string WithoutSchema(std::string name) {
  const size_t dot = name.find('.');
  if (dot != std::string::npos && (name.compare(0, dot, "main") == 0 || name.compare(0, dot, "standin_seq") == 0))
    name.erase(0, dot + 1);
  return name;
}

}  // namespace

ConditionError FromSqlite(int code, const std::string& message) {
  const int primary = code & 0xff;
  std::string rest;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return ConditionError(Condition::LockTimeout);
  if (StartsWith(message, "no such table: ", rest)) return ConditionError(Condition::NoSuchTable, WithoutSchema(rest));
  if (StartsWith(message, "no such column: ", rest)) return ConditionError(Condition::NoSuchColumn, rest);
  if (StartsWith(message, "no such function: ", rest)) return ConditionError(Condition::NoSuchFunction, rest);
  if (StartsWith(message, "no such index: ", rest)) return ConditionError(Condition::NoSuchIndex, WithoutSchema(rest));
  if (StartsWith(message, "UNIQUE constraint failed: ", rest)) {
    const size_t dot = rest.find('.');
    return ConditionError(Condition::UniqueViolation, rest, dot == std::string::npos ? rest : rest.substr(0, dot));
  }
  if (StartsWith(message, "NOT NULL constraint failed: ", rest)) {
    const size_t dot = rest.find('.');
    if (dot == std::string::npos) return ConditionError(Condition::NotNullViolation, rest, rest);
    return ConditionError(Condition::NotNullViolation, rest.substr(0, dot), rest.substr(dot + 1));
  }
  if (StartsWith(message, "FOREIGN KEY constraint failed", rest)) return ConditionError(Condition::ForeignKeyViolation);
  if (StartsWith(message, "cannot validate constraint ", rest)) return ConditionError(Condition::CannotValidate, rest);
  if (StartsWith(message, "null values found for constraint ", rest))
    return ConditionError(Condition::NullsFound, rest);
  if (StartsWith(message, "CHECK constraint failed: ", rest)) return ConditionError(Condition::CheckViolation, rest);
  if (StartsWith(message, "index ", rest) && rest.size() > 15 &&
      rest.compare(rest.size() - 15, 15, " already exists") == 0)
    return ConditionError(Condition::IndexExists, rest.substr(0, rest.size() - 15));
  if (StartsWith(message, "table ", rest) && rest.size() > 15 &&
      rest.compare(rest.size() - 15, 15, " already exists") == 0)
    return ConditionError(Condition::TableExists, rest.substr(0, rest.size() - 15));
  if (StartsWith(message, "near \"", rest)) {
    const size_t q = rest.find("\": syntax error");
    if (q != std::string::npos) return ConditionError(Condition::SyntaxError, rest.substr(0, q));
  }
  if (message == "incomplete input") return ConditionError(Condition::SyntaxError, "end of statement");
  if (primary == SQLITE_MISMATCH) return ConditionError(Condition::TypeMismatch, message);
  return ConditionError(Condition::Other, message, {}, code);
}

EngineError MakeError(const Dialect& dialect, const ConditionError& error) {
  for (const ErrorTemplate& t : dialect.errors) {
    if (t.condition != error.condition) continue;
    std::string text;
    for (const char* p = t.text; *p; ++p) {
      if (p[0] == '%' && (p[1] == '1' || p[1] == '2')) {
        text += p[1] == '1' ? error.arg1 : error.arg2;
        ++p;
      } else {
        text += *p;
      }
    }
    // SQLite's own code stands where the server has none of its own.
    return EngineError(t.native != 0 ? t.native : error.sqliteCode, t.sqlState, text);
  }
  return EngineError(error.sqliteCode, "HY000", error.arg1);
}

EngineError::EngineError(int native, std::string sqlState, const std::string& message)
    : std::runtime_error(message), native_(native), sqlState_(std::move(sqlState)) {}

}  // namespace sqlengine
