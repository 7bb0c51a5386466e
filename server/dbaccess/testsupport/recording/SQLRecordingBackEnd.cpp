/*
 * Runs the SQL layer's calls against shared in-memory SQLite databases and keeps a list of what
 * was asked. A server object owns the databases, the call list and the planned failures; the
 * connections and cursors it hands out share it. Most operations record themselves first and then
 * call CheckFail, so a call made to fail still appears in the list. A cursor translates its text
 * to SQLite's dialect, binds the caller's row buffers on execution and writes result rows back
 * into the caller's column buffers on fetch. Logon must come before any statement, because it
 * opens the SQLite handle that the cursors use.
 */
#include "SQLRecordingBackEnd.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <regex>
#include <stdexcept>

#include "KvOracleDate.h"

namespace {

std::atomic<int> serverCounter{0};

std::string Upper(std::string s) {
  // toupper is undefined for negative values, so a char above 127 must pass through unsigned char
  // first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The fields add up to 16 bytes without padding (2 + 5 * 2 + 4), so the struct can be copied to
// and from the timestamp buffer as a whole. Adding or reordering fields breaks that.
struct OdbcTs {
  int16_t year;
  uint16_t month, day, hour, minute, second;
  uint32_t fraction;
};

// Native date bytes (7 Oracle, 16 SQL Server) to ISO text and back.
std::string DateToIso(const unsigned char* e, int32_t size) {
  int y, mo, d, h, mi, s;
  if (size == KV_ORACLE_DATE_SIZE) {
    KvOracleDateFields f;
    KvOracleDateDecode(e, f);
    y = f.year;
    mo = f.month;
    d = f.day;
    h = f.hour;
    mi = f.minute;
    s = f.second;
  } else {
    OdbcTs ts;
    std::memcpy(&ts, e, sizeof ts);
    y = ts.year;
    mo = ts.month;
    d = ts.day;
    h = ts.hour;
    mi = ts.minute;
    s = ts.second;
  }
  // Six ints of up to 11 characters, five separators and the terminator need 72 bytes at most, so
  // even nonsense field values fit.
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return buffer;
}

bool IsoToDate(const char* text, unsigned char* e, int32_t size) {
  int y, mo, d, h = 0, mi = 0, s = 0;
  // The date part is required and the time is optional: "2007-03-05" yields three fields and means
  // midnight. With fewer than three the buffer stays untouched and the caller decides what to do.
  if (std::sscanf(text, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) < 3) return false;
  std::memset(e, 0, static_cast<size_t>(size));
  if (size == KV_ORACLE_DATE_SIZE) {
    KvOracleDateEncode({y, mo, d, h, mi, s}, e);
  } else {
    OdbcTs ts{static_cast<int16_t>(y),
              static_cast<uint16_t>(mo),
              static_cast<uint16_t>(d),
              static_cast<uint16_t>(h),
              static_cast<uint16_t>(mi),
              static_cast<uint16_t>(s),
              0};
    std::memcpy(e, &ts, sizeof ts);
  }
  return true;
}

// Reads the code and message from the handle, so it must be called before another SQLite call on
// that handle replaces them. For an array execution, rows is the zero-based index of the failing
// row, which equals the number of rows done before it.
[[noreturn]] void ThrowSqlite(sqlite3* db, int64_t rows = -1) {
  throw SQLBackEndError(sqlite3_extended_errcode(db), sqlite3_errmsg(db), rows);
}

class RecordingCursor;

class RecordingConnection : public SQLBackEndConnection {
 public:
  // The number is taken at construction, not at Logon, and it is read through server_, so server_
  // must stay declared before number_.
  RecordingConnection(std::shared_ptr<SQLRecordingServer> server, SQLDbms dbms)
      : server_(std::move(server)), dbms_(dbms), number_(server_->NextConnectionNumber()) {}
  ~RecordingConnection() override {
    // The _v2 close postpones the release while a cursor still holds an unfinalized statement, so
    // the cursor can finalize it later.
    if (db_) sqlite3_close_v2(db_);
  }

  SQLDbms Dbms() const override { return dbms_; }
  void LoadClientLibrary() override {
    Record("LoadClientLibrary");
    server_->CheckFail("LoadClientLibrary");
  }
  void Logon(const SQLLogonArgs& args) override {
    Record("Logon",
           "user=" + args.user + ";dsn=" + args.dataSource + ";db=" + args.database + ";app=" + args.applicationName);
    server_->CheckFail("Logon");
    server_->lastLogonUser = args.user;
    // Opened without the create flag: the server's own handle has already created the database
    // under this URI. If opening fails, db_ still carries the error text and the destructor closes
    // it.
    if (sqlite3_open_v2(server_->Uri().c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) != SQLITE_OK)
      ThrowSqlite(db_);
    sqlite3_busy_timeout(db_, 2000);
    // The sequence table lives in a database of its own. SQLite allows one writer per shared
    // cache, so one connection can update M_SEQUENCE while another has uncommitted rows in the
    // main database. Unqualified M_SEQUENCE resolves here because the main database has no such
    // table.
    Run("ATTACH DATABASE '" + server_->SequenceUri() + "' AS seq");
  }
  std::string DbmsName() override { return server_->dbmsName; }
  void SetAutoCommit(bool on) override {
    Record("SetAutoCommit", on ? "on" : "off");
    server_->CheckFail("SetAutoCommit");
    // Turning autocommit on commits the work still open, as leaving the transaction pending would
    // keep later statements inside it.
    if (on && inTransaction_) EndTransaction("COMMIT");
    autoCommit_ = on;
  }
  void Commit() override {
    Record("Commit");
    // A planned failure is thrown before SQLite sees the COMMIT, so the transaction stays open and
    // a following Rollback can still undo the rows.
    server_->CheckFail("Commit");
    if (inTransaction_) EndTransaction("COMMIT");
  }
  void Rollback() override {
    Record("Rollback");
    server_->CheckFail("Rollback");
    if (inTransaction_) EndTransaction("ROLLBACK");
  }
  int32_t GetIsolation() override { return isolation_; }
  // The level is stored for GetIsolation and recorded, but not passed on to SQLite.
  void SetIsolation(int32_t v) override {
    Record("SetIsolation", std::to_string(v));
    isolation_ = v;
  }
  // SQLite lets a pending SELECT continue after COMMIT, so an open cursor can go on fetching.
  bool CommitClosesCursors() override { return false; }
  void Disconnect(bool autoCommit) override {
    Record("Disconnect", autoCommit ? "commit" : "rollback");
    // Unlike in Commit, the transaction ends before the failure check, so a planned Disconnect
    // failure still leaves the rows committed or rolled back.
    if (inTransaction_) EndTransaction(autoCommit ? "COMMIT" : "ROLLBACK");
    server_->CheckFail("Disconnect");
  }
  // Defined below RecordingCursor, since make_unique needs the complete class.
  std::unique_ptr<SQLBackEndCursor> OpenCursor() override;

  void Record(const std::string& op, const std::string& text = std::string(), int64_t rows = 0) {
    server_->Record(op, text, rows, number_);
  }
  // Opens the transaction lazily, at the first statement after logon, Commit or Rollback, and for
  // a SELECT too. A Commit with no statement before it therefore sends nothing to SQLite.
  void BeforeStatement() {
    if (!autoCommit_ && !inTransaction_) {
      Run("BEGIN");
      inTransaction_ = true;
    }
  }
  sqlite3* Db() const { return db_; }
  SQLRecordingServer& Server() { return *server_; }

 private:
  void Run(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "error";
      sqlite3_free(error);
      throw SQLBackEndError(sqlite3_extended_errcode(db_), message);
    }
  }
  void EndTransaction(const char* how) {
    inTransaction_ = false;
    Run(how);
  }

  std::shared_ptr<SQLRecordingServer> server_;
  SQLDbms dbms_;
  int number_;
  sqlite3* db_ = nullptr;
  bool autoCommit_ = false;
  bool inTransaction_ = false;
  int32_t isolation_ = 2;
};

class RecordingCursor : public SQLBackEndCursor {
 public:
  explicit RecordingCursor(RecordingConnection& c) : c_(c) {}
  ~RecordingCursor() override { Finalize(); }

  void SetRowLocking(bool on) override {
    if (on) c_.Record("SetRowLocking", "on");
  }
  void Prepare(const std::string& text) override {
    c_.Record("Prepare", text);
    c_.Server().CheckFail("Prepare");
    PrepareSqlite(text);
  }
  void BindParameters(std::span<const SQLBufferBinding> p) override {
    c_.Record("BindParameters", std::to_string(p.size()));
    // Copies the binding records, not the data they point to. The caller's buffers are read in
    // BindRow, so they must stay valid until Execute and may be refilled between executions.
    params_.assign(p.begin(), p.end());
  }
  void DefineColumns(std::span<const SQLBufferBinding> cols) override {
    c_.Record("DefineColumns", std::to_string(cols.size()));
    columns_.assign(cols.begin(), cols.end());
  }
  int64_t Execute(int32_t rows) override {
    c_.Record("Execute", text_, rows);
    c_.Server().CheckFail("Execute");
    return Run(rows);
  }
  int64_t ExecuteDirect(const std::string& text) override {
    c_.Record("ExecuteDirect", text);
    c_.Server().CheckFail("ExecuteDirect");
    PrepareSqlite(text);
    // Bindings left from an earlier Prepare belong to another text and must not be applied to this
    // one.
    params_.clear();
    return Run(1);
  }
  // Returns the number of rows written, fewer than asked for at the end. Five rows fetched three
  // at a time give 3, then 2, then 0. The done_ flag matters because stepping a finished SQLite
  // statement again would restart the query from its first row.
  int32_t Fetch(int32_t rows) override {
    c_.Record("Fetch", text_, rows);
    c_.Server().CheckFail("Fetch");
    if (stmt_ == nullptr || done_) return 0;
    int32_t n = 0;
    while (n < rows) {
      int rc = pendingRow_ ? SQLITE_ROW : sqlite3_step(stmt_);
      pendingRow_ = false;
      if (rc == SQLITE_DONE) {
        done_ = true;
        break;
      }
      if (rc != SQLITE_ROW) ThrowSqlite(c_.Db());
      WriteRow(n++);
    }
    return n;
  }
  void CloseResults() override {
    c_.Record("CloseResults");
    // The reset ends the read but keeps the compiled statement, so the cursor can be executed
    // again without a new Prepare.
    if (stmt_) sqlite3_reset(stmt_);
    done_ = true;
  }
  int32_t LastNativeCode() const override { return lastCode_; }

 private:
  void Finalize() {
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
  void PrepareSqlite(const std::string& text) {
    // The old statement goes first, so stmt_ is null when the text is not run or fails to compile.
    // Run and Fetch take null to mean there is nothing to do and return 0.
    Finalize();
    text_ = text;
    std::string sql = SQLRecordingTranslate(text);
    if (sql.empty() || c_.Server().recordOnly) return;  // a session setting: recorded only
    if (sqlite3_prepare_v2(c_.Db(), sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
      lastCode_ = sqlite3_extended_errcode(c_.Db());
      ThrowSqlite(c_.Db());
    }
  }
  void BindRow(int32_t r) {
    // SQLite refuses to bind to a statement that has been stepped and not reset. Clearing as well
    // makes a position without a binding NULL instead of keeping the previous row's value.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    for (const auto& b : params_) {
      // Each parameter is an array with a fixed stride: row 3 of an 8-byte double starts at byte
      // 24.
      auto* e = static_cast<unsigned char*>(b.data) + static_cast<size_t>(r) * b.elementSize;
      int i = b.position;
      if (b.indicators && b.indicators[r] == SQL_INDICATOR_NULL) {
        sqlite3_bind_null(stmt_, i);
        continue;
      }
      int32_t v;
      switch (b.type) {
        case SQLVT_STRING:
          // The length is bounded by the element size, so a value that fills its element needs no
          // terminator.
          sqlite3_bind_text(stmt_, i, reinterpret_cast<const char*>(e),
                            static_cast<int>(strnlen(reinterpret_cast<const char*>(e), b.elementSize)),
                            SQLITE_TRANSIENT);
          break;
        case SQLVT_LONG_RAW:
          sqlite3_bind_blob(stmt_, i, e, b.elementSize, SQLITE_TRANSIENT);
          break;
        case SQLVT_DOUBLE: {
          double d;
          std::memcpy(&d, e, 8);
          sqlite3_bind_double(stmt_, i, d);
          break;
        }
        case SQLVT_DATE:
        case SQLVT_TIME:
          // SQLITE_TRANSIENT makes SQLite copy the text, which is essential here because the
          // temporary string dies at the end of this statement.
          sqlite3_bind_text(stmt_, i, DateToIso(e, b.elementSize).c_str(), -1, SQLITE_TRANSIENT);
          break;
        case SQLVT_UNSIGNED: {
          uint32_t u;
          std::memcpy(&u, e, 4);
          // Bound as 64 bits so that a value above the int32 range, such as 4000000000, is stored
          // as a positive number.
          sqlite3_bind_int64(stmt_, i, u);
          break;
        }
        default:
          std::memcpy(&v, e, 4);
          sqlite3_bind_int(stmt_, i, v);
          break;
      }
    }
  }
  // Executes the statement once per parameter row. A SELECT is merely bound here and is stepped by
  // Fetch.
  int64_t Run(int32_t rows) {
    done_ = false;
    pendingRow_ = false;
    // Checked before BeforeStatement, so a session setting does not open a transaction.
    if (stmt_ == nullptr) return 0;
    c_.BeforeStatement();
    bool select = sqlite3_column_count(stmt_) > 0;
    int32_t failRow = -1, failCode = 0;
    std::string failMessage;
    // A single-row execution leaves the planned failure armed. An array execution uses it up even
    // when it is too short: with failure row 2, five rows throw after rows 0 and 1 are written,
    // whereas two rows succeed and the plan is gone.
    if (rows > 1 && c_.Server().TakeArrayFailure(failRow, failCode, failMessage) && failRow >= rows) failRow = -1;
    int64_t total = 0;
    for (int32_t r = 0; r < rows; ++r) {
      if (r == failRow) {
        lastCode_ = failCode;
        throw SQLBackEndError(failCode, failMessage, r);
      }
      BindRow(r);
      if (select) return 0;  // rows come with Fetch
      int rc = sqlite3_step(stmt_);
      if (rc == SQLITE_ROW) {
        pendingRow_ = true;
        return 0;
      }
      if (rc != SQLITE_DONE) {
        lastCode_ = sqlite3_extended_errcode(c_.Db());
        ThrowSqlite(c_.Db(), r);
      }
      total += sqlite3_changes(c_.Db());
    }
    lastCode_ = 0;
    // An array reports the rows it was given, a single execution the rows changed: an UPDATE that
    // hits three rows returns 3.
    return rows > 1 ? rows : total;
  }
  // Writes the current result row into element n of the column buffers. Bindings match result
  // columns by their order in the list, not by their position field. A NULL sets the indicator and
  // leaves the data bytes as they were.
  void WriteRow(int32_t n) {
    for (size_t k = 0; k < columns_.size(); ++k) {
      const auto& b = columns_[k];
      int col = static_cast<int>(k);
      if (n >= b.rows) continue;
      auto* e = static_cast<unsigned char*>(b.data) + static_cast<size_t>(n) * b.elementSize;
      // The type must be read before sqlite3_column_text, which may convert the value and make the
      // reported type meaningless.
      bool null = sqlite3_column_type(stmt_, col) == SQLITE_NULL;
      if (b.indicators) b.indicators[n] = null ? SQL_INDICATOR_NULL : SQL_INDICATOR_VALUE;
      if (null) continue;
      switch (b.type) {
        case SQLVT_STRING: {
          const char* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
          size_t len = t ? std::strlen(t) : 0;
          // Longer text is cut to leave room for the terminator: an element of 31 bytes takes 30
          // characters.
          if (len > static_cast<size_t>(b.elementSize) - 1) len = static_cast<size_t>(b.elementSize) - 1;
          std::memcpy(e, t, len);
          e[len] = 0;
          break;
        }
        case SQLVT_LONG_RAW: {
          int len = sqlite3_column_bytes(stmt_, col);
          // A shorter blob leaves the rest of the element unchanged, and its length is not
          // reported.
          std::memcpy(e, sqlite3_column_blob(stmt_, col), static_cast<size_t>(std::min(len, b.elementSize)));
          break;
        }
        case SQLVT_DOUBLE: {
          double d = sqlite3_column_double(stmt_, col);
          std::memcpy(e, &d, 8);
          break;
        }
        case SQLVT_DATE:
        case SQLVT_TIME:
          // Text that does not start with a date is delivered as NULL when the column has
          // indicators.
          if (!IsoToDate(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col)), e, b.elementSize) &&
              b.indicators)
            b.indicators[n] = SQL_INDICATOR_NULL;
          break;
        default: {
          int64_t v = sqlite3_column_int64(stmt_, col);
          // Keeping the low 32 bits serves signed and unsigned targets alike: -1 becomes
          // 0xFFFFFFFF, which an int32_t reads as -1 again, and 4000000000 keeps its bits for a
          // uint32_t.
          uint32_t u = static_cast<uint32_t>(v);
          std::memcpy(e, &u, 4);
          break;
        }
      }
    }
  }

  // Not owned: the connection must outlive the calls made on this cursor.
  RecordingConnection& c_;
  sqlite3_stmt* stmt_ = nullptr;
  std::string text_;
  std::vector<SQLBufferBinding> params_, columns_;
  bool done_ = true;
  bool pendingRow_ = false;
  int32_t lastCode_ = 0;
};

std::unique_ptr<SQLBackEndCursor> RecordingConnection::OpenCursor() {
  Record("OpenCursor");
  server_->CheckFail("OpenCursor");
  return std::make_unique<RecordingCursor>(*this);
}

}  // namespace

std::string SQLRecordingTranslate(const std::string& text) {
  std::string u = Upper(text);
  if (u.rfind("ALTER SESSION", 0) == 0 || u.rfind("SET ", 0) == 0) return std::string();
  std::string s = text;
  static const std::regex forUpdate(R"( FOR UPDATE( NOWAIT)?$)");
  static const std::regex updlock(R"( \(UPDLOCK\) )");
  static const std::regex ts(R"(\{ts '([^']*)'\})");
  static const std::regex now(R"(\{fn NOW\(\)\})");
  static const std::regex sysdate(R"(\bSYSDATE\b)");
  // Oracle literals put the day first, so '05/03/2007 14:07:09' becomes '2007-03-05 14:07:09', the
  // same form that DateToIso binds.
  static const std::regex oracleDate(R"('(\d\d)/(\d\d)/(\d{4}) (\d\d:\d\d:\d\d)')");
  s = std::regex_replace(s, forUpdate, "");
  s = std::regex_replace(s, updlock, " ");
  s = std::regex_replace(s, ts, "'$1'");
  s = std::regex_replace(s, now, "datetime('now')");
  s = std::regex_replace(s, sysdate, "datetime('now')");
  s = std::regex_replace(s, oracleDate, "'$3-$2-$1 $4'");
  // SQLite takes no table prefix on the columns of an UPDATE.
  static const std::regex update(R"(^UPDATE ([A-Za-z_][A-Za-z0-9_]*) SET )", std::regex::icase);
  std::smatch m;
  // With "UPDATE T_ITEM SET T_ITEM.QTY=1", each "T_ITEM." in the text is removed. The word
  // boundary protects longer names that end the same way, such as OLD_T_ITEM.
  if (std::regex_search(s, m, update)) s = std::regex_replace(s, std::regex("\\b" + m[1].str() + "\\."), "");
  return s;
}

SQLRecordingServer::SQLRecordingServer(std::string name) : dbmsName(std::move(name)) {
  // A shared-cache memory database is found by name within the process, so the counter keeps the
  // data of two servers apart.
  int n = ++serverCounter;
  uri_ = "file:recording" + std::to_string(n) + "?mode=memory&cache=shared";
  sequenceUri_ = "file:recording" + std::to_string(n) + "seq?mode=memory&cache=shared";
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(uri_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr) !=
      SQLITE_OK)
    throw std::runtime_error("cannot open the recording database");
  admin_ = db;
  Exec("ATTACH DATABASE '" + sequenceUri_ + "' AS seq");
  // Dual and m_dummy hold exactly one row, so a SELECT of an expression from either returns one
  // row.
  Exec("CREATE TABLE Dual (DUMMY TEXT)");
  Exec("INSERT INTO Dual VALUES ('X')");
  Exec("CREATE TABLE m_dummy (DUMMY TEXT)");
  Exec("INSERT INTO m_dummy VALUES ('X')");
  Exec("CREATE TABLE seq.M_SEQUENCE (TABLENAME TEXT PRIMARY KEY, CURVAL NUMERIC)");
}

SQLRecordingServer::~SQLRecordingServer() { sqlite3_close_v2(static_cast<sqlite3*>(admin_)); }

void SQLRecordingServer::Install() {
  // The registered factories hold a shared pointer, which keeps the server alive as long as they
  // exist. The server must itself be owned by a shared_ptr, or shared_from_this throws.
  auto self = shared_from_this();
  SQLRegisterBackEnd(SQLDbms::Oracle, [self] { return std::make_unique<RecordingConnection>(self, SQLDbms::Oracle); });
  SQLRegisterBackEnd(SQLDbms::SqlServer,
                     [self] { return std::make_unique<RecordingConnection>(self, SQLDbms::SqlServer); });
}

void SQLRecordingServer::Exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(static_cast<sqlite3*>(admin_), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "error";
    sqlite3_free(error);
    throw std::runtime_error(message + ": " + sql);
  }
}

int64_t SQLRecordingServer::QueryInt(const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  auto* db = static_cast<sqlite3*>(admin_);
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string(sqlite3_errmsg(db)) + ": " + sql);
  // Gives -1 when no row comes back; a NULL column reads as 0.
  int64_t v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
  sqlite3_finalize(st);
  return v;
}

std::string SQLRecordingServer::QueryText(const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  auto* db = static_cast<sqlite3*>(admin_);
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string(sqlite3_errmsg(db)) + ": " + sql);
  std::string v;
  // No row and a NULL column both give an empty string. The text is copied before the finalize,
  // which frees SQLite's buffer.
  if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
    v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  return v;
}

// Plans queue up and each fires once. BindParameters, DefineColumns, CloseResults and SetIsolation
// do not consult CheckFail, so a plan for them has no effect on those calls.
void SQLRecordingServer::FailNext(const std::string& op, int32_t code, const std::string& message, int skip) {
  planned_.push_back({op, code, message, skip});
}

// Holds one plan at a time: a second call before the first is used replaces it.
void SQLRecordingServer::FailArrayRow(int32_t row, int32_t code, const std::string& message) {
  arrayFail_ = true;
  arrayRow_ = row;
  arrayCode_ = code;
  arrayMessage_ = message;
}

void SQLRecordingServer::Record(const std::string& op, const std::string& text, int64_t rows, int connection) {
  calls.push_back({op, text, rows, connection});
}

void SQLRecordingServer::CheckFail(const std::string& op) {
  for (auto it = planned_.begin(); it != planned_.end(); ++it) {
    if (it->op != op) continue;
    // With skip 1 the first matching call lowers it to 0 and passes, and the second throws.
    // Returning here lets one call count against the first matching plan alone, so later plans for
    // the same op wait their turn.
    if (it->skip > 0) {
      --it->skip;
      return;
    }
    // Copied because the erase invalidates the iterator, and erased before the throw so that a
    // retry of the call succeeds unless another plan matches.
    Planned p = *it;
    planned_.erase(it);
    throw SQLBackEndError(p.code, p.message);
  }
}

bool SQLRecordingServer::TakeArrayFailure(int32_t& row, int32_t& code, std::string& message) {
  // The outputs stay untouched when nothing is planned; Run relies on this to keep its failRow at
  // -1.
  if (!arrayFail_) return false;
  arrayFail_ = false;
  row = arrayRow_;
  code = arrayCode_;
  message = arrayMessage_;
  return true;
}

std::vector<SQLRecordedCall> SQLRecordingServer::CallsOf(const std::string& op) const {
  std::vector<SQLRecordedCall> out;
  for (const auto& c : calls)
    if (c.op == op) out.push_back(c);
  return out;
}

std::vector<std::string> SQLRecordingServer::TextsOf(const std::string& op) const {
  std::vector<std::string> out;
  for (const auto& c : calls)
    if (c.op == op) out.push_back(c.text);
  return out;
}
