// A SQLite-backed emulation of a database server session, shared by the
// stand-in client libraries (ODBC driver, call-interface library). The server
// it plays is chosen by a dialect: its statement rewrite rules, its native
// error codes and texts and its catalog views.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sqlengine {

struct Dialect;
// The SQL Server dialect.
const Dialect& SqlServerDialect();
// The Oracle dialect.
const Dialect& OracleDialect();

// A failure as the emulated server reports it.
class EngineError : public std::runtime_error {
 public:
  EngineError(int native, std::string sqlState, const std::string& message);
  int Native() const { return native_; }
  const std::string& SqlState() const { return sqlState_; }

 private:
  int native_;
  std::string sqlState_;
};

struct SessionOptions {
  std::string dataDirectory;  // the folder holding the server's databases and logins
  std::string database;       // a database name of that folder
  std::string user;
  std::string password;
  std::string tracePath;  // every statement received is appended here, and the opening
                          // and closing of sessions as comments; empty: none
  // SQL Server as it is: a text column keeps the ANSI_PADDING it was created
  // with (ON: a target's columns are made by an installer), so the session's
  // setting trims nothing; a table created with it OFF is refused, not played.
  bool paddingFixedByColumn = false;
};

enum class ValueKind { Null, Integer, Real, Text, Blob };

class Session;
struct DateFields;

// One prepared statement. Session commands ("SET ...") prepare into a
// statement without result that takes effect when stepped.
class Statement {
 public:
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int ParameterCount() const;
  // The name of parameter `index` as written (":1"), empty for "?".
  std::string ParameterName(int index) const;
  void BindNull(int index);  // indexes from 1
  void BindInt64(int index, std::int64_t value);
  void BindDouble(int index, double value);
  void BindText(int index, std::string_view value);
  // As BindText, without a copy: the bytes stay as they are until the next
  // Step has returned.
  void BindTextInPlace(int index, std::string_view value);
  void BindBlob(int index, const void* data, std::size_t size);
  // As BindText of the date's DateText, which a date column's check need
  // not read back; false, with nothing bound, when DateText cannot write it.
  bool BindDate(int index, const DateFields& date);
  void ClearBindings();

  // Runs to the next row: true when a row is there, false at the end.
  bool Step();
  // Back to before the first row; bindings stay.
  void Reset();

  int ColumnCount() const;
  std::string ColumnName(int column) const;      // columns from 0
  std::string ColumnDeclType(int column) const;  // empty for expressions
  ValueKind ColumnKind(int column) const;
  std::int64_t ColumnInt64(int column) const;
  double ColumnDouble(int column) const;
  std::string_view ColumnText(int column) const;
  std::string_view ColumnBlob(int column) const;

  // Rows changed by the last completed data-changing step.
  std::int64_t Changes() const;
  const std::string& Text() const;  // the text as SQLite runs it

  struct Impl;

 private:
  friend class Session;
  explicit Statement(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

class Session {
 public:
  // Checks the login, opens the database and its sequence file; raises
  // EngineError with the server's login or database error.
  static std::unique_ptr<Session> Open(const Dialect& dialect, const SessionOptions& options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::unique_ptr<Statement> Prepare(std::string_view sql);
  void Execute(std::string_view sql);  // prepares and steps to the end

  // Autocommit on (the default) commits each statement; off opens a
  // transaction lazily before the first statement. Switching on commits.
  // Open results survive a commit and are closed by a rollback.
  void SetAutocommit(bool on);
  bool Autocommit() const;
  void Commit();
  void Rollback();
  bool InTransaction() const;

  // A parameter array under autocommit runs inside one savepoint so that it
  // costs one sync; rows done before a failing row stay.
  void BeginArray();
  void EndArray();

  void SetIsolation(int level) { isolation_ = level; }
  int Isolation() const { return isolation_; }
  int LockTimeoutMs() const;
  bool AnsiPadding() const;
  const std::string& Database() const;
  const std::string& User() const;
  const std::string& FilePath() const;
  const Dialect& GetDialect() const;

  struct Impl;

 private:
  explicit Session(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  int isolation_ = 2;
};

}  // namespace sqlengine
