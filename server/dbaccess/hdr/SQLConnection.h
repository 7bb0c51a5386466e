#pragma once
// One connection to the target database, on Oracle or SQL Server, with its
// child connection that hands out blocks of new ids from M_Sequence.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SQLValue.h"

class SQLBackEndConnection;
class SQLBackEndCursor;
class SQLSelect;
class SQLUpdate;

// The key of a connection in the registry. The password is not kept.
struct SQLConnectionParams {
  std::string user;
  std::string dataSource;
  std::string database;  // SQL Server only
  SQLConnection* child = nullptr;
  SQLConnection* owner = nullptr;
};

// What the connection options of a command line and the configuration's
// administration database resolve to.
struct SQLConnectionOptions {
  std::string user;
  std::string password;
  std::string dataSource;
  std::string database;
  SQLDbms dbms = SQLDbms::Oracle;
};
// /USER: /PSW: /DSN: /DB: /DBTYPE:, else admindatabase/@server, @servertype,
// @database, @user (SQL Server), @password. An unknown DBMS type raises
// SQLException with message 226014.
SQLConnectionOptions SQLResolveConnectionOptions(int argc, const char* const* argv);

class SQLConnection {
 public:
  explicit SQLConnection(bool makeCurrent = true, SQLDbms dbms = SQLDbms::Oracle, bool withoutChild = false);
  // Disconnects; a failure is reported, never thrown (use Close to see it).
  ~SQLConnection();
  SQLConnection(const SQLConnection&) = delete;
  SQLConnection& operator=(const SQLConnection&) = delete;

  void ConnectFromCommandLine(int argc, const char* const* argv);
  void Connect(const std::string& user, const std::string& password, const std::string& dataSource,
               const std::string& database);
  void Open(const char* user, const char* password, const char* dataSource, const char* database);
  // Disconnects now; a refused log-off raises SQLException (226009 on Oracle).
  void Close();

  // Whether the back end is available at all (always, once it exists).
  bool IsAvailable() const { return true; }
  bool Commit();
  bool Rollback();
  void SetAutoCommit(bool on);
  bool AutoCommit() const { return autoCommit_; }
  std::string DummyTable() const;
  bool ServerMakesIds() const { return false; }
  bool CommitClosesCursors();
  void AutoCommitIfCommitClosesCursors();
  // On the child: reserves count ids for the table; returns the first in id.
  void NextId(SQLId& id, const std::string& table, int32_t count);
  void ExecuteText(const std::string& text);
  std::string ColumnNameByPosition(const std::string& table, int32_t position);

  // Offered administration helpers. Names are checked as identifiers and the
  // password is never part of an error text.
  void CreateOracleUser(const std::string& user, const std::string& password, const std::string& tablespace,
                        const std::string& temporaryTablespace, bool dropFirst);
  void CreateSqlServerDatabase(const std::string& name, bool dropFirst, const std::vector<std::string>& filegroups);
  std::string SqlServerDataDirectory();
  bool ColumnExists(const std::string& tableDotColumn);

  static SQLConnection* Current();
  static const std::vector<SQLConnectionParams>& Registry();
  static size_t RegistryCount() { return Registry().size(); }
  bool IsRegistered() const;

  SQLDbms Dbms() const { return dbms_; }
  void SetDbms(SQLDbms dbms);
  SQLConnection* Child() const { return child_; }
  int32_t VendorVerified() const { return vendorVerified_; }
  bool Connected() const { return connected_; }
  bool IsChild() const { return isChild_; }
  const SQLConnectionParams& Params() const { return params_; }
  // The program name given to the server (SQL Server's APP=).
  void SetApplicationName(const std::string& argv0);

  // For the statements of this connection.
  SQLBackEndConnection* BackEnd() const { return backEnd_.get(); }

 private:
  void LogonBackEnd(const std::string& user, const std::string& password, const std::string& dataSource,
                    const std::string& database);
  void Complete(const std::string& user, const std::string& password, const std::string& dataSource,
                const std::string& database);
  void Disconnect();
  [[noreturn]] void RaiseConnectionError(const std::string& nativeMessage, int32_t code, const std::string& text);

  SQLDbms dbms_;
  bool withoutChild_;
  int32_t vendorVerified_ = 0;
  SQLConnectionParams params_;
  SQLConnection* child_ = nullptr;
  bool ownsChild_ = false;
  std::unique_ptr<SQLBackEndConnection> backEnd_;
  bool autoCommit_ = false;
  bool connected_ = false;
  bool isChild_ = false;
  bool registered_ = false;
  std::string applicationName_;
  std::unique_ptr<SQLSelect> sequenceSelect_;
  std::unique_ptr<SQLUpdate> sequenceUpdate_;
};

// The server's current date and time (connection null: the current one).
SQLTime SQLServerTime(SQLConnection* connection);
