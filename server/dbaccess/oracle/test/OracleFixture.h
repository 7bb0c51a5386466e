#pragma once
// The stand-in Oracle server with the back end registered: a fresh database
// per test, reached through the real loading path of the client library.
#include <memory>
#include <string>

#include "SQLOracleBackEnd.h"
#include "oci7standin/TestOracleServer.h"
#include "sqlengine/Session.h"

// Runs fixture SQL on the current database outside the client library.
class OracleFixtureSession {
 public:
  OracleFixtureSession() : session_(oci7standin::TestOracleServer::Get().Open()) {}
  void Exec(const std::string& sql) { session_->Execute(sql); }
  int64_t QueryInt(const std::string& sql) {
    auto s = session_->Prepare(sql);
    if (!s->Step()) throw std::runtime_error("no row: " + sql);
    return s->ColumnInt64(0);
  }
  sqlengine::Session& Session() { return *session_; }

 private:
  std::unique_ptr<sqlengine::Session> session_;
};

inline void OracleFreshServer() {
  oci7standin::TestOracleServer::Get().FreshDatabase();
  SQLRegisterOracleBackEnd();
}

// The fixture's column types on Oracle.
inline const char* kOracleItemTable =
    "CREATE TABLE T_ITEM (ITEMID NUMBER(10) PRIMARY KEY, NAME VARCHAR2(30) NOT NULL, QTY FLOAT, STAMP DATE, "
    "CODE NUMBER(10))";
