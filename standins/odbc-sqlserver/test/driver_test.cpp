// The stand-in driver as the unixODBC driver manager presents it.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "odbcstandin/TestDataSources.h"
#include "sqlengine/Session.h"

using odbcstandin::TestDataSources;

namespace {

// A handle's first diagnostic record, copied out so that it can be examined after the handle is
// freed. It keeps its default values when no record could be read.
struct Diagnostic {
  std::string state;
  SQLINTEGER native = 0;
  std::string message;
};

Diagnostic FirstDiag(SQLSMALLINT type, SQLHANDLE h) {
  // A state is five characters and a terminator. A message that does not fit is cut, which ODBC
  // reports as SQL_SUCCESS_WITH_INFO, and that still passes SQL_SUCCEEDED below.
  SQLCHAR state[6] = {}, message[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  if (!SQL_SUCCEEDED(SQLGetDiagRec(type, h, 1, state, &native, message, sizeof message, &len))) return {};
  return {reinterpret_cast<char*>(state), native, reinterpret_cast<char*>(message)};
}

// Owns one environment and one connection handle, so two objects in a test are two separate
// sessions. Construction just allocates; Connect or ConnectDefault has to succeed before
// statements can be made. Helpers take it by reference, since its destructor frees the handles it
// holds.
class Connection {
 public:
  Connection() {
    TestDataSources::Get();
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    // ODBC requires the version before a connection handle can be allocated from the environment.
    // It also selects the ODBC 3 states that the tests compare, such as HY009 and 42S02. The
    // number travels in the pointer argument itself.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
  }
  // Undoes what a test left uncommitted. The rollback comes first because SQLDisconnect is refused
  // while a manual transaction is open; the connection handle then goes before the environment it
  // was allocated from.
  ~Connection() {
    if (connected_) {
      SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
      SQLDisconnect(dbc_);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  // Connects with a complete connection string and without prompting. The return code is handed
  // back unjudged, so that a test can expect a refusal.
  SQLRETURN Connect(const std::string& text) {
    SQLCHAR out[512];
    SQLSMALLINT outLen = 0;
    const SQLRETURN rc =
        SQLDriverConnect(dbc_, nullptr, (SQLCHAR*)text.c_str(), SQL_NTS, out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
    // SQL_SUCCESS_WITH_INFO counts as connected too, and the destructor then has to disconnect.
    connected_ = SQL_SUCCEEDED(rc);
    completed_ = reinterpret_cast<char*>(out);
    return rc;
  }
  // Stricter than Connect, as SQL_SUCCESS_WITH_INFO fails here. A failed assertion leaves this
  // helper and is recorded, but the calling test runs on.
  void ConnectDefault(const char* dsn = TestDataSources::kDsn) {
    ASSERT_EQ(Connect(std::string("DSN=") + dsn + ";UID=sa;PWD=" + TestDataSources::kPassword), SQL_SUCCESS)
        << FirstDiag(SQL_HANDLE_DBC, dbc_).message;
  }
  // The caller owns the handle and frees it with SQLFreeHandle. The connection has to be open,
  // because ODBC allocates statements on a connected handle.
  SQLHSTMT NewStatement() {
    SQLHSTMT s = SQL_NULL_HSTMT;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &s), SQL_SUCCESS);
    return s;
  }
  // Runs a statement to its end; the driver's message when it fails.
  std::string Run(const std::string& sql) {
    SQLHSTMT s = NewStatement();
    const SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)sql.c_str(), SQL_NTS);
    // ODBC returns SQL_NO_DATA for a searched UPDATE or DELETE that touches no row, so it counts
    // as success and gives an empty string. The message is read before the handle is freed,
    // because the diagnostic records go with it.
    std::string result = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA ? "" : FirstDiag(SQL_HANDLE_STMT, s).message;
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return result;
  }
  // The first column of the first row as text; further rows are ignored. The markers <no row>,
  // <null> and <error> keep these outcomes apart from an empty text. A value of 256 bytes or more
  // comes back cut to 255.
  std::string Scalar(const std::string& sql) {
    SQLHSTMT s = NewStatement();
    char buf[256] = {};
    SQLLEN ind = 0;
    std::string result = "<error>";
    if (SQL_SUCCEEDED(SQLExecDirect(s, (SQLCHAR*)sql.c_str(), SQL_NTS))) {
      const SQLRETURN rc = SQLFetch(s);
      if (rc == SQL_NO_DATA)
        result = "<no row>";
      else if (SQL_SUCCEEDED(SQLGetData(s, 1, SQL_C_CHAR, buf, sizeof buf, &ind)))
        result = ind == SQL_NULL_DATA ? "<null>" : buf;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return result;
  }
  // With autocommit off, the next statement opens a transaction that lasts until SQLEndTran, or
  // until the destructor rolls it back.
  void Autocommit(bool on) {
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                      reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
  }
  SQLHDBC dbc() const { return dbc_; }
  const std::string& completed() const { return completed_; }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  // Outcome of the last Connect, which tells the destructor whether there is a session to end.
  bool connected_ = false;
  // The connection string as SQLDriverConnect hands it back, with the keywords the driver
  // completed.
  std::string completed_;
};

// For SQLGetInfo items that are text. Numeric ones such as SQL_CURSOR_COMMIT_BEHAVIOR arrive in
// binary, so the tests read those with a call of their own. The zeroed buffer makes a failed call
// that writes nothing come back as an empty string.
std::string Info(SQLHDBC dbc, SQLUSMALLINT type) {
  char buf[256] = {};
  SQLSMALLINT len = 0;
  SQLGetInfo(dbc, type, buf, sizeof buf, &len);
  return buf;
}

TEST(Driver, ConnectsAndNamesItselfHonestly) {
  Connection c;
  c.ConnectDefault();
  EXPECT_EQ(Info(c.dbc(), SQL_DBMS_NAME), "Microsoft SQL Server");
  EXPECT_NE(Info(c.dbc(), SQL_DRIVER_NAME).find("standin"), std::string::npos);
  EXPECT_NE(Info(c.dbc(), SQL_DBMS_VER).find("stand-in over SQLite"), std::string::npos);
  // A program may log or store the completed string, so the password keyword must not be in it.
  EXPECT_EQ(c.completed().find("PWD"), std::string::npos) << c.completed();
  // Stays open beside the first connection. Its different DBMS name shows that the name follows
  // the data source, although both are asked in the same process.
  Connection other;
  ASSERT_TRUE(SQL_SUCCEEDED(
      other.Connect(std::string("DSN=") + TestDataSources::kOtherDsn + ";UID=sa;PWD=" + TestDataSources::kPassword)));
  EXPECT_EQ(Info(other.dbc(), SQL_DBMS_NAME), "Sybase SQL Anywhere");
}

// An unknown user and a wrong password give the same error 18456, and a database that cannot be
// opened gives 4060. Names containing a path are expected to be refused just like a name that is
// absent.
TEST(Driver, LoginAndDatabaseFailuresAreTheServers) {
  struct Case {
    std::string text;
    SQLINTEGER native;
    const char* state;
  } cases[] = {
      {"DSN=standin;UID=sa;PWD=wrong", 18456, "28000"},
      {"DSN=standin;UID=nobody;PWD=Secret1", 18456, "28000"},
      {"DSN=standin;UID=sa;PWD=Secret1;DATABASE=../data/scheduler", 4060, "42000"},
      {"DSN=standin;UID=sa;PWD=Secret1;DATABASE=/tmp/x", 4060, "42000"},
      {"DSN=standin;UID=sa;PWD=Secret1;DATABASE=absent", 4060, "42000"},
  };
  for (const auto& k : cases) {
    // A new object for each case: if a login succeeded unexpectedly, a shared handle would already
    // be connected at the next one.
    Connection c;
    EXPECT_EQ(c.Connect(k.text), SQL_ERROR) << k.text;
    // There is no statement yet, so the records of a failed login are on the connection handle.
    const Diagnostic d = FirstDiag(SQL_HANDLE_DBC, c.dbc());
    EXPECT_EQ(d.native, k.native) << k.text << ": " << d.message;
    EXPECT_EQ(d.state, k.state) << k.text;
  }
}

// In a connection string a value in braces may contain semicolons, and a closing brace inside it
// is written twice: {a;b}}c} stands for a;b}c. The login added here has a password that needs both
// rules.
TEST(Driver, BracedPasswordIsTakenLiterally) {
  const auto& ds = TestDataSources::Get();
  ds.AddLogin("braced", "pw;Database=other}x");
  try {
    ds.CreateDatabase("other");
  } catch (...) {
  }
  Connection c;
  ASSERT_EQ(c.Connect("DSN=standin;UID=braced;PWD={pw;Database=other}}x}"), SQL_SUCCESS)
      << FirstDiag(SQL_HANDLE_DBC, c.dbc()).message;
  // The session is in its usual database, so the Database= inside the password was not taken for a
  // keyword.
  EXPECT_EQ(Info(c.dbc(), SQL_DATABASE_NAME), "scheduler");
  Connection unbraced;
  // Without braces the value ends at the first semicolon and the rest is read as a keyword of its
  // own, so the password no longer matches.
  EXPECT_EQ(unbraced.Connect("DSN=standin;UID=braced;PWD=pw;Database=other}x"), SQL_ERROR);
}

// Asks about one function at a time. The list mixes supported functions with two that are not, so
// a driver giving one answer to everything would fail.
TEST(Driver, GetFunctionsIsTruthful) {
  Connection c;
  c.ConnectDefault();
  struct Case {
    SQLUSMALLINT id;
    SQLUSMALLINT expected;
  } cases[] = {{SQL_API_SQLFETCHSCROLL, SQL_TRUE}, {SQL_API_SQLBINDPARAMETER, SQL_TRUE},
               {SQL_API_SQLGETDIAGREC, SQL_TRUE},  {SQL_API_SQLEXTENDEDFETCH, SQL_FALSE},
               {SQL_API_SQLTABLES, SQL_TRUE},      {SQL_API_SQLSETPOS, SQL_FALSE}};
  for (const auto& k : cases) {
    // 99 is neither SQL_TRUE nor SQL_FALSE, so a call that leaves the variable untouched fails the
    // comparison.
    SQLUSMALLINT supported = 99;
    SQLGetFunctions(c.dbc(), k.id, &supported);
    EXPECT_EQ(supported, k.expected) << k.id;
  }
}

// The catalog functions' results, fetched as any result: SQLColumns gives
// each column's name and type code in order; the table is required where
// the function is not a search.
TEST(Driver, CatalogFunctionsListColumnsAndRefuseAMissingTable) {
  Connection c;
  c.ConnectDefault();
  // Dropped first so that the CREATE below works when an earlier test or run left the table
  // behind. The other tests begin their tables in the same way.
  c.Run("DROP TABLE IF EXISTS M_UOM");
  c.Run("CREATE TABLE M_UOM (UOMID INT NOT NULL, CODE VARCHAR(12), FACTOR FLOAT)");
  SQLHSTMT s = c.NewStatement();
  // The table was created in upper case and is asked for in lower case, so the search has to
  // ignore case.
  ASSERT_EQ(SQLColumns(s, nullptr, 0, nullptr, 0, (SQLCHAR*)"m_uom", SQL_NTS, nullptr, 0), SQL_SUCCESS);
  char name[64];
  SQLINTEGER type = 0, size = 0;
  SQLLEN nameInd = 0, typeInd = 0, sizeInd = 0;
  // In the result of SQLColumns, column 4 is the column's name, 5 its SQL type code and 7 its
  // size.
  SQLBindCol(s, 4, SQL_C_CHAR, name, sizeof name, &nameInd);
  SQLBindCol(s, 5, SQL_C_SLONG, &type, 0, &typeInd);
  SQLBindCol(s, 7, SQL_C_SLONG, &size, 0, &sizeInd);
  std::string got;
  while (SQLFetch(s) == SQL_SUCCESS)
    got += std::string(name) + ":" + std::to_string(type) + ":" + std::to_string(size) + " ";
  // Each entry is name:type:size. 4 is SQL_INTEGER with 10 digits, 12 is SQL_VARCHAR with its
  // declared length of 12, and 8 is SQL_DOUBLE with 15 digits.
  EXPECT_EQ(got, "UOMID:4:10 CODE:12:12 FACTOR:8:15 ");
  // Both steps are needed before the handle is used again. Unbinding keeps later fetches from
  // writing into name, type and size, and closing the cursor allows the next catalog call.
  SQLFreeStmt(s, SQL_UNBIND);
  SQLCloseCursor(s);
  // SQLStatistics describes one named table and takes no search pattern, so a null name is the
  // invalid null pointer of state HY009.
  EXPECT_EQ(SQLStatistics(s, nullptr, 0, nullptr, 0, nullptr, 0, SQL_INDEX_ALL, SQL_QUICK), SQL_ERROR);
  EXPECT_EQ(FirstDiag(SQL_HANDLE_STMT, s).state, "HY009");
  // In a search pattern an underscore matches any one character. The escaped one, doubled here for
  // the C++ literal, matches just itself.
  ASSERT_EQ(SQLTables(s, nullptr, 0, nullptr, 0, (SQLCHAR*)"M\\_UOM", SQL_NTS, (SQLCHAR*)"'TABLE'", SQL_NTS),
            SQL_SUCCESS);
  SQLLEN ind = 0;
  ASSERT_EQ(SQLFetch(s), SQL_SUCCESS);
  // Column 3 of the SQLTables result is the table's name. The buffer can be reused because its
  // binding was removed above.
  ASSERT_EQ(SQLGetData(s, 3, SQL_C_CHAR, name, sizeof name, &ind), SQL_SUCCESS);
  EXPECT_STREQ(name, "M_UOM");
  // One row and no more: the pattern and the type list together leave a single table.
  EXPECT_EQ(SQLFetch(s), SQL_NO_DATA);
  SQLFreeHandle(SQL_HANDLE_STMT, s);
}

// A result's rows as "a|b;c|d;", NULL as <null>.
std::string Rows(Connection& c, const std::string& sql) {
  SQLHSTMT s = c.NewStatement();
  std::string out;
  // The message becomes the result, so a failed comparison shows it. As long as it does not end in
  // a semicolon, the loop below is not entered.
  if (!SQL_SUCCEEDED(SQLExecDirect(s, (SQLCHAR*)sql.c_str(), SQL_NTS))) out = FirstDiag(SQL_HANDLE_STMT, s).message;
  SQLSMALLINT columns = 0;
  SQLNumResultCols(s, &columns);
  // Holds before the first row and after each finished one, because a finished row ends in a
  // semicolon.
  while (out.empty() || out.back() == ';') {
    if (!SQL_SUCCEEDED(SQLFetch(s))) break;
    for (SQLUSMALLINT k = 1; k <= columns; ++k) {
      // A value is cut at 63 bytes, which the short columns read through this helper do not reach.
      char buf[64] = {};
      SQLLEN ind = 0;
      SQLGetData(s, k, SQL_C_CHAR, buf, sizeof buf, &ind);
      out += std::string(k > 1 ? "|" : "") + (ind == SQL_NULL_DATA ? "<null>" : buf);
    }
    out += ';';
  }
  SQLFreeHandle(SQL_HANDLE_STMT, s);
  return out;
}

// As the server's drivers do, the rows after a failing one are sent too,
// each with its own status, and (autocommit) the rows written stay.
TEST(Driver, ParameterArrayGoesOnPastAFailingRow) {
  Connection c;
  c.ConnectDefault();
  c.Run("DROP TABLE IF EXISTS batch");
  ASSERT_EQ(c.Run("CREATE TABLE batch(ID INTEGER NOT NULL, NAME VARCHAR(8) NOT NULL)"), "");
  SQLHSTMT s = c.NewStatement();
  ASSERT_EQ(SQLPrepare(s, (SQLCHAR*)"INSERT INTO batch (ID, NAME) VALUES (?, ?)", SQL_NTS), SQL_SUCCESS);
  // Five rows, of which the third is to fail: its name is NULL and the column is NOT NULL. The
  // other names mix SQL_NTS with an explicit length, which have to work side by side.
  SQLINTEGER ids[5] = {1, 2, 3, 4, 5};
  char names[5][8] = {"a", "bb", "", "dddd", "eeeee"};
  SQLLEN nameInd[5] = {SQL_NTS, 2, SQL_NULL_DATA, SQL_NTS, SQL_NTS};
  // 99 cannot be mistaken for a number of rows in this array, so the check below proves that the
  // driver wrote the value.
  SQLULEN processed = 99;
  SQLUSMALLINT status[5];
  // From here on one SQLExecute sends five rows. The driver writes one status for each, so the
  // status array needs as many elements as this number.
  SQLSetStmtAttr(s, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(5), 0);
  SQLSetStmtAttr(s, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
  SQLSetStmtAttr(s, SQL_ATTR_PARAM_STATUS_PTR, status, 0);
  // No bind type is set, so binding is by column: row r takes ids[r] and the eight bytes at
  // names[r]. The buffer length 8 is the step between two names, whereas an integer's step follows
  // from its C type.
  SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr);
  SQLBindParameter(s, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 8, 0, names, 8, nameInd);
  // The call as a whole fails although four rows are written. Which row failed is told by the
  // status array and the diagnostic record.
  EXPECT_EQ(SQLExecute(s), SQL_ERROR);
  EXPECT_EQ(processed, 5u);
  EXPECT_EQ(std::vector<SQLUSMALLINT>(status, status + 5),
            (std::vector<SQLUSMALLINT>{SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_SUCCESS,
                                       SQL_PARAM_SUCCESS}));
  // 515 is the server's error for a NULL in a column that does not allow it.
  EXPECT_EQ(FirstDiag(SQL_HANDLE_STMT, s).native, 515);
  SQLLEN row = 0;
  // Diagnostic rows count from 1, so element 2 of the arrays is row 3.
  SQLGetDiagField(SQL_HANDLE_STMT, s, 1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
  EXPECT_EQ(row, 3);
  SQLFreeHandle(SQL_HANDLE_STMT, s);
  // Read after the failed execution: 5 rows sent less the refused one. The last row's name is
  // checked too, since it was sent after the failure.
  EXPECT_EQ(c.Scalar("SELECT count(*) FROM batch"), "4");
  EXPECT_EQ(c.Scalar("SELECT NAME FROM batch WHERE ID = 2"), "bb");
  EXPECT_EQ(c.Scalar("SELECT NAME FROM batch WHERE ID = 5"), "eeeee");
}

// Wide texts of a parameter array, two in each row: every row's values are
// its own, whatever the rows before them held (a longer text, other
// characters, a NULL), and blanks past a column's length go as alone.
TEST(Driver, ParameterArrayOfWideTextsKeepsEachRowsOwnTexts) {
  Connection c;
  c.ConnectDefault();
  c.Run("DROP TABLE IF EXISTS widerows");
  ASSERT_EQ(c.Run("CREATE TABLE widerows(ID INTEGER NOT NULL, A VARCHAR(12), B VARCHAR(4))"), "");
  SQLHSTMT s = c.NewStatement();
  ASSERT_EQ(SQLPrepare(s, (SQLCHAR*)"INSERT INTO widerows (ID, A, B) VALUES (?, ?, ?)", SQL_NTS), SQL_SUCCESS);
  constexpr size_t kUnits = 16;
  // The first text is the longest, so leftovers of it would show in the shorter ones after it. The
  // last one begins with a surrogate pair, two units that become a single '?'.
  const std::u16string a[] = {u"first text", u"\u00e9t\u00e9 \u20ac", u"", u"x", u"\U0001F600ok"};
  const std::u16string b[] = {u"b1", u"bb2   ", u"b3", u"bee4", u"five  "};
  SQLINTEGER ids[5] = {1, 2, 3, 4, 5};
  char16_t aText[5][kUnits] = {}, bText[5][kUnits] = {};
  SQLLEN aInd[5], bInd[5];
  // The zeroed arrays terminate the shorter texts, which B relies on with its SQL_NTS lengths. A's
  // lengths are in bytes and not in units: the ten units of "first text" give 20.
  for (size_t r = 0; r < 5; ++r) {
    a[r].copy(aText[r], kUnits);
    b[r].copy(bText[r], kUnits);
    aInd[r] = static_cast<SQLLEN>(a[r].size() * sizeof(char16_t));
    bInd[r] = SQL_NTS;
  }
  // Comes after the loop, which would overwrite it. It turns the empty third text into a NULL.
  aInd[2] = SQL_NULL_DATA;
  SQLSetStmtAttr(s, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(5), 0);
  SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr);
  // sizeof aText[0] is 16 units of two bytes, so the driver steps 32 bytes from one row's text to
  // the next.
  SQLBindParameter(s, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_VARCHAR, 12, 0, aText, sizeof aText[0], aInd);
  SQLBindParameter(s, 3, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_VARCHAR, 4, 0, bText, sizeof bText[0], bInd);
  ASSERT_EQ(SQLExecute(s), SQL_SUCCESS) << FirstDiag(SQL_HANDLE_STMT, s).message;
  SQLFreeHandle(SQL_HANDLE_STMT, s);
  // B holds four characters. "bb2   " is kept as "bb2 " and "five  " as "five": what is cut off is
  // blanks, so it is no truncation error.
  EXPECT_EQ(Rows(c, "SELECT ID, A, B FROM widerows ORDER BY ID"),
            "1|first text|b1;2|\xe9t\xe9 \x80|bb2 ;3|<null>|b3;4|x|bee4;5|?ok|five;");
  // DATALENGTH counts stored bytes. Row 2 has five characters and five bytes, since each is one
  // byte in code page 1252; row 5 has three, one '?' and "ok".
  EXPECT_EQ(Rows(c, "SELECT ID, DATALENGTH(A) FROM widerows ORDER BY ID"), "1|10;2|5;3|<null>;4|1;5|3;");
}

// Wide texts of every length up to a few units past a block of four, and
// texts with one character past ASCII at each place in them: each unit
// becomes its code page 1252 byte, a pair of surrogates one '?', wherever
// it stands.
TEST(Driver, ParameterArrayOfWideTextsConvertsEachCharacterWhereverItStands) {
  Connection c;
  c.ConnectDefault();
  c.Run("DROP TABLE IF EXISTS widechars");
  ASSERT_EQ(c.Run("CREATE TABLE widechars(ID INTEGER NOT NULL, A VARCHAR(20))"), "");
  // Eleven letters are enough for two blocks of four with three units left over.
  const std::u16string ascii = u"abcdefghijk";
  const struct {
    std::u16string wide;
    // U+007F is the last unit that passes as ASCII and U+0080 the first that does not. The latter
    // becomes '?' because byte 0x80 of the code page is the euro sign.
    std::string narrow;
  } marks[] = {{u"\u00e9", "\xe9"}, {u"\u20ac", "\x80"}, {u"\U0001F600", "?"}, {u"\u007f", "\x7f"}, {u"\u0080", "?"}};
  std::vector<std::u16string> texts;
  std::string expected;
  // The id of a text is its position counted from 1, so expected grows in the same order and
  // format in which Rows prints the table.
  auto add = [&](const std::u16string& wide, const std::string& narrow) {
    texts.push_back(wide);
    expected += std::to_string(texts.size()) + "|" + narrow + ";";
  };
  // Lengths 0 to 11 cover no, one and two whole blocks, each with 0 to 3 units behind them. These
  // are the first 12 texts.
  for (size_t n = 0; n <= ascii.size(); ++n) {
    const std::string narrow(ascii.begin(), ascii.begin() + static_cast<std::ptrdiff_t>(n));
    add(ascii.substr(0, n), n == 0 ? "" : narrow);
  }
  // Five marks at ten places add 50 texts, which makes 62 rows in all.
  for (const auto& m : marks)
    for (size_t at = 0; at <= 9; ++at) {
      const std::string head(ascii.begin(), ascii.begin() + static_cast<std::ptrdiff_t>(at));
      const std::string tail(ascii.begin() + static_cast<std::ptrdiff_t>(at), ascii.begin() + 9);
      // With at = 4 the text is "abcd", the mark and "efghi", so the mark opens the second block.
      // With at = 3 a surrogate pair lies across the border, its first half in one block and its
      // second in the next.
      add(ascii.substr(0, at) + m.wide + ascii.substr(at, 9 - at), head + m.narrow + tail);
    }
  constexpr size_t kUnits = 16;
  const size_t rows = texts.size();
  std::vector<SQLINTEGER> ids(rows);
  // One flat array with 16 units for each row. The longest texts have 11 units: all the letters,
  // or nine letters and a surrogate pair.
  std::vector<char16_t> text(rows * kUnits);
  std::vector<SQLLEN> ind(rows);
  for (size_t r = 0; r < rows; ++r) {
    ids[r] = static_cast<SQLINTEGER>(r + 1);
    texts[r].copy(&text[r * kUnits], kUnits);
    ind[r] = static_cast<SQLLEN>(texts[r].size() * sizeof(char16_t));
  }
  SQLHSTMT s = c.NewStatement();
  ASSERT_EQ(SQLPrepare(s, (SQLCHAR*)"INSERT INTO widechars (ID, A) VALUES (?, ?)", SQL_NTS), SQL_SUCCESS);
  SQLSetStmtAttr(s, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0);
  SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids.data(), 0, nullptr);
  // The data is contiguous, so the buffer length of 32 bytes is what leads the driver from one
  // text to the next.
  SQLBindParameter(s, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_VARCHAR, 20, 0, text.data(), kUnits * sizeof(char16_t),
                   ind.data());
  ASSERT_EQ(SQLExecute(s), SQL_SUCCESS) << FirstDiag(SQL_HANDLE_STMT, s).message;
  SQLFreeHandle(SQL_HANDLE_STMT, s);
  EXPECT_EQ(Rows(c, "SELECT ID, A FROM widechars ORDER BY ID"), expected);
}

// Rows bound as structures past a bind offset, a default C type among them:
// each row's values are taken from its own structure and checked against
// the columns on their own, and a row that cannot be written (refused by the
// column or by the driver) is named, the array going on past it.
TEST(Driver, ParameterArrayBoundByRowChecksEachRowsValues) {
  // One parameter row as a program might hold it. Bound by row, the size of this structure is the
  // distance between two values of the same parameter, with any padding included.
  struct Row {
    SQLINTEGER id;
    char name[12];
    SQLLEN nameInd;
    SQLINTEGER prio;
    SQLUBIGINT code;
  };
  // Values at the limits of their columns: eight characters for VARCHAR(8), both ends of a
  // smallint and the largest signed 64-bit number. All four rows have to be accepted as they are.
  const Row fine[] = {
      {1, "eightchr", SQL_NTS, 32767, 5},
      {2, "two", 3, -32768, 0},
      {3, "", SQL_NULL_DATA, 0, 9223372036854775807ULL},
      {4, "four", SQL_NTS, 4, 4},
  };
  const struct {
    const char* what;
    // Makes one row unacceptable; null for the case in which all rows are written.
    void (*spoil)(Row&);
    const char* state;
    // Stays 0 where the driver itself refuses the value. Such a message also lacks the [SQL
    // Server] tag that the server's errors carry.
    SQLINTEGER native;
    const char* message;
  } cases[] = {
      {"all rows fit", nullptr, "", 0, ""},
      {"a name past its length",
       [](Row& r) {
         // Nine characters and the terminator fit the 12-byte field, while the column takes eight.
         std::strcpy(r.name, "ninechars");
         // The row being spoilt has a NULL name, so without this the new text would not be sent.
         r.nameInd = SQL_NTS;
       },
       "22001", 8152, "[stand-in][SQL Server over SQLite][SQL Server]String or binary data would be truncated."},
      {"a number past the column's range", [](Row& r) { r.prio = 32768; }, "22003", 8115,
       "[stand-in][SQL Server over SQLite][SQL Server]Arithmetic overflow error converting expression to data type "
       "smallint."},
      {"an unsigned number past 64 bits", [](Row& r) { r.code = 9223372036854775808ULL; }, "22003", 0,
       "[stand-in][SQL Server over SQLite]Numeric value out of range"},
  };
  Connection c;
  c.ConnectDefault();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    c.Run("DROP TABLE IF EXISTS byrow");
    ASSERT_EQ(c.Run("CREATE TABLE byrow(ID INTEGER NOT NULL, NAME VARCHAR(8), PRIO SMALLINT, CODE BIGINT)"), "");
    // The first structure is skipped by the offset; the third row is spoilt.
    std::vector<Row> rows(1);
    rows[0].id = 99;
    rows.insert(rows.end(), std::begin(fine), std::end(fine));
    // With the skipped structure in front, rows[3] is the row with id 3, the third one sent.
    if (k.spoil) k.spoil(rows[3]);
    SQLHSTMT s = c.NewStatement();
    ASSERT_EQ(SQLPrepare(s, (SQLCHAR*)"INSERT INTO byrow (ID, NAME, PRIO, CODE) VALUES (?, ?, ?, ?)", SQL_NTS),
              SQL_SUCCESS);
    // The driver reads this variable through its pointer at SQLExecute and adds it to the bound
    // data and indicator addresses. At one structure's size, the address of rows[0].id leads to
    // rows[1].id.
    SQLULEN offset = sizeof(Row), processed = 99;
    SQLUSMALLINT status[4];
    // A bind type other than SQL_PARAM_BIND_BY_COLUMN is the step in bytes between rows. Sent row
    // r, counted from 0, is then read at the bound address + offset + r * sizeof(Row).
    SQLSetStmtAttr(s, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0);
    SQLSetStmtAttr(s, SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset, 0);
    SQLSetStmtAttr(s, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(4), 0);
    SQLSetStmtAttr(s, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    SQLSetStmtAttr(s, SQL_ATTR_PARAM_STATUS_PTR, status, 0);
    // The addresses taken from here are used at SQLExecute, so the vector must not grow or move in
    // between.
    Row& base = rows[0];
    // SQL_C_DEFAULT lets the SQL type decide; for SQL_INTEGER that is a four-byte integer, as the
    // id field is.
    SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_DEFAULT, SQL_INTEGER, 0, 0, &base.id, 0, nullptr);
    SQLBindParameter(s, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, base.name, sizeof base.name, &base.nameInd);
    SQLBindParameter(s, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_SMALLINT, 0, 0, &base.prio, 0, nullptr);
    SQLBindParameter(s, 4, SQL_PARAM_INPUT, SQL_C_UBIGINT, SQL_BIGINT, 0, 0, &base.code, 0, nullptr);
    const SQLRETURN rc = SQLExecute(s);
    // The record and its row number are both read before the handle is freed. In the case without
    // an error the record is empty and goes unused.
    const Diagnostic d = FirstDiag(SQL_HANDLE_STMT, s);
    SQLLEN row = 0;
    SQLGetDiagField(SQL_HANDLE_STMT, s, 1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    const std::string all = "1|eightchr|32767|5;2|two|-32768|0;3|<null>|0|9223372036854775807;4|four|4|4;";
    if (!k.spoil) {
      EXPECT_EQ(rc, SQL_SUCCESS) << d.message;
      EXPECT_EQ(processed, 4u);
      EXPECT_EQ(std::vector<SQLUSMALLINT>(status, status + 4), std::vector<SQLUSMALLINT>(4, SQL_PARAM_SUCCESS));
      EXPECT_EQ(Rows(c, "SELECT ID, NAME, PRIO, CODE FROM byrow ORDER BY ID"), all);
      continue;
    }
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_EQ(processed, 4u);
    EXPECT_EQ(std::vector<SQLUSMALLINT>(status, status + 4),
              (std::vector<SQLUSMALLINT>{SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_SUCCESS}));
    EXPECT_EQ(d.state, k.state);
    EXPECT_EQ(d.native, k.native);
    EXPECT_EQ(d.message, k.message);
    EXPECT_EQ(row, 3);
    // The expected text is all without its third row. The first part runs up to and including the
    // semicolon before "3|", the second starts at "4|".
    EXPECT_EQ(Rows(c, "SELECT ID, NAME, PRIO, CODE FROM byrow ORDER BY ID"),
              all.substr(0, all.find(";3|") + 1) + all.substr(all.find(";4|") + 1));
  }
}

TEST(Driver, RowsetFetchWritesWholeIndicatorsAndEndsWithAPartialRowset) {
  Connection c;
  c.ConnectDefault();
  c.Run("DROP TABLE IF EXISTS many");
  c.Run("CREATE TABLE many(ID INTEGER, NAME VARCHAR(10))");
  // The recursive query counts from 1 to 2500, and the CASE makes the name NULL wherever the
  // number is divisible by 7.
  ASSERT_EQ(c.Run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
                  "INSERT INTO many SELECT i, CASE WHEN i % 7 = 0 THEN NULL ELSE CAST(i AS VARCHAR(10)) END FROM n"),
            "");
  SQLHSTMT s = c.NewStatement();
  constexpr SQLULEN kRows = 1000;
  // The guard sits directly behind the indicators, so a write past the last of them changes it.
  struct Guarded {
    SQLLEN ind[kRows];
    SQLLEN guard;
  } nameInd{};
  nameInd.guard = 0x5a5a5a5a5a5a5a5a;
  std::vector<SQLINTEGER> ids(kRows);
  // Ten characters of the column and a terminator make 11 bytes a row, the same step that is given
  // to SQLBindCol below.
  std::vector<char> names(kRows * 11);
  SQLULEN fetched = 0;
  // One fetch now fills up to 1000 elements of each bound array, and fetched receives how many
  // rows it really brought.
  SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0);
  SQLSetStmtAttr(s, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  ASSERT_EQ(SQLExecDirect(s, (SQLCHAR*)"SELECT ID, NAME FROM many ORDER BY ID", SQL_NTS), SQL_SUCCESS);
  // Binding after the execution is enough, because a fetch uses the bindings in force when it is
  // called.
  SQLBindCol(s, 1, SQL_C_SLONG, ids.data(), 0, nullptr);
  SQLBindCol(s, 2, SQL_C_CHAR, names.data(), 11, nameInd.ind);
  std::vector<SQLULEN> counts;
  SQLULEN total = 0;
  SQLRETURN rc;
  // A rowset that is not full still returns SQL_SUCCESS, so the last 500 rows are handled inside
  // the loop. It ends at the first other code, which is checked below to be the end of the data
  // and not an error.
  while ((rc = SQLFetchScroll(s, SQL_FETCH_NEXT, 0)) == SQL_SUCCESS) {
    counts.push_back(fetched);
    // The rowsets start at 1, 1001 and 2001, so no row is lost or repeated between two fetches.
    EXPECT_EQ(ids[0], static_cast<SQLINTEGER>(total + 1));
    // Indicators are SQLLEN, eight bytes on a 64-bit platform. If just four bytes of the -1 were
    // written into the zeroed array, the value would be 4294967295 and would not compare equal to
    // SQL_NULL_DATA.
    for (SQLULEN k = 0; k < fetched; ++k) ASSERT_EQ(nameInd.ind[k] == SQL_NULL_DATA, ids[k] % 7 == 0) << ids[k];
    total += fetched;
  }
  EXPECT_EQ(rc, SQL_NO_DATA);
  EXPECT_EQ(counts, (std::vector<SQLULEN>{1000, 1000, 500}));
  EXPECT_EQ(nameInd.guard, static_cast<SQLLEN>(0x5a5a5a5a5a5a5a5a));
  SQLFreeHandle(SQL_HANDLE_STMT, s);
}

TEST(Driver, OpenResultsSurviveACommitAndCloseOnRollback) {
  Connection c;
  c.ConnectDefault();
  c.Run("DROP TABLE IF EXISTS kept");
  c.Run("CREATE TABLE kept(A INTEGER)");
  c.Run("INSERT INTO kept VALUES (1), (2), (3)");
  // Switched off after the table and its rows are committed, so the rollback further down cannot
  // take them back.
  c.Autocommit(false);
  SQLHSTMT s = c.NewStatement();
  SQLINTEGER a = 0;
  ASSERT_EQ(SQLExecDirect(s, (SQLCHAR*)"SELECT A FROM kept ORDER BY A", SQL_NTS), SQL_SUCCESS);
  SQLBindCol(s, 1, SQL_C_SLONG, &a, 0, nullptr);
  ASSERT_EQ(SQLFetch(s), SQL_SUCCESS);
  // Runs on a second statement of the same connection while the first still has rows to deliver,
  // which gives the commit something to write.
  EXPECT_EQ(c.Run("INSERT INTO kept VALUES (4)"), "");
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, c.dbc(), SQL_COMMIT), SQL_SUCCESS);
  // The cursor continues at its second row after the commit, without a new execution.
  ASSERT_EQ(SQLFetch(s), SQL_SUCCESS);
  EXPECT_EQ(a, 2);
  // A rollback, unlike the commit, ends the open result, so the next fetch has to fail although
  // rows were left.
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, c.dbc(), SQL_ROLLBACK), SQL_SUCCESS);
  EXPECT_EQ(SQLFetch(s), SQL_ERROR);
  EXPECT_NE(FirstDiag(SQL_HANDLE_STMT, s).state, "");  // the driver manager closed it too (HY010)
  SQLFreeHandle(SQL_HANDLE_STMT, s);
  SQLUSMALLINT behaviour = 0;
  SQLGetInfo(c.dbc(), SQL_CURSOR_COMMIT_BEHAVIOR, &behaviour, sizeof behaviour, nullptr);
  // What the driver announces has to agree with what the fetch after the commit has just shown.
  EXPECT_EQ(behaviour, SQL_CB_PRESERVE);
}

TEST(Driver, TimestampsAndNumbersRoundTrip) {
  Connection c;
  c.ConnectDefault();
  c.Run("DROP TABLE IF EXISTS typed");
  c.Run("CREATE TABLE typed(T DATETIME, D FLOAT, U BIGINT)");
  SQLHSTMT s = c.NewStatement();
  SQL_TIMESTAMP_STRUCT ts{2007, 3, 5, 14, 7, 9, 0};
  double d = 0.1;
  // Above the signed 32-bit range: read as signed it would be -294967296. The SQL type is
  // SQL_INTEGER, so it is the C type that has to tell the driver it is unsigned.
  SQLUINTEGER u = 4000000000u;
  SQLLEN tsInd = sizeof ts;
  // 19 is the length of "2007-03-05 14:07:09" and 16 the size of the structure in bytes.
  SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_TIMESTAMP, SQL_TIMESTAMP, 19, 0, &ts, 16, &tsInd);
  SQLBindParameter(s, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &d, 0, nullptr);
  SQLBindParameter(s, 3, SQL_PARAM_INPUT, SQL_C_ULONG, SQL_INTEGER, 0, 0, &u, 0, nullptr);
  ASSERT_EQ(SQLExecDirect(s, (SQLCHAR*)"INSERT INTO typed VALUES (?, ?, ?)", SQL_NTS), SQL_SUCCESS);
  SQLFreeHandle(SQL_HANDLE_STMT, s);
  // With a fraction of 0 the text ends at the seconds.
  EXPECT_EQ(c.Scalar("SELECT T FROM typed"), "2007-03-05 14:07:09");
  EXPECT_EQ(c.Scalar("SELECT U FROM typed"), "4000000000");
  s = c.NewStatement();
  SQL_TIMESTAMP_STRUCT back{};
  SQLLEN ind = 0;
  // The escape is written with slashes and must mean the same moment as the stored value,
  // otherwise the WHERE finds no row and the fetch fails.
  ASSERT_EQ(SQLExecDirect(s, (SQLCHAR*)"SELECT T FROM typed WHERE T = {ts '2007/03/05 14:07:09'}", SQL_NTS),
            SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(s), SQL_SUCCESS);
  ASSERT_EQ(SQLGetData(s, 1, SQL_C_TIMESTAMP, &back, sizeof back, &ind), SQL_SUCCESS);
  // Six 16-bit fields and a 32-bit fraction fill the 16 bytes without padding, so comparing the
  // memory compares the fields.
  EXPECT_EQ(std::memcmp(&back, &ts, sizeof ts), 0);
  EXPECT_EQ(ind, static_cast<SQLLEN>(sizeof ts));
  SQLFreeHandle(SQL_HANDLE_STMT, s);
}

// Wide binds are UTF-16LE and the server keeps code page 1252: a character
// the code page lacks is stored as '?', as in a varchar column.
TEST(Driver, WideTextsConvertBothWaysAndReadInPieces) {
  Connection c;
  c.ConnectDefault();
  c.Run("DROP TABLE IF EXISTS wide");
  c.Run("CREATE TABLE wide(N VARCHAR(40))");
  SQLHSTMT s = c.NewStatement();
  // Twelve units, as the last character takes two. Code page 1252 has the accented letter and the
  // euro sign but neither the Greek letter nor the emoji, so 11 bytes are stored.
  const std::u16string in = u"O'Br\u00e9 \u20ac \u03a9 \U0001F600";
  SQLLEN len = static_cast<SQLLEN>(in.size() * sizeof(char16_t));
  SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 40, 0, (SQLPOINTER)in.data(), len, &len);
  ASSERT_EQ(SQLExecDirect(s, (SQLCHAR*)"INSERT INTO wide VALUES (?)", SQL_NTS), SQL_SUCCESS)
      << FirstDiag(SQL_HANDLE_STMT, s).message;
  SQLFreeHandle(SQL_HANDLE_STMT, s);
  EXPECT_EQ(c.Scalar("SELECT N FROM wide"), "O'Br\xe9 \x80 ? ?");

  s = c.NewStatement();
  ASSERT_EQ(SQLExecDirect(s, (SQLCHAR*)"SELECT N FROM wide", SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(s), SQL_SUCCESS);
  std::u16string out;
  // Room for three units and the terminator that SQLGetData adds to each piece, which is why out
  // can append it as a string.
  char16_t piece[4];
  SQLLEN ind = 0;
  SQLRETURN rc;
  std::vector<SQLLEN> left;
  // Repeated calls on one column continue where the last one stopped. While text is left they
  // return SQL_SUCCESS_WITH_INFO, and after the last piece SQL_NO_DATA.
  while ((rc = SQLGetData(s, 1, SQL_C_WCHAR, piece, sizeof piece, &ind)) != SQL_NO_DATA) {
    ASSERT_TRUE(SQL_SUCCEEDED(rc));
    left.push_back(ind);
    out += piece;
  }
  EXPECT_EQ(out, u"O'Br\u00e9 \u20ac ? ?");
  // The first call reports what was available before it read anything: 11 units, 22 bytes.
  EXPECT_EQ(left.front(), static_cast<SQLLEN>(out.size() * sizeof(char16_t)));
  EXPECT_EQ(left.size(), 4u);  // 11 units, three per piece
  SQLFreeHandle(SQL_HANDLE_STMT, s);

  SQLULEN size = 0;
  SQLSMALLINT type = 0;
  s = c.NewStatement();
  ASSERT_EQ(SQLExecDirect(s, (SQLCHAR*)"SELECT N FROM wide", SQL_NTS), SQL_SUCCESS);
  // The column is described as it was declared, narrow and 40 long, although it was filled and
  // read as wide text.
  ASSERT_EQ(SQLDescribeCol(s, 1, nullptr, 0, nullptr, &type, &size, nullptr, nullptr), SQL_SUCCESS);
  EXPECT_EQ(type, SQL_VARCHAR);
  EXPECT_EQ(size, 40u);
  SQLFreeHandle(SQL_HANDLE_STMT, s);
}

// One text parameter bound as a program gives it, and what the server keeps.
struct TextBinding {
  const char* dsn;
  bool paddingOff;  // the session's SET ANSI_PADDING OFF first
  SQLSMALLINT cType, sqlType;
  std::string bytes;   // the buffer's bytes (UTF-16LE for SQL_C_WCHAR)
  std::string stored;  // the column's bytes, "<22018>" for a refusal
};

TEST(Driver, TextsAreKeptAsARealServerAndItsLinuxDriverKeepThem) {
  // The length is given because the first of these has a zero byte, at which a plain C string
  // would end. The low byte comes first: U+20AC is AC 20.
  const std::string e16("\xe9\x00", 2), euro16("\xac\x20", 2), han16("\x2d\x4e", 2);
  const TextBinding cases[] = {
      // The stand-in's plain data sources keep bytes as given and pad nothing.
      {TestDataSources::kDsn, false, SQL_C_CHAR, SQL_CHAR, "AB", "AB"},
      {TestDataSources::kDsn, false, SQL_C_CHAR, SQL_VARCHAR, "Caf\xe9", "Caf\xe9"},
      // A fixed-length parameter is sent padded to its column size, and the
      // column keeps the blanks: the session's setting does not reach it.
      {TestDataSources::kRealServerDsn, false, SQL_C_CHAR, SQL_CHAR, "AB", "AB        "},
      {TestDataSources::kRealServerDsn, true, SQL_C_CHAR, SQL_CHAR, "AB", "AB        "},
      {TestDataSources::kRealServerDsn, true, SQL_C_CHAR, SQL_VARCHAR, "AB  ", "AB  "},
      {TestDataSources::kRealServerDsn, false, SQL_C_WCHAR, SQL_WCHAR, std::string("A\0", 2), "A         "},
      // Narrow text is read in the client's code set (UTF-8 here) into code page 1252.
      {TestDataSources::kRealServerDsn, false, SQL_C_CHAR, SQL_VARCHAR, "Caf\xc3\xa9 \xe2\x82\xac", "Caf\xe9 \x80"},
      {TestDataSources::kRealServerDsn, false, SQL_C_CHAR, SQL_VARCHAR, "Caf\xe9", "<22018>"},
      {TestDataSources::kRealServerDsn, false, SQL_C_CHAR, SQL_VARCHAR, "\xe4\xb8\xad", "?"},
      // Wide text is converted exactly, whatever the client's code set.
      {TestDataSources::kRealServerDsn, false, SQL_C_WCHAR, SQL_VARCHAR, e16 + euro16 + han16, "\xe9\x80?"},
  };
  for (const TextBinding& k : cases) {
    SCOPED_TRACE(std::string(k.dsn) + " " + std::to_string(k.cType) + "/" + std::to_string(k.sqlType) + " " + k.stored);
    Connection c;
    c.ConnectDefault(k.dsn);
    c.Run("DROP TABLE IF EXISTS texts");
    ASSERT_EQ(c.Run("CREATE TABLE texts(T VARCHAR(20))"), "");
    // Set after the table is made, since a CREATE TABLE under this setting is refused on the
    // real-server data source.
    if (k.paddingOff) {
      ASSERT_EQ(c.Run("SET ANSI_PADDING OFF"), "");
    }
    SQLHSTMT s = c.NewStatement();
    SQLLEN length = static_cast<SQLLEN>(k.bytes.size());
    // The column size of 10 is what the fixed-length types are padded to: "AB" gets eight blanks.
    // The length is passed explicitly, so zero bytes inside wide text do not end it.
    SQLBindParameter(s, 1, SQL_PARAM_INPUT, k.cType, k.sqlType, 10, 0, (SQLPOINTER)k.bytes.data(), length, &length);
    const SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)"INSERT INTO texts VALUES (?)", SQL_NTS);
    // Read before the handle is freed; it is empty when the insert left no record.
    const std::string state = FirstDiag(SQL_HANDLE_STMT, s).state;
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    // 22018 is the state for a character value that cannot be converted. Nothing is stored then,
    // so the checks below do not apply.
    if (k.stored == "<22018>") {
      EXPECT_EQ(rc, SQL_ERROR);
      EXPECT_EQ(state, "22018");
      continue;
    }
    ASSERT_EQ(rc, SQL_SUCCESS) << state;
    // DATALENGTH includes trailing blanks, which LEN leaves out, so a difference in padding shows
    // up here.
    EXPECT_EQ(c.Scalar("SELECT DATALENGTH(T) FROM texts"), std::to_string(k.stored.size()));
    // Read back through a session of the server's own, as bytes.
    auto session = sqlengine::Session::Open(sqlengine::SqlServerDialect(),
                                            {TestDataSources::Get().dataDirectory, TestDataSources::kDatabase,
                                             TestDataSources::kUser, TestDataSources::kPassword, ""});
    // Scalar would not do for this check: on the real-server data source it receives text
    // converted to the client's code set, not the stored bytes.
    auto st = session->Prepare("SELECT T FROM texts");
    ASSERT_TRUE(st->Step());
    EXPECT_EQ(std::string(st->ColumnText(0)), k.stored);
  }
}

// The way back from the column. The text goes in as wide characters, so the client's code set
// plays no part in storing it, and comes out as SQL_C_CHAR, where it does.
TEST(Driver, NarrowTextIsFetchedInTheClientsCodeSet) {
  Connection c;
  c.ConnectDefault(TestDataSources::kRealServerDsn);
  c.Run("DROP TABLE IF EXISTS texts");
  ASSERT_EQ(c.Run("CREATE TABLE texts(T VARCHAR(20))"), "");
  SQLHSTMT s = c.NewStatement();
  const std::u16string in = u"\u00e9t\u00e9 \u20ac";
  SQLLEN length = static_cast<SQLLEN>(in.size() * sizeof(char16_t));
  SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_VARCHAR, 20, 0, (SQLPOINTER)in.data(), length, &length);
  ASSERT_EQ(SQLExecDirect(s, (SQLCHAR*)"INSERT INTO texts VALUES (?)", SQL_NTS), SQL_SUCCESS);
  SQLFreeHandle(SQL_HANDLE_STMT, s);
  // The same five characters take nine bytes in UTF-8: two for each accented letter, three for the
  // euro sign, and one each for the letter t and the blank.
  EXPECT_EQ(c.Scalar("SELECT T FROM texts"), "\xc3\xa9t\xc3\xa9 \xe2\x82\xac");
  EXPECT_EQ(c.Scalar("SELECT DATALENGTH(T) FROM texts"), "5");
  // LEN leaves out trailing blanks, so two of the four characters count.
  EXPECT_EQ(c.Scalar("SELECT LEN('ab  ') FROM m_dummy"), "2");
}

TEST(Driver, ACreateTableUnderPaddingOffIsRefusedWhereColumnsKeepTheirPadding) {
  Connection c;
  c.ConnectDefault(TestDataSources::kRealServerDsn);
  ASSERT_EQ(c.Run("SET ANSI_PADDING OFF"), "");
  // Run returns an empty string on success, in which nothing can be found, so this fails if the
  // table is created. It also fails if the refusal does not name the setting.
  EXPECT_NE(c.Run("CREATE TABLE unpadded(T VARCHAR(5))").find("ANSI_PADDING OFF"), std::string::npos);
}

TEST(Driver, TheDataSourceSetsWhetherACommitClosesCursors) {
  // The same steps run against two data sources that differ in this one behaviour, so the
  // expectations below turn on closes alone.
  for (const bool closes : {false, true}) {
    Connection c;
    c.ConnectDefault(closes ? TestDataSources::kCommitClosesDsn : TestDataSources::kDsn);
    c.Run("DROP TABLE IF EXISTS kept");
    c.Run("CREATE TABLE kept(A INTEGER)");
    c.Run("INSERT INTO kept VALUES (1), (2)");
    // Comes after the inserts, which are thereby committed, and leaves the next commit to the
    // explicit SQLEndTran.
    c.Autocommit(false);
    SQLUSMALLINT behaviour = 0;
    SQLGetInfo(c.dbc(), SQL_CURSOR_COMMIT_BEHAVIOR, &behaviour, sizeof behaviour, nullptr);
    EXPECT_EQ(behaviour, closes ? SQL_CB_CLOSE : SQL_CB_PRESERVE);
    SQLHSTMT s = c.NewStatement();
    ASSERT_EQ(SQLExecDirect(s, (SQLCHAR*)"SELECT A FROM kept ORDER BY A", SQL_NTS), SQL_SUCCESS);
    // One of two rows is taken. The second is still to come, so a fetch that fails after the
    // commit means a closed cursor and not the end of the data.
    ASSERT_EQ(SQLFetch(s), SQL_SUCCESS);
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, c.dbc(), SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(SQL_SUCCEEDED(SQLFetch(s)), !closes);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
  }
}

// A batch is answered as the server answers it: not on a server cursor
// (01S02), its row counts before its rows unless NOCOUNT is on, and under
// NOCOUNT no row count for a statement without a result.
TEST(Driver, ABatchIsAnsweredAsTheServerAnswersIt) {
  // With a timeout of 0 the procedure does not wait for the lock but returns at once. Its return
  // value goes to @r, which the batch then selects.
  const std::string lock =
      "EXEC @r = sp_getapplock @Resource = 'batch', @LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0";
  const struct {
    std::string text;
    int counts;  // the results before the rows
  } cases[] = {
      {"DECLARE @r int; " + lock + "; SELECT @r", 1},
      {"SET NOCOUNT ON; DECLARE @r int; " + lock + "; SET NOCOUNT OFF; SELECT @r", 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    // The lock is owned by the session, so a new connection in each pass starts without the one
    // taken before.
    Connection c;
    c.ConnectDefault();
    SQLHSTMT s = c.NewStatement();
    // Asks for a static cursor, which a batch cannot have. The execution still succeeds, with
    // 01S02 for the changed option, and the attribute read back below shows the cursor type really
    // in use.
    SQLSetStmtAttr(s, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0);
    ASSERT_EQ(SQLExecDirect(s, (SQLCHAR*)k.text.c_str(), SQL_NTS), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(FirstDiag(SQL_HANDLE_STMT, s).state, "01S02");
    SQLULEN type = 0;
    SQLGetStmtAttr(s, SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr);
    EXPECT_EQ(type, static_cast<SQLULEN>(SQL_CURSOR_FORWARD_ONLY));
    // A row count is a result without columns, so fetching from it is an invalid cursor state,
    // 24000. SQLMoreResults steps past it to the next result.
    for (int i = 0; i < k.counts; ++i) {
      SQLSMALLINT columns = -1;
      SQLNumResultCols(s, &columns);
      EXPECT_EQ(columns, 0);
      EXPECT_EQ(SQLFetch(s), SQL_ERROR);
      EXPECT_EQ(FirstDiag(SQL_HANDLE_STMT, s).state, "24000");
      ASSERT_EQ(SQLMoreResults(s), SQL_SUCCESS);
    }
    // -9 differs from the expected 0, the procedure's return value for a lock granted at once, so
    // the check proves that the fetch stored something.
    SQLINTEGER status = -9;
    SQLBindCol(s, 1, SQL_C_SLONG, &status, 0, nullptr);
    ASSERT_EQ(SQLFetch(s), SQL_SUCCESS);
    EXPECT_EQ(status, 0);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
  }
  Connection c;
  c.ConnectDefault();
  c.Run("DROP TABLE IF EXISTS counted");
  c.Run("CREATE TABLE counted(A INTEGER)");
  for (const bool nocount : {false, true}) {
    // The setting stays with the session, so each pass states its own instead of relying on the
    // one before.
    c.Run(nocount ? "SET NOCOUNT ON" : "SET NOCOUNT OFF");
    SQLHSTMT s = c.NewStatement();
    ASSERT_EQ(SQLExecDirect(s, (SQLCHAR*)"INSERT INTO counted VALUES (1), (2)", SQL_NTS), SQL_SUCCESS);
    SQLLEN rows = 0;
    SQLRowCount(s, &rows);
    // -1 is ODBC's value for a row count that is not available; two rows were inserted either way.
    EXPECT_EQ(rows, nocount ? -1 : 2);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
  }
}

TEST(Driver, AnIndexGoesOnlyToAFilegroupOfTheDatabase) {
  // The two data sources differ in whether their database has the second filegroup. Everything
  // else in the loop is expected to be alike for both.
  for (const char* dsn : {TestDataSources::kDsn, TestDataSources::kPrimaryOnlyDsn}) {
    SCOPED_TRACE(dsn);
    const bool both = dsn == TestDataSources::kDsn;
    Connection c;
    c.ConnectDefault(dsn);
    c.Run("DROP TABLE IF EXISTS stored");
    ASSERT_EQ(c.Run("CREATE TABLE stored(A INTEGER)"), "");
    EXPECT_EQ(c.Scalar("SELECT COUNT(*) FROM sys.filegroups WHERE name = 'XRV_INDEX'"), both ? "1" : "0");
    EXPECT_EQ(c.Scalar("SELECT name FROM sys.filegroups WHERE is_default = 1"), "PRIMARY");
    EXPECT_EQ(c.Run("CREATE INDEX stored_a ON stored (A) ON [PRIMARY]"), "");
    // The lower-case keyword and the trailing blank are part of the test: the clause has to be
    // recognised in this form too.
    const std::string refused = c.Run("CREATE INDEX stored_b ON stored (A) on XRV_INDEX ");
    if (both) {
      EXPECT_EQ(refused, "");
    } else {
      EXPECT_EQ(refused, "[stand-in][SQL Server over SQLite][SQL Server]Invalid filegroup 'XRV_INDEX' specified.");
    }
    // A filegroup that neither database has is refused on both, so the success above is not due to
    // the clause being ignored.
    EXPECT_NE(c.Run("CREATE INDEX stored_c ON stored (A) ON NOSUCHGROUP"), "");
  }
}

// The LIKE of the server's default collation: letters without their case,
// character classes and ranges, ESCAPE.
TEST(Driver, LikeMatchesAsTheServersCollation) {
  Connection c;
  c.ConnectDefault();
  c.Run("DROP TABLE IF EXISTS names");
  ASSERT_EQ(c.Run("CREATE TABLE names(N VARCHAR(20))"), "");
  // The names pair a real underscore or percent sign with an ordinary character in the same place,
  // so a wildcard taken literally, or the reverse, changes a count.
  ASSERT_EQ(c.Run("INSERT INTO names VALUES ('M_AREA'), ('MXAREA'), ('m_item'), ('M%A'), ('Mb'), ('abc'), ('x')"), "");
  // 'M[_]%' wants a real underscore and finds M_AREA and m_item. In 'M_%' the underscore is any
  // character, so all five names in m count. '[^m]%' leaves abc and x, and 'M!%%' with its escape
  // finds M%A alone.
  const struct {
    const char* pattern;
    const char* count;
  } cases[] = {
      {"'M[_]%'", "2"},           {"'M_%'", "5"},   {"'m[a-c]'", "1"}, {"'[^m]%'", "2"},
      {"'M!%%' ESCAPE '!'", "1"}, {"'%[%]%'", "1"}, {"'m_area'", "2"}, {"'[ax]%'", "2"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(c.Scalar(std::string("SELECT COUNT(*) FROM names WHERE N LIKE ") + k.pattern), k.count) << k.pattern;
}

// The refusal comes from SQLBindParameter itself, before there is any statement text.
TEST(Driver, AnUnknownProgramTypeIsNamed) {
  Connection c;
  c.ConnectDefault();
  SQLHSTMT s = c.NewStatement();
  char buf[8] = {};
  EXPECT_EQ(SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_GUID, SQL_GUID, 16, 0, buf, sizeof buf, nullptr), SQL_ERROR);
  const Diagnostic d = FirstDiag(SQL_HANDLE_STMT, s);
  EXPECT_EQ(d.state, "HY003");
  // -11 is the value of SQL_C_GUID. The number in the message lets a caller see which binding was
  // refused.
  EXPECT_NE(d.message.find("Program type out of range (C type -11)"), std::string::npos) << d.message;
  SQLFreeHandle(SQL_HANDLE_STMT, s);
}

// A missing table has to give the server's native number 208 together with the ODBC state 42S02.
// The last tag in the message marks it as an error of the server and not of the driver.
TEST(Driver, ErrorsCarryTheServersNativeCodes) {
  Connection c;
  c.ConnectDefault();
  SQLHSTMT s = c.NewStatement();
  EXPECT_EQ(SQLExecDirect(s, (SQLCHAR*)"SELECT a FROM no_such_table", SQL_NTS), SQL_ERROR);
  const Diagnostic d = FirstDiag(SQL_HANDLE_STMT, s);
  EXPECT_EQ(d.native, 208);
  EXPECT_EQ(d.state, "42S02");
  EXPECT_EQ(d.message, "[stand-in][SQL Server over SQLite][SQL Server]Invalid object name 'no_such_table'.");
  SQLFreeHandle(SQL_HANDLE_STMT, s);
}

TEST(Driver, UpdateLockTimesOutWith1222) {
  Connection a, b;
  a.ConnectDefault();
  b.ConnectDefault();
  // The row is replaced while autocommit is still on, so it is committed and visible to the second
  // connection before either opens a transaction.
  a.Run("DELETE FROM M_SEQUENCE WHERE TABLENAME = 'LOCKED'");
  a.Run("INSERT INTO M_SEQUENCE VALUES ('LOCKED', 1)");
  a.Autocommit(false);
  b.Autocommit(false);
  // Without a limit the second connection would wait as long as the lock is held, and that is
  // until this same thread commits further down.
  b.Run("SET LOCK_TIMEOUT 300");
  const std::string select = "SELECT M_Sequence.Curval FROM M_Sequence (UPDLOCK)  WHERE M_Sequence.TableName='LOCKED'";
  // The UPDLOCK hint takes an update lock, which the open transaction keeps after the statement
  // has ended.
  EXPECT_EQ(a.Scalar(select), "1");
  SQLHSTMT s = b.NewStatement();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SQLExecDirect(s, (SQLCHAR*)select.c_str(), SQL_NTS), SQL_ERROR);
  // Somewhat below the 300 ms of the setting, to allow for timing. It proves that the statement
  // waited and was not refused at once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_EQ(FirstDiag(SQL_HANDLE_STMT, s).native, 1222);
  SQLFreeHandle(SQL_HANDLE_STMT, s);
  // The commit releases the lock, and the same select then succeeds on the second connection,
  // whose session has survived the timeout.
  SQLEndTran(SQL_HANDLE_DBC, a.dbc(), SQL_COMMIT);
  EXPECT_EQ(b.Scalar(select), "1");
}

TEST(Driver, TraceRecordsEveryStatement) {
  Connection c;
  c.ConnectDefault();
  c.Run("SET ANSI_PADDING OFF");
  c.Run("SELECT @@IDENTITY");
  std::stringstream text;
  // Copies the whole trace file into memory, so statements traced by other connections may be in
  // it as well.
  text << std::ifstream(TestDataSources::Get().tracePath).rdbuf();
  // The bracket in front and the line break behind make the match cover the complete statement,
  // not a part of a longer one.
  EXPECT_NE(text.str().find("] SET ANSI_PADDING OFF\n"), std::string::npos);
  EXPECT_NE(text.str().find("] SELECT @@IDENTITY\n"), std::string::npos);
}

TEST(Driver, IsqlConnectsAndRunsPlainStatements) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "isql cannot load a driver built with the address sanitizer";
#endif
  // The data sources are set up before the command starts, because isql is a separate process that
  // has to find them by name.
  TestDataSources::Get();
  // -b runs isql without prompts and -v makes it describe its errors. With 2>&1 these land in out,
  // which the failed checks below print.
  const std::string command = std::string("echo \"SELECT 40 + 2 AS answer FROM m_dummy\" | isql -b -v ") +
                              TestDataSources::kDsn + " sa " + TestDataSources::kPassword + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  // The shell returns the status of the last command in the pipe, so this is the exit code of isql
  // and not of echo.
  EXPECT_EQ(pclose(p), 0) << out;
  EXPECT_NE(out.find("42"), std::string::npos) << out;
}

}  // namespace
