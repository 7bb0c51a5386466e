// The failure lines of the front-ends, with and without the dictionary's
// texts, and the check of a library result.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "KVCOREException.h"
#include "KVFRONTInstall.h"
#include "KVFRONTMessages.h"
#include "KVFRONTRun.h"
#include "KvFrontFixture.h"

namespace {

// Gives each test both dictionaries on disk but opens neither. The default message source is
// shared by the process, so TearDown closes it and the next test starts without one.
class FrontFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    KvSharedInstall().CopyDictionary("scenario.mld");
    KvSharedInstall().CopyDictionary("metric.mld");
  }
  void TearDown() override { KvDestroyDefaultMessageSource(); }
};

TEST_F(FrontFailure, HandlerLinesByDictionaryState) {
  // LacksIds opens metric.mld while the ids asked for are Scenario's: a source is open, yet the
  // lines must come out as if there were none.
  enum class Source { Scenario, None, LacksIds };
  struct Case {
    Source source;
    bool core;
    std::string line;
    int exitCode;
  };
  const Case cases[] = {
      {Source::Scenario, true, "\nError: boom\n", 1},
      {Source::Scenario, false, "\nAn unexpected error occurred.\n", 2},
      {Source::None, true, "\nboom\n", 1},
      {Source::None, false, "\n\n", 2},
      {Source::LacksIds, true, "\nboom\n", 1},
      {Source::LacksIds, false, "\n\n", 2},
  };
  for (const Case& c : cases) {
    // Drops the source of the row before; without this the None rows would still find scenario.mld
    // open.
    KvDestroyDefaultMessageSource();
    if (c.source == Source::Scenario) KvSetMessageFile("scenario.mld", "ENU");
    if (c.source == Source::LacksIds) KvSetMessageFile("metric.mld", "ENU");
    std::exception_ptr failure = c.core ? std::make_exception_ptr(KvException("boom", false))
                                        : std::make_exception_ptr(std::runtime_error("boom"));
    std::ostringstream err;
    EXPECT_EQ(KvReportFailure(failure, 900015, 900035, err), c.exitCode);
    EXPECT_EQ(err.str(), c.line);
  }
}

TEST_F(FrontFailure, ElapsedLine) {
  KvSetMessageFile("scenario.mld", "ENU");
  std::ostringstream out;
  KvPrintElapsed(out, 75, 900034, 900031);
  EXPECT_EQ(out.str(), "\nElapsed time: 75 second(s).\n");
}

// Set by the test before each call, since FillError's signature has no room for the length.
int errorLength = 0;
int FillError(char* buffer, int size) {
  // A library that fills the whole buffer and leaves no terminator.
  std::memset(buffer, 'e', static_cast<std::size_t>(std::min(errorLength, size)));
  if (errorLength < size) buffer[errorLength] = 0;
  return 1;
}

TEST(FrontLibraryResult, ErrorTextIsBounded) {
  EXPECT_NO_THROW(KvCheckLibraryResult(1, FillError));
  // 0 gives an empty message, 3 gives "eee", and 1100 comes back as 1023 characters although
  // FillError then writes no terminator.
  for (int length : {0, 3, 1100}) {
    errorLength = length;
    try {
      KvCheckLibraryResult(0, FillError);
      FAIL() << "no exception";
    } catch (const KvException& e) {
      EXPECT_EQ(std::string(e.what()), std::string(std::min(length, 1023), 'e'));
    }
  }
}

}  // namespace
