// Oracle's 7-byte DATE, the one codec of the back end, the date values and the stand-in.
#include <gtest/gtest.h>

#include <array>

#include "KvOracleDate.h"

namespace {

using Bytes = std::array<unsigned char, KV_ORACLE_DATE_SIZE>;

TEST(OracleDate, FieldsAndBytesRoundTrip) {
  const struct {
    KvOracleDateFields fields;
    Bytes bytes;
  } cases[] = {
      {{1900, 1, 1, 0, 0, 0}, {119, 100, 1, 1, 1, 1, 1}},
      {{1999, 12, 31, 23, 59, 59}, {119, 199, 12, 31, 24, 60, 60}},
      {{2000, 2, 29, 12, 30, 15}, {120, 100, 2, 29, 13, 31, 16}},
      {{2099, 12, 31, 23, 59, 59}, {120, 199, 12, 31, 24, 60, 60}},
      {{9999, 6, 1, 1, 2, 3}, {199, 199, 6, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    Bytes made{};
    KvOracleDateEncode(c.fields, made.data());
    EXPECT_EQ(made, c.bytes) << c.fields.year;
    KvOracleDateFields back;
    ASSERT_TRUE(KvOracleDateDecode(c.bytes.data(), back)) << c.fields.year;
    EXPECT_EQ(back.year, c.fields.year);
    EXPECT_EQ(back.month, c.fields.month);
    EXPECT_EQ(back.day, c.fields.day);
    EXPECT_EQ(back.hour, c.fields.hour);
    EXPECT_EQ(back.minute, c.fields.minute);
    EXPECT_EQ(back.second, c.fields.second);
  }
}

// Bytes from a server or a caller: every one is checked against its range.
TEST(OracleDate, BytesOutsideTheirRangesAreRefused) {
  const Bytes bad[] = {
      {99, 100, 1, 1, 1, 1, 1},   {120, 99, 1, 1, 1, 1, 1},  {120, 200, 1, 1, 1, 1, 1},  {120, 100, 0, 1, 1, 1, 1},
      {120, 100, 13, 1, 1, 1, 1}, {120, 100, 1, 0, 1, 1, 1}, {120, 100, 1, 32, 1, 1, 1}, {120, 100, 1, 1, 0, 1, 1},
      {120, 100, 1, 1, 25, 1, 1}, {120, 100, 1, 1, 1, 0, 1}, {120, 100, 1, 1, 1, 61, 1}, {120, 100, 1, 1, 1, 1, 61},
  };
  for (const Bytes& b : bad) {
    KvOracleDateFields f;
    EXPECT_FALSE(KvOracleDateDecode(b.data(), f))
        << int(b[0]) << " " << int(b[1]) << " " << int(b[2]) << " " << int(b[3]) << " " << int(b[4]) << " " << int(b[5])
        << " " << int(b[6]);
  }
}

}  // namespace
