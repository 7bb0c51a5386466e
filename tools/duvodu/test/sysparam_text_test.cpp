// Reading ulvar.sys into code/value pairs, and the old product's integer
// parsing with 32-bit results.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "SysParam.h"

namespace duvodu {

namespace {

// Splits ulvar.sys text held in memory into codes and values, with no file or target involved. The
// tests below cover the three parts behind a revision: the split into values, NUMCDL values and
// warnings, the integer parsing, and the table from code to parameter number. Values stay text in
// the split; turning them into numbers is a separate step.
SysParamFileText Parse(const std::string& text) { return ParseSysParamText(text.data(), text.size()); }

TEST(SysParamText, LinesBecomeCodesAndValues) {
  struct Case {
    const char* name;
    std::string text;
    std::map<std::string, std::string> values;
    std::vector<std::string> numcdl;
    size_t warnings;
  } cases[] = {
      {"LF", "PREDBL=0.01\nUACEBT=0\n", {{"PREDBL", "0.01"}, {"UACEBT", "0"}}, {}, 0},
      {"CR LF drops the CR", "PREDBL=0.01\r\nRMPCDL=5\r\n", {{"PREDBL", "0.01"}, {"RMPCDL", "5"}}, {}, 0},
      {"last line without an end", "PREDBL=0.01", {{"PREDBL", "0.01"}}, {}, 0},
      {"key and value kept as they stand", " APOCDL= 2 \n", {{" APOCDL", " 2 "}}, {}, 0},
      {"first = splits", "A=b=c\n", {{"A", "b=c"}}, {}, 0},
      {"no = is no value", "comment line\n\r\n\n", {}, {}, 0},
      {"a repeated code keeps its last value", "EPUCDL=0\nEPUCDL=1\n", {{"EPUCDL", "1"}}, {}, 0},
      {"NUMCDL is not a value", "NUMCDL=0\r\nNUMCDL=12\n", {}, {"0", "12"}, 0},
      {"an over-long line is skipped", std::string(300, 'x') + "=1\nPREDBL=0.01\n", {{"PREDBL", "0.01"}}, {}, 1},
      {"255 characters is not over-long", "A=" + std::string(253, 'v') + "\r\n", {{"A", std::string(253, 'v')}}, {}, 0},
  };
  // In the longest accepted case, A= and 253 letters make 255 characters, and the CR LF after them
  // doesn't push the line over the limit.
  for (const Case& c : cases) {
    SysParamFileText got = Parse(c.text);
    EXPECT_EQ(got.values, c.values) << c.name;
    EXPECT_EQ(got.numcdlValues, c.numcdl) << c.name;
    EXPECT_EQ(got.warnings.size(), c.warnings) << c.name;
  }
  // An over-long line is warned about even without an =, and the warning counts lines from 1.
  SysParamFileText longLine = Parse("A=1\n" + std::string(300, 'y') + "\n");
  ASSERT_EQ(longLine.warnings.size(), 1u);
  EXPECT_NE(longLine.warnings[0].find("line 2"), std::string::npos) << longLine.warnings[0];
}

// Leading blanks and a sign are accepted, parsing stops at the first character that is no digit,
// and text without digits gives 0. Values beyond 32 bits stop at the nearest limit, even when they
// wouldn't fit in 64 bits.
TEST(SysParamText, IntegersParseAsTheOldProductAndSaturateAt32Bits) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"42", 42},
      {"  -7x", -7},
      {"+3", 3},
      {"abc", 0},
      {"", 0},
      {"3000000000", INT32_MAX},
      {"-3000000000", INT32_MIN},
      {"99999999999999999999999", INT32_MAX},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(ParamValueToLong(c.text), c.value) << c.text;
}

// Two codes may share a number, as DEVRCM and DNEVRC do with 48, and 0 is a real number (EPUCDL),
// so it can't stand for a code not found.
TEST(SysParamText, CodeTableHasItsLastNumberPerCode) {
  SysParamDuvodur parameters;
  const auto& codes = parameters.CodeTable();
  EXPECT_EQ(codes.size(), 88u);  // 89 rows, RMPCDL twice
  EXPECT_EQ(codes.at("RMPCDL"), 13);
  EXPECT_EQ(codes.at("DEVRCM"), 48);
  EXPECT_EQ(codes.at("DNEVRC"), 48);
  EXPECT_EQ(codes.at("EPUCDL"), 0);
  EXPECT_EQ(codes.count(" APOCDL"), 0u);
}

}  // namespace

}  // namespace duvodu
