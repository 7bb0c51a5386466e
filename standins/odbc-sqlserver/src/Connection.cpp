// Environment and connection entry points: handles, diagnostics, logon,
// information, attributes and transactions.
#include <odbcinst.h>
#include <sqlite3.h>

#include <strings.h>

#include <cctype>
#include <cstring>

#include "ConnectionString.h"
#include "Functions.h"
#include "sqlengine/RoundTrips.h"
#include "Handles.h"

using namespace odbcstandin;

namespace odbcstandin {

SQLRETURN Handle::Add(const char* state, SQLINTEGER native, const std::string& message, SQLRETURN rc, SQLLEN row) {
  diag.records.push_back({state, native, message, row});
  return rc;
}

SQLRETURN Handle::Add(const sqlengine::EngineError& e, SQLLEN row) {
  return Add(e.SqlState().c_str(), e.Native(), std::string(kMessagePrefix) + "[SQL Server]" + e.what(), SQL_ERROR, row);
}

void Dbc::CloseCursors() {
  for (Stmt* s : statements) s->CloseCursor();
}

void Stmt::CloseCursor() {
  if (statement) statement->Reset();
  cursorOpen = rowPending = haveRow = atEnd = false;
  pendingCounts = 0;
  getDataColumn = 0;
}

}  // namespace odbcstandin

namespace {

constexpr const char* kDriverName = "libkvsqlserverstandin.so";

Handle* AnyHandle(SQLSMALLINT type, SQLHANDLE h) {
  switch (type) {
    case SQL_HANDLE_ENV:
      return As<Env>(h, HandleKind::Env);
    case SQL_HANDLE_DBC:
      return As<Dbc>(h, HandleKind::Dbc);
    case SQL_HANDLE_STMT:
      return As<Stmt>(h, HandleKind::Stmt);
    default:
      return nullptr;
  }
}

SQLRETURN Start(Handle& h) {
  h.diag.records.clear();
  return SQL_SUCCESS;
}

std::string ProfileValue(const std::string& dsn, const char* key) {
  char buf[1024] = {};
  SQLGetPrivateProfileString(dsn.c_str(), key, "", buf, sizeof buf, "odbc.ini");
  return buf;
}

bool SameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }
bool YesValue(const std::string& v) { return SameText(v, "Yes") || SameText(v, "1") || SameText(v, "True"); }

SQLRETURN ConnectWith(Dbc& d, const ConnectionAttributes& a) {
  if (d.session) return d.Add("08002", 0, std::string(kMessagePrefix) + "Connection name in use");
  if (a.dsn.empty())
    return d.Add("IM002", 0,
                 std::string(kMessagePrefix) + "Data source name not found and no default driver specified");
  const std::string dataDirectory = ProfileValue(a.dsn, "DataDirectory");
  if (dataDirectory.empty())
    return d.Add("IM002", 0,
                 std::string(kMessagePrefix) + "Data source '" + a.dsn + "' has no DataDirectory attribute");
  sqlengine::SessionOptions o;
  o.dataDirectory = dataDirectory;
  o.database = a.database.empty() ? ProfileValue(a.dsn, "Database") : a.database;
  o.user = a.user;
  o.password = a.password;
  o.tracePath = ProfileValue(a.dsn, "Trace");
  const bool realServer = YesValue(ProfileValue(a.dsn, "RealServer"));
  // The target's columns were made by an installer, ANSI_PADDING ON: they keep it.
  o.paddingFixedByColumn = realServer;
  std::unique_ptr<ClientText> clientText;
  if (realServer) {
    clientText = std::make_unique<ClientText>(ProfileValue(a.dsn, "ClientCharset"));
    if (!clientText->Usable())
      return d.Add("IM002", 0,
                   std::string(kMessagePrefix) + "Data source '" + a.dsn +
                       "' names a client code set iconv does not know: " + clientText->CodeSet());
  }
  const std::string commitBehavior = ProfileValue(a.dsn, "CursorCommitBehavior");
  if (!commitBehavior.empty() && !SameText(commitBehavior, "Preserve") && !SameText(commitBehavior, "Close"))
    return d.Add("IM002", 0,
                 std::string(kMessagePrefix) + "Data source '" + a.dsn +
                     "': CursorCommitBehavior is Preserve or Close, not " + commitBehavior);
  try {
    d.session = sqlengine::Session::Open(sqlengine::SqlServerDialect(), o);
  } catch (const sqlengine::EngineError& e) {
    return d.Add(e);
  }
  d.session->SetAutocommit(d.autocommit);
  // Filegroups=A,B: the database's filegroups, the first the default (else PRIMARY and XRV_INDEX).
  d.filegroups.clear();
  std::string groups = ProfileValue(a.dsn, "Filegroups");
  if (groups.empty()) groups = "PRIMARY,XRV_INDEX";
  for (size_t from = 0; from <= groups.size();) {
    size_t to = groups.find(',', from);
    if (to == std::string::npos) to = groups.size();
    std::string name = groups.substr(from, to - from);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!name.empty()) d.filegroups.push_back(name);
    from = to + 1;
  }
  try {
    d.session->Execute("DELETE FROM temp.standin_filegroup_list");
    for (const std::string& name : d.filegroups)
      d.session->Execute("INSERT INTO temp.standin_filegroup_list VALUES ('" + name + "')");
  } catch (const sqlengine::EngineError& e) {
    d.session.reset();
    return d.Add(e);
  }
  d.clientText = std::move(clientText);
  d.cursorCommitBehavior = SameText(commitBehavior, "Close") ? SQL_CB_CLOSE : SQL_CB_PRESERVE;
  d.dsn = a.dsn;
  d.user = a.user;
  d.database = o.database;
  d.application = a.application;
  d.dbmsName = ProfileValue(a.dsn, "DbmsName");
  if (d.dbmsName.empty()) d.dbmsName = "Microsoft SQL Server";
  return SQL_SUCCESS;
}

std::string Text(SQLCHAR* s, SQLSMALLINT n) {
  if (!s) return {};
  return n == SQL_NTS ? std::string(reinterpret_cast<char*>(s))
                      : std::string(reinterpret_cast<char*>(s), static_cast<size_t>(n));
}

SQLRETURN PutSmallText(Handle& h, const std::string& text, SQLPOINTER buffer, SQLSMALLINT bufferLength,
                       SQLSMALLINT* length) {
  SQLLEN n = 0;
  const SQLRETURN rc = PutText(h, text, buffer, bufferLength, &n);
  if (length) *length = static_cast<SQLSMALLINT>(n);
  return rc;
}

template <class T>
SQLRETURN PutNumber(T value, SQLPOINTER buffer, SQLSMALLINT* length) {
  if (buffer) std::memcpy(buffer, &value, sizeof value);
  if (length) *length = sizeof value;
  return SQL_SUCCESS;
}

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  if (!output) return SQL_ERROR;
  *output = SQL_NULL_HANDLE;
  switch (type) {
    case SQL_HANDLE_ENV:
      *output = new Env;
      return SQL_SUCCESS;
    case SQL_HANDLE_DBC: {
      Env* e = As<Env>(input, HandleKind::Env);
      if (!e) return SQL_INVALID_HANDLE;
      Start(*e);
      auto* d = new Dbc(e);
      e->connections.insert(d);
      *output = d;
      return SQL_SUCCESS;
    }
    case SQL_HANDLE_STMT: {
      Dbc* d = As<Dbc>(input, HandleKind::Dbc);
      if (!d) return SQL_INVALID_HANDLE;
      Start(*d);
      if (!d->session) return Done(*d, d->Add("08003", 0, std::string(kMessagePrefix) + "Connection does not exist"));
      auto* s = new Stmt(d);
      d->statements.insert(s);
      *output = s;
      return SQL_SUCCESS;
    }
    default:
      return SQL_ERROR;
  }
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE h) {
  switch (type) {
    case SQL_HANDLE_ENV: {
      Env* e = As<Env>(h, HandleKind::Env);
      if (!e) return SQL_INVALID_HANDLE;
      if (!e->connections.empty())
        return Done(*e, e->Add("HY010", 0, std::string(kMessagePrefix) + "Function sequence error"));
      e->kind = HandleKind{};
      delete e;
      return SQL_SUCCESS;
    }
    case SQL_HANDLE_DBC: {
      Dbc* d = As<Dbc>(h, HandleKind::Dbc);
      if (!d) return SQL_INVALID_HANDLE;
      if (d->session) return Done(*d, d->Add("HY010", 0, std::string(kMessagePrefix) + "Function sequence error"));
      d->env->connections.erase(d);
      d->kind = HandleKind{};
      delete d;
      return SQL_SUCCESS;
    }
    case SQL_HANDLE_STMT:
      return FreeStatement(h);
    default:
      return SQL_ERROR;
  }
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV h, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  Env* e = As<Env>(h, HandleKind::Env);
  if (!e) return SQL_INVALID_HANDLE;
  Start(*e);
  if (attribute == SQL_ATTR_ODBC_VERSION) e->odbcVersion = static_cast<SQLINTEGER>(reinterpret_cast<SQLLEN>(value));
  return SQL_SUCCESS;  // pooling and the rest belong to the driver manager
}

SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV h, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER, SQLINTEGER* length) {
  Env* e = As<Env>(h, HandleKind::Env);
  if (!e) return SQL_INVALID_HANDLE;
  Start(*e);
  SQLINTEGER v = 0;
  if (attribute == SQL_ATTR_ODBC_VERSION)
    v = e->odbcVersion;
  else if (attribute == SQL_ATTR_OUTPUT_NTS)
    v = SQL_TRUE;
  else if (attribute != SQL_ATTR_CONNECTION_POOLING && attribute != SQL_ATTR_CP_MATCH)
    return Done(*e, e->Add("HY092", 0, std::string(kMessagePrefix) + "Invalid attribute/option identifier"));
  if (value) std::memcpy(value, &v, sizeof v);
  if (length) *length = sizeof v;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC h, SQLHWND, SQLCHAR* in, SQLSMALLINT inLength, SQLCHAR* out,
                                   SQLSMALLINT outMax, SQLSMALLINT* outLength, SQLUSMALLINT completion) {
  Dbc* d = As<Dbc>(h, HandleKind::Dbc);
  if (!d) return SQL_INVALID_HANDLE;
  sqlengine::RoundTrip(sqlengine::Trip::Logon);
  Start(*d);
  if (completion != SQL_DRIVER_NOPROMPT && completion != SQL_DRIVER_COMPLETE &&
      completion != SQL_DRIVER_COMPLETE_REQUIRED && completion != SQL_DRIVER_PROMPT)
    return Done(*d, d->Add("HY110", 0, std::string(kMessagePrefix) + "Invalid driver completion"));
  ConnectionAttributes a;
  std::string error;
  if (!ParseConnectionString(Text(in, inLength), a, error))
    return Done(*d, d->Add("08001", 0, std::string(kMessagePrefix) + error));
  SQLRETURN rc = ConnectWith(*d, a);
  if (rc != SQL_SUCCESS) return Done(*d, rc);
  // The completed string leaves the password out: it is handed back to callers who may show it.
  rc = PutSmallText(*d, CompletedConnectionString(a, d->database), out, outMax, outLength);
  return Done(*d, rc);
}

SQLRETURN SQL_API SQLConnect(SQLHDBC h, SQLCHAR* dsn, SQLSMALLINT dsnLength, SQLCHAR* user, SQLSMALLINT userLength,
                             SQLCHAR* password, SQLSMALLINT passwordLength) {
  Dbc* d = As<Dbc>(h, HandleKind::Dbc);
  if (!d) return SQL_INVALID_HANDLE;
  sqlengine::RoundTrip(sqlengine::Trip::Logon);
  Start(*d);
  ConnectionAttributes a;
  a.dsn = Text(dsn, dsnLength);
  a.user = Text(user, userLength);
  a.password = Text(password, passwordLength);
  return Done(*d, ConnectWith(*d, a));
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC h) {
  Dbc* d = As<Dbc>(h, HandleKind::Dbc);
  if (!d) return SQL_INVALID_HANDLE;
  Start(*d);
  if (!d->session) return Done(*d, d->Add("08003", 0, std::string(kMessagePrefix) + "Connection does not exist"));
  if (!d->autocommit && d->session->InTransaction())
    return Done(*d, d->Add("25000", 0, std::string(kMessagePrefix) + "Invalid transaction state"));
  while (!d->statements.empty()) FreeStatement(*d->statements.begin());
  d->session.reset();
  sqlengine::WriteRoundTrips();
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT completion) {
  std::vector<Dbc*> targets;
  sqlengine::RoundTrip(sqlengine::Trip::EndTransaction);
  if (type == SQL_HANDLE_ENV) {
    Env* e = As<Env>(h, HandleKind::Env);
    if (!e) return SQL_INVALID_HANDLE;
    Start(*e);
    targets.assign(e->connections.begin(), e->connections.end());
  } else if (Dbc* d = As<Dbc>(h, HandleKind::Dbc)) {
    Start(*d);
    if (!d->session) return Done(*d, d->Add("08003", 0, std::string(kMessagePrefix) + "Connection does not exist"));
    targets.push_back(d);
  } else {
    return SQL_INVALID_HANDLE;
  }
  SQLRETURN rc = SQL_SUCCESS;
  for (Dbc* d : targets) {
    if (!d->session) continue;
    try {
      if (completion == SQL_COMMIT) {
        if (d->cursorCommitBehavior == SQL_CB_CLOSE) d->CloseCursors();
        d->session->Commit();
      } else {
        d->CloseCursors();
        d->session->Rollback();
      }
    } catch (const sqlengine::EngineError& e) {
      rc = Done(*d, d->Add(e));
    }
  }
  return rc;
}

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT record, SQLCHAR* state, SQLINTEGER* native,
                                SQLCHAR* message, SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  Handle* handle = AnyHandle(type, h);
  if (!handle) return SQL_INVALID_HANDLE;
  if (record < 1) return SQL_ERROR;
  if (static_cast<size_t>(record) > handle->diag.records.size()) return SQL_NO_DATA;
  const DiagRecord& r = handle->diag.records[static_cast<size_t>(record - 1)];
  if (state) std::memcpy(state, r.state.c_str(), 6);
  if (native) *native = r.native;
  SQLLEN n = 0;
  Handle scratch(HandleKind::Env);
  const SQLRETURN rc = PutText(scratch, r.message, message, bufferLength, &n);
  if (textLength) *textLength = static_cast<SQLSMALLINT>(n);
  return rc;
}

SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER info,
                                  SQLSMALLINT bufferLength, SQLSMALLINT* length) {
  Handle* handle = AnyHandle(type, h);
  if (!handle) return SQL_INVALID_HANDLE;
  Handle scratch(HandleKind::Env);
  switch (field) {
    case SQL_DIAG_NUMBER:
      return PutNumber<SQLINTEGER>(static_cast<SQLINTEGER>(handle->diag.records.size()), info, length);
    case SQL_DIAG_RETURNCODE:
      return PutNumber<SQLRETURN>(handle->diag.returnCode, info, length);
    case SQL_DIAG_ROW_COUNT: {
      Stmt* s = As<Stmt>(h, HandleKind::Stmt);
      return PutNumber<SQLLEN>(s ? s->rowCount : 0, info, length);
    }
    case SQL_DIAG_CURSOR_ROW_COUNT:
      return PutNumber<SQLLEN>(0, info, length);
    case SQL_DIAG_DYNAMIC_FUNCTION:
      return PutSmallText(scratch, "", info, bufferLength, length);
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
      return PutNumber<SQLINTEGER>(SQL_DIAG_UNKNOWN_STATEMENT, info, length);
    default:
      break;
  }
  if (record < 1) return SQL_ERROR;
  if (static_cast<size_t>(record) > handle->diag.records.size()) return SQL_NO_DATA;
  const DiagRecord& r = handle->diag.records[static_cast<size_t>(record - 1)];
  switch (field) {
    case SQL_DIAG_SQLSTATE:
      return PutSmallText(scratch, r.state, info, bufferLength, length);
    case SQL_DIAG_NATIVE:
      return PutNumber<SQLINTEGER>(r.native, info, length);
    case SQL_DIAG_MESSAGE_TEXT:
      return PutSmallText(scratch, r.message, info, bufferLength, length);
    case SQL_DIAG_ROW_NUMBER:
      return PutNumber<SQLLEN>(r.row, info, length);
    case SQL_DIAG_COLUMN_NUMBER:
      return PutNumber<SQLINTEGER>(SQL_NO_COLUMN_NUMBER, info, length);
    case SQL_DIAG_CLASS_ORIGIN:
    case SQL_DIAG_SUBCLASS_ORIGIN:
      return PutSmallText(scratch, r.state.compare(0, 2, "IM") == 0 ? "ODBC 3.0" : "ISO 9075", info, bufferLength,
                          length);
    case SQL_DIAG_CONNECTION_NAME:
    case SQL_DIAG_SERVER_NAME:
      return PutSmallText(scratch, "", info, bufferLength, length);
    default:
      return SQL_ERROR;
  }
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC h, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT bufferLength,
                             SQLSMALLINT* length) {
  Dbc* d = As<Dbc>(h, HandleKind::Dbc);
  if (!d) return SQL_INVALID_HANDLE;
  Start(*d);
  auto text = [&](const std::string& t) { return Done(*d, PutSmallText(*d, t, value, bufferLength, length)); };
  auto u16 = [&](SQLUSMALLINT v) { return PutNumber<SQLUSMALLINT>(v, value, length); };
  auto u32 = [&](SQLUINTEGER v) { return PutNumber<SQLUINTEGER>(v, value, length); };
  switch (type) {
    case SQL_DBMS_NAME:
      return text(d->dbmsName);
    case SQL_DBMS_VER:
      return text(std::string("stand-in over SQLite ") + sqlite3_libversion());
    case SQL_DRIVER_NAME:
      return text(kDriverName);
    case SQL_DRIVER_VER:
      return text("01.00.0000");
    case SQL_DRIVER_ODBC_VER:
      return text("03.00");
    case SQL_DATA_SOURCE_NAME:
      return text(d->dsn);
    case SQL_DATABASE_NAME:
      return text(d->database);
    case SQL_USER_NAME:
      return text(d->user);
    case SQL_SERVER_NAME:
      return text(d->session ? d->session->FilePath() : std::string());
    case SQL_DATA_SOURCE_READ_ONLY:
      return text("N");
    case SQL_IDENTIFIER_QUOTE_CHAR:
      return text("\"");
    case SQL_SEARCH_PATTERN_ESCAPE:
      return text("\\");
    case SQL_CATALOG_NAME_SEPARATOR:
      return text(".");
    case SQL_CATALOG_TERM:
      return text("database");
    case SQL_SCHEMA_TERM:
      return text("owner");
    case SQL_TABLE_TERM:
      return text("table");
    case SQL_PROCEDURE_TERM:
      return text("");
    case SQL_CATALOG_NAME:
      return text("N");
    case SQL_ACCESSIBLE_TABLES:
    case SQL_ACCESSIBLE_PROCEDURES:
      return text("Y");
    case SQL_MULT_RESULT_SETS:
    case SQL_PROCEDURES:
    case SQL_OUTER_JOINS:
      return text(type == SQL_OUTER_JOINS ? "Y" : "N");
    case SQL_NEED_LONG_DATA_LEN:
    case SQL_ROW_UPDATES:
    case SQL_DESCRIBE_PARAMETER:
      return text("N");
    case SQL_CURSOR_COMMIT_BEHAVIOR:
      return u16(d->cursorCommitBehavior);
    case SQL_CURSOR_ROLLBACK_BEHAVIOR:
      return u16(SQL_CB_CLOSE);
    case SQL_TXN_CAPABLE:
      return u16(SQL_TC_ALL);
    case SQL_MAX_DRIVER_CONNECTIONS:
    case SQL_MAX_CONCURRENT_ACTIVITIES:
      return u16(0);
    case SQL_MAX_COLUMN_NAME_LEN:
    case SQL_MAX_TABLE_NAME_LEN:
    case SQL_MAX_SCHEMA_NAME_LEN:
    case SQL_MAX_CATALOG_NAME_LEN:
    case SQL_MAX_CURSOR_NAME_LEN:
      return u16(128);
    case SQL_NON_NULLABLE_COLUMNS:
      return u16(SQL_NNC_NON_NULL);
    case SQL_CONCAT_NULL_BEHAVIOR:
      return u16(SQL_CB_NULL);
    case SQL_IDENTIFIER_CASE:
      return u16(SQL_IC_MIXED);
    case SQL_QUOTED_IDENTIFIER_CASE:
      return u16(SQL_IC_MIXED);
    case SQL_DEFAULT_TXN_ISOLATION:
      return u32(SQL_TXN_READ_COMMITTED);
    case SQL_TXN_ISOLATION_OPTION:
      return u32(SQL_TXN_READ_UNCOMMITTED | SQL_TXN_READ_COMMITTED | SQL_TXN_REPEATABLE_READ | SQL_TXN_SERIALIZABLE);
    case SQL_GETDATA_EXTENSIONS:
      return u32(SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER);
    case SQL_PARAM_ARRAY_ROW_COUNTS:
      return u32(SQL_PARC_BATCH);
    case SQL_PARAM_ARRAY_SELECTS:
      return u32(SQL_PAS_NO_SELECT);
    case SQL_SCROLL_OPTIONS:
      return u32(SQL_SO_FORWARD_ONLY | SQL_SO_STATIC | SQL_SO_KEYSET_DRIVEN);
    case SQL_CURSOR_SENSITIVITY:
      return u32(SQL_INSENSITIVE);
    case SQL_ODBC_INTERFACE_CONFORMANCE:
      return u32(SQL_OIC_CORE);
    case SQL_SQL_CONFORMANCE:
      return u32(SQL_SC_SQL92_ENTRY);
    case SQL_ASYNC_MODE:
      return u32(SQL_AM_NONE);
    case SQL_MAX_ASYNC_CONCURRENT_STATEMENTS:
      return u32(0);
    case SQL_BATCH_SUPPORT:
    case SQL_BATCH_ROW_COUNT:
      return u32(0);
    case SQL_BOOKMARK_PERSISTENCE:
    case SQL_STATIC_SENSITIVITY:
    case SQL_LOCK_TYPES:
    case SQL_POS_OPERATIONS:
      return u32(0);
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1:
    case SQL_STATIC_CURSOR_ATTRIBUTES1:
    case SQL_KEYSET_CURSOR_ATTRIBUTES1:
      return u32(SQL_CA1_NEXT);
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2:
    case SQL_STATIC_CURSOR_ATTRIBUTES2:
    case SQL_KEYSET_CURSOR_ATTRIBUTES2:
      return u32(SQL_CA2_READ_ONLY_CONCURRENCY | SQL_CA2_LOCK_CONCURRENCY);
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES1:
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES2:
      return u32(0);
    case SQL_TIMEDATE_FUNCTIONS:
      return u32(SQL_FN_TD_NOW);
    case SQL_STRING_FUNCTIONS:
    case SQL_NUMERIC_FUNCTIONS:
    case SQL_SYSTEM_FUNCTIONS:
    case SQL_CONVERT_FUNCTIONS:
      return u32(0);
    case SQL_OJ_CAPABILITIES:
      return u32(SQL_OJ_LEFT);
    case SQL_TXN_ISOLATION:
      return u32(d->isolation);
    default:
      return Done(*d, d->Add("HY096", 0, std::string(kMessagePrefix) + "Information type out of range"));
  }
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC h, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  Dbc* d = As<Dbc>(h, HandleKind::Dbc);
  if (!d) return SQL_INVALID_HANDLE;
  Start(*d);
  const SQLULEN v = reinterpret_cast<SQLULEN>(value);
  switch (attribute) {
    case SQL_ATTR_AUTOCOMMIT:
      d->autocommit = v == SQL_AUTOCOMMIT_ON;
      if (d->session) {
        try {
          d->session->SetAutocommit(d->autocommit);
        } catch (const sqlengine::EngineError& e) {
          return Done(*d, d->Add(e));
        }
      }
      return SQL_SUCCESS;
    case SQL_ATTR_TXN_ISOLATION:
      if (v != SQL_TXN_READ_UNCOMMITTED && v != SQL_TXN_READ_COMMITTED && v != SQL_TXN_REPEATABLE_READ &&
          v != SQL_TXN_SERIALIZABLE)
        return Done(*d, d->Add("HY024", 0, std::string(kMessagePrefix) + "Invalid attribute value"));
      d->isolation = static_cast<SQLUINTEGER>(v);
      if (d->session) d->session->SetIsolation(static_cast<int>(v));
      return SQL_SUCCESS;
    case SQL_ATTR_CURRENT_CATALOG:
      return Done(*d, d->Add("HYC00", 0, std::string(kMessagePrefix) + "Optional feature not implemented"));
    default:
      d->otherAttributes[attribute] = v;  // time-outs, access mode and the like: kept, not played
      return SQL_SUCCESS;
  }
}

SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC h, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                    SQLINTEGER* length) {
  Dbc* d = As<Dbc>(h, HandleKind::Dbc);
  if (!d) return SQL_INVALID_HANDLE;
  Start(*d);
  SQLUINTEGER v = 0;
  switch (attribute) {
    case SQL_ATTR_AUTOCOMMIT:
      v = d->autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
      break;
    case SQL_ATTR_TXN_ISOLATION:
      v = d->isolation;
      break;
    case SQL_ATTR_CONNECTION_DEAD:
      v = d->session ? SQL_CD_FALSE : SQL_CD_TRUE;
      break;
    case SQL_ATTR_CURRENT_CATALOG: {
      SQLLEN n = 0;
      const SQLRETURN rc = PutText(*d, d->database, value, bufferLength, &n);
      if (length) *length = static_cast<SQLINTEGER>(n);
      return Done(*d, rc);
    }
    default: {
      auto it = d->otherAttributes.find(attribute);
      if (it == d->otherAttributes.end())
        return Done(*d, d->Add("HY092", 0, std::string(kMessagePrefix) + "Invalid attribute/option identifier"));
      v = static_cast<SQLUINTEGER>(it->second);
    }
  }
  if (value) std::memcpy(value, &v, sizeof v);
  if (length) *length = sizeof v;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetFunctions(SQLHDBC h, SQLUSMALLINT id, SQLUSMALLINT* supported) {
  Dbc* d = As<Dbc>(h, HandleKind::Dbc);
  if (!d) return SQL_INVALID_HANDLE;
  Start(*d);
  if (!supported) return SQL_SUCCESS;
  if (id == SQL_API_ODBC3_ALL_FUNCTIONS) {
    std::memset(supported, 0, sizeof(SQLUSMALLINT) * SQL_API_ODBC3_ALL_FUNCTIONS_SIZE);
    for (SQLUSMALLINT f : ExportedFunctions()) supported[f >> 4] |= static_cast<SQLUSMALLINT>(1 << (f & 0xF));
  } else if (id == SQL_API_ALL_FUNCTIONS) {
    std::memset(supported, 0, sizeof(SQLUSMALLINT) * 100);
    for (SQLUSMALLINT f : ExportedFunctions())
      if (f < 100) supported[f] = SQL_TRUE;
  } else {
    *supported = SQL_FALSE;
    for (SQLUSMALLINT f : ExportedFunctions())
      if (f == id) *supported = SQL_TRUE;
  }
  return SQL_SUCCESS;
}

}  // extern "C"
