// One ODBC statement handle. The layer's indicators are 32-bit NULL flags;
// the driver reads and writes SQLLEN (8 bytes here), so the cursor keeps its
// own SQLLEN arrays and copies between the two around every call. Texts go
// to the driver as UTF-16 in buffers of the cursor's own, converted from and
// to the layer's code page 1252 around every call: a Linux driver reads
// narrow text in the locale's code set, which is not the texts' own.
#include "OdbcCursor.h"

#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "OdbcDiag.h"
#include "OdbcText.h"

namespace odbc {
namespace {

constexpr SQLUSMALLINT kUnwritten = 0xFFFF;  // a parameter status the driver did not set

struct NativeTypes {
  SQLSMALLINT cType, sqlType;
  SQLULEN columnSize;
  SQLLEN bufferLength;
};

// A text element's characters, one UTF-16 unit each.
size_t TextUnits(const SQLBufferBinding& b) { return static_cast<size_t>(std::max(1, b.elementSize)); }

NativeTypes ParameterTypes(const SQLBufferBinding& b) {
  switch (b.type) {
    case SQLVT_STRING:
      // Variable length: a fixed-length SQL_CHAR is sent padded to its column size.
      return {SQL_C_WCHAR, SQL_VARCHAR, static_cast<SQLULEN>(TextUnits(b)),
              static_cast<SQLLEN>(TextUnits(b) * sizeof(SQLWCHAR))};
    case SQLVT_INT:
    case SQLVT_NULLABLE_INT:
      return {SQL_C_SLONG, SQL_INTEGER, 0, 0};
    case SQLVT_UNSIGNED:
      return {SQL_C_ULONG, SQL_INTEGER, 0, 0};
    case SQLVT_DOUBLE:
      return {SQL_C_DOUBLE, SQL_DOUBLE, 0, 0};
    case SQLVT_DATE:
    case SQLVT_TIME:
      return {SQL_C_TIMESTAMP, SQL_TIMESTAMP, 19, SQLDate::kBufferSize};
    case SQLVT_ID:
      return {SQL_C_LONG, SQL_INTEGER, 0, 0};
    case SQLVT_LONG_RAW:
      return {SQL_C_BINARY, SQL_LONGVARBINARY, static_cast<SQLULEN>(b.elementSize), b.elementSize};
    case SQLVT_LONG:
      return {SQL_C_LONG, SQL_FLOAT, 0, 0};
  }
  throw SQLBackEndError(0, "Value type " + std::to_string(static_cast<int>(b.type)) + " cannot be bound");
}

NativeTypes ColumnTypes(const SQLBufferBinding& b) {
  switch (b.type) {
    case SQLVT_STRING:
      return {SQL_C_WCHAR, 0, 0, static_cast<SQLLEN>(TextUnits(b) * sizeof(SQLWCHAR))};
    case SQLVT_LONG_RAW:
      return {SQL_C_BINARY, 0, 0, b.elementSize};
    case SQLVT_INT:
    case SQLVT_NULLABLE_INT:
      return {SQL_C_SLONG, 0, 0, 0};
    case SQLVT_UNSIGNED:
      return {SQL_C_ULONG, 0, 0, 0};
    case SQLVT_DOUBLE:
      return {SQL_C_DOUBLE, 0, 0, 0};
    case SQLVT_DATE:
    case SQLVT_TIME:
      return {SQL_C_TIMESTAMP, 0, 0, SQLDate::kBufferSize};
    case SQLVT_ID:
    case SQLVT_LONG:
      return {SQL_C_LONG, 0, 0, 0};
  }
  throw SQLBackEndError(0, "Value type " + std::to_string(static_cast<int>(b.type)) + " cannot be fetched");
}

class OdbcCursor : public SQLBackEndCursor {
 public:
  OdbcCursor(SQLHDBC dbc, std::shared_ptr<bool> connected) : connected_(std::move(connected)) {
    if (!connected_ || !*connected_) throw SQLBackEndError(0, "The connection is not open");
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_))) Raise(SQL_HANDLE_DBC, dbc, "SQLAllocHandle failed");
    SetRowLocking(false);
    Set(SQL_ATTR_ROWS_FETCHED_PTR, &fetched_);
  }
  ~OdbcCursor() override {
    if (stmt_ != SQL_NULL_HSTMT && connected_ && *connected_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  }

  void SetRowLocking(bool on) override {
    Set(SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(on ? SQL_CURSOR_KEYSET_DRIVEN : SQL_CURSOR_STATIC));
    Set(SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(on ? SQL_CONCUR_LOCK : SQL_CONCUR_READ_ONLY));
  }

  void SetStreaming() override {
    Set(SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY));
    Set(SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY));
    streaming_ = true;
  }

  void Prepare(const std::string& text) override {
    CloseResults();
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    SQLFreeStmt(stmt_, SQL_UNBIND);
    params_.clear();
    columns_.clear();
    Check(SQLPrepare(stmt_, (SQLCHAR*)text.c_str(), SQL_NTS));
  }

  void BindParameters(std::span<const SQLBufferBinding> parameters) override {
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    params_.assign(parameters.begin(), parameters.end());
    paramIndicators_.assign(params_.size(), {});
    paramTexts_.assign(params_.size(), {});
    for (size_t k = 0; k < params_.size(); ++k) {
      const SQLBufferBinding& b = params_[k];
      const NativeTypes t = ParameterTypes(b);
      const size_t rows = static_cast<size_t>(std::max(1, b.rows));
      paramIndicators_[k].assign(rows, 0);
      void* data = b.data;
      if (b.type == SQLVT_STRING) {
        paramTexts_[k].assign(rows * TextUnits(b), 0);
        data = paramTexts_[k].data();
      }
      SQLRETURN rc = SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(b.position), SQL_PARAM_INPUT, t.cType, t.sqlType,
                                      t.columnSize, 0, data, t.bufferLength, paramIndicators_[k].data());
      if (!Succeeded(rc) && b.type == SQLVT_UNSIGNED)  // a driver without unsigned integers
        rc = SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(b.position), SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0,
                              0, b.data, 0, paramIndicators_[k].data());
      Check(rc);
    }
  }

  void DefineColumns(std::span<const SQLBufferBinding> columns) override {
    SQLFreeStmt(stmt_, SQL_UNBIND);
    columns_.assign(columns.begin(), columns.end());
    columnIndicators_.assign(columns_.size(), {});
    columnTexts_.assign(columns_.size(), {});
    for (size_t k = 0; k < columns_.size(); ++k) {
      const SQLBufferBinding& b = columns_[k];
      if (b.type == SQLVT_TIME && b.rows > 1) throw SQLBackEndError(0, "A time value cannot be an array column");
      const NativeTypes t = ColumnTypes(b);
      const size_t rows = static_cast<size_t>(std::max(1, b.rows));
      columnIndicators_[k].assign(rows, 0);
      void* data = b.data;
      if (b.type == SQLVT_STRING) {
        columnTexts_[k].assign(rows * TextUnits(b), 0);
        data = columnTexts_[k].data();
      }
      Check(SQLBindCol(stmt_, static_cast<SQLUSMALLINT>(b.position), t.cType, data, t.bufferLength,
                       columnIndicators_[k].data()));
    }
  }

  int64_t Execute(int32_t rows) override {
    if (rows < 1) rows = 1;
    FillParameterIndicators(rows);
    SetParamsetSize(static_cast<SQLULEN>(rows));
    std::fill(status_.begin(), status_.begin() + rows, kUnwritten);
    processed_ = 0;
    SQLFreeStmt(stmt_, SQL_CLOSE);
    const SQLRETURN rc = SQLExecute(stmt_);
    if (rows > 1) return CheckArray(rc, rows);
    if (rc != SQL_NO_DATA) Check(rc);
    return AffectedRows();
  }

  int64_t ExecuteDirect(const std::string& text) override {
    CloseResults();
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    params_.clear();
    SetParamsetSize(1);
    const SQLRETURN rc = SQLExecDirect(stmt_, (SQLCHAR*)text.c_str(), static_cast<SQLINTEGER>(text.size()));
    if (rc != SQL_NO_DATA) Check(rc);
    const int64_t affected = AffectedRows();
    if (streaming_) PassCounts();
    return affected;
  }

  int32_t Fetch(int32_t rows) override {
    if (rows < 1) rows = 1;
    if (static_cast<SQLULEN>(rows) != rowArraySize_) {
      Set(SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN));
      Set(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rows)));
      rowArraySize_ = static_cast<SQLULEN>(rows);
    }
    fetched_ = 0;
    const SQLRETURN rc = rows == 1 ? SQLFetch(stmt_) : SQLFetchScroll(stmt_, SQL_FETCH_NEXT, 0);
    if (rc == SQL_NO_DATA) return 0;
    Check(rc);
    const size_t got = std::min<size_t>(fetched_, static_cast<size_t>(rows));
    for (size_t k = 0; k < columns_.size(); ++k) {
      if (columns_[k].type == SQLVT_STRING) DeliverTexts(k, got);
      int32_t* flags = columns_[k].indicators;
      if (!flags) continue;
      for (size_t r = 0; r < got && r < columnIndicators_[k].size(); ++r)
        flags[r] = columnIndicators_[k][r] == SQL_NULL_DATA ? SQL_INDICATOR_NULL : SQL_INDICATOR_VALUE;
    }
    return static_cast<int32_t>(got);
  }

  void CloseResults() override { SQLCloseCursor(stmt_); }  // no open cursor is not an error here

  int32_t LastNativeCode() const override { return lastNative_; }

 private:
  // A batch's results come in order; the row counts of its statements (a
  // server that counts them: no SET NOCOUNT ON) stand before its rows.
  void PassCounts() {
    SQLSMALLINT columns = 0;
    while (Succeeded(SQLNumResultCols(stmt_, &columns)) && columns == 0) {
      const SQLRETURN rc = SQLMoreResults(stmt_);
      if (rc == SQL_NO_DATA) return;
      Check(rc);
    }
  }

  void Set(SQLINTEGER attribute, SQLPOINTER value) {
    const SQLRETURN rc = SQLSetStmtAttr(stmt_, attribute, value, 0);
    if (!Succeeded(rc)) Fail(-1);
  }
  void Check(SQLRETURN rc) {
    if (Succeeded(rc)) return;
    Fail(-1);
  }
  [[noreturn]] void Fail(int64_t rowsProcessed) {
    const Diagnostic d = FirstDiag(SQL_HANDLE_STMT, stmt_);
    lastNative_ = d.native;
    throw SQLBackEndError(d.native, d.message.empty() ? "The ODBC driver reported a failure" : d.message,
                          rowsProcessed);
  }

  void SetParamsetSize(SQLULEN rows) {
    if (status_.size() < rows) {
      status_.assign(rows, kUnwritten);
      Set(SQL_ATTR_PARAM_STATUS_PTR, status_.data());
      Set(SQL_ATTR_PARAMS_PROCESSED_PTR, &processed_);
    }
    if (rows != paramsetSize_) {
      Set(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(rows));
      paramsetSize_ = rows;
    }
  }

  void FillParameterIndicators(int32_t rows) {
    for (size_t k = 0; k < params_.size(); ++k) {
      const SQLBufferBinding& b = params_[k];
      std::vector<SQLLEN>& native = paramIndicators_[k];
      const size_t n = std::min<size_t>(static_cast<size_t>(rows), native.size());
      const int32_t* flags = b.indicators;
      if (b.type == SQLVT_STRING) {
        const size_t size = static_cast<size_t>(std::max(0, b.elementSize));
        const size_t units = TextUnits(b);
        for (size_t r = 0; r < n; ++r) {
          if (flags && flags[r] == SQL_INDICATOR_NULL) {
            native[r] = SQL_NULL_DATA;
            continue;
          }
          // A text may fill its element without a NUL: its length is explicit.
          const char* text = static_cast<const char*>(b.data) + r * static_cast<size_t>(b.elementSize);
          const size_t length = strnlen(text, size);
          Cp1252ToWide(text, length, paramTexts_[k].data() + r * units);
          native[r] = static_cast<SQLLEN>(length * sizeof(SQLWCHAR));
        }
        continue;
      }
      const SQLLEN value = b.type == SQLVT_LONG_RAW ? b.elementSize : 0;
      if (!flags) {
        std::fill(native.begin(), native.begin() + static_cast<std::ptrdiff_t>(n), value);
        continue;
      }
      for (size_t r = 0; r < n; ++r) native[r] = flags[r] == SQL_INDICATOR_NULL ? SQL_NULL_DATA : value;
    }
  }

  // A batch succeeds only when every row did. A SQL Server driver goes on
  // past a failing row, each row with its own status (and autocommit commits
  // the rows written): the failure names the rows that failed and counts
  // those the server wrote.
  int64_t CheckArray(SQLRETURN rc, int32_t rows) {
    int64_t firstFailed = -1, applied = 0;
    std::string failed;
    int32_t listed = 0;
    bool statusKept = true;
    for (int32_t r = 0; r < rows; ++r) {
      const SQLUSMALLINT s = status_[static_cast<size_t>(r)];
      if (s == SQL_PARAM_SUCCESS || s == SQL_PARAM_SUCCESS_WITH_INFO) {
        ++applied;
        continue;
      }
      if (s == kUnwritten) {  // a driver that keeps no status: its return code and count decide
        statusKept = r > 0;
        break;
      }
      if (s == SQL_PARAM_UNUSED) continue;   // never sent, after a row the driver stopped at
      if (firstFailed < 0) firstFailed = r;  // error, or without diagnostics: not written
      if (++listed <= 10) failed += (failed.empty() ? "" : ", ") + std::to_string(r + 1);
    }
    if (listed > 10) failed += " and " + std::to_string(listed - 10) + " more";
    if (firstFailed < 0 && !Succeeded(rc) && rc != SQL_NO_DATA) {
      firstFailed = processed_ > 0 ? static_cast<int64_t>(processed_) - 1 : 0;
      if (!statusKept) applied = firstFailed;
      failed = std::to_string(firstFailed + 1);
    }
    if (firstFailed < 0) return rows;
    const Diagnostic d = FirstDiag(SQL_HANDLE_STMT, stmt_);
    lastNative_ = d.native;
    throw SQLBackEndError(d.native,
                          (d.message.empty() ? "The ODBC driver reported a failure" : d.message) +
                              " (rows failed: " + failed + "; rows written: " + std::to_string(applied) + " of " +
                              std::to_string(rows) + ")",
                          firstFailed, applied);
  }

  // A fetched text into the caller's element, as the driver would write a
  // narrow one: cut to the element less its NUL, then the NUL.
  void DeliverTexts(size_t k, size_t rows) {
    const SQLBufferBinding& b = columns_[k];
    if (!b.data || b.elementSize < 1) return;
    const size_t units = TextUnits(b);
    for (size_t r = 0; r < rows && r < columnIndicators_[k].size(); ++r) {
      const SQLLEN length = columnIndicators_[k][r];
      if (length == SQL_NULL_DATA) continue;
      size_t n = units - 1;
      if (length >= 0) n = std::min(n, static_cast<size_t>(length) / sizeof(SQLWCHAR));
      char* out = static_cast<char*>(b.data) + r * static_cast<size_t>(b.elementSize);
      WideToCp1252(columnTexts_[k].data() + r * units, n, out);
      out[n] = '\0';
    }
  }

  int64_t AffectedRows() {
    SQLLEN count = 0;
    if (!Succeeded(SQLRowCount(stmt_, &count)) || count < 0) return 0;
    return count;
  }

  std::shared_ptr<bool> connected_;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  std::vector<SQLBufferBinding> params_, columns_;
  std::vector<std::vector<SQLLEN>> paramIndicators_, columnIndicators_;
  std::vector<std::vector<SQLWCHAR>> paramTexts_, columnTexts_;  // the texts' UTF-16 buffers, by binding
  std::vector<SQLUSMALLINT> status_;
  SQLULEN processed_ = 0, fetched_ = 0;
  SQLULEN paramsetSize_ = 1, rowArraySize_ = 1;
  bool streaming_ = false;
  int32_t lastNative_ = 0;
};

}  // namespace

std::unique_ptr<SQLBackEndCursor> MakeCursor(SQLHDBC dbc, std::shared_ptr<bool> connected) {
  return std::make_unique<OdbcCursor>(dbc, std::move(connected));
}

}  // namespace odbc
