// The behavioural suite of the SQL layer against the Oracle stand-in.
#include "OracleFixture.h"
#include "SQLBehaviour.h"

namespace {

class StandinBehaviourServer : public SQLBehaviourServer {
 public:
  void Exec(const std::string& sql) override { session_.Exec(sql); }
  int64_t QueryInt(const std::string& sql) override { return session_.QueryInt(sql); }

 private:
  OracleFixtureSession session_;
};

SQLBehaviourTarget Target() {
  SQLBehaviourTarget t;
  t.name = "OracleStandin";
  t.dbms = SQLDbms::Oracle;
  t.user = oci7standin::TestOracleServer::kUser;
  t.password = oci7standin::TestOracleServer::kPassword;
  t.dataSource = oci7standin::TestOracleServer::kDataSource;
  t.intType = "NUMBER(10)";
  t.textType = "VARCHAR2";
  t.doubleType = "FLOAT";
  t.dateType = "DATE";
  t.makeServer = [] {
    OracleFreshServer();
    return std::make_unique<StandinBehaviourServer>();
  };
  return t;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Oracle, SQLBehaviour, ::testing::Values(Target()), SQLBehaviourName);
