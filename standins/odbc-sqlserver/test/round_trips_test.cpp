// The network model of the driver: which calls are round trips to the
// server, counted by kind into the file KV_STANDIN_ROUND_TRIPS names at each
// disconnect, and the wait KV_STANDIN_ROUND_TRIP_US puts on each.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "odbcstandin/TestDataSources.h"

using odbcstandin::TestDataSources;

namespace {

using Counts = std::map<std::string, long>;

std::string CountsPath() { return TestDataSources::Get().folder + "/round-trips.txt"; }

Counts ReadCounts() {
  Counts counts;
  std::ifstream in(CountsPath());
  std::string kind;
  long n = 0;
  while (in >> kind >> n) counts[kind] = n;
  return counts;
}

// One connection's life; the driver writes the counts when it disconnects.
class Session {
 public:
  Session() {
    TestDataSources::Get();
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    const std::string text = std::string("DSN=") + TestDataSources::kDsn + ";UID=sa;PWD=" + TestDataSources::kPassword;
    EXPECT_TRUE(SQL_SUCCEEDED(
        SQLDriverConnect(dbc_, nullptr, (SQLCHAR*)text.c_str(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
  }
  ~Session() {
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  SQLHDBC dbc() const { return dbc_; }
  SQLHSTMT Statement() {
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &s);
    return s;
  }
  void Run(const char* sql) {
    SQLHSTMT s = Statement();
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(s, (SQLCHAR*)sql, SQL_NTS))) << sql;
    SQLFreeHandle(SQL_HANDLE_STMT, s);
  }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
};

struct Case {
  const char* name;
  void (*calls)(Session&);
  Counts expected;  // beyond the session's logon
};

void ArrayInsert(Session& c) {
  SQLHSTMT s = c.Statement();
  SQLINTEGER ids[5] = {1, 2, 3, 4, 5};
  SQLPrepare(s, (SQLCHAR*)"INSERT INTO trips VALUES (?)", SQL_NTS);
  SQLSetStmtAttr(s, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(5), 0);
  SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr);
  EXPECT_EQ(SQLExecute(s), SQL_SUCCESS);
  SQLFreeHandle(SQL_HANDLE_STMT, s);
}

// The five rows fetched `rows` at a time until the end.
void Fetch(Session& c, SQLULEN rows) {
  SQLHSTMT s = c.Statement();
  std::vector<SQLINTEGER> ids(rows);
  SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0);
  EXPECT_EQ(SQLExecDirect(s, (SQLCHAR*)"SELECT A FROM trips ORDER BY A", SQL_NTS), SQL_SUCCESS);
  SQLBindCol(s, 1, SQL_C_SLONG, ids.data(), 0, nullptr);
  while (SQL_SUCCEEDED(SQLFetchScroll(s, SQL_FETCH_NEXT, 0))) {
  }
  SQLFreeHandle(SQL_HANDLE_STMT, s);
}

TEST(RoundTrips, EachCallThatReachesTheServerCountsOnceByItsKind) {
  setenv("KV_STANDIN_ROUND_TRIPS", CountsPath().c_str(), 1);
  {
    Session c;
    c.Run("DROP TABLE IF EXISTS trips");
    c.Run("CREATE TABLE trips(A INTEGER)");
  }
  const std::vector<Case> cases = {
      {"nothing but the logon", [](Session&) {}, {}},
      {"a statement run directly", [](Session& c) { c.Run("DELETE FROM trips WHERE A < 0"); }, {{"execute", 1}}},
      // Prepare and bind stay in the client (deferred prepare); the array is one trip.
      {"an array of five parameter sets", ArrayInsert, {{"execute-array", 1}}},
      // Five rows and the end: six fetches of one, or blocks of 2, 2, 1 and the end.
      {"rows one at a time", [](Session& c) { Fetch(c, 1); }, {{"execute", 1}, {"fetch-row", 6}}},
      {"rows in blocks of two", [](Session& c) { Fetch(c, 2); }, {{"execute", 1}, {"fetch-block", 4}}},
      {"a commit and a rollback",
       [](Session& c) {
         SQLEndTran(SQL_HANDLE_DBC, c.dbc(), SQL_COMMIT);
         SQLEndTran(SQL_HANDLE_DBC, c.dbc(), SQL_ROLLBACK);
       },
       {{"end-transaction", 2}}},
      {"a catalogue call",
       [](Session& c) {
         SQLHSTMT s = c.Statement();
         SQLTables(s, nullptr, 0, nullptr, 0, (SQLCHAR*)"trips", SQL_NTS, nullptr, 0);
         SQLFreeHandle(SQL_HANDLE_STMT, s);
       },
       {{"catalog", 1}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Counts before = ReadCounts();
    {
      Session c;
      k.calls(c);
    }
    Counts delta;
    for (const auto& [kind, n] : ReadCounts())
      if (const long d = n - (before.count(kind) ? before.at(kind) : 0)) delta[kind] = d;
    Counts expected = k.expected;
    expected["logon"] += 1;
    EXPECT_EQ(delta, expected);
  }
  unsetenv("KV_STANDIN_ROUND_TRIPS");
}

TEST(RoundTrips, EachTripWaitsTheSetting) {
  Session c;
  const auto timed = [&] {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) SQLEndTran(SQL_HANDLE_DBC, c.dbc(), SQL_COMMIT);
    return std::chrono::steady_clock::now() - start;
  };
  setenv("KV_STANDIN_ROUND_TRIP_US", "20000", 1);
  const auto waited = timed();
  setenv("KV_STANDIN_ROUND_TRIP_US", "20 ms", 1);  // not a number: no wait
  const auto unreadable = timed();
  unsetenv("KV_STANDIN_ROUND_TRIP_US");
  EXPECT_GE(waited, std::chrono::milliseconds(100));
  EXPECT_LT(unreadable, std::chrono::milliseconds(100));
}

}  // namespace
