#include "KVCOREVersion.h"

#include <gtest/gtest.h>

#include <string>

TEST(KvProjectVersion, IsThreeDottedNumbers) {
  std::string v = KvProjectVersion();
  int dots = 0;
  for (char c : v) {
    if (c == '.')
      ++dots;
    else
      ASSERT_TRUE(c >= '0' && c <= '9') << v;
  }
  EXPECT_EQ(dots, 2) << v;
}
