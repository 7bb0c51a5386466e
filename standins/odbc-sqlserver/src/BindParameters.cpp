// An execute's parameters taken from the application's buffers into the
// engine, row after row of a parameter array.
#include <cstdio>
#include <cstring>
#include <limits>

#include "Handles.h"
#include "WideText.h"
#include "sqlengine/DateText.h"

namespace odbcstandin {
namespace {

template <class T>
T Read(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The failures of a value, off the way of the values that bind: each adds
// its diagnostic and gives false.
[[gnu::cold, gnu::noinline]] bool Refuse(Stmt& s, const char* state, const std::string& message) {
  s.Add(state, 0, message);
  return false;
}

[[gnu::cold, gnu::noinline]] bool RefuseParameter(Stmt& s, const char* state, const char* text, SQLUSMALLINT number) {
  return Refuse(s, state, std::string(kMessagePrefix) + text + " (parameter " + std::to_string(number) + ")");
}

// A text as a real server's driver sends it: narrow text read in the client's
// code set, a fixed-length one (SQL_CHAR) padded with blanks to its column size.
[[gnu::noinline]] bool BindServerText(Stmt& s, sqlengine::Statement& st, const ParamPlan& p, std::string text,
                                      bool fromClient) {
  if (fromClient && s.dbc->clientText && !s.dbc->clientText->ToDatabase(std::string(text), text))
    return RefuseParameter(s, "22018", "Invalid character value for cast specification", p.number);
  if (text.size() < p.padTo) text.append(p.padTo - text.size(), ' ');
  st.BindText(p.number, text);
  return true;
}

bool BindWideText(Stmt& s, sqlengine::Statement& st, const ParamPlan& p, const char* data, SQLLEN length,
                  bool inPlace) {
  // The buffer need not be aligned for char16_t: copy the units out.
  const size_t limit = p.bufferLength > 0 ? static_cast<size_t>(p.bufferLength) / sizeof(char16_t) : SIZE_MAX / 2;
  size_t units = 0;
  if (length == SQL_NTS) {
    while (units < limit && (data[2 * units] != 0 || data[2 * units + 1] != 0)) ++units;
  } else if (length < 0 || length % static_cast<SQLLEN>(sizeof(char16_t)) != 0) {
    return RefuseParameter(s, "HY090", "Invalid string or buffer length", p.number);
  } else {
    units = static_cast<size_t>(length) / sizeof(char16_t);
  }
  std::string local;
  std::string& text = p.text ? *p.text : local;
  WideToNarrowInto(data, units, text);
  if (p.padTo) return BindServerText(s, st, p, text, false);
  if (inPlace && p.text)
    st.BindTextInPlace(p.number, text);
  else
    st.BindText(p.number, text);
  return true;
}

void BindTimestamp(sqlengine::Statement& st, SQLUSMALLINT number, const SQL_TIMESTAMP_STRUCT& ts) {
  const int millis = ts.fraction ? static_cast<int>(ts.fraction / 1000000) : -1;
  if (st.BindDate(number, {ts.year, ts.month, ts.day, true, ts.hour, ts.minute, ts.second, millis})) return;
  char buf[48];
  if (ts.fraction)
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u.%03u", ts.year, ts.month, ts.day, ts.hour, ts.minute,
                  ts.second, static_cast<unsigned>(ts.fraction / 1000000));
  else
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", ts.year, ts.month, ts.day, ts.hour, ts.minute,
                  ts.second);
  st.BindText(number, buf);
}

void BindDate(sqlengine::Statement& st, SQLUSMALLINT number, const SQL_DATE_STRUCT& d) {
  if (st.BindDate(number, {d.year, d.month, d.day, false, 0, 0, 0, -1})) return;
  char buf[24];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", d.year, d.month, d.day);
  st.BindText(number, buf);
}

// Inside the loop over a row's parameters: a call per value would cost as
// much as most values' own work.
[[gnu::always_inline]] inline bool BindValue(Stmt& s, sqlengine::Statement& st, const ParamPlan& p, SQLULEN row,
                                             bool inPlace) {
  const SQLUSMALLINT number = p.number;
  const char* data = p.data ? p.data + row * p.dataStride : nullptr;
  const SQLLEN length = p.indicator ? Read<SQLLEN>(p.indicator + row * p.indicatorStride) : p.defaultLength;
  if (length == SQL_NULL_DATA || !data) {
    if (length != SQL_NULL_DATA) return RefuseParameter(s, "HY009", "Invalid use of null pointer", number);
    st.BindNull(number);
    return true;
  }
  if (length == SQL_DATA_AT_EXEC || length <= SQL_LEN_DATA_AT_EXEC_OFFSET)
    return Refuse(s, "HYC00", std::string(kMessagePrefix) + "Data at execution is not supported");
  switch (p.cType) {
    case SQL_C_CHAR: {
      size_t n = 0;
      if (length == SQL_NTS)
        n = p.bufferLength > 0 ? strnlen(data, static_cast<size_t>(p.bufferLength)) : std::strlen(data);
      else
        n = static_cast<size_t>(length);
      if (p.padTo || p.fromClient) return BindServerText(s, st, p, std::string(data, n), true);
      if (inPlace)
        st.BindTextInPlace(number, std::string_view(data, n));
      else
        st.BindText(number, std::string_view(data, n));
      return true;
    }
    case SQL_C_WCHAR:
      return BindWideText(s, st, p, data, length, inPlace);
    case SQL_C_BINARY:
      st.BindBlob(number, data, static_cast<size_t>(length));
      return true;
    case SQL_C_LONG:
    case SQL_C_SLONG:
      st.BindInt64(number, Read<SQLINTEGER>(data));
      return true;
    case SQL_C_ULONG:
      st.BindInt64(number, Read<SQLUINTEGER>(data));
      return true;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
      st.BindInt64(number, Read<SQLSMALLINT>(data));
      return true;
    case SQL_C_USHORT:
      st.BindInt64(number, Read<SQLUSMALLINT>(data));
      return true;
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
      st.BindInt64(number, Read<SQLSCHAR>(data));
      return true;
    case SQL_C_UTINYINT:
    case SQL_C_BIT:
      st.BindInt64(number, Read<SQLCHAR>(data));
      return true;
    case SQL_C_SBIGINT:
      st.BindInt64(number, Read<SQLBIGINT>(data));
      return true;
    case SQL_C_UBIGINT: {
      const SQLUBIGINT v = Read<SQLUBIGINT>(data);
      if (v > static_cast<SQLUBIGINT>(std::numeric_limits<int64_t>::max()))
        return Refuse(s, "22003", std::string(kMessagePrefix) + "Numeric value out of range");
      st.BindInt64(number, static_cast<int64_t>(v));
      return true;
    }
    case SQL_C_DOUBLE:
      st.BindDouble(number, Read<double>(data));
      return true;
    case SQL_C_FLOAT:
      st.BindDouble(number, Read<float>(data));
      return true;
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP:
      BindTimestamp(st, number, Read<SQL_TIMESTAMP_STRUCT>(data));
      return true;
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE:
      BindDate(st, number, Read<SQL_DATE_STRUCT>(data));
      return true;
    default:
      return Refuse(s, "HY003", ProgramTypeOutOfRange(p.cType));
  }
}

}  // namespace

ParamPlan PlanParameter(const Stmt& s, SQLUSMALLINT number, const ParamBinding& p) {
  ParamPlan plan;
  plan.number = number;
  plan.cType = p.cType == SQL_C_DEFAULT ? DefaultCType(p.sqlType) : p.cType;
  plan.bufferLength = p.bufferLength;
  plan.fromClient = s.dbc->clientText != nullptr;
  if (s.dbc->clientText && (p.sqlType == SQL_CHAR || p.sqlType == SQL_WCHAR) && p.columnSize <= 8000)
    plan.padTo = static_cast<size_t>(p.columnSize);
  plan.defaultLength =
      plan.cType == SQL_C_CHAR || plan.cType == SQL_C_WCHAR ? SQL_NTS : static_cast<SQLLEN>(p.bufferLength);
  const size_t fixed = FixedCTypeSize(plan.cType);
  const SQLULEN offset = s.paramBindOffset ? *s.paramBindOffset : 0;
  const bool byRow = s.paramBindType != SQL_PARAM_BIND_BY_COLUMN;
  plan.dataStride = byRow ? s.paramBindType : fixed ? fixed : static_cast<SQLULEN>(p.bufferLength);
  plan.indicatorStride = byRow ? s.paramBindType : sizeof(SQLLEN);
  if (p.data) plan.data = static_cast<const char*>(p.data) + offset;
  if (p.indicator) plan.indicator = reinterpret_cast<const char*>(p.indicator) + offset;
  return plan;
}

bool BindParameterRow(Stmt& s, std::span<const ParamPlan> plans, SQLULEN row, bool prefetchNext, bool inPlace) {
  sqlengine::Statement& st = *s.statement;
  const SQLULEN next = row + 1;
  for (const ParamPlan& p : plans) {
    if (prefetchNext) {
      if (p.indicator) __builtin_prefetch(p.indicator + next * p.indicatorStride);
      if (p.data) __builtin_prefetch(p.data + next * p.dataStride);
    }
    if (!BindValue(s, st, p, row, inPlace)) return false;
  }
  return true;
}

}  // namespace odbcstandin
