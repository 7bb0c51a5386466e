// The conversion's networked baseline: the final rows of a converted target
// loaded through the SQL Server stand-in's ODBC driver, as a bulk loader
// would send them to a server: each table's rows in parameter arrays of
// 1,000 with a commit per table, then the indexes. The fresh target is a copy
// of the empty target, whose tables exist before the load as they exist
// before a conversion; its indexes are taken off the file before the clock
// starts (with the few rows it holds) and built again through the driver
// after the rows. With
// KV_STANDIN_ROUND_TRIP_US set, each call that would cross the network waits,
// and KV_STANDIN_ROUND_TRIPS receives the driver's counts at the disconnect.
//
//   network_load <rows.sqlite> <fresh target.sqlite> <ODBC connection string>
//
// Prints "load: N rows, wall W s, cpu C s" for the timed part.
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr SQLULEN kArray = 1000;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "network_load: %s\n", what.c_str());
  std::exit(1);
}

struct Db {
  sqlite3* db = nullptr;
  explicit Db(const char* path, int flags) {
    if (sqlite3_open_v2(path, &db, flags, nullptr) != SQLITE_OK) Fail(std::string(path) + ": cannot open");
  }
  ~Db() { sqlite3_close(db); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
};

struct Query {
  sqlite3_stmt* st = nullptr;
  Query(const Db& db, const std::string& sql) {
    if (sqlite3_prepare_v2(db.db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) Fail(sql + ": " + sqlite3_errmsg(db.db));
  }
  ~Query() { sqlite3_finalize(st); }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  bool Step() {
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(std::string("read: ") + sqlite3_errmsg(sqlite3_db_handle(st)));
    return rc == SQLITE_ROW;
  }
  std::string Text(int c) const {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    return t ? t : "";
  }
};

enum class Kind { Integer, Real, Date, Text };

// One column's values of every row, in the C type it is bound with.
struct Column {
  std::string name;
  Kind kind = Kind::Text;
  SQLLEN width = 1;  // text: the longest value plus its terminator
  std::vector<SQLBIGINT> integers;
  std::vector<double> reals;
  std::vector<SQL_TIMESTAMP_STRUCT> dates;
  std::vector<std::string> texts;
  std::vector<bool> nulls;
};

struct Table {
  std::string name;
  std::vector<Column> columns;
  size_t rows = 0;
};

struct Index {
  std::string name, table, columns;
  bool unique = false;
};

Kind KindOf(std::string type) {
  for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (type.rfind("INT", 0) == 0) return Kind::Integer;
  if (type == "FLOAT" || type == "REAL") return Kind::Real;
  if (type == "DATETIME") return Kind::Date;
  return Kind::Text;
}

SQL_TIMESTAMP_STRUCT ParseDate(const std::string& text) {
  SQL_TIMESTAMP_STRUCT ts{};
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, n = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%n", &y, &mo, &d, &h, &mi, &s, &n) < 6)
    Fail("a date the load cannot read: " + text);
  ts.year = static_cast<SQLSMALLINT>(y);
  ts.month = static_cast<SQLUSMALLINT>(mo);
  ts.day = static_cast<SQLUSMALLINT>(d);
  ts.hour = static_cast<SQLUSMALLINT>(h);
  ts.minute = static_cast<SQLUSMALLINT>(mi);
  ts.second = static_cast<SQLUSMALLINT>(s);
  // The fraction in nanoseconds, whatever number of digits the text gives.
  const char* rest = text.c_str() + n;
  if (*rest == '.') {
    uint32_t fraction = 0;
    int digits = 0;
    for (++rest; std::isdigit(static_cast<unsigned char>(*rest)) && digits < 9; ++rest, ++digits)
      fraction = fraction * 10 + static_cast<uint32_t>(*rest - '0');
    for (; digits < 9; ++digits) fraction *= 10;
    ts.fraction = fraction;
  }
  if (*rest != '\0') Fail("a date the load cannot read: " + text);
  return ts;
}

std::vector<Table> ReadRows(const char* path) {
  Db db(path, SQLITE_OPEN_READONLY);
  std::vector<Table> tables;
  Query list(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'M\\_%' ESCAPE '\\' ORDER BY name");
  while (list.Step()) {
    Table t;
    t.name = list.Text(0);
    Query info(db, "SELECT name, type FROM pragma_table_info('" + t.name + "') ORDER BY cid");
    while (info.Step()) {
      Column c;
      c.name = info.Text(0);
      c.kind = KindOf(info.Text(1).substr(0, info.Text(1).find('(')));
      t.columns.push_back(std::move(c));
    }
    std::string select = "SELECT ";
    for (size_t i = 0; i < t.columns.size(); ++i) select += (i ? ", " : "") + t.columns[i].name;
    Query rows(db, select + " FROM " + t.name + " ORDER BY rowid");
    while (rows.Step()) {
      for (size_t i = 0; i < t.columns.size(); ++i) {
        Column& c = t.columns[i];
        const int col = static_cast<int>(i);
        const bool null = sqlite3_column_type(rows.st, col) == SQLITE_NULL;
        c.nulls.push_back(null);
        switch (c.kind) {
          case Kind::Integer:
            c.integers.push_back(null ? 0 : sqlite3_column_int64(rows.st, col));
            break;
          case Kind::Real:
            c.reals.push_back(null ? 0 : sqlite3_column_double(rows.st, col));
            break;
          case Kind::Date:
            c.dates.push_back(null ? SQL_TIMESTAMP_STRUCT{} : ParseDate(rows.Text(col)));
            break;
          case Kind::Text:
            c.texts.push_back(rows.Text(col));
            c.width = std::max<SQLLEN>(c.width, static_cast<SQLLEN>(c.texts.back().size()) + 1);
            break;
        }
      }
      ++t.rows;
    }
    if (t.rows) tables.push_back(std::move(t));
  }
  return tables;
}

// Readies the fresh target on its file: the rows of the tables to load go
// (the empty target holds a few, as the conversion finds them), and its
// indexes are taken off, returned to be built again after the rows.
std::vector<Index> PrepareTarget(const char* path, const std::vector<Table>& tables) {
  Db db(path, SQLITE_OPEN_READWRITE);
  for (const Table& t : tables)
    if (sqlite3_exec(db.db, ("DELETE FROM " + t.name).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      Fail("DELETE FROM " + t.name + ": " + sqlite3_errmsg(db.db));
  std::vector<Index> indexes;
  {
    Query list(db,
               "SELECT name, tbl_name, sql LIKE 'CREATE UNIQUE%' FROM sqlite_master WHERE type = 'index' AND sql IS "
               "NOT NULL ORDER BY tbl_name, name");
    while (list.Step()) {
      Index x{list.Text(0), list.Text(1), {}, list.Text(2) == "1"};
      Query cols(db, "SELECT name FROM pragma_index_info('" + x.name + "') ORDER BY seqno");
      while (cols.Step()) x.columns += (x.columns.empty() ? "" : ", ") + cols.Text(0);
      indexes.push_back(std::move(x));
    }
  }
  for (const Index& x : indexes)
    if (sqlite3_exec(db.db, ("DROP INDEX " + x.name).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      Fail("DROP INDEX " + x.name + ": " + sqlite3_errmsg(db.db));
  return indexes;
}

struct Odbc {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  Odbc() {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  }
  ~Odbc() {
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  Odbc(const Odbc&) = delete;
  Odbc& operator=(const Odbc&) = delete;
};

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h, const std::string& what) {
  if (SQL_SUCCEEDED(rc)) return;
  SQLCHAR state[6] = {}, text[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(type, h, 1, state, &native, text, sizeof text, &length);
  Fail(what + ": " + reinterpret_cast<char*>(state) + " " + reinterpret_cast<char*>(text));
}

// Binds the rows [first, first + n) of a table's columns into the arrays and runs them.
void LoadTable(SQLHDBC dbc, const Table& t) {
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  std::string sql = "INSERT INTO " + t.name + " (", marks;
  for (size_t i = 0; i < t.columns.size(); ++i) {
    sql += (i ? ", " : "") + t.columns[i].name;
    marks += i ? ", ?" : "?";
  }
  sql += ") VALUES (" + marks + ")";
  Check(SQLPrepare(st, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), SQL_HANDLE_STMT, st, sql);
  struct Buffer {
    std::vector<char> data;
    std::vector<SQLLEN> indicators;
  };
  std::vector<Buffer> buffers(t.columns.size());
  for (size_t first = 0; first < t.rows; first += kArray) {
    const SQLULEN n = std::min<SQLULEN>(kArray, t.rows - first);
    SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(n), 0);
    for (size_t i = 0; i < t.columns.size(); ++i) {
      const Column& c = t.columns[i];
      Buffer& b = buffers[i];
      SQLSMALLINT cType = SQL_C_CHAR, sqlType = SQL_VARCHAR;
      SQLLEN element = c.width;
      switch (c.kind) {
        case Kind::Integer:
          cType = SQL_C_SBIGINT, sqlType = SQL_BIGINT, element = sizeof(SQLBIGINT);
          break;
        case Kind::Real:
          cType = SQL_C_DOUBLE, sqlType = SQL_DOUBLE, element = sizeof(double);
          break;
        case Kind::Date:
          cType = SQL_C_TYPE_TIMESTAMP, sqlType = SQL_TYPE_TIMESTAMP, element = sizeof(SQL_TIMESTAMP_STRUCT);
          break;
        case Kind::Text:
          break;
      }
      b.data.assign(static_cast<size_t>(element) * n, '\0');
      b.indicators.assign(n, 0);
      for (SQLULEN r = 0; r < n; ++r) {
        const size_t row = first + r;
        char* at = b.data.data() + r * static_cast<size_t>(element);
        if (c.nulls[row]) {
          b.indicators[r] = SQL_NULL_DATA;
          continue;
        }
        switch (c.kind) {
          case Kind::Integer:
            std::memcpy(at, &c.integers[row], sizeof(SQLBIGINT));
            break;
          case Kind::Real:
            std::memcpy(at, &c.reals[row], sizeof(double));
            break;
          case Kind::Date:
            std::memcpy(at, &c.dates[row], sizeof(SQL_TIMESTAMP_STRUCT));
            break;
          case Kind::Text:
            std::memcpy(at, c.texts[row].data(), c.texts[row].size());
            break;
        }
        b.indicators[r] = c.kind == Kind::Text ? SQL_NTS : element;
      }
      const SQLULEN size = c.kind == Kind::Text ? static_cast<SQLULEN>(std::max<SQLLEN>(1, c.width - 1)) : 0;
      Check(SQLBindParameter(st, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, cType, sqlType, size,
                             c.kind == Kind::Date ? 3 : 0, b.data.data(), element, b.indicators.data()),
            SQL_HANDLE_STMT, st, "bind " + t.name + "." + c.name);
    }
    Check(SQLExecute(st), SQL_HANDLE_STMT, st, sql);
  }
  Check(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc, "commit " + t.name);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
}

void Run(SQLHDBC dbc, const std::string& sql) {
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  std::string text = sql;
  Check(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS), SQL_HANDLE_STMT, st, sql);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
}

double Cpu() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: network_load <rows.sqlite> <fresh target.sqlite> <ODBC connection string>\n");
    return 2;
  }
  const std::vector<Table> tables = ReadRows(argv[1]);
  const std::vector<Index> indexes = PrepareTarget(argv[2], tables);
  Odbc odbc;
  std::string connection = argv[3];
  const auto wall = std::chrono::steady_clock::now();
  const double cpu = Cpu();
  Check(SQLDriverConnect(odbc.dbc, nullptr, reinterpret_cast<SQLCHAR*>(connection.data()), SQL_NTS, nullptr, 0, nullptr,
                         SQL_DRIVER_NOPROMPT),
        SQL_HANDLE_DBC, odbc.dbc, "connect");
  SQLSetConnectAttr(odbc.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  size_t rows = 0;
  for (const Table& t : tables) {
    LoadTable(odbc.dbc, t);
    rows += t.rows;
  }
  // Each index commits on its own, as a loader's DDL would.
  SQLSetConnectAttr(odbc.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  for (const Index& x : indexes)
    Run(odbc.dbc, std::string("CREATE ") + (x.unique ? "UNIQUE " : "") + "INDEX " + x.name + " ON " + x.table + " (" +
                      x.columns + ")");
  SQLDisconnect(odbc.dbc);
  const double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  std::printf("load: %zu rows, %zu tables, %zu indexes, wall %.3f s, cpu %.3f s\n", rows, tables.size(), indexes.size(),
              w, Cpu() - cpu);
  return 0;
}
