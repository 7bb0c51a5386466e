// The database utilities of the server programs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "KVCOREVersion.h"
#include "KvDbUtilities.h"

namespace {

TEST(Utilities, FormatMessageBufferSharesOneBuffer) {
  const char* first = FormatMessageBuffer("%s: %d", "abc", 5);
  EXPECT_STREQ(first, "abc: 5");
  const char* second = FormatMessageBuffer("%d", 7);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "7");
  EXPECT_EQ(std::strlen(FormatMessageBuffer("%s", std::string(400, 'a').c_str())), 251u);
}

TEST(Utilities, ModuleDirectoryAndVersion) {
  const std::string directory = GetModuleDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(directory.back(), '/');
  EXPECT_EQ(GetProgramVersion(), KV_TEST_PROJECT_VERSION);
  EXPECT_EQ(GetProgramVersion(), KvProjectVersion());
}

TEST(Utilities, CopiesEndWithANul) {
  char out[250];
  CopyText250(std::string(249, 'b').c_str(), out);
  EXPECT_EQ(std::strlen(out), 249u);
  CopyText250(std::string(300, 'c').c_str(), out);
  EXPECT_EQ(std::string(out), std::string(249, 'c'));
  char small[4];
  CopyStringToBuffer("abcdef", small, sizeof small);
  EXPECT_STREQ(small, "abc");
}

}  // namespace
