#include "SQLText.h"

#include <charconv>

#include "KvSeam.h"
#include "SQLModify.h"
#include "SQLSelect.h"

std::string SQLDoubleLiteral(double value) {
  // Same digits as "%.15g", but never the locale's decimal point.
  char buffer[64];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return std::string(buffer, r.ptr);
}

std::string SQLQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

namespace {
// ASCII only: the C library's classes follow the locale.
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsIdentifierCharacter(char c) {
  return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#';
}
}  // namespace

// Oracle's rule for an unquoted name, which SQL Server's also accepts: a
// letter first ("_A" or "#A" is refused by Oracle or means a temporary object
// on SQL Server), 128 characters at most.
bool SQLIsIdentifier(const std::string& name) {
  if (name.empty() || name.size() > 128 || !IsAsciiLetter(name[0])) return false;
  for (char c : name)
    if (!IsIdentifierCharacter(c)) return false;
  return true;
}

std::string& SQLAppendText(std::string& sql, const char* text) { return sql += text ? text : ""; }
std::string& SQLAppendString(std::string& sql, const std::string& text) { return sql += text; }
std::string& SQLAppendInt(std::string& sql, int32_t value) { return sql += std::to_string(value); }
std::string& SQLAppendLong(std::string& sql, int32_t value) { return sql += std::to_string(value); }
std::string& SQLAppendDouble(std::string& sql, double value) { return sql += SQLDoubleLiteral(value); }
std::string& SQLAppendDate(std::string& sql, const SQLDate& date) { return sql += date.ToText(); }
std::string& SQLAppendIntOrNull(std::string& sql, int32_t value) {
  return sql += value == -1 ? std::string(" NULL") : std::to_string(value);
}
std::string& SQLAppendSubquery(std::string& sql, SQLDualSelect& select) {
  return sql += "(" + select.ComposeText(nullptr) + ")";
}
std::string& SQLAppendListItem(std::string& sql, const std::string& name) {
  if (!sql.empty()) sql += ",";
  return sql += name;
}

namespace {
constexpr size_t kInListGroup = 254;
}

std::string& SQLAppendInList(std::string& sql, const std::vector<int32_t>& values, bool withIn,
                             const std::string& column) {
  for (size_t start = 0; start < values.size(); start += kInListGroup) {
    if (start == 0)
      sql += withIn ? " IN (" : " (";
    else
      sql += " OR " + column + " IN (";
    size_t end = std::min(values.size(), start + kInListGroup);
    for (size_t i = start; i < end; ++i) {
      if (i > start) sql += ",";
      sql += std::to_string(values[i]);
    }
    sql += ")";
  }
  return sql;
}

std::string& SQLAppendIdInList(std::string& sql, const std::vector<SQLId>& ids, bool withIn,
                               const std::string& column) {
  std::vector<int32_t> values;
  values.reserve(ids.size());
  for (const auto& id : ids) values.push_back(id.value);
  return SQLAppendInList(sql, values, withIn, column);
}

void SQLDeleteByIdList(const std::string& table, const std::string& column, const std::vector<SQLId>& ids,
                       SQLConnection* connection) {
  for (size_t start = 0; start < ids.size(); start += kInListGroup) {
    std::vector<SQLId> group(ids.begin() + start, ids.begin() + std::min(ids.size(), start + kInListGroup));
    std::string where = column;
    SQLAppendIdInList(where, group, true, column);
    SQLDelete del(connection);
    del.AddTable(table);
    del.Where().Append(where);
    del.Execute();
  }
}

void SQLDebugOutput(const std::string& text) {
  for (size_t i = 0; i < text.size(); i += 255) kvseam::LogError(text.substr(i, 255));
}
