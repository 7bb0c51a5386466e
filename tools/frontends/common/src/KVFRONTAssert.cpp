/*
 * Turns a failed check into a report, unless its file and line are on the ignore list, and puts
 * such checks in front of the core argument parser. The reporter's answer feeds back into the
 * list: true adds the check, so it is not reported again. One recursive lock covers the list and
 * the whole of a report.
 */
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
  // Recursive because KvAssertionFailed holds it while it calls KvIsAssertionIgnored, which locks
  // again.
  static std::recursive_mutex lock;
  return lock;
}

std::vector<KvIgnoredAssertion>& IgnoredList() {
  static std::vector<KvIgnoredAssertion> list;
  return list;
}

// Null stands for KvReportError. Atomic, since it is set without the lock.
std::atomic<KvAssertionReporter> reporter{nullptr};

}  // namespace

bool KvIsAssertionIgnored(int line, const char* file) {
  std::lock_guard<std::recursive_mutex> guard(AssertionLock());
  // A null file compares as "", the same form in which KvAssertionFailed stores it.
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
  // The longest text needs 277 bytes: 19 before the expression, 256 of it, the closing quote and
  // the final zero.
  char text[300];
  std::snprintf(text, sizeof text, "Assertion failed: \"%.256s\"", expression ? expression : "");
  KvAssertionReporter report = reporter.load();
  // A reporter that throws leaves the list unchanged, and the guard releases the lock.
  if ((report ? report : KvReportError)(file, line, text, false)) IgnoredList().push_back({file ? file : "", line});
  return 0;
}

namespace {

constexpr char kParserSource[] = "KVCORECommandLine.cpp";
constexpr char kParserHeader[] = "KVCORECommandLine.h";

// The expression's source text becomes the report, so renaming a checked variable changes the
// message.
#define KV_PARSER_CHECK(expression, file) ((expression) ? 0 : KvAssertionFailed(#expression, file, __LINE__))

// When the reporter returns, the later checks still run, so one call can report several failures
// in this order.
void CheckParserArguments(int ArgCount, const char* const* ArgValues, char ArgDelimiter, char ValueDelimiter) {
  KV_PARSER_CHECK(ArgDelimiter != ' ', kParserSource);
  KV_PARSER_CHECK(ArgDelimiter != '\t', kParserSource);
  KV_PARSER_CHECK(ArgDelimiter != 0, kParserSource);
  KV_PARSER_CHECK(ValueDelimiter != ' ', kParserSource);
  KV_PARSER_CHECK(ValueDelimiter != '\t', kParserSource);
  KV_PARSER_CHECK(ValueDelimiter != 0, kParserSource);
  KV_PARSER_CHECK(ArgCount >= 0, kParserSource);
  KV_PARSER_CHECK(ArgValues != 0, kParserSource);
}

}  // namespace

// The core constructor splits an empty array; the checked split follows here,
// where it is this class's own.
KvFrontCommandLine::KvFrontCommandLine(int argCount, const char* const* argValues, char argDelimiter,
                                       char valueDelimiter, bool caseSensitive)
    : KvCommandLine(0, nullptr, argDelimiter, valueDelimiter, caseSensitive) {
  CheckParserArguments(argCount, argValues, argDelimiter, valueDelimiter);
  // The base was given an empty array, so the real one must be stored before the split reads it.
  ArgCount = argCount;
  ArgValues = argValues;
  SplitArguments();
}

void KvFrontCommandLine::SplitArguments() {
  KV_PARSER_CHECK(AppName == "", kParserHeader);
  KvCommandLine::SplitArguments();
}
