// The driver's handles. The driver manager owns the application's handles
// and calls these with the driver's own.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "ClientText.h"
#include "sqlengine/Session.h"

namespace odbcstandin {

struct DiagRecord {
  std::string state;
  SQLINTEGER native = 0;
  std::string message;
  SQLLEN row = SQL_NO_ROW_NUMBER;
};

struct Diag {
  std::vector<DiagRecord> records;
  SQLRETURN returnCode = SQL_SUCCESS;
  SQLLEN rowCount = 0;
};

// Every driver message starts with the driver and server components, as a server's driver writes them.
constexpr const char* kMessagePrefix = "[stand-in][SQL Server over SQLite]";

enum class HandleKind { Env = 0x454e5631, Dbc = 0x44424331, Stmt = 0x53544d31 };

struct Handle {
  explicit Handle(HandleKind k) : kind(k) {}
  HandleKind kind;
  Diag diag;
  SQLRETURN Add(const char* state, SQLINTEGER native, const std::string& message, SQLRETURN rc = SQL_ERROR,
                SQLLEN row = SQL_NO_ROW_NUMBER);
  SQLRETURN Add(const sqlengine::EngineError& e, SQLLEN row = SQL_NO_ROW_NUMBER);
};

struct Stmt;

struct Env : Handle {
  Env() : Handle(HandleKind::Env) {}
  SQLINTEGER odbcVersion = SQL_OV_ODBC3;
  std::set<struct Dbc*> connections;
};

struct Dbc : Handle {
  explicit Dbc(Env* e) : Handle(HandleKind::Dbc), env(e) {}
  Env* env;
  std::unique_ptr<sqlengine::Session> session;
  std::string dsn, user, database, dbmsName, application;
  bool autocommit = true;
  // A data source with RealServer=Yes: narrow text in the client's code set
  // (this converts it), fixed-length parameters padded to their column size.
  std::unique_ptr<ClientText> clientText;
  std::vector<std::string> filegroups;  // the database's, upper case
  bool nocount = false;  // SET NOCOUNT ON: no row counts, SQLRowCount -1 for a statement without a result
  SQLUSMALLINT cursorCommitBehavior = SQL_CB_PRESERVE;  // CursorCommitBehavior=Preserve/Close
  SQLUINTEGER isolation = SQL_TXN_READ_COMMITTED;
  std::map<SQLINTEGER, SQLULEN> otherAttributes;
  std::set<Stmt*> statements;
  void CloseCursors();
};

struct ParamBinding {
  SQLSMALLINT ioType = SQL_PARAM_INPUT;
  SQLSMALLINT cType = SQL_C_DEFAULT;
  SQLSMALLINT sqlType = SQL_VARCHAR;
  SQLULEN columnSize = 0;
  SQLPOINTER data = nullptr;
  SQLLEN bufferLength = 0;
  SQLLEN* indicator = nullptr;
};

struct ColBinding {
  SQLSMALLINT cType = SQL_C_DEFAULT;
  SQLPOINTER data = nullptr;
  SQLLEN bufferLength = 0;
  SQLLEN* indicator = nullptr;
};

struct Stmt : Handle {
  explicit Stmt(Dbc* d) : Handle(HandleKind::Stmt), dbc(d) {}
  Dbc* dbc;
  std::unique_ptr<sqlengine::Statement> statement;
  bool cursorOpen = false;  // a result is open
  bool rowPending = false;  // the engine's current row is not delivered yet
  bool atEnd = false;
  bool haveRow = false;   // a delivered row is current (for SQLGetData)
  int getDataColumn = 0;  // partial SQLGetData state
  SQLLEN getDataOffset = 0;
  std::map<SQLUSMALLINT, ParamBinding> params;
  std::map<SQLUSMALLINT, ColBinding> columns;
  // Statement attributes
  SQLULEN cursorType = SQL_CURSOR_FORWARD_ONLY, concurrency = SQL_CONCUR_READ_ONLY;
  SQLULEN paramsetSize = 1, paramBindType = SQL_PARAM_BIND_BY_COLUMN;
  SQLULEN* paramsProcessed = nullptr;
  SQLUSMALLINT* paramStatus = nullptr;
  SQLULEN* paramBindOffset = nullptr;
  SQLULEN rowArraySize = 1, rowBindType = SQL_BIND_BY_COLUMN;
  SQLULEN* rowsFetched = nullptr;
  SQLUSMALLINT* rowStatus = nullptr;
  SQLULEN* rowBindOffset = nullptr;
  SQLULEN maxLength = 0, maxRows = 0, queryTimeout = 0;
  SQLLEN rowCount = -1;
  // The SQL types of a catalog function's result columns; empty for others.
  std::vector<SQLSMALLINT> columnTypes;
  // A batch's results before its rows that are row counts (its statements
  // that count, the session's NOCOUNT off), each passed by SQLMoreResults.
  int batchCounts = 0, pendingCounts = 0;
  // A wide text parameter's value in the database's code page, by the
  // parameter's place in an execute's walk: SQLite reads it where it is
  // until the parameter is bound again, and its memory serves every row.
  std::vector<std::string> paramTexts;
  void CloseCursor();
};

// Checks a handle given by the driver manager.
template <class T>
T* As(SQLHANDLE h, HandleKind kind) {
  auto* handle = static_cast<Handle*>(h);
  if (!handle || handle->kind != kind) return nullptr;
  return static_cast<T*>(handle);
}

// A statement call's start: the handle checked, the last call's diagnostics gone.
inline Stmt* StartStatementCall(SQLHSTMT h) {
  Stmt* s = As<Stmt>(h, HandleKind::Stmt);
  if (s) s->diag.records.clear();
  return s;
}

// A call's end: its return code is kept for SQLGetDiagField.
inline SQLRETURN Done(Handle& h, SQLRETURN rc) {
  h.diag.returnCode = rc;
  return rc;
}

// Copies a text into an application buffer; SQL_SUCCESS_WITH_INFO (01004) when cut.
SQLRETURN PutText(Handle& h, const std::string& text, SQLPOINTER buffer, SQLLEN bufferLength, SQLLEN* length);

// Conversion of one engine value into a C buffer (fetch).
SQLRETURN PutValue(Stmt& s, int column, SQLSMALLINT cType, SQLPOINTER data, SQLLEN bufferLength, SQLLEN* indicator,
                   SQLLEN offset, SQLLEN* consumed);
// A bound parameter as an execute walks it: what is the same for every row
// of the array, worked out once.
struct ParamPlan {
  SQLUSMALLINT number = 0;
  SQLSMALLINT cType = SQL_C_CHAR;  // a default C type resolved by the SQL type
  SQLLEN bufferLength = 0;
  SQLLEN defaultLength = 0;         // the length of a value without an indicator
  size_t padTo = 0;                 // a fixed-length text's column size on a real server; 0: none
  bool fromClient = false;          // narrow text is read in the client's code set (a real server's driver)
  const char* data = nullptr;       // row 0's value, the bind offset applied; null when none is bound
  const char* indicator = nullptr;  // row 0's length or indicator; null when none is bound
  SQLULEN dataStride = 0, indicatorStride = 0;
  std::string* text = nullptr;  // the Stmt's buffer for the parameter's converted text
};
ParamPlan PlanParameter(const Stmt& s, SQLUSMALLINT number, const ParamBinding& p);
// Binds the parameters' values of row `row`; false with a diagnostic added
// at the first that cannot be bound. Texts are lent in place when the
// statement has no result (the application's buffers hold still while it runs).
// With `prefetchNext` each parameter's value of the next row is asked into
// the cache on the way: a row's step goes through enough of SQLite's memory
// to push the application's arrays out, and a value's first read would wait
// for memory.
bool BindParameterRow(Stmt& s, std::span<const ParamPlan> plans, SQLULEN row, bool prefetchNext, bool inPlace);
bool IsSupportedCType(SQLSMALLINT cType);
// The C type that SQL_C_DEFAULT stands for with a value of this SQL type.
SQLSMALLINT DefaultCType(SQLSMALLINT sqlType);
// The size of a fixed-size C type, 0 for character and binary buffers.
size_t FixedCTypeSize(SQLSMALLINT cType);
// The SQL type of a result column: the one the statement fixes (a catalog
// function's), else from its declared type or its current value.
SQLSMALLINT ColumnSqlType(const Stmt& s, int column);
SQLULEN ColumnSize(SQLSMALLINT sqlType);
// The column's size as SQLDescribeCol reports it: a text column's declared length.
SQLULEN ColumnLength(const Stmt& s, int column);
// The HY003 text, naming the C type the caller passed.
std::string ProgramTypeOutOfRange(SQLSMALLINT cType);

}  // namespace odbcstandin
