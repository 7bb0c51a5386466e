#include "ColumnText.h"

#include <vector>

#include "ConversionLog.h"
#include "tdd_records.h"

std::string RightTrim(const std::string& text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

std::string ColumnText(const std::string& raw, size_t maxChars, const char* what) {
  std::vector<char> buffer(raw.begin(), raw.end());
  buffer.push_back('\0');
  tdd_xlat_high(buffer.data());
  std::string text = RightTrim(std::string(buffer.data(), raw.size()));
  if (text.size() > maxChars) {
    if (what) LogMessage("\nText cut to %zu characters in %s: %s\n", maxChars, what, text.c_str());
    text = RightTrim(text.substr(0, maxChars));
  }
  return text;
}
