#include "KVCOREVersion.h"

#include <gtest/gtest.h>

#include <string>

// The file version: four numbers joined by points (the banner's build number).
TEST(KvProjectVersion, IsFourNumbersJoinedByPoints) {
  std::string v = KvProjectVersion();
  int dots = 0;
  for (char c : v) {
    if (c == '.')
      ++dots;
    else
      ASSERT_TRUE(c >= '0' && c <= '9') << v;
  }
  EXPECT_EQ(dots, 3) << v;
}
