#include "KVFRONTAssert.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "KVCOREErrorReport.h"

namespace {

// Outermost of the report locks: a failed check reports through the handler,
// which writes the report block, which walks the stack.
std::recursive_mutex& AssertionLock() {
  static std::recursive_mutex lock;
  return lock;
}

std::vector<KvIgnoredAssertion>& IgnoredList() {
  static std::vector<KvIgnoredAssertion> list;
  return list;
}

std::atomic<KvAssertionReporter> reporter{nullptr};

}  // namespace

bool KvIsAssertionIgnored(int line, const char* file) {
  std::lock_guard<std::recursive_mutex> guard(AssertionLock());
  for (const KvIgnoredAssertion& entry : IgnoredList())
    if (entry.line == line && entry.file == (file ? file : "")) return true;
  return false;
}

std::vector<KvIgnoredAssertion> KvIgnoredAssertions() {
  std::lock_guard<std::recursive_mutex> guard(AssertionLock());
  return IgnoredList();
}

void KvSetAssertionReporter(KvAssertionReporter replacement) { reporter = replacement; }

int KvAssertionFailed(const char* expression, const char* file, int line) {
  std::lock_guard<std::recursive_mutex> guard(AssertionLock());
  if (KvIsAssertionIgnored(line, file)) return 0;
  char text[300];
  std::snprintf(text, sizeof text, "Assertion failed: \"%.256s\"", expression ? expression : "");
  KvAssertionReporter report = reporter.load();
  if ((report ? report : KvReportError)(file, line, text, false)) IgnoredList().push_back({file ? file : "", line});
  return 0;
}

namespace {

int CheckedCount(int ArgCount, const char* const* ArgValues, char ArgDelimiter, char ValueDelimiter) {
  KV_FRONT_CHECK(ArgDelimiter != ' ');
  KV_FRONT_CHECK(ArgDelimiter != '\t');
  KV_FRONT_CHECK(ArgDelimiter != 0);
  KV_FRONT_CHECK(ValueDelimiter != ' ');
  KV_FRONT_CHECK(ValueDelimiter != '\t');
  KV_FRONT_CHECK(ValueDelimiter != 0);
  KV_FRONT_CHECK(ArgCount >= 0);
  KV_FRONT_CHECK(ArgValues != 0);
  return ArgCount;
}

}  // namespace

KvFrontCommandLine::KvFrontCommandLine(int ArgCount, const char* const* ArgValues, char ArgDelimiter,
                                       char ValueDelimiter, bool caseSensitive)
    : KvCommandLine(CheckedCount(ArgCount, ArgValues, ArgDelimiter, ValueDelimiter), ArgValues, ArgDelimiter,
                    ValueDelimiter, caseSensitive) {}
