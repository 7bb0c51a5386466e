#pragma once

// A fatal handler for tests that records the report and returns, so that a
// range error can be checked without ending the process.

#include "KVCOREError.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

class ReportRecorder {
 public:
  ReportRecorder() {
    reports().clear();
    KvSetErrorHandler(Record);
  }
  ~ReportRecorder() { KvSetErrorHandler(nullptr); }
  const std::vector<std::string>& Reports() const { return reports(); }

 private:
  static std::vector<std::string>& reports() {
    static std::vector<std::string> r;
    return r;
  }
  static void Record(const char* format, ...) KV_PRINTF_FORMAT(1, 2);
};

inline void ReportRecorder::Record(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  reports().push_back(text);
}
