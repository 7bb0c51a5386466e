/*
 * Raises the exceptions of the KvException family and checks their message, the report sent to the
 * log sink and the stack text. Reports are written while an exception is constructed, so tests
 * that read one create their KvCaptureSink before raising anything. The last tests go below the
 * exceptions: one feeds hand-made frames to KvWriteStack to check which are left out, the other
 * captures a real, very deep stack to check the frame limit.
 */
#include "KVCOREException.h"
#include "KVCOREDate.h"
#include "KVCOREString.h"

#include "KvCaptureSink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <regex>
#include <stdexcept>

// It must stay a separate function outside any namespace: inlining would remove its frame, and a
// namespace would change the name "ThrowHere()" that the log test expects.
__attribute__((noinline)) void ThrowHere() { throw KvException("disk is full", true); }

__attribute__((noinline)) void ThrowQuietly() { throw KvException("not logged", false); }

TEST(KvException, LoggedReportStartsAtTheRaisingFunction) {
  KvCaptureSink sink;
  try {
    ThrowHere();
    FAIL() << "no throw";
  } catch (const KvException& e) {
    EXPECT_STREQ(e.what(), "disk is full");
  }
  std::vector<std::string> lines = sink.Lines();
  ASSERT_GE(lines.size(), 5u) << sink.Text();
  EXPECT_EQ(lines[0], "");
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(DATE: \d{4}/\d\d/\d\d \d\d:\d\d:\d\d(, USER: .*)?)")))
      << lines[1];
  EXPECT_EQ(lines[2], "Exception: disk is full");
  EXPECT_EQ(lines[3], "Stack: ThrowHere()") << sink.Text();
  // Later frames are indented by seven blanks; the test body called ThrowHere.
  ASSERT_GE(lines.size(), 6u);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(lines[4].rfind("       ", 0), 0u);
  // The test macro builds the name of the test body's class from the test name, so the caller's
  // frame contains it.
  EXPECT_NE(lines[4].find("LoggedReportStartsAtTheRaisingFunction"), std::string::npos) << sink.Text();
  EXPECT_EQ(sink.Text().find("KvException::KvException"), std::string::npos);
  EXPECT_EQ(sink.Text().find("ComputeStack"), std::string::npos);
  EXPECT_EQ(sink.Reports(), 1);
}

TEST(KvException, WithoutFlagNothingIsLoggedAndNoStackIsTaken) {
  KvCaptureSink sink;
  try {
    ThrowQuietly();
  } catch (const KvException& e) {
    EXPECT_EQ(e.StackText(), "");
  }
  EXPECT_EQ(sink.Text(), "");
}

TEST(KvException, CopySharesTheMessageAndDoesNotLogAgain) {
  KvCaptureSink sink;
  auto* first = new KvException("shared text", true);
  KvException second(*first);
  EXPECT_EQ(sink.Reports(), 1);
  // Compares pointers, not characters: the copy refers to the same message.
  EXPECT_EQ(second.what(), first->what());  // the same message object
  delete first;
  // The message must outlive the exception that created it, as long as a copy still uses it.
  EXPECT_STREQ(second.what(), "shared text");
  EXPECT_EQ(sink.Reports(), 1);
}

TEST(KvException, WrappedStandardExceptionIsTakenOver) {
  // The pointer is not deleted here, since the exception takes the wrapped object over.
  KvException e(new std::runtime_error("wrapped"), false);
  EXPECT_STREQ(e.what(), "wrapped");
}

// One handler for the whole family and the standard library's exceptions: the
// text is the derived class's own.
TEST(KvException, AStandardHandlerCatchesEveryKindWithItsOwnText) {
  const struct {
    const char* kind;
    std::function<void()> raise;
    const char* text;
  } cases[] = {
      {"core", [] { throw KvException("disk is full", false); }, "disk is full"},
      {"wrapped", [] { throw KvException(new std::invalid_argument("bad width"), false); }, "bad width"},
      {"fault", [] { throw KvSignalException(0xC0000094, nullptr); }, "INTEGER DIVIDE BY ZERO"},
      {"date", [] { throw KvDateException(std::string("not a date")); }, "not a date"},
  };
  KvCaptureSink sink;
  for (const auto& c : cases) {
    std::string caught = "(none)";
    try {
      c.raise();
    } catch (const std::exception& e) {
      caught = e.what();
    }
    EXPECT_EQ(caught, c.text) << c.kind;
  }
}

TEST(KvException, NoSinkMeansNoReportAndNoFailure) {
  // The old sink is put back at the end, or later tests would run without one.
  KvLogSink* previous = KvExchangeLogSink(nullptr);
  EXPECT_NO_THROW({ KvException e("quiet", true); });
  KvExchangeLogSink(previous);
}

TEST(KvSignalException, StatusNames) {
  // A status without a name falls back to its number as eight upper-case hexadecimal digits.
  const struct {
    std::uint32_t status;
    const char* text;
  } cases[] = {
      {0xC0000094, "INTEGER DIVIDE BY ZERO"},
      {0xC0000005, "ACCESS VIOLATION"},
      {0x00000000, "KV_STATUS WAIT 0"},
      {0xC000013A, "CONTROL C EXIT"},
      {0x12345678, "Undefined exception: 0x12345678"},
      {0xC00000AB, "Undefined exception: 0xC00000AB"},
  };
  for (const auto& c : cases) {
    KvSignalException e(c.status, nullptr);
    EXPECT_STREQ(e.what(), c.text);
  }
  // Each instance keeps its own text.
  KvSignalException a(0xC0000094, nullptr), b(0xC0000005, nullptr);
  // Read after b was built: a text buffer shared between instances would now say "ACCESS
  // VIOLATION".
  EXPECT_STREQ(a.what(), "INTEGER DIVIDE BY ZERO");
  EXPECT_EQ(a.GetCode(), 0xC0000094u);
}

TEST(KvSignalException, NoMemoryTakesNoStack) {
  KvSignalException e(KV_STATUS_NO_MEMORY, nullptr);
  EXPECT_EQ(e.StackText(), "");
  KvSignalException f(0xC0000005, nullptr);
  EXPECT_EQ(f.StackText().rfind("Stack: ", 0), 0u);
}

TEST(KvWriteStack, SkipsTheReportingMachinery) {
  auto frame = [](const char* symbol) {
    KvStackFrame f;
    // Clears the other fields too, so that no frame holds undefined data.
    std::memset(&f, 0, sizeof f);
    std::strcpy(f.symbol, symbol);
    return f;
  };
  KvStringStream onlySkipped;
  KvWriteStack(onlySkipped, {frame("KvException::KvException(char const*, bool)"),
                             frame("KvDateException::ComputeStack()"), frame("__libc_start_main"), frame("_start")});
  // With every frame left out, the heading remains, without a line end.
  EXPECT_EQ(onlySkipped.Str(), "Stack: ");

  KvStringStream kept;
  KvWriteStack(kept, {frame("KvReportError(char const*, int, char const*, bool)"), frame("Convert()"), frame("main"),
                      frame("my_start_here()")});
  // The first kept frame follows the heading and the others are indented by its width of seven.
  // The name my_start_here() stays although it contains "_start", so that entry must not be
  // matched as a mere part of a name.
  EXPECT_EQ(kept.Str(), "Stack: Convert()\n       main\n       my_start_here()\n");
}

TEST(KvWalkStack, AtMostTheFrameLimit) {
  struct Deep {
    static __attribute__((noinline)) int Recurse(int n, KvStack& out) {
      if (n == 0) {
        KvCaptureCurrentStack(out);
        return 0;
      }
      int r = Recurse(n - 1, out);
      // Work after the recursive call keeps the compiler from turning the recursion into a loop,
      // which would leave too few frames to reach the limit.
      asm volatile("" ::: "memory");
      return r + 1;
    }
  };
  KvStack out;
  Deep::Recurse(KvMaxStackFrames + 100, out);
  EXPECT_EQ(out.size(), static_cast<std::size_t>(KvMaxStackFrames));
  // The innermost frame comes first, and the capturing function itself is not in the list.
  EXPECT_NE(std::string(out[0].symbol).find("Recurse"), std::string::npos) << out[0].symbol;
}
