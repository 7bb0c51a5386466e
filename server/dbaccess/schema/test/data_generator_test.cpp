// Running a data generator library.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "KVCOREException.h"
#include "KvDataGenerator.h"

namespace {

TEST(DataGenerator, RunsTheExportWithBothTexts) {
  const std::string out = testing::TempDir() + "generator.out";
  std::remove(out.c_str());
  EXPECT_EQ(RunDataGenerator(KV_TEST_GENERATOR, out, "second"), "");
  std::stringstream text;
  text << std::ifstream(out).rdbuf();
  EXPECT_EQ(text.str(), out + "|second");
  std::remove(out.c_str());
}

TEST(DataGenerator, GeneratorExceptionBecomesText) {
  EXPECT_EQ(RunDataGenerator(KV_TEST_GENERATOR, "x", "fail"),
            "no metric rows\nUnhandled exception in Metric data generator.");
}

TEST(DataGenerator, LoadFailuresRaise) {
  struct Case {
    std::string library;
    std::string message;
  } cases[] = {
      {"/nonexistent/libgen.so", "Error loading Library \"/nonexistent/libgen.so\""},
      {KV_TEST_NO_RUN, "Error loading run function from dll."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    try {
      RunDataGenerator(c.library, "a", "b");
      ADD_FAILURE() << "no exception";
    } catch (const KvException& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
