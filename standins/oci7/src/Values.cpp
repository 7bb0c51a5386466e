#include "Values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "KvOci7.h"
#include "KvOracleDate.h"
#include "sqlengine/DateText.h"

namespace oci7standin {
namespace {

// Oracle's 7-byte DATE and SQLite's "YYYY-MM-DD HH:MM:SS" text.
bool DateToText(const unsigned char* d, std::string& out) {
  KvOracleDateFields f;
  if (!KvOracleDateDecode(d, f)) return false;
  char text[sqlengine::kDateTextSize];
  // A decoded date has a year of 1 to 9999 and fields of two digits.
  const size_t n = sqlengine::DateText(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day), true,
                                       static_cast<unsigned>(f.hour), static_cast<unsigned>(f.minute),
                                       static_cast<unsigned>(f.second), -1, text);
  if (n == 0) return false;
  out.assign(text, n);
  return true;
}

bool TextToDate(std::string_view text, unsigned char* d) {
  KvOracleDateFields f;
  const std::string t(text.substr(0, 19));
  if (t.size() < 10 || std::sscanf(t.c_str(), "%4d-%2d-%2d", &f.year, &f.month, &f.day) != 3) return false;
  if (t.size() >= 19 && std::sscanf(t.c_str() + 11, "%2d:%2d:%2d", &f.hour, &f.minute, &f.second) != 3) return false;
  if (f.year < 1 || f.year > 9999 || f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour > 23 ||
      f.minute > 59 || f.second > 59)
    return false;
  KvOracleDateEncode(f, d);
  return true;
}

template <typename T>
T Read(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void Write(unsigned char* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

}  // namespace

bool SupportedType(int32_t type) {
  switch (type) {
    case KV_OCI_INTEGER:
    case KV_OCI_FLOAT:
    case KV_OCI_STRING:
    case KV_OCI_LONG:
    case KV_OCI_DATE:
    case KV_OCI_LONG_RAW:
    case KV_OCI_UNSIGNED:
      return true;
    default:
      return false;
  }
}

int BindValue(sqlengine::Statement& s, int index, int32_t type, const unsigned char* value, int32_t length,
              const ClientText& client, std::string& error) {
  switch (type) {
    case KV_OCI_STRING: {
      const size_t n = strnlen(reinterpret_cast<const char*>(value), static_cast<size_t>(length));
      if (client.needsNul && n == static_cast<size_t>(length)) {
        error = "trailing null missing from STR bind value";
        return 1480;
      }
      // Oracle keeps no empty texts: '' is NULL.
      const std::string_view text(reinterpret_cast<const char*>(value), n);
      std::string converted;
      if (n == 0)
        s.BindNull(index);
      else if (ToDatabase(client.charset, text, converted))
        s.BindText(index, converted);
      else
        s.BindText(index, text);
      return 0;
    }
    case KV_OCI_INTEGER:
      if (length == 1)
        s.BindInt64(index, Read<int8_t>(value));
      else if (length == 2)
        s.BindInt64(index, Read<int16_t>(value));
      else if (length == 4)
        s.BindInt64(index, Read<int32_t>(value));
      else if (length == 8)
        s.BindInt64(index, Read<int64_t>(value));
      else
        return 3115;
      return 0;
    case KV_OCI_UNSIGNED:
      if (length == 1)
        s.BindInt64(index, Read<uint8_t>(value));
      else if (length == 2)
        s.BindInt64(index, Read<uint16_t>(value));
      else if (length == 4)
        s.BindInt64(index, Read<uint32_t>(value));
      else
        return 3115;
      return 0;
    case KV_OCI_FLOAT:
      if (length == 4)
        s.BindDouble(index, Read<float>(value));
      else if (length == 8)
        s.BindDouble(index, Read<double>(value));
      else
        return 3115;
      return 0;
    case KV_OCI_DATE: {
      std::string text;
      if (length < 7 || !DateToText(value, text)) {
        error = "not a valid date";
        return 1858;
      }
      s.BindText(index, text);
      return 0;
    }
    case KV_OCI_LONG:
    case KV_OCI_LONG_RAW:
      s.BindBlob(index, value, static_cast<size_t>(length));
      return 0;
    default:
      return 3115;
  }
}

int WriteRow(const sqlengine::Statement& s, const std::map<int, OutDefine>& defines, int32_t row, FetchState& state,
             const ClientText& client, std::string& error) {
  std::string converted;
  for (const auto& [position, d] : defines) {
    const int column = position - 1;
    unsigned char* out = d.buffer + static_cast<size_t>(row) * static_cast<size_t>(d.length);
    int16_t* indicator = d.indicator ? d.indicator + row : nullptr;
    uint16_t* returnLength = d.returnLength ? d.returnLength + row : nullptr;
    uint16_t* returnCode = d.returnCode ? d.returnCode + row : nullptr;
    auto report = [&](int16_t ind, size_t len, uint16_t code) {
      if (indicator) *indicator = ind;
      if (returnLength) *returnLength = static_cast<uint16_t>(std::min<size_t>(len, 0xffff));
      if (returnCode) *returnCode = code;
    };
    const sqlengine::ValueKind kind = s.ColumnKind(column);
    if (kind == sqlengine::ValueKind::Null) {
      report(-1, 0, 1405);
      if (!indicator) state.nullWithoutIndicator = true;
      continue;
    }
    switch (d.type) {
      case KV_OCI_STRING:
      case KV_OCI_LONG:
      case KV_OCI_LONG_RAW: {
        const bool terminated = d.type == KV_OCI_STRING;
        std::string_view v = d.type == KV_OCI_LONG_RAW ? s.ColumnBlob(column) : s.ColumnText(column);
        if (d.type == KV_OCI_STRING && FromDatabase(client.charset, v, converted)) v = converted;
        const size_t room = static_cast<size_t>(d.length) - (terminated ? 1 : 0);
        const size_t n = std::min(v.size(), room);
        if (n) std::memcpy(out, v.data(), n);
        if (terminated) out[n] = '\0';
        if (v.size() > room) {
          // The indicator holds the full length (-2 when it does not fit).
          report(v.size() > 32767 ? -2 : static_cast<int16_t>(v.size()), n, 1406);
          state.truncated = true;
        } else {
          report(0, n, 0);
        }
        break;
      }
      case KV_OCI_INTEGER:
      case KV_OCI_UNSIGNED: {
        const int64_t v =
            kind == sqlengine::ValueKind::Real ? std::llround(s.ColumnDouble(column)) : s.ColumnInt64(column);
        if (d.length == 4 && d.type == KV_OCI_INTEGER)
          Write(out, static_cast<int32_t>(v));
        else if (d.length == 4)
          Write(out, static_cast<uint32_t>(v));
        else if (d.length == 2)
          Write(out, static_cast<int16_t>(v));
        else if (d.length == 8)
          Write(out, v);
        else
          return 3115;
        report(0, static_cast<size_t>(d.length), 0);
        break;
      }
      case KV_OCI_FLOAT:
        if (d.length == 8)
          Write(out, s.ColumnDouble(column));
        else if (d.length == 4)
          Write(out, static_cast<float>(s.ColumnDouble(column)));
        else
          return 3115;
        report(0, static_cast<size_t>(d.length), 0);
        break;
      case KV_OCI_DATE:
        if (d.length < 7 || kind != sqlengine::ValueKind::Text || !TextToDate(s.ColumnText(column), out)) {
          error = "inconsistent datatypes: expected DATE got " + std::string(s.ColumnText(column));
          return 932;
        }
        report(0, 7, 0);
        break;
      default:
        return 3115;
    }
  }
  return 0;
}

}  // namespace oci7standin
