// Conversions of the engine's values into the application's C buffers, and the column types reported.
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Handles.h"
#include "WideText.h"

namespace odbcstandin {
namespace {

using sqlengine::ValueKind;

bool ContainsWord(const std::string& declared, const char* word) {
  std::string upper;
  for (char c : declared) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.find(word) != std::string::npos;
}

std::string ValueText(const sqlengine::Statement& st, int c) {
  switch (st.ColumnKind(c)) {
    case ValueKind::Real: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.15g", st.ColumnDouble(c));
      return buf;
    }
    case ValueKind::Null:
      return {};
    default:
      return std::string(st.ColumnText(c));
  }
}

// "YYYY-MM-DD[ HH:MM:SS[.fff]]", dashes or slashes.
bool ParseTimestamp(const std::string& text, SQL_TIMESTAMP_STRUCT& ts) {
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char sep1 = 0, sep2 = 0;
  int used = 0;
  std::memset(&ts, 0, sizeof ts);
  if (std::sscanf(text.c_str(), "%4u%c%2u%c%2u%n", &y, &sep1, &mo, &sep2, &d, &used) != 5 || sep1 != sep2 ||
      (sep1 != '-' && sep1 != '/'))
    return false;
  const char* rest = text.c_str() + used;
  if (*rest == ' ' || *rest == 'T') {
    int more = 0;
    if (std::sscanf(rest + 1, "%2u:%2u:%2u%n", &h, &mi, &s, &more) != 3) return false;
    rest += 1 + more;
    if (*rest == '.') {
      unsigned long frac = 0;
      int digits = 0;
      for (++rest; std::isdigit(static_cast<unsigned char>(*rest)) && digits < 9; ++rest, ++digits)
        frac = frac * 10 + (*rest - '0');
      for (; digits < 9; ++digits) frac *= 10;
      ts.fraction = static_cast<SQLUINTEGER>(frac);
    }
  }
  if (*rest != '\0' || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 61) return false;
  ts.year = static_cast<SQLSMALLINT>(y);
  ts.month = static_cast<SQLUSMALLINT>(mo);
  ts.day = static_cast<SQLUSMALLINT>(d);
  ts.hour = static_cast<SQLUSMALLINT>(h);
  ts.minute = static_cast<SQLUSMALLINT>(mi);
  ts.second = static_cast<SQLUSMALLINT>(s);
  return true;
}

// The value as a 64-bit integer: false when it is no number.
bool IntegerOf(const sqlengine::Statement& st, int c, int64_t& out) {
  switch (st.ColumnKind(c)) {
    case ValueKind::Integer:
      out = st.ColumnInt64(c);
      return true;
    case ValueKind::Real: {
      const double d = st.ColumnDouble(c);
      if (!(d > -9.3e18 && d < 9.3e18)) return false;
      out = static_cast<int64_t>(d);
      return true;
    }
    default: {
      const std::string text = ValueText(st, c);
      char* end = nullptr;
      errno = 0;
      const double d = std::strtod(text.c_str(), &end);
      if (text.empty() || *end != '\0' || errno != 0 || !(d > -9.3e18 && d < 9.3e18)) return false;
      out = static_cast<int64_t>(d);
      if (std::fabs(d) < 1e15) return true;
      out = std::strtoll(text.c_str(), nullptr, 10);
      return true;
    }
  }
}

template <class T>
SQLRETURN PutInteger(Stmt& s, int64_t v, SQLPOINTER data, SQLLEN* indicator) {
  if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
      (v > 0 && static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
    return s.Add("22003", 0, std::string(kMessagePrefix) + "Numeric value out of range");
  const T t = static_cast<T>(v);
  std::memcpy(data, &t, sizeof t);
  if (indicator) *indicator = sizeof t;
  return SQL_SUCCESS;
}

}  // namespace

SQLSMALLINT DefaultCType(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_INTEGER:
      return SQL_C_SLONG;
    case SQL_BIGINT:
      return SQL_C_SBIGINT;
    case SQL_DOUBLE:
      return SQL_C_DOUBLE;
    case SQL_TYPE_TIMESTAMP:
      return SQL_C_TYPE_TIMESTAMP;
    case SQL_LONGVARBINARY:
      return SQL_C_BINARY;
    default:
      return SQL_C_CHAR;
  }
}

SQLRETURN PutText(Handle& h, const std::string& text, SQLPOINTER buffer, SQLLEN bufferLength, SQLLEN* length) {
  if (length) *length = static_cast<SQLLEN>(text.size());
  if (!buffer) return SQL_SUCCESS;
  if (bufferLength <= 0)
    return h.Add("01004", 0, std::string(kMessagePrefix) + "String data, right truncated", SQL_SUCCESS_WITH_INFO);
  const size_t n = std::min(text.size(), static_cast<size_t>(bufferLength - 1));
  std::memcpy(buffer, text.data(), n);
  static_cast<char*>(buffer)[n] = '\0';
  if (n < text.size())
    return h.Add("01004", 0, std::string(kMessagePrefix) + "String data, right truncated", SQL_SUCCESS_WITH_INFO);
  return SQL_SUCCESS;
}

std::string ProgramTypeOutOfRange(SQLSMALLINT cType) {
  return std::string(kMessagePrefix) + "Program type out of range (C type " + std::to_string(cType) + ")";
}

SQLULEN ColumnLength(const Stmt& s, int c) {
  const sqlengine::Statement& st = *s.statement;
  const SQLSMALLINT type = ColumnSqlType(s, c);
  if (type == SQL_VARCHAR && s.columnTypes.empty()) {
    // "varchar(50)": the declared length, as the server reports it.
    const std::string declared = st.ColumnDeclType(c);
    const size_t open = declared.find('(');
    if (open != std::string::npos) {
      char* end = nullptr;
      const unsigned long n = std::strtoul(declared.c_str() + open + 1, &end, 10);
      if (end && (*end == ')' || *end == ',') && n > 0 && n <= 2147483647UL) return n;
    }
  }
  return ColumnSize(type);
}

bool IsSupportedCType(SQLSMALLINT t) {
  switch (t) {
    case SQL_C_CHAR:
    case SQL_C_WCHAR:
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
    case SQL_C_BIT:
    case SQL_C_DOUBLE:
    case SQL_C_FLOAT:
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE:
    case SQL_C_BINARY:
    case SQL_C_DEFAULT:
      return true;
    default:
      return false;
  }
}

SQLSMALLINT ColumnSqlType(const Stmt& s, int c) {
  if (c >= 0 && static_cast<size_t>(c) < s.columnTypes.size()) return s.columnTypes[static_cast<size_t>(c)];
  const sqlengine::Statement& st = *s.statement;
  const std::string declared = st.ColumnDeclType(c);
  if (!declared.empty()) {
    if (ContainsWord(declared, "INT")) return SQL_INTEGER;
    if (ContainsWord(declared, "CHAR") || ContainsWord(declared, "TEXT") || ContainsWord(declared, "CLOB"))
      return SQL_VARCHAR;
    if (ContainsWord(declared, "DATE") || ContainsWord(declared, "TIME")) return SQL_TYPE_TIMESTAMP;
    if (ContainsWord(declared, "BLOB") || ContainsWord(declared, "BINARY") || ContainsWord(declared, "IMAGE"))
      return SQL_LONGVARBINARY;
    return SQL_DOUBLE;  // REAL, FLOAT, NUMERIC, DECIMAL
  }
  switch (st.ColumnKind(c)) {
    case ValueKind::Integer:
      return SQL_INTEGER;
    case ValueKind::Real:
      return SQL_DOUBLE;
    case ValueKind::Blob:
      return SQL_LONGVARBINARY;
    default:
      return SQL_VARCHAR;
  }
}

SQLULEN ColumnSize(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_INTEGER:
      return 10;
    case SQL_DOUBLE:
      return 15;
    case SQL_TYPE_TIMESTAMP:
      return 19;
    default:
      return 255;
  }
}

SQLRETURN PutValue(Stmt& s, int c, SQLSMALLINT cType, SQLPOINTER data, SQLLEN bufferLength, SQLLEN* indicator,
                   SQLLEN offset, SQLLEN* consumed) {
  const sqlengine::Statement& st = *s.statement;
  if (st.ColumnKind(c) == ValueKind::Null) {
    if (!indicator)
      return s.Add("22002", 0, std::string(kMessagePrefix) + "Indicator variable required but not supplied");
    *indicator = SQL_NULL_DATA;
    return SQL_SUCCESS;
  }
  if (cType == SQL_C_DEFAULT) cType = DefaultCType(ColumnSqlType(s, c));
  auto mismatch = [&] {
    return s.Add(
        "22018", 245,
        std::string(kMessagePrefix) + "[SQL Server]Conversion failed for column " + std::to_string(c + 1) + ".");
  };
  int64_t i = 0;
  switch (cType) {
    case SQL_C_CHAR:
    case SQL_C_BINARY: {
      std::string text = cType == SQL_C_CHAR ? ValueText(st, c) : std::string(st.ColumnBlob(c));
      if (cType == SQL_C_CHAR && s.dbc->clientText) text = s.dbc->clientText->ToClient(text);
      if (offset > static_cast<SQLLEN>(text.size())) offset = static_cast<SQLLEN>(text.size());
      text.erase(0, static_cast<size_t>(offset));
      const SQLLEN room = cType == SQL_C_CHAR ? bufferLength - 1 : bufferLength;
      const SQLLEN n = std::max<SQLLEN>(0, std::min<SQLLEN>(room, static_cast<SQLLEN>(text.size())));
      if (data && n > 0) std::memcpy(data, text.data(), static_cast<size_t>(n));
      if (data && cType == SQL_C_CHAR && bufferLength > 0) static_cast<char*>(data)[n] = '\0';
      if (indicator) *indicator = static_cast<SQLLEN>(text.size());
      if (consumed) *consumed = n;
      if (n < static_cast<SQLLEN>(text.size()))
        return s.Add("01004", 0, std::string(kMessagePrefix) + "String data, right truncated", SQL_SUCCESS_WITH_INFO);
      return SQL_SUCCESS;
    }
    case SQL_C_WCHAR: {
      std::u16string wide = NarrowToWide(ValueText(st, c));
      const SQLLEN total = static_cast<SQLLEN>(wide.size() * sizeof(char16_t));
      offset = std::min(total, offset - offset % static_cast<SQLLEN>(sizeof(char16_t)));
      const SQLLEN left = total - offset;
      const SQLLEN room = bufferLength / static_cast<SQLLEN>(sizeof(char16_t)) - 1;
      const SQLLEN units = std::max<SQLLEN>(0, std::min<SQLLEN>(room, left / static_cast<SQLLEN>(sizeof(char16_t))));
      if (data && units > 0)
        std::memcpy(data, wide.data() + offset / sizeof(char16_t), static_cast<size_t>(units) * sizeof(char16_t));
      if (data && room >= 0) static_cast<char16_t*>(data)[units] = u'\0';
      if (indicator) *indicator = left;
      if (consumed) *consumed = units * static_cast<SQLLEN>(sizeof(char16_t));
      if (units * static_cast<SQLLEN>(sizeof(char16_t)) < left)
        return s.Add("01004", 0, std::string(kMessagePrefix) + "String data, right truncated", SQL_SUCCESS_WITH_INFO);
      return SQL_SUCCESS;
    }
    case SQL_C_DOUBLE:
    case SQL_C_FLOAT: {
      double d = 0;
      if (st.ColumnKind(c) == ValueKind::Integer || st.ColumnKind(c) == ValueKind::Real) {
        d = st.ColumnDouble(c);
      } else {
        const std::string text = ValueText(st, c);
        char* end = nullptr;
        d = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0') return mismatch();
      }
      if (cType == SQL_C_FLOAT) {
        const float f = static_cast<float>(d);
        std::memcpy(data, &f, sizeof f);
        if (indicator) *indicator = sizeof f;
      } else {
        std::memcpy(data, &d, sizeof d);
        if (indicator) *indicator = sizeof d;
      }
      return SQL_SUCCESS;
    }
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE: {
      SQL_TIMESTAMP_STRUCT ts;
      if (!ParseTimestamp(ValueText(st, c), ts))
        return s.Add("22007", 241,
                     std::string(kMessagePrefix) +
                         "[SQL Server]Conversion failed when converting date and/or time from character string.");
      if (cType == SQL_C_DATE || cType == SQL_C_TYPE_DATE) {
        SQL_DATE_STRUCT date{ts.year, ts.month, ts.day};
        std::memcpy(data, &date, sizeof date);
        if (indicator) *indicator = sizeof date;
      } else {
        std::memcpy(data, &ts, sizeof ts);
        if (indicator) *indicator = sizeof ts;
      }
      return SQL_SUCCESS;
    }
    default:
      break;
  }
  if (!IntegerOf(st, c, i)) return mismatch();
  switch (cType) {
    case SQL_C_LONG:
    case SQL_C_SLONG:
      return PutInteger<SQLINTEGER>(s, i, data, indicator);
    case SQL_C_ULONG:
      return PutInteger<SQLUINTEGER>(s, i, data, indicator);
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
      return PutInteger<SQLSMALLINT>(s, i, data, indicator);
    case SQL_C_USHORT:
      return PutInteger<SQLUSMALLINT>(s, i, data, indicator);
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
      return PutInteger<SQLSCHAR>(s, i, data, indicator);
    case SQL_C_UTINYINT:
    case SQL_C_BIT:
      return PutInteger<SQLCHAR>(s, i, data, indicator);
    case SQL_C_SBIGINT:
      return PutInteger<SQLBIGINT>(s, i, data, indicator);
    case SQL_C_UBIGINT:
      return PutInteger<SQLUBIGINT>(s, i, data, indicator);
    default:
      return s.Add("HY003", 0, ProgramTypeOutOfRange(cType));
  }
}

size_t FixedCTypeSize(SQLSMALLINT cType) {
  switch (cType) {
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_FLOAT:
      return 4;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
      return 2;
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_BIT:
      return 1;
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
    case SQL_C_DOUBLE:
      return 8;
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP:
      return sizeof(SQL_TIMESTAMP_STRUCT);
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE:
      return sizeof(SQL_DATE_STRUCT);
    default:
      return 0;
  }
}

}  // namespace odbcstandin
