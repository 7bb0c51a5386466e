// A scaled happy (more than 1000 rows in one table) converted with
// /NOAUTOCOMMIT /BATCHSIZE:7 gives the rows of a run with the defaults, on
// each stand-in: the run crosses batch and fetch boundaries, and the steps
// that rely on their scope's commit see what they wrote.
#include <gtest/gtest.h>

#include <sstream>

#include "ConvertWork.h"

namespace duvodu {

using killtest::ConvertWork;
using killtest::RunResult;

namespace {

// The rows of the largest table of a Check() text.
long LargestTable(const std::string& tables) {
  std::istringstream in(tables);
  std::string word, name, digest;
  long rows = 0, largest = 0;
  while (in >> word >> name >> rows >> digest) largest = std::max(largest, rows);
  return largest;
}

class ScaledRun : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() { db_ = new killtest::ScaledHappy(5000); }
  static void TearDownTestSuite() { delete db_; }
  static killtest::ScaledHappy* db_;
};

killtest::ScaledHappy* ScaledRun::db_ = nullptr;

TEST_P(ScaledRun, NoAutoCommitAndSmallBatchesGiveTheSameRows) {
  const bool oracle = GetParam();
  std::string tables[2], snapshots[2];
  const std::vector<std::string> options[2] = {{}, {"/NOAUTOCOMMIT", "/BATCHSIZE:7"}};
  for (int i = 0; i < 2; ++i) {
    ConvertWork work(db_->SchemaPath(), oracle, options[i]);
    const RunResult r = work.Fresh();
    if (r.exitCode != 0) work.Keep();
    ASSERT_EQ(r.exitCode, 0) << r.log << "\nkept: " << work.Folder();
    const std::string check = work.Check();
    EXPECT_EQ(killtest::FaultLines(check), "") << i;
    tables[i] = killtest::TableLines(check);
    snapshots[i] = work.Snapshot(false);
  }
  EXPECT_GT(LargestTable(tables[0]), 1000);
  EXPECT_EQ(tables[1], tables[0]);
  EXPECT_EQ(killtest::SnapshotDiff(snapshots[1], snapshots[0]), "");
}

INSTANTIATE_TEST_SUITE_P(StandIns, ScaledRun, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Oracle" : "SqlServer"); });

}  // namespace

}  // namespace duvodu
