#include "ColumnText.h"

#include "ConversionLog.h"
#include "tdd_records.h"

namespace duvodu {

void TrimRight(std::string& text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  text.resize(n);
}

std::string RightTrim(const std::string& text) {
  std::string trimmed = text;
  TrimRight(trimmed);
  return trimmed;
}

std::string ColumnText(std::string text, size_t maxChars, const char* what) {
  // Translated and trimmed in the caller's copy (a raw field read for the
  // call moves in); it ends in a NUL, where the translation stops.
  tdd_xlat_high(text.data());
  TrimRight(text);
  if (text.size() > maxChars) {
    if (what) LogMessage("\nText cut to %zu characters in %s: %s\n", maxChars, what, text.c_str());
    text.resize(maxChars);
    TrimRight(text);
  }
  return text;
}

}  // namespace duvodu
