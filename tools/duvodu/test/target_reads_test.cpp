// The converters' reads of the target: the ids of many rows come in arrays,
// so that over a network a read costs round trips by the thousand rows.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <string>

#include "SQLConnection.h"
#include "TargetReads.h"
#include "TestTarget.h"

namespace duvodu {

namespace {

using duvodutest::TestTarget;

std::map<std::string, long> Trips(const std::string& path) {
  std::map<std::string, long> counts;
  std::ifstream in(path);
  std::string kind;
  long n = 0;
  while (in >> kind >> n) counts[kind] = n;
  return counts;
}

TEST(TargetReads, TheIdsOfManyRowsComeInArrays) {
  TestTarget target;
  target.Execute("BEGIN TRANSACTION");
  for (int i = 1; i <= 2500; ++i)
    target.Execute("INSERT INTO M_FIRMALLOCATION (FIRMALLOCID, QTY) VALUES (" + std::to_string(i) + ", " +
                   std::to_string(i % 3) + ")");
  target.Execute("COMMIT");
  const std::string path = testing::TempDir() + "target-reads-trips.txt";
  setenv("KV_STANDIN_ROUND_TRIPS", path.c_str(), 1);
  std::vector<SQLId> ids;
  // The counts are the process's: a connection's disconnect first writes those so far.
  target.Connect(false).reset();
  const auto before = Trips(path);
  {
    // A connection of its own: its disconnect writes the driver's counts.
    const auto connection = target.Connect(true);
    ids = SelectTargetIds({"M_FIRMALLOCATION"}, "M_FIRMALLOCATION.FIRMALLOCID", "M_FIRMALLOCATION.QTY > 0");
  }
  unsetenv("KV_STANDIN_ROUND_TRIPS");
  const auto after = Trips(path);
  const auto delta = [&](const char* kind) {
    const auto a = after.find(kind), b = before.find(kind);
    return (a == after.end() ? 0 : a->second) - (b == before.end() ? 0 : b->second);
  };
  ASSERT_EQ(ids.size(), 1667u);  // the rows whose QTY is 1 or 2
  for (size_t k = 0; k < ids.size(); ++k) ASSERT_EQ(ids[k].value, static_cast<int32_t>(k + k / 2 + 1)) << k;
  EXPECT_EQ(delta("fetch-row"), 0);
  EXPECT_EQ(delta("fetch-block"), 2);  // a full array and the last part
}

}  // namespace

}  // namespace duvodu
