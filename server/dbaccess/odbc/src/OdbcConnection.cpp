// The connection side: environment and connection handles, logon,
// transactions and log-off.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "OdbcCursor.h"
#include "OdbcDiag.h"
#include "SQLOdbcBackEnd.h"

namespace odbc {

namespace {

// Pooling is process-wide in the driver manager and set before the first environment.
void EnablePooling() {
  static std::once_flag once;
  std::call_once(once, [] {
    SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_CONNECTION_POOLING, reinterpret_cast<SQLPOINTER>(SQL_CP_ONE_PER_DRIVER),
                  SQL_IS_UINTEGER);
  });
}

class OdbcConnection : public SQLBackEndConnection {
 public:
  ~OdbcConnection() override { Release(); }

  SQLDbms Dbms() const override { return SQLDbms::SqlServer; }
  void LoadClientLibrary() override {}  // the driver manager is linked in

  void Logon(const SQLLogonArgs& args) override {
    Release();
    EnablePooling();
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
      throw SQLBackEndError(0, "The ODBC driver manager gave no environment handle");
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
      const Diagnostic d = FirstDiag(SQL_HANDLE_ENV, env_);
      Release();
      throw SQLBackEndError(d.native, d.message);
    }
    SQLSetConnectAttr(dbc_, SQL_ATTR_ODBC_CURSORS, reinterpret_cast<SQLPOINTER>(SQL_CUR_USE_DRIVER), SQL_IS_INTEGER);
    const std::string text = SQLOdbcConnectionString(args);
    SQLCHAR completed[1024];
    SQLSMALLINT completedLength = 0;
    const SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, (SQLCHAR*)text.c_str(), static_cast<SQLSMALLINT>(text.size()),
                                          completed, sizeof completed, &completedLength, SQL_DRIVER_NOPROMPT);
    // The completed string may echo the password: it is neither kept nor logged.
    std::memset(completed, 0, sizeof completed);
    if (!Succeeded(rc)) {
      const Diagnostic d = FirstDiag(SQL_HANDLE_DBC, dbc_);
      Release();
      throw SQLBackEndError(d.native, d.message.empty() ? "The data source refused the connection" : d.message);
    }
    session_ = std::make_shared<bool>(true);
  }

  std::string DbmsName() override {
    char name[50] = {};
    SQLSMALLINT length = 0;
    if (!Succeeded(SQLGetInfo(dbc_, SQL_DBMS_NAME, name, sizeof name, &length)))
      Raise(SQL_HANDLE_DBC, dbc_, "SQLGetInfo failed");
    return name;
  }

  void SetAutoCommit(bool on) override {
    const SQLRETURN rc =
        SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
    if (!Succeeded(rc)) Raise(SQL_HANDLE_DBC, dbc_, "SQLSetConnectAttr failed");
  }
  void Commit() override { EndTransaction(SQL_COMMIT); }
  void Rollback() override { EndTransaction(SQL_ROLLBACK); }

  int32_t GetIsolation() override {
    SQLUINTEGER level = 0;
    if (!Succeeded(SQLGetConnectAttr(dbc_, SQL_ATTR_TXN_ISOLATION, &level, SQL_IS_UINTEGER, nullptr)))
      Raise(SQL_HANDLE_DBC, dbc_, "SQLGetConnectAttr failed");
    return static_cast<int32_t>(level);
  }
  void SetIsolation(int32_t level) override {
    if (!Succeeded(SQLSetConnectAttr(dbc_, SQL_ATTR_TXN_ISOLATION,
                                     reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(level)), SQL_IS_UINTEGER)))
      Raise(SQL_HANDLE_DBC, dbc_, "SQLSetConnectAttr failed");
  }

  bool CommitClosesCursors() override {
    SQLUSMALLINT behaviour = 0;
    SQLGetInfo(dbc_, SQL_CURSOR_COMMIT_BEHAVIOR, &behaviour, sizeof behaviour, nullptr);
    return behaviour != SQL_CB_PRESERVE;
  }

  void Disconnect(bool autoCommit) override {
    if (dbc_ != SQL_NULL_HDBC && session_) {
      SQLEndTran(SQL_HANDLE_DBC, dbc_, autoCommit ? SQL_COMMIT : SQL_ROLLBACK);
      *session_ = false;  // statement handles go with the connection
      const SQLRETURN rc = SQLDisconnect(dbc_);
      if (rc < 0) {
        Diagnostic d;
        for (SQLSMALLINT i = 1; ReadDiag(SQL_HANDLE_DBC, dbc_, i, d); ++i)
          std::fprintf(stderr, "\nstate: %s\nerror code: %d\n%s\n", d.state.c_str(), static_cast<int>(d.native),
                       d.message.c_str());
      }
      session_.reset();
    }
    Release();
  }

  std::unique_ptr<SQLBackEndCursor> OpenCursor() override { return MakeCursor(dbc_, session_); }

 private:
  void EndTransaction(SQLSMALLINT completion) {
    if (!Succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc_, completion))) Raise(SQL_HANDLE_DBC, dbc_, "SQLEndTran failed");
  }
  // Frees the connection handle first, then the environment, each when there is one.
  void Release() {
    if (dbc_ != SQL_NULL_HDBC) {
      if (session_) {
        *session_ = false;
        SQLDisconnect(dbc_);  // a session is never leaked, whatever the path here
        session_.reset();
      }
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
      dbc_ = SQL_NULL_HDBC;
    }
    if (env_ != SQL_NULL_HENV) {
      SQLFreeHandle(SQL_HANDLE_ENV, env_);
      env_ = SQL_NULL_HENV;
    }
  }

  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  std::shared_ptr<bool> session_;  // true while connected; shared with the cursors
};

}  // namespace

}  // namespace odbc

std::unique_ptr<SQLBackEndConnection> SQLCreateOdbcBackEnd() { return std::make_unique<odbc::OdbcConnection>(); }

void SQLRegisterOdbcBackEnd() {
  SQLRegisterBackEnd(SQLDbms::SqlServer, [] { return SQLCreateOdbcBackEnd(); });
}
