// Reading ulvar.sys: the bytes into code/value pairs, and the old product's
// number parsing with 32-bit results.
#include <cctype>
#include <climits>
#include <cstdlib>

#include "SysParam.h"

namespace duvodu {

namespace {

// Counted without the line ending, so a line of exactly 255 characters is still read.
constexpr size_t kMaxLine = 255;

// Leading blanks, an optional sign, then digits, as atol does; saturates.
int32_t ParseInt32(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t v = 0;
  // Stops at the first character that is not a digit: "12abc" gives 12, and a text without digits
  // gives 0.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // Held at 2147483648, one past INT32_MAX, so no number of digits can overflow the 64-bit
    // value. Negated it is exactly INT32_MIN: "-99999999999" gives -2147483648, and without the
    // sign the result is 2147483647.
    if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

int32_t ParamValueToLong(const std::string& value) { return ParseInt32(value); }
int32_t ParamValueToInt(const std::string& value) { return ParseInt32(value); }
double ParamValueToDouble(const std::string& value) { return std::atof(value.c_str()); }

// Works by size, so the data needs no terminating null. Warnings are handed back for the caller to
// log.
SysParamFileText ParseSysParamText(const char* data, size_t size) {
  SysParamFileText out;
  size_t start = 0;
  int lineNumber = 0;
  while (start < size) {
    size_t end = start;
    while (end < size && data[end] != '\n') ++end;
    std::string line(data + start, end - start);
    // Steps over the newline. A last line without one ends at size, which puts start past it and
    // ends the loop.
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLine) {
      out.warnings.push_back("Warning: line " + std::to_string(lineNumber) +
                             " of the system parameters file is longer than 255 characters and was skipped (" +
                             line.substr(0, 20) + "...).\n");
      continue;
    }
    // Lines without an equals sign are passed over silently. The first one splits the line, so a
    // value may contain more of them, and blanks around it stay part of the key or value.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    // Every NUMCDL line is kept, in file order; for other keys the last line stands.
    if (key == "NUMCDL")
      out.numcdlValues.push_back(value);
    else
      out.values[key] = value;
  }
  return out;
}

}  // namespace duvodu
