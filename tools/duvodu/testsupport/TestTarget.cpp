/*
 * Builds a throw-away target database for a test and offers two ways into it: the connection the
 * converters use, and an engine session of its own for assertions and seeding. The constructor
 * copies the empty schema's files under a new name before anything opens them, then connects and
 * opens the session. The destructor lets go of both before it removes the files. Two process-wide
 * variables, a counter and a flag, keep names apart and refuse a second target while one is alive.
 */
#include "TestTarget.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "Notes.h"
#include "TestRun.h"
#include "SQLConnection.h"
#include "SQLOdbcBackEnd.h"
#include "SQLOracleBackEnd.h"
#include "oci7standin/TestOracleServer.h"
#include "odbcstandin/TestDataSources.h"
#include "sqlengine/Admin.h"
#include "sqlengine/Session.h"
#include "targetschema/EmptyTarget.h"

namespace duvodu {

namespace duvodutest {

// Defined here so that the header need not include the engine; the destructor must stay in this
// file too, where the type is complete.
struct TestTarget::Session {
  std::unique_ptr<sqlengine::Session> session;
};

namespace {

using oci7standin::TestOracleServer;
using odbcstandin::TestDataSources;

// Errors are swallowed because the destructor calls this: a file that is missing or cannot be
// removed is passed over.
void RemoveDatabase(const std::string& dataDirectory, const std::string& name) {
  std::error_code ignored;
  std::filesystem::remove(sqlengine::DatabaseFile(dataDirectory, name), ignored);
  std::filesystem::remove(sqlengine::SequenceFile(dataDirectory, name), ignored);
}

TestOracleServer& OracleServer() {
#ifdef KV_OCI7_STANDIN_LIBRARY_PATH
  // The last argument 0 keeps a value the environment already has. The variable is in place before
  // Get() is called.
  setenv("KV_OCI7_STANDIN_LIBRARY", KV_OCI7_STANDIN_LIBRARY_PATH, 0);
#endif
  return TestOracleServer::Get();
}

// Counts up and is never set back, so a second target is "target2" even after "target1" is gone.
int g_targets = 0;
// Set as the constructor's last step: a constructor that throws leaves it false, and another
// target may still be tried.
bool g_live = false;

}  // namespace

TestTarget::TestTarget(Flavour flavour) : flavour_(flavour), session_(std::make_unique<Session>()) {
  // Checked before the counter moves and before any file is copied, so a refused target leaves
  // nothing behind.
  if (g_live) throw std::logic_error("TestTarget: one target per process at a time");
  name_ = "target" + std::to_string(++g_targets);
  if (flavour_ == Flavour::SqlServer) {
    const auto& ds = TestDataSources::Get();
    dataDirectory_ = ds.dataDirectory;
    targetschema::CopyEmptyTarget("sqlserver", dataDirectory_, name_);
    SQLRegisterOdbcBackEnd();
    connection_ = std::make_unique<SQLConnection>(true, SQLDbms::SqlServer, false);
    // The data source is the same for each target, so the database name goes along as the last
    // argument; the Oracle branch passes "" there and names the database in the configuration
    // file.
    connection_->Connect(TestDataSources::kUser, TestDataSources::kPassword, TestDataSources::kDsn, name_);
    session_->session = sqlengine::Session::Open(
        sqlengine::SqlServerDialect(), {dataDirectory_, name_, TestDataSources::kUser, TestDataSources::kPassword, ""});
  } else {
    auto& server = OracleServer();
    dataDirectory_ = server.dataDirectory;
    targetschema::CopyEmptyTarget("oracle", dataDirectory_, name_);
    // The stream is a temporary: it replaces the previous target's settings and is closed at the
    // end of this statement, so the file is complete before Connect() below.
    std::ofstream(server.configPath) << "[" << TestOracleServer::kDataSource << "]\nDataDirectory=" << dataDirectory_
                                     << "\nDatabase=" << name_ << "\nTrace=" << server.folder << "/trace.log\n";
    // Open() below takes no name; the database is set on the server object beforehand.
    server.database = name_;
    SQLRegisterOracleBackEnd();
    connection_ = std::make_unique<SQLConnection>(true, SQLDbms::Oracle, false);
    connection_->Connect(TestOracleServer::kUser, TestOracleServer::kPassword, TestOracleServer::kDataSource, "");
    session_->session = server.Open();
  }
  connection_->SetAutoCommit(true);  // as duvodu runs without /NOAUTOCOMMIT
  g_live = true;
}

TestTarget::~TestTarget() {
  // The notes' batched statement lives on the target's connection: it must
  // end first, or the process's exit would close it after its connection.
  ResetNotes(duvodutest::CurrentTestRun());
  connection_.reset();
  session_.reset();
  RemoveDatabase(dataDirectory_, name_);
  g_live = false;
}

std::string TestTarget::MainFile() const { return sqlengine::DatabaseFile(dataDirectory_, name_); }

// Copies the whole result before returning, so no statement stays open afterwards. No rows give an
// empty vector; an engine error becomes a runtime_error that quotes the SQL.
std::vector<Row> TestTarget::Query(const std::string& sql) const {
  std::vector<Row> rows;
  try {
    auto st = session_->session->Prepare(sql);
    while (st->Step()) {
      Row row;
      for (int c = 0; c < st->ColumnCount(); ++c) {
        // The kind is asked first, so that NULL stays apart from an empty text.
        if (st->ColumnKind(c) == sqlengine::ValueKind::Null)
          row.emplace_back(std::nullopt);
        else
          row.emplace_back(std::string(st->ColumnText(c)));
      }
      rows.push_back(std::move(row));
    }
  } catch (const sqlengine::EngineError& e) {
    throw std::runtime_error("TestTarget: " + sql + ": " + e.what());
  }
  return rows;
}

std::string TestTarget::QueryValue(const std::string& sql) const {
  const auto rows = Query(sql);
  if (rows.empty() || rows[0].empty()) return "<none>";
  return rows[0][0] ? *rows[0][0] : "<null>";
}

// The name goes into the SQL as written, so "T WHERE ID > 5" counts a part of a table. COUNT(*)
// gives one row even for an empty table, so stoll gets a number.
long long TestTarget::Count(const std::string& table) const {
  return std::stoll(QueryValue("SELECT COUNT(*) FROM " + table));
}

void TestTarget::Execute(const std::string& sql) const {
  try {
    session_->session->Execute(sql);
  } catch (const sqlengine::EngineError& e) {
    throw std::runtime_error("TestTarget: " + sql + ": " + e.what());
  }
}

// The caller owns the connection and should end it before this target, whose destructor removes
// the files. Autocommit is not set here, unlike on the target's own connection.
std::unique_ptr<SQLConnection> TestTarget::Connect(bool makeCurrent) const {
  if (flavour_ == Flavour::SqlServer) {
    auto c = std::make_unique<SQLConnection>(makeCurrent, SQLDbms::SqlServer, false);
    c->Connect(TestDataSources::kUser, TestDataSources::kPassword, TestDataSources::kDsn, name_);
    return c;
  }
  auto c = std::make_unique<SQLConnection>(makeCurrent, SQLDbms::Oracle, false);
  c->Connect(TestOracleServer::kUser, TestOracleServer::kPassword, TestOracleServer::kDataSource, "");
  return c;
}

}  // namespace duvodutest

}  // namespace duvodu
