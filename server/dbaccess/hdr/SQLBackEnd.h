#pragma once
// The native side of the SQL layer: what a server's client interface must do
// for a connection and its statements. One implementation per client
// interface (ODBC for SQL Server, the Oracle call interface), plus test doubles.
// The SQL layer builds every SQL text itself; a back end runs texts, binds the
// caller's buffers described below and reports the server's errors. It never
// sees the layer's statement objects, and no client-library type appears here.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "SQLValue.h"

// An error reported by the server or its client library. The layer turns it
// into an SQLException whose text adds the statement's trace.
class SQLBackEndError : public std::runtime_error {
 public:
  // rowsProcessed: for an array execution, the rows written before the
  // (first) failing row (so it is also that row's index); -1 otherwise.
  // rowsApplied: the rows of the array the server wrote, the rows after a
  // failing one included where the server goes on past it; -1: rowsProcessed.
  SQLBackEndError(int32_t nativeCode, const std::string& message, int64_t rowsProcessed = -1, int64_t rowsApplied = -1)
      : std::runtime_error(message),
        nativeCode_(nativeCode),
        rowsProcessed_(rowsProcessed),
        rowsApplied_(rowsApplied < 0 ? rowsProcessed : rowsApplied) {}
  int32_t NativeCode() const noexcept { return nativeCode_; }
  int64_t RowsProcessed() const noexcept { return rowsProcessed_; }
  int64_t RowsApplied() const noexcept { return rowsApplied_; }

 private:
  int32_t nativeCode_;
  int64_t rowsProcessed_;
  int64_t rowsApplied_;
};

// A column of caller memory that the back end reads (parameters) or writes
// (output columns), one element per row.
//   SQLVT_STRING, SQLVT_LONG_RAW: `elementSize` bytes per row. A text
//       parameter is strnlen(element, elementSize) characters (it may fill
//       the element without a NUL); on output the back end writes at most
//       elementSize - 1 characters and the NUL. A long raw is elementSize
//       bytes exactly;
//   SQLVT_INT, SQLVT_UNSIGNED, SQLVT_ID, SQLVT_NULLABLE_INT, SQLVT_LONG:
//       4-byte integers (uint32_t for SQLVT_UNSIGNED);
//   SQLVT_DOUBLE: 8-byte doubles;
//   SQLVT_DATE, SQLVT_TIME: native dates of elementSize bytes (7 Oracle, 16
//       SQL Server, the layout of SQLDate).
// `indicators` holds one entry per row, -1 NULL and 0 a value, in the layer's
// own width; a back end keeps its native indicator storage (SQLLEN, sb2) itself
// and copies to and from this array at execution and fetch. Null means the
// values are never NULL (parameters of SQLVT_STRING, SQLVT_INT, SQLVT_UNSIGNED,
// SQLVT_DOUBLE, SQLVT_LONG_RAW, SQLVT_LONG).
struct SQLBufferBinding {
  int32_t position = 0;  // parameter number or output column number, from 1
  SQLValueType type = SQLVT_STRING;
  void* data = nullptr;  // row 0
  int32_t elementSize = 0;
  int32_t* indicators = nullptr;
  int32_t rows = 1;  // elements the arrays hold
};

// One native statement handle (ODBC statement, Oracle cursor data area).
class SQLBackEndCursor {
 public:
  virtual ~SQLBackEndCursor() = default;

  // SQL Server selects with the update-lock hint need a keyset-driven cursor
  // with lock concurrency; off restores static read-only. Oracle ignores it.
  virtual void SetRowLocking(bool on) = 0;
  // The next texts run as batches whose result is read once, in order:
  // SQL Server's forward-only cursor (a server cursor takes no batch), the
  // results without columns (row counts) before the rows passed over.
  // Oracle runs no batches.
  virtual void SetStreaming() {}
  // Parse (Oracle) or prepare (SQL Server) the text for Execute.
  virtual void Prepare(const std::string& text) = 0;
  // Bindings stay in force until the next call; they refer
  // to caller memory that the layer keeps alive and in place.
  virtual void BindParameters(std::span<const SQLBufferBinding> parameters) = 0;
  virtual void DefineColumns(std::span<const SQLBufferBinding> columns) = 0;
  // Runs the prepared text with the bound values. rows > 1 executes the
  // parameter arrays' rows 0 .. rows-1 as one array execution; the result is
  // the rows processed (affected rows for a single DML, 0 for a select). An
  // array row that fails throws SQLBackEndError with rowsProcessed = its index;
  // a partly failed array never counts as success. Oracle's "no data found" on
  // a select and the pieces of a long value are the back end's own business.
  virtual int64_t Execute(int32_t rows) = 0;
  // Runs a text without parameters (SQL Server's direct execution; Oracle
  // parses and executes). Output columns defined before apply to its rows.
  virtual int64_t ExecuteDirect(const std::string& text) = 0;
  // Fetches up to rows rows into the defined columns (row i at element i);
  // returns how many came, 0 at the end of the rows. A short array at the end
  // is delivered, then the next call returns 0.
  virtual int32_t Fetch(int32_t rows) = 0;
  // Ends the current result set or statement (ocan, SQLCloseCursor).
  virtual void CloseResults() = 0;
  // The native code of the last error on this cursor, 0 when none.
  virtual int32_t LastNativeCode() const = 0;
};

struct SQLLogonArgs {
  std::string user;
  std::string password;  // never logged, never put into an error text
  std::string dataSource;
  std::string database;  // SQL Server only
  std::string applicationName;
};

// One native connection (ODBC environment and connection handles, Oracle
// logon data area).
class SQLBackEndConnection {
 public:
  virtual ~SQLBackEndConnection() = default;

  virtual SQLDbms Dbms() const = 0;
  // Loads the client library once per process (Oracle); SQL Server: nothing.
  // A failure throws SQLBackEndError with code 0 and the layer's message text.
  virtual void LoadClientLibrary() = 0;
  // Logs on; a refusal throws SQLBackEndError with the server's message.
  virtual void Logon(const SQLLogonArgs& args) = 0;
  // The server's product name as the driver reports it (SQL Server's vendor check).
  virtual std::string DbmsName() = 0;
  virtual void SetAutoCommit(bool on) = 0;
  // A failure throws SQLBackEndError with the server's message.
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  // ODBC isolation values (1, 2, 4, 8). Oracle sets isolation through SQL text
  // and answers 0 / ignores.
  virtual int32_t GetIsolation() = 0;
  virtual void SetIsolation(int32_t odbcValue) = 0;
  // True unless cursors survive a commit.
  virtual bool CommitClosesCursors() = 0;
  // Ends the open transaction (commit under autocommit, else rollback) and
  // logs off. Oracle: a refused log-off throws SQLBackEndError. SQL Server
  // writes the driver's diagnostics to the log and throws nothing.
  virtual void Disconnect(bool autoCommit) = 0;
  virtual std::unique_ptr<SQLBackEndCursor> OpenCursor() = 0;
};

// Where connections get their back end: one factory per DBMS, registered by
// the program (or a test) before the first connect.
using SQLBackEndFactory = std::function<std::unique_ptr<SQLBackEndConnection>()>;
void SQLRegisterBackEnd(SQLDbms dbms, SQLBackEndFactory factory);
// Null when none is registered.
std::unique_ptr<SQLBackEndConnection> SQLCreateBackEnd(SQLDbms dbms);
