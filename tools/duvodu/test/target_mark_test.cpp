// The run's mark on a SQL Server target: its batch through a driver that
// answers a batch as the server does, and the holder a refusal names, who
// holds the mark of this database and not of another on the same server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "RunStartup.h"
#include "TestTarget.h"
#include "odbcstandin/SessionHolder.h"
#include "odbcstandin/TestDataSources.h"
#include "sqlengine/Admin.h"
#include "sqlengine/Session.h"

namespace duvodu {

using duvodutest::TestTarget;
using odbcstandin::TestDataSources;

namespace {

// A child process holding the mark (the application lock) of a database
// until the guard ends.
class MarkHolder : public odbcstandin::SessionHolder {
 public:
  explicit MarkHolder(const std::string& database)
      : SessionHolder(database, [](sqlengine::Session& s) {
          s.Execute("SELECT standin_getapplock('duvodu')");
          return std::shared_ptr<void>();
        }) {}
};

TEST(TargetMark, TheBatchTakesTheMarkThroughADriverThatAnswersAsTheServer) {
  TestTarget target;
  const Status first = MarkTarget();
  EXPECT_TRUE(first.IsOk()) << first.Message();
  const Status again = MarkTarget();
  EXPECT_TRUE(again.IsOk()) << again.Message();  // held by this session already
}

// Another run holds the mark of another database of the same server ("a"
// sorts before the target's name, so that a server listing every database's
// locks names it first); the refusal names the holder of this database only.
TEST(TargetMark, TheRefusalNamesTheHolderOfThisDatabaseOnly) {
  TestTarget target;
  const auto& ds = TestDataSources::Get();
  sqlengine::CreateDatabase(ds.dataDirectory, "a_other");
  auto other =
      sqlengine::Session::Open(sqlengine::SqlServerDialect(),
                               {ds.dataDirectory, "a_other", TestDataSources::kUser, TestDataSources::kPassword, ""});
  other->Execute("SELECT standin_getapplock('duvodu')");
  MarkHolder holder(target.DatabaseName());
  ASSERT_TRUE(holder.Holding());
  const Status refused = MarkTarget();
  EXPECT_FALSE(refused.IsOk());
  const std::string& error = refused.Message();
  EXPECT_NE(error.find(", process " + std::to_string(holder.Pid()) + ","), std::string::npos) << error;
  other.reset();
  std::remove(sqlengine::DatabaseFile(ds.dataDirectory, "a_other").c_str());
  std::remove(sqlengine::SequenceFile(ds.dataDirectory, "a_other").c_str());
  std::remove((sqlengine::DatabaseFile(ds.dataDirectory, "a_other") + "-applock").c_str());
}

}  // namespace

}  // namespace duvodu
