// The country table and the collation it gives string keys.
#include "engine_state.h"
#include "fixture.h"

#include <cstring>

using namespace fixture;

namespace {

class CountryTest : public EngineTest {
 protected:
  int open_with(const std::string& ctb) {
    write_file(dir / "torvel.ctb", Bytes(ctb.begin(), ctb.end()));
    School().write(dir.path());
    return trv_open(db_path().c_str(), "o");
  }
  static int cmp(const char* a, const char* b) {
    uint8_t x[8] = {}, y[8] = {};
    std::memcpy(x, a, std::strlen(a));
    std::memcpy(y, b, std::strlen(b));
    return trv::compare_field(0, x, y);  // class name: a string of 8
  }
};

TEST_F(CountryTest, NoTableComparesBytes) {
  ASSERT_EQ(trv_open((School().write(dir.path()), db_path()).c_str(), "o"), 0);
  EXPECT_GT(cmp("abc", "ABC"), 0);
  EXPECT_EQ(cmp("abc", "abc"), 0);
  EXPECT_LT(cmp("ab", "abc"), 0);
}

TEST_F(CountryTest, IgnoreCase) {
  ASSERT_EQ(open_with("ignorecase\r\n"), 0);
  EXPECT_EQ(cmp("abc", "ABC"), 0);
  EXPECT_LT(cmp("abc", "ABD"), 0);
  EXPECT_LT(cmp("ab", "ABC"), 0);
  EXPECT_TRUE(trv::engine().options & trv::OPT_IGNORECASE);
}

TEST_F(CountryTest, DefiningLinesAndEnd) {
  // '{' sorts as "AE" with sub-sort 1; '|' as 'O' with sub-sort 2. The
  // empty line ends the table, so '}' keeps its own place.
  ASSERT_EQ(open_with("{,A,1,AE\n|,O,2,O\n\n},a,0,A\n"), 0);
  EXPECT_GT(cmp("{", "AE"), 0);  // equal up to the sub-sort
  EXPECT_LT(cmp("{", "AF"), 0);
  EXPECT_GT(cmp("|", "O"), 0);
  EXPECT_LT(cmp("|", "P"), 0);
  EXPECT_GT(cmp("}", "A"), 0);
  EXPECT_EQ(trv::engine().ctb->at('}' * 4 + 1), 0);
}

TEST_F(CountryTest, SortStringTooLong) {
  EXPECT_EQ(trv_set_ctb_entry('x', 'y', "abc", 0), -47);
  EXPECT_EQ(trv_set_ctb_entry('x', 'y', "ab", 300), 0);
  EXPECT_EQ(trv::engine().ctb->at('x' * 4 + 3), 300 & 0xFF);
}

}  // namespace
