/*
 * Checks that the banner's dash lines match its title line, outer blanks included: 18 dashes for
 * Metric, 20 for Scenario.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "KVFRONTBanner.h"

TEST(FrontBanner, DashesAsLongAsTheTitleLine) {
  std::ostringstream metric, scenario;
  KvPrintBanner("Metric", metric);
  KvPrintBanner("Scenario", scenario);
  EXPECT_EQ(metric.str(), "------------------\n Vudurorir/Metric \n------------------\n\n");
  EXPECT_EQ(scenario.str(), "--------------------\n Vudurorir/Scenario \n--------------------\n\n");
}
