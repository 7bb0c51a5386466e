// The behavioural suite against the recording back end, for both DBMS.
#include <memory>

#include "SQLBehaviour.h"
#include "SQLRecordingBackEnd.h"

namespace {
// Adapts a recording server to the interface through which the suite prepares and reads data. The
// server is installed in the constructor, so the object has to exist before the suite connects.
class RecordingBehaviourServer : public SQLBehaviourServer {
 public:
  RecordingBehaviourServer() : server_(std::make_shared<SQLRecordingServer>()) { server_->Install(); }
  void Exec(const std::string& sql) override { server_->Exec(sql); }
  int64_t QueryInt(const std::string& sql) override { return server_->QueryInt(sql); }

 private:
  std::shared_ptr<SQLRecordingServer> server_;
};

SQLBehaviourTarget Target(const char* name, SQLDbms dbms) {
  SQLBehaviourTarget t;
  t.name = name;
  t.dbms = dbms;
  t.user = "planner";
  t.password = "secret";
  t.dataSource = "recording";
  t.database = dbms == SQLDbms::SqlServer ? "scheduler" : "";
  // Every call builds and installs a new server, so the recorded tables and calls of one do not
  // carry over to the next.
  t.makeServer = [] { return std::make_unique<RecordingBehaviourServer>(); };
  return t;
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(Recording, SQLBehaviour,
                         ::testing::Values(Target("Oracle", SQLDbms::Oracle), Target("SqlServer", SQLDbms::SqlServer)),
                         SQLBehaviourName);
