#pragma once
// A fresh target database for converter tests: the target schema loaded into
// a new database of the SQL Server stand-in (or, with Flavour::Oracle, of the
// Oracle stand-in), a connection to it made current, and a read-only query
// helper over the database file for assertions. One target per process at a
// time; the next one is a new database behind the same data sources.
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SQLConnection;

namespace duvodu {

namespace duvodutest {

// One row of a query: each value as text, std::nullopt for NULL.
using Row = std::vector<std::optional<std::string>>;

class TestTarget {
 public:
  enum class Flavour { SqlServer, Oracle };

  explicit TestTarget(Flavour flavour = Flavour::SqlServer);
  ~TestTarget();
  TestTarget(const TestTarget&) = delete;
  TestTarget& operator=(const TestTarget&) = delete;

  // The connection the converters use (SQLConnection::Current()).
  SQLConnection& Connection() { return *connection_; }
  Flavour GetFlavour() const { return flavour_; }
  // The stand-in's database files and the name the data source connects to.
  const std::string& DatabaseName() const { return name_; }
  std::string MainFile() const;

  // Reads through a session of its own, outside the connection under test;
  // sees what the connection committed. Throws std::runtime_error on bad SQL.
  std::vector<Row> Query(const std::string& sql) const;
  // The first column of the first row; "<none>" when no row, "<null>" for NULL.
  std::string QueryValue(const std::string& sql) const;
  long long Count(const std::string& table) const;
  // Runs a statement through that session (to seed or damage a target).
  void Execute(const std::string& sql) const;

  // A second connection to the same target (not made current).
  std::unique_ptr<SQLConnection> Connect(bool makeCurrent = false) const;

 private:
  struct Session;
  Flavour flavour_;
  std::string name_;
  std::string dataDirectory_;
  std::unique_ptr<SQLConnection> connection_;
  std::unique_ptr<Session> session_;
};

}  // namespace duvodutest

}  // namespace duvodu
