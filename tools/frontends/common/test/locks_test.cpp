// A failed check takes the assertion, handler, report and stack-walk locks in
// that order; two threads doing so at once neither deadlock nor race.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "KVCOREException.h"
#include "KVFRONTAssert.h"

TEST(FrontLocks, NestedReportsFromTwoThreads) {
  unsetenv("KVDEVENV");
  KvSetAssertionReporter(nullptr);
  auto run = [](int line, std::vector<std::string>* texts) {
    for (int i = 0; i < 20; ++i) {
      try {
        KvAssertionFailed("x > 0", "locks_test.cpp", line);
      } catch (const KvException& e) {
        texts->push_back(e.what());
      }
    }
  };
  std::vector<std::string> first, second;
  std::thread a(run, 1, &first), b(run, 2, &second);
  a.join();
  b.join();
  ASSERT_EQ(first.size(), 20u);
  ASSERT_EQ(second.size(), 20u);
  EXPECT_EQ(first[19], "Assertion failed: \"x > 0\"");
}
