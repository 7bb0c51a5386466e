// Statement entry points: prepare, parameters, execute, results and fetch.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <algorithm>
#include <regex>
#include <sstream>
#include <vector>

#include "sqlengine/RoundTrips.h"
#include "Functions.h"
#include "Handles.h"

using namespace odbcstandin;

namespace {

// Carries out the ODBC statement calls on an engine statement held by a Stmt. An entry point
// checks the handle and drops old diagnostics, then works through Prepare, Execute or Fetch, or
// answers from the Stmt's own state. Prepare stores the engine statement, Execute binds and steps
// it once per parameter set, and Fetch copies rows into the buffers bound earlier. Execute's first
// step already reaches a select's first row, so that row waits in the Stmt until Fetch delivers
// it. Row counts of a batch come before its rows, and SQLMoreResults must pass them before a fetch
// is allowed.
constexpr SQLUSMALLINT kExported[] = {
    SQL_API_SQLALLOCHANDLE,    SQL_API_SQLFREEHANDLE,     SQL_API_SQLSETENVATTR,    SQL_API_SQLGETENVATTR,
    SQL_API_SQLSETCONNECTATTR, SQL_API_SQLGETCONNECTATTR, SQL_API_SQLDRIVERCONNECT, SQL_API_SQLCONNECT,
    SQL_API_SQLDISCONNECT,     SQL_API_SQLGETINFO,        SQL_API_SQLGETFUNCTIONS,  SQL_API_SQLENDTRAN,
    SQL_API_SQLGETDIAGREC,     SQL_API_SQLGETDIAGFIELD,   SQL_API_SQLPREPARE,       SQL_API_SQLEXECUTE,
    SQL_API_SQLEXECDIRECT,     SQL_API_SQLBINDPARAMETER,  SQL_API_SQLNUMPARAMS,     SQL_API_SQLBINDCOL,
    SQL_API_SQLFETCH,          SQL_API_SQLFETCHSCROLL,    SQL_API_SQLGETDATA,       SQL_API_SQLNUMRESULTCOLS,
    SQL_API_SQLDESCRIBECOL,    SQL_API_SQLCOLATTRIBUTE,   SQL_API_SQLROWCOUNT,      SQL_API_SQLCLOSECURSOR,
    SQL_API_SQLFREESTMT,       SQL_API_SQLSETSTMTATTR,    SQL_API_SQLGETSTMTATTR,   SQL_API_SQLMORERESULTS,
    SQL_API_SQLCANCEL,         SQL_API_SQLTABLES,         SQL_API_SQLCOLUMNS,       SQL_API_SQLPRIMARYKEYS,
    SQL_API_SQLSTATISTICS,
};

std::string Prefixed(const char* text) { return std::string(kMessagePrefix) + text; }

// The statements of a batch, split at the semicolons outside literals and quoted names.
std::vector<std::string> BatchStatements(const std::string& sql) {
  // Works in two passes: the first cuts the raw text, the second trims the pieces and drops the
  // blank ones. "A; ;B" is cut into three pieces and gives the two statements "A" and "B".
  std::vector<std::string> out;
  std::string piece;
  // The character that closes the literal or quoted name being read, 0 outside of one. A '[' waits
  // for ']', so the closing character can differ from the opening one.
  char quote = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote) {
      // The first of the pair is added here and the second by the append at the loop's end, so
      // 'it''s; ok' stays whole and its semicolon does not cut.
      if (c == quote && i + 1 < sql.size() && sql[i + 1] == quote) {  // '' or ]] inside: the character itself
        piece += c;
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '[') {
      quote = ']';
    } else if (c == ';') {
      out.push_back(piece);
      piece.clear();
      // Skips the append below, so the semicolon belongs to neither piece.
      continue;
    }
    piece += c;
  }
  // The text after the last semicolon, or the whole text when there is none.
  out.push_back(piece);
  std::vector<std::string> statements;
  for (std::string& p : out) {
    const size_t first = p.find_first_not_of(" \t\r\n");
    // A trailing semicolon leaves a blank piece. Dropping it makes "SELECT 1;" count as one
    // statement, which Prepare then does not treat as a batch.
    if (first == std::string::npos) continue;
    p.erase(0, first);
    p.erase(p.find_last_not_of(" \t\r\n") + 1);
    statements.push_back(p);
  }
  return statements;
}

// Compares without regard to case and wants the word to end there: "exec p" starts with EXEC, but
// "EXECUTE p" does not, because a letter follows. Callers that accept both spellings must test
// both.
bool StartsWithWord(const std::string& text, const char* word) {
  const size_t n = std::strlen(word);
  return text.size() >= n && strncasecmp(text.c_str(), word, n) == 0 &&
         (text.size() == n || !std::isalnum(static_cast<unsigned char>(text[n])));
}

// SET NOCOUNT ON or OFF: 1 or 0; -1 for any other statement.
int NocountSetting(const std::string& statement) {
  // Splitting at whitespace accepts any spacing and case. A fourth word makes it another
  // statement, and a missing word stays empty and matches neither ON nor OFF.
  std::istringstream words(statement);
  std::string set, nocount, value, more;
  words >> set >> nocount >> value;
  if (strcasecmp(set.c_str(), "SET") != 0 || strcasecmp(nocount.c_str(), "NOCOUNT") != 0 || (words >> more)) return -1;
  if (strcasecmp(value.c_str(), "ON") == 0) return 1;
  if (strcasecmp(value.c_str(), "OFF") == 0) return 0;
  return -1;
}

// Replaces the handle's statement. Once the text pointer is accepted, the old statement is gone
// even if the new text fails, and a later Execute then answers HY010. The connection's NOCOUNT
// changes only on success.
SQLRETURN Prepare(Stmt& s, SQLCHAR* text, SQLINTEGER length) {
  if (!text) return s.Add("HY009", 0, Prefixed("Invalid use of null pointer"));
  const std::string sql = length == SQL_NTS ? std::string(reinterpret_cast<char*>(text))
                                            : std::string(reinterpret_cast<char*>(text), static_cast<size_t>(length));
  // The cursor is closed while the statement it reads from still exists. The result types and
  // batch counts of the old statement go with it, so they cannot describe the new one.
  s.CloseCursor();
  s.statement.reset();
  s.columnTypes.clear();
  s.batchCounts = 0;
  // A batch is answered as the server answers it: on a default result set
  // (a server cursor takes one statement), its results in order, the row
  // count of each statement that counts first unless NOCOUNT is on. The
  // session's NOCOUNT is the driver's; the engine runs the other statements.
  const std::vector<std::string> statements = BatchStatements(sql);
  SQLRETURN rc = SQL_SUCCESS;
  std::string rest;
  // Starts from the connection's setting, so a SET NOCOUNT prepared earlier still holds. The batch
  // changes this copy, and the connection gets it once the engine has accepted the text. The flag
  // `rows` turns true at the first SELECT.
  bool nocount = s.dbc->nocount, rows = false;
  for (const std::string& st : statements) {
    const int setting = NocountSetting(st);
    if (setting >= 0) {
      nocount = setting == 1;
      // Keeps the setting out of the text joined for the engine. It affects only the statements
      // after it in the batch.
      continue;
    }
    // Only calls before the first SELECT count, since these results precede the rows. With NOCOUNT
    // off at the start, "EXEC a; SET NOCOUNT ON; EXEC b; SELECT 1" gives 1: the second call is
    // silent.
    if (!rows && !nocount && (StartsWithWord(st, "EXEC") || StartsWithWord(st, "EXECUTE"))) ++s.batchCounts;
    rows = rows || StartsWithWord(st, "SELECT");
    rest += (rest.empty() ? "" : "; ") + st;
  }
  // Undoes the trimming and the removal above: a single statement, even a lone SET NOCOUNT,
  // reaches the engine with its own text.
  if (statements.size() <= 1) rest = sql;  // one statement, as it came
  // The size counts SET NOCOUNT too, so such a line before a SELECT already makes a batch. The
  // warning stays in rc and is returned if the rest of the preparation succeeds.
  if (statements.size() > 1 && s.cursorType != SQL_CURSOR_FORWARD_ONLY) {
    s.cursorType = SQL_CURSOR_FORWARD_ONLY;
    s.concurrency = SQL_CONCUR_READ_ONLY;
    rc = s.Add("01S02", 0, Prefixed("Cursor type changed"), SQL_SUCCESS_WITH_INFO);
  }
  // An index or table stored in a filegroup the database has not: 1921.
  if (StartsWithWord(rest, "CREATE")) {
    // Looks for ON and a name after a closing parenthesis at the very end of the text. In "CREATE
    // INDEX i ON t (c) ON [FG1]" it captures FG1; the first ON is passed over because no
    // parenthesis comes before it. Being static, the pattern is compiled once.
    static const std::regex storage(R"(\)\s*ON\s+\[?([A-Za-z_][A-Za-z0-9_]*)\]?\s*;?\s*$)", std::regex::icase);
    std::smatch m;
    if (std::regex_search(rest, m, storage)) {
      std::string name = m[1].str();
      // The connection keeps its filegroup names in upper case, so the name is folded before the
      // search. The message uses the match itself and shows the caller's spelling.
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      const auto& groups = s.dbc->filegroups;
      if (std::find(groups.begin(), groups.end(), name) == groups.end())
        return s.Add("42000", 1921, Prefixed("[SQL Server]Invalid filegroup '") + m[1].str() + "' specified.");
    }
  }
  try {
    s.statement = s.dbc->session->Prepare(rest);
  } catch (const sqlengine::EngineError& e) {
    return s.Add(e);
  }
  // Placed after the engine's Prepare so that a rejected batch leaves the connection's setting as
  // it was.
  s.dbc->nocount = nocount;
  return rc;
}

// Runs the prepared statement once per parameter set, every set whatever the sets before it gave.
SQLRETURN Execute(Stmt& s) {
  // True before the first Prepare and also after one that the engine rejected.
  if (!s.statement) return s.Add("HY010", 0, Prefixed("Function sequence error"));
  // An open result must be closed before the statement runs again, even when all its rows were
  // fetched.
  if (s.cursorOpen) return s.Add("24000", 0, Prefixed("Invalid cursor state"));
  sqlengine::Statement& st = *s.statement;
  // Each marker from 1 to count needs a binding. Bindings with higher numbers may remain from an
  // earlier statement and are left out of the walk below.
  const int count = st.ParameterCount();
  for (int p = 1; p <= count; ++p)
    if (!s.params.count(static_cast<SQLUSMALLINT>(p))) return s.Add("07002", 0, Prefixed("COUNT field incorrect"));
  // A statement's text is fixed, and with it whether it has a result.
  const bool results = st.ColumnCount() > 0;
  // A set size of 0 is taken as 1. A select runs for one set only, because the handle holds a
  // single open result.
  const SQLULEN sets = results ? 1 : std::max<SQLULEN>(1, s.paramsetSize);
  if (results && s.paramsetSize > 1)
    return s.Add("HYC00", 0, Prefixed("Parameter arrays with a select are not supported"));
  if (s.paramStatus)
    for (SQLULEN i = 0; i < sets; ++i) s.paramStatus[i] = SQL_PARAM_UNUSED;
  if (s.paramsProcessed) *s.paramsProcessed = 0;
  // Gathers the changes of all sets: three sets that insert one row each give 3.
  s.rowCount = 0;
  SQLRETURN rc = SQL_SUCCESS;
  // The statement's parameters in order, walked once a row.
  std::vector<ParamPlan> bound;
  // The map is ordered by number, so the plans come out in parameter order.
  for (const auto& [number, binding] : s.params)
    if (number <= count) bound.push_back(PlanParameter(s, number, binding));
  // The resize must come before the addresses are taken, since growing the vector can move its
  // strings and leave the plans pointing at old memory.
  s.paramTexts.resize(bound.size());
  for (size_t k = 0; k < bound.size(); ++k) bound[k].text = &s.paramTexts[k];
  // Opened only for a real array. The loop does not return early for a failing row, so EndArray
  // below is still reached.
  if (sets > 1) s.dbc->session->BeginArray();
  for (SQLULEN row = 0; row < sets; ++row) {
    // Marks where this row's diagnostics begin, so that those of earlier rows keep their own row
    // numbers.
    const size_t before = s.diag.records.size();
    // The next row is prefetched only if there is one. Values are lent in place only without a
    // result: a select is stepped again by later fetches, when the application may have changed
    // its buffers.
    bool ok = BindParameterRow(s, bound, row, row + 1 < sets, !results);
    if (ok) {
      try {
        if (st.Step()) {
          // The step has already reached the first row. It is marked as pending so that NextRow
          // hands it out before stepping further.
          s.cursorOpen = s.rowPending = true;
          s.atEnd = false;
        } else if (results) {
          // A select without rows still opens a cursor, so the first fetch answers SQL_NO_DATA and
          // not an invalid cursor state.
          s.cursorOpen = true;
          s.atEnd = true;
        }
        if (!results) s.rowCount += st.Changes();
      } catch (const sqlengine::EngineError& e) {
        s.Add(e, sets > 1 ? static_cast<SQLLEN>(row + 1) : SQL_NO_ROW_NUMBER);
        ok = false;
      }
    }
    // Also numbers the diagnostics that the binding added. Rows are counted from 1, so a failure
    // at index 2 is reported for row 3.
    if (!ok && sets > 1)
      for (size_t k = before; k < s.diag.records.size(); ++k) s.diag.records[k].row = static_cast<SQLLEN>(row + 1);
    // Failed sets count as processed too: of three sets with the second failing, the application
    // reads 3 here and finds the failure in the status array.
    if (s.paramsProcessed) *s.paramsProcessed = row + 1;
    if (s.paramStatus) s.paramStatus[row] = ok ? SQL_PARAM_SUCCESS : SQL_PARAM_ERROR;
    // As the server's drivers do, the rows after a failing one are still
    // sent, each with its own status; the call fails when any row did.
    if (!ok) {
      rc = SQL_ERROR;
      if (sets == 1) break;
    }
  }
  try {
    // Ending the array can fail by itself. The call then fails although the status array may show
    // success for its rows.
    if (sets > 1) s.dbc->session->EndArray();
  } catch (const sqlengine::EngineError& e) {
    rc = s.Add(e);
  }
  // The number of rows of a select is not known in advance, which -1 tells the caller.
  if (results) s.rowCount = -1;
  if (!results && s.dbc->nocount) s.rowCount = -1;  // no count comes
  // Loaded anew at each successful execution, so a prepared batch gives its counts every time it
  // runs. While any are pending, Fetch refuses and SQLNumResultCols reports 0 columns.
  if (rc != SQL_ERROR) s.pendingCounts = s.batchCounts;
  // Tells the caller to read the diagnostics of a statement that changed no row. It follows the
  // NOCOUNT step, so a count hidden as -1 does not raise the code.
  if (rc == SQL_SUCCESS && !results && s.rowCount == 0 && !s.diag.records.empty()) rc = SQL_SUCCESS_WITH_INFO;
  return rc;
}

// Advances the engine to the next undelivered row; false at the end.
bool NextRow(Stmt& s, SQLRETURN& rc) {
  // Hands out the row that Execute stepped to. Stepping here instead would lose the first row of
  // each result.
  if (s.rowPending) {
    s.rowPending = false;
    return true;
  }
  // SQLite can start a finished statement over when it is stepped again, so the end is remembered
  // and not asked for twice.
  if (s.atEnd) return false;
  try {
    if (s.statement->Step()) return true;
  } catch (const sqlengine::EngineError& e) {
    rc = s.Add(e);
  }
  // Reached at the plain end and after an error. Both return false, and only the error sets rc,
  // which is how Fetch tells them apart.
  s.atEnd = true;
  return false;
}

// Copies the engine's current row into element rowIndex of the bound buffers. With a row size of
// 40, row 2 lies 80 bytes on for both value and indicator. Bound by column with a 20-byte text
// buffer, its value lies 40 bytes on and its indicator two SQLLENs on. A failing column ends the
// row, with the columns before it already written.
SQLRETURN DeliverRow(Stmt& s, SQLULEN rowIndex) {
  SQLRETURN rc = SQL_SUCCESS;
  // Read through the pointer for each row, so the application can move all its bindings between
  // fetches without binding again.
  const SQLULEN offset = s.rowBindOffset ? *s.rowBindOffset : 0;
  for (const auto& [number, b] : s.columns) {
    // Bindings outlast the statement they were made for, so one beyond this result's columns is
    // skipped.
    if (number == 0 || number > s.statement->ColumnCount()) continue;
    const SQLULEN stride = s.rowBindType != SQL_BIND_BY_COLUMN ? s.rowBindType : 0;
    // For a fixed-size C type the element size comes from the type and the bound buffer length
    // does not matter. Text and binary elements are as far apart as their buffer length.
    const size_t fixed = FixedCTypeSize(b.cType);
    const SQLULEN element = fixed ? fixed : static_cast<SQLULEN>(b.bufferLength);
    char* data = b.data ? static_cast<char*>(b.data) + offset + rowIndex * (stride ? stride : element) : nullptr;
    SQLLEN* ind = b.indicator ? reinterpret_cast<SQLLEN*>(reinterpret_cast<char*>(b.indicator) + offset +
                                                          rowIndex * (stride ? stride : sizeof(SQLLEN)))
                              : nullptr;
    if (!data && !ind) continue;
    // Bindings count columns from 1, the engine from 0. The offset 0 asks for the value from its
    // start, without the partial reading that SQLGetData does.
    const SQLRETURN r = PutValue(s, number - 1, b.cType, data, b.bufferLength, ind, 0, nullptr);
    if (r == SQL_ERROR) return SQL_ERROR;
    // A warning is kept while the remaining columns are still delivered.
    if (r == SQL_SUCCESS_WITH_INFO) rc = r;
  }
  return rc;
}

// Fills up to one rowset. With a rowset of 10 and 4 rows left it reports 4 rows and marks the
// other 6 as SQL_ROW_NOROW; the next call finds none and returns SQL_NO_DATA.
SQLRETURN Fetch(Stmt& s) {
  if (!s.cursorOpen || s.pendingCounts > 0) return s.Add("24000", 0, Prefixed("Invalid cursor state"));
  // A part-read value belongs to the old row, so reading starts afresh.
  s.getDataColumn = 0;
  s.getDataOffset = 0;
  const SQLULEN n = std::max<SQLULEN>(1, s.rowArraySize);
  SQLULEN got = 0;
  SQLRETURN rc = SQL_SUCCESS;
  for (; got < n; ++got) {
    SQLRETURN stepRc = SQL_SUCCESS;
    if (!NextRow(s, stepRc)) {
      // A failing step ends the rowset and fails the call, though the rows before it are already
      // in the buffers and counted.
      if (stepRc == SQL_ERROR) rc = SQL_ERROR;
      break;
    }
    const SQLRETURN r = DeliverRow(s, got);
    if (s.rowStatus)
      s.rowStatus[got] = r == SQL_ERROR               ? SQL_ROW_ERROR
                         : r == SQL_SUCCESS_WITH_INFO ? SQL_ROW_SUCCESS_WITH_INFO
                                                      : SQL_ROW_SUCCESS;
    // In a rowset of several rows a bad row is shown by its status and the fetch goes on with a
    // warning. With a single row the whole call fails.
    if (r == SQL_ERROR) {
      rc = n > 1 ? SQL_SUCCESS_WITH_INFO : SQL_ERROR;
    } else if (r == SQL_SUCCESS_WITH_INFO && rc == SQL_SUCCESS) {
      rc = r;
    }
  }
  if (s.rowStatus)
    for (SQLULEN k = got; k < n; ++k) s.rowStatus[k] = SQL_ROW_NOROW;
  if (s.rowsFetched) *s.rowsFetched = got;
  // SQLGetData reads the engine's current row, which identifies the fetched row only when the
  // rowset is 1. The count includes a row whose delivery failed, so its columns can still be read.
  s.haveRow = got > 0 && n == 1;
  if (rc == SQL_ERROR) return rc;
  return got == 0 ? SQL_NO_DATA : rc;
}

// Callers name T explicitly, because it sets how many bytes are written into the application's
// variable. The memcpy makes no demand on that variable's alignment.
template <class T>
void PutAttr(T v, SQLPOINTER value, SQLINTEGER* length) {
  if (value) std::memcpy(value, &v, sizeof v);
  if (length) *length = sizeof v;
}

}  // namespace

namespace odbcstandin {

// The span points at a constant array that lives as long as the driver is loaded, so callers may
// keep it.
std::span<const SQLUSMALLINT> ExportedFunctions() { return kExported; }

SQLRETURN FreeStatement(SQLHANDLE h) {
  Stmt* s = As<Stmt>(h, HandleKind::Stmt);
  if (!s) return SQL_INVALID_HANDLE;
  // The connection holds plain pointers to its statements, so this one must leave the set before
  // it is deleted.
  s->dbc->statements.erase(s);
  s->kind = HandleKind{};
  delete s;
  return SQL_SUCCESS;
}

}  // namespace odbcstandin

extern "C" {

SQLRETURN SQL_API SQLPrepare(SQLHSTMT h, SQLCHAR* text, SQLINTEGER length) {
  Stmt* s = StartStatementCall(h);
  if (!s) return SQL_INVALID_HANDLE;
  return Done(*s, Prepare(*s, text, length));
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT h) {
  Stmt* s = StartStatementCall(h);
  if (!s) return SQL_INVALID_HANDLE;
  // Called before the work, so an execution that then fails is reported as well. The set size goes
  // in because a parameter array is one call for many rows.
  sqlengine::RoundTrip(sqlengine::ExecuteTrip(s->paramsetSize));
  return Done(*s, Execute(*s));
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT h, SQLCHAR* text, SQLINTEGER length) {
  Stmt* s = StartStatementCall(h);
  if (!s) return SQL_INVALID_HANDLE;
  // One trip covers both the preparation and the execution.
  sqlengine::RoundTrip(sqlengine::ExecuteTrip(s->paramsetSize));
  SQLRETURN rc = Prepare(*s, text, length);
  if (SQL_SUCCEEDED(rc)) {
    const SQLRETURN executed = Execute(*s);
    // A warning from Prepare, such as a changed cursor type, survives a plain success. Any other
    // result of Execute takes its place.
    rc = executed == SQL_SUCCESS ? rc : executed;
  }
  return Done(*s, rc);
}

// Keeps only the pointers. The values are read at execution, so the buffers and indicators must
// still exist then. Binding a number again replaces its entry, and the decimal digits are ignored.
SQLRETURN SQL_API SQLBindParameter(SQLHSTMT h, SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType,
                                   SQLSMALLINT sqlType, SQLULEN columnSize, SQLSMALLINT, SQLPOINTER data,
                                   SQLLEN bufferLength, SQLLEN* indicator) {
  Stmt* s = StartStatementCall(h);
  if (!s) return SQL_INVALID_HANDLE;
  if (number == 0) return Done(*s, s->Add("07009", 0, Prefixed("Invalid descriptor index")));
  if (ioType != SQL_PARAM_INPUT) return Done(*s, s->Add("HYC00", 0, Prefixed("Only input parameters are supported")));
  if (!IsSupportedCType(cType)) return Done(*s, s->Add("HY003", 0, ProgramTypeOutOfRange(cType)));
  s->params[number] = ParamBinding{ioType, cType, sqlType, columnSize, data, bufferLength, indicator};
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLNumParams(SQLHSTMT h, SQLSMALLINT* count) {
  Stmt* s = StartStatementCall(h);
  if (!s) return SQL_INVALID_HANDLE;
  if (!s->statement) return Done(*s, s->Add("HY010", 0, Prefixed("Function sequence error")));
  if (count) *count = static_cast<SQLSMALLINT>(s->statement->ParameterCount());
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT h, SQLUSMALLINT number, SQLSMALLINT cType, SQLPOINTER data, SQLLEN bufferLength,
                             SQLLEN* indicator) {
  Stmt* s = StartStatementCall(h);
  if (!s) return SQL_INVALID_HANDLE;
  if (number == 0) return Done(*s, s->Add("07009", 0, Prefixed("Bookmarks are not supported")));
  // Two null pointers remove the binding, whatever C type is passed. With an indicator alone the
  // column stays bound and DeliverRow still passes it on.
  if (!data && !indicator) {
    s->columns.erase(number);
    return SQL_SUCCESS;
  }
  if (!IsSupportedCType(cType)) return Done(*s, s->Add("HY003", 0, ProgramTypeOutOfRange(cType)));
  if (bufferLength < 0) return Done(*s, s->Add("HY090", 0, Prefixed("Invalid string or buffer length")));
  s->columns[number] = ColBinding{cType, data, bufferLength, indicator};
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT h) {
  Stmt* s = StartStatementCall(h);
  if (!s) return SQL_INVALID_HANDLE;
  sqlengine::RoundTrip(sqlengine::FetchTrip(s->rowArraySize));
  return Done(*s, Fetch(*s));
}

SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT h, SQLSMALLINT orientation, SQLLEN) {
  Stmt* s = StartStatementCall(h);
  if (!s) return SQL_INVALID_HANDLE;
  sqlengine::RoundTrip(sqlengine::FetchTrip(s->rowArraySize));
  // Rows can only be taken forward, so the offset argument has no use and is ignored.
  if (orientation != SQL_FETCH_NEXT) return Done(*s, s->Add("HY106", 0, Prefixed("Fetch type out of range")));
  return Done(*s, Fetch(*s));
}

// Returns a long value in parts over repeated calls for the same column. If each call can take
// four characters of a ten-character text, the offset goes 0, 4, 8, then -1 for finished, and the
// fourth call returns SQL_NO_DATA. Asking for another column in between starts again at 0.
SQLRETURN SQL_API SQLGetData(SQLHSTMT h, SQLUSMALLINT number, SQLSMALLINT cType, SQLPOINTER data, SQLLEN bufferLength,
                             SQLLEN* indicator) {
  Stmt* s = StartStatementCall(h);
  if (!s) return SQL_INVALID_HANDLE;
  if (!s->haveRow) return Done(*s, s->Add("24000", 0, Prefixed("Invalid cursor state")));
  if (number == 0 || number > s->statement->ColumnCount())
    return Done(*s, s->Add("07009", 0, Prefixed("Invalid descriptor index")));
  if (!IsSupportedCType(cType)) return Done(*s, s->Add("HY003", 0, ProgramTypeOutOfRange(cType)));
  if (s->getDataColumn != number) {
    s->getDataColumn = number;
    s->getDataOffset = 0;
  } else if (s->getDataOffset < 0) {
    return SQL_NO_DATA;  // the whole value was returned already
  }
  SQLLEN consumed = 0;
  const SQLRETURN rc = PutValue(*s, number - 1, cType, data, bufferLength, indicator, s->getDataOffset, &consumed);
  // Only text and binary values can continue after a cut. A fixed-size value that gives a warning
  // is finished, like one that succeeded.
  if (rc == SQL_SUCCESS_WITH_INFO && (cType == SQL_C_CHAR || cType == SQL_C_WCHAR || cType == SQL_C_BINARY))
    s->getDataOffset += consumed;
  else
    s->getDataOffset = -1;
  return Done(*s, rc);
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT h, SQLSMALLINT* count) {
  Stmt* s = StartStatementCall(h);
  if (!s) return SQL_INVALID_HANDLE;
  if (!s->statement) return Done(*s, s->Add("HY010", 0, Prefixed("Function sequence error")));
  // A pending row count is a result without columns, so the application sees 0 until
  // SQLMoreResults has passed the counts.
  if (count) *count = s->pendingCounts > 0 ? 0 : static_cast<SQLSMALLINT>(s->statement->ColumnCount());
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT h, SQLUSMALLINT number, SQLCHAR* name, SQLSMALLINT bufferLength,
                                 SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLULEN* columnSize,
                                 SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) {
  Stmt* s = StartStatementCall(h);
  if (!s) return SQL_INVALID_HANDLE;
  // A handle without a statement has no columns and gets the same error as a number out of range.
  // A prepared statement is enough here; it need not have been executed.
  if (!s->statement || number == 0 || number > s->statement->ColumnCount())
    return Done(*s, s->Add("07009", 0, Prefixed("Invalid descriptor index")));
  const SQLSMALLINT type = ColumnSqlType(*s, number - 1);
  if (dataType) *dataType = type;
  if (columnSize) *columnSize = ColumnLength(*s, number - 1);
  if (decimalDigits) *decimalDigits = 0;
  if (nullable) *nullable = SQL_NULLABLE_UNKNOWN;
  SQLLEN n = 0;
  const SQLRETURN rc = PutText(*s, s->statement->ColumnName(number - 1), name, bufferLength, &n);
  if (nameLength) *nameLength = static_cast<SQLSMALLINT>(n);
  return Done(*s, rc);
}

SQLRETURN SQL_API SQLColAttribute(SQLHSTMT h, SQLUSMALLINT number, SQLUSMALLINT field, SQLPOINTER text,
                                  SQLSMALLINT bufferLength, SQLSMALLINT* textLength, SQLLEN* numeric) {
  Stmt* s = StartStatementCall(h);
  if (!s) return SQL_INVALID_HANDLE;
  if (!s->statement) return Done(*s, s->Add("HY010", 0, Prefixed("Function sequence error")));
  // Answered before the column check because the count concerns the whole result, and a caller may
  // pass column 0 for it.
  if (field == SQL_DESC_COUNT || field == SQL_COLUMN_COUNT) {
    if (numeric) *numeric = s->statement->ColumnCount();
    return SQL_SUCCESS;
  }
  if (number == 0 || number > s->statement->ColumnCount())
    return Done(*s, s->Add("07009", 0, Prefixed("Invalid descriptor index")));
  const SQLSMALLINT type = ColumnSqlType(*s, number - 1);
  // Text fields return through here and leave `numeric` untouched; the other fields set v and
  // reach the end of the function.
  auto putText = [&](const std::string& t) {
    SQLLEN n = 0;
    const SQLRETURN rc = PutText(*s, t, text, bufferLength, &n);
    if (textLength) *textLength = static_cast<SQLSMALLINT>(n);
    return Done(*s, rc);
  };
  SQLLEN v = 0;
  switch (field) {
    case SQL_DESC_NAME:
    case SQL_DESC_LABEL:
    case SQL_DESC_BASE_COLUMN_NAME:
    case SQL_COLUMN_NAME:
      return putText(s->statement->ColumnName(number - 1));
    case SQL_DESC_TYPE_NAME:
      // Covers the types named here; every other type is reported as varchar.
      return putText(type == SQL_INTEGER          ? "int"
                     : type == SQL_DOUBLE         ? "float"
                     : type == SQL_TYPE_TIMESTAMP ? "datetime"
                     : type == SQL_LONGVARBINARY  ? "image"
                                                  : "varchar");
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
    case SQL_DESC_LOCAL_TYPE_NAME:
      // These fields are answered with an empty text and not with an error, so a caller that asks
      // for all of them can go on.
      return putText("");
    case SQL_DESC_TYPE:
    case SQL_DESC_CONCISE_TYPE:
      v = type;
      break;
    case SQL_DESC_LENGTH:
    case SQL_DESC_PRECISION:
    case SQL_COLUMN_LENGTH:
    case SQL_COLUMN_PRECISION:
    case SQL_DESC_OCTET_LENGTH:
      v = static_cast<SQLLEN>(ColumnLength(*s, number - 1));
      break;
    case SQL_DESC_DISPLAY_SIZE:
      // The longest texts: 11 is a sign and ten digits, as in -2147483648, and 24 fits a double
      // such as -2.2250738585072014e-308.
      v = type == SQL_INTEGER ? 11 : type == SQL_DOUBLE ? 24 : static_cast<SQLLEN>(ColumnLength(*s, number - 1));
      break;
    case SQL_DESC_SCALE:
    case SQL_COLUMN_SCALE:
    case SQL_DESC_UNSIGNED:
    case SQL_DESC_AUTO_UNIQUE_VALUE:
    case SQL_DESC_CASE_SENSITIVE:
    case SQL_DESC_FIXED_PREC_SCALE:
      v = 0;
      break;
    case SQL_DESC_NULLABLE:
    case SQL_COLUMN_NULLABLE:
      v = SQL_NULLABLE_UNKNOWN;
      break;
    case SQL_DESC_SEARCHABLE:
      v = SQL_PRED_SEARCHABLE;
      break;
    case SQL_DESC_UPDATABLE:
      v = SQL_ATTR_READONLY;
      break;
    case SQL_DESC_NUM_PREC_RADIX:
      // 10 says that the precision counts decimal digits; 0 marks a column that is not numeric.
      v = type == SQL_INTEGER || type == SQL_DOUBLE ? 10 : 0;
      break;
    case SQL_DESC_UNNAMED:
      v = SQL_NAMED;
      break;
    default:
      return Done(*s, s->Add("HY091", 0, Prefixed("Invalid descriptor field identifier")));
  }
  if (numeric) *numeric = v;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT h, SQLLEN* count) {
  Stmt* s = StartStatementCall(h);
  if (!s) return SQL_INVALID_HANDLE;
  if (count) *count = s->rowCount;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT h) {
  Stmt* s = StartStatementCall(h);
  if (!s) return SQL_INVALID_HANDLE;
  // With two counts pending, two calls succeed and then the rows can be fetched. The call after
  // that closes the cursor and reports the end.
  if (s->pendingCounts > 0) {  // the next result of the batch
    --s->pendingCounts;
    return SQL_SUCCESS;
  }
  s->CloseCursor();
  return SQL_NO_DATA;
}

// Stops nothing: it checks the handle and clears its diagnostics.
SQLRETURN SQL_API SQLCancel(SQLHSTMT h) {
  Stmt* s = StartStatementCall(h);
  return s ? SQL_SUCCESS : SQL_INVALID_HANDLE;
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT h) {
  Stmt* s = StartStatementCall(h);
  if (!s) return SQL_INVALID_HANDLE;
  // Closing without an open cursor is an error here, while SQLFreeStmt with SQL_CLOSE accepts it.
  if (!s->cursorOpen) return Done(*s, s->Add("24000", 0, Prefixed("Invalid cursor state")));
  s->CloseCursor();
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT h, SQLUSMALLINT option) {
  Stmt* s = StartStatementCall(h);
  if (!s) return SQL_INVALID_HANDLE;
  switch (option) {
    case SQL_CLOSE:
      s->CloseCursor();
      return SQL_SUCCESS;
    case SQL_UNBIND:
      s->columns.clear();
      return SQL_SUCCESS;
    case SQL_RESET_PARAMS:
      s->params.clear();
      return SQL_SUCCESS;
    case SQL_DROP:
      // The handle is deleted by this call, so the result is returned directly and not stored in
      // it through Done.
      return FreeStatement(h);
    default:
      return Done(*s, s->Add("HY092", 0, Prefixed("Invalid attribute/option identifier")));
  }
}

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT h, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  Stmt* s = StartStatementCall(h);
  if (!s) return SQL_INVALID_HANDLE;
  // ODBC passes numbers in the pointer argument itself. The numeric attributes use v, and those
  // that name an application variable use the pointer.
  const SQLULEN v = reinterpret_cast<SQLULEN>(value);
  switch (attribute) {
    case SQL_ATTR_CURSOR_TYPE:
      // A dynamic cursor is replaced by a keyset one, and the warning tells the application to
      // read the attribute back.
      if (v == SQL_CURSOR_DYNAMIC) {
        s->cursorType = SQL_CURSOR_KEYSET_DRIVEN;
        return Done(*s, s->Add("01S02", 0, Prefixed("Option value changed"), SQL_SUCCESS_WITH_INFO));
      }
      s->cursorType = v;
      return SQL_SUCCESS;
    case SQL_ATTR_CONCURRENCY:
      // Any concurrency other than read-only or lock becomes lock, again with a warning.
      if (v != SQL_CONCUR_READ_ONLY && v != SQL_CONCUR_LOCK) {
        s->concurrency = SQL_CONCUR_LOCK;
        return Done(*s, s->Add("01S02", 0, Prefixed("Option value changed"), SQL_SUCCESS_WITH_INFO));
      }
      s->concurrency = v;
      return SQL_SUCCESS;
    case SQL_ATTR_PARAMSET_SIZE:
      s->paramsetSize = v;
      return SQL_SUCCESS;
    case SQL_ATTR_PARAM_BIND_TYPE:
      s->paramBindType = v;
      return SQL_SUCCESS;
    case SQL_ATTR_PARAMS_PROCESSED_PTR:
      s->paramsProcessed = static_cast<SQLULEN*>(value);
      return SQL_SUCCESS;
    case SQL_ATTR_PARAM_STATUS_PTR:
      s->paramStatus = static_cast<SQLUSMALLINT*>(value);
      return SQL_SUCCESS;
    case SQL_ATTR_PARAM_BIND_OFFSET_PTR:
      s->paramBindOffset = static_cast<SQLULEN*>(value);
      return SQL_SUCCESS;
    case SQL_ATTR_ROW_ARRAY_SIZE:
    case SQL_ROWSET_SIZE:
      // Refused here, unlike a parameter set size of 0, which is stored and which Execute takes as
      // 1.
      if (v == 0) return Done(*s, s->Add("HY024", 0, Prefixed("Invalid attribute value")));
      s->rowArraySize = v;
      return SQL_SUCCESS;
    case SQL_ATTR_ROW_BIND_TYPE:
      s->rowBindType = v;
      return SQL_SUCCESS;
    case SQL_ATTR_ROWS_FETCHED_PTR:
      s->rowsFetched = static_cast<SQLULEN*>(value);
      return SQL_SUCCESS;
    case SQL_ATTR_ROW_STATUS_PTR:
      s->rowStatus = static_cast<SQLUSMALLINT*>(value);
      return SQL_SUCCESS;
    case SQL_ATTR_ROW_BIND_OFFSET_PTR:
      s->rowBindOffset = static_cast<SQLULEN*>(value);
      return SQL_SUCCESS;
    case SQL_ATTR_MAX_LENGTH:
      s->maxLength = v;
      return SQL_SUCCESS;
    case SQL_ATTR_MAX_ROWS:
      s->maxRows = v;
      return SQL_SUCCESS;
    case SQL_ATTR_QUERY_TIMEOUT:
      s->queryTimeout = v;
      return SQL_SUCCESS;
    // Accepted without being stored, so applications that set them carry on. SQLGetStmtAttr does
    // not know them and answers HYC00.
    case SQL_ATTR_NOSCAN:
    case SQL_ATTR_RETRIEVE_DATA:
    case SQL_ATTR_ASYNC_ENABLE:
    case SQL_ATTR_CURSOR_SCROLLABLE:
    case SQL_ATTR_CURSOR_SENSITIVITY:
      return SQL_SUCCESS;
    case SQL_ATTR_USE_BOOKMARKS:
      // Switching bookmarks off matches what the driver does anyway; any other value falls through
      // to the refusal.
      if (v == SQL_UB_OFF) return SQL_SUCCESS;
      [[fallthrough]];
    default:
      return Done(*s, s->Add("HYC00", 0, Prefixed("Optional feature not implemented")));
  }
}

SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT h, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER, SQLINTEGER* length) {
  Stmt* s = StartStatementCall(h);
  if (!s) return SQL_INVALID_HANDLE;
  switch (attribute) {
    case SQL_ATTR_CURSOR_TYPE:
      PutAttr<SQLULEN>(s->cursorType, value, length);
      return SQL_SUCCESS;
    case SQL_ATTR_CONCURRENCY:
      PutAttr<SQLULEN>(s->concurrency, value, length);
      return SQL_SUCCESS;
    case SQL_ATTR_PARAMSET_SIZE:
      PutAttr<SQLULEN>(s->paramsetSize, value, length);
      return SQL_SUCCESS;
    case SQL_ATTR_PARAM_BIND_TYPE:
      PutAttr<SQLULEN>(s->paramBindType, value, length);
      return SQL_SUCCESS;
    case SQL_ATTR_PARAMS_PROCESSED_PTR:
      // The pointer attributes give back the application's own address, not the value stored
      // there.
      PutAttr<SQLPOINTER>(s->paramsProcessed, value, length);
      return SQL_SUCCESS;
    case SQL_ATTR_PARAM_STATUS_PTR:
      PutAttr<SQLPOINTER>(s->paramStatus, value, length);
      return SQL_SUCCESS;
    case SQL_ATTR_ROW_ARRAY_SIZE:
    case SQL_ROWSET_SIZE:
      PutAttr<SQLULEN>(s->rowArraySize, value, length);
      return SQL_SUCCESS;
    case SQL_ATTR_ROW_BIND_TYPE:
      PutAttr<SQLULEN>(s->rowBindType, value, length);
      return SQL_SUCCESS;
    case SQL_ATTR_ROWS_FETCHED_PTR:
      PutAttr<SQLPOINTER>(s->rowsFetched, value, length);
      return SQL_SUCCESS;
    case SQL_ATTR_ROW_STATUS_PTR:
      PutAttr<SQLPOINTER>(s->rowStatus, value, length);
      return SQL_SUCCESS;
    case SQL_ATTR_MAX_LENGTH:
      PutAttr<SQLULEN>(s->maxLength, value, length);
      return SQL_SUCCESS;
    case SQL_ATTR_MAX_ROWS:
      PutAttr<SQLULEN>(s->maxRows, value, length);
      return SQL_SUCCESS;
    case SQL_ATTR_QUERY_TIMEOUT:
      PutAttr<SQLULEN>(s->queryTimeout, value, length);
      return SQL_SUCCESS;
    case SQL_ATTR_USE_BOOKMARKS:
      // A constant, since SQLSetStmtAttr accepts no other setting.
      PutAttr<SQLULEN>(SQL_UB_OFF, value, length);
      return SQL_SUCCESS;
    default:
      return Done(*s, s->Add("HYC00", 0, Prefixed("Optional feature not implemented")));
  }
}

}  // extern "C"
