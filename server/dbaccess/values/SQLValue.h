#pragma once
// Values exchanged with the server: the value type codes, the nullable id, the
// native date and the records of bound parameters and output columns.
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

class SQLConnection;

// Which server a connection, statement, date or row buffer speaks to.
enum class SQLDbms : int32_t { Oracle = 0, SqlServer = 1 };

enum SQLValueType : int32_t {
  SQLVT_STRING = 0,        // NUL-terminated characters, buffer of `size`
  SQLVT_INT = 1,           // int32_t
  SQLVT_UNSIGNED = 2,      // uint32_t
  SQLVT_DOUBLE = 3,        // double
  SQLVT_DATE = 4,          // SQLDate
  SQLVT_ID = 5,            // SQLId
  SQLVT_NULLABLE_INT = 6,  // SQLNullableInt
  SQLVT_LONG_RAW = 7,      // `size` bytes
  SQLVT_TIME = 8,          // int32_t time value, carried by an owned SQLDate
  SQLVT_LONG = 9,          // int32_t, declared as a non-integer number on SQL Server
};

// Null indicators as the layer keeps them: -1 NULL, 0 a value. The back ends
// translate to and from their native indicator widths.
constexpr int32_t SQL_INDICATOR_NULL = -1;
constexpr int32_t SQL_INDICATOR_VALUE = 0;
inline void SQLSetNull(int32_t& indicator) { indicator = SQL_INDICATOR_NULL; }
inline void SQLSetNotNull(int32_t& indicator) { indicator = SQL_INDICATOR_VALUE; }
// Oracle writes 2-byte indicators: a negative low half is NULL as well.
inline bool SQLIsNull(int32_t indicator, SQLDbms dbms) {
  if (dbms == SQLDbms::Oracle)
    return indicator < 0 || static_cast<int16_t>(static_cast<uint32_t>(indicator) & 0xFFFFu) < 0;
  return indicator == SQL_INDICATOR_NULL;
}

// The nullable row id; -1 stands for NULL.
struct SQLId {
  int32_t value = -1;
  int32_t indicator = SQL_INDICATOR_NULL;

  SQLId() = default;
  SQLId(int32_t v) { Assign(v); }  // NOLINT: ids are used like ints
  void Assign(int32_t v) {
    value = v;
    UpdateIndicator();
  }
  void AssignNotNull(int32_t v) {
    value = v;
    SQLSetNotNull(indicator);
  }
  void UpdateIndicator() { indicator = value == -1 ? SQL_INDICATOR_NULL : SQL_INDICATOR_VALUE; }
  void SetNull() { SQLSetNull(indicator); }
  void SetNotNull() { SQLSetNotNull(indicator); }
  bool IsNull() const { return indicator == SQL_INDICATOR_NULL; }
};

// An int with its own null indicator (SQLVT_NULLABLE_INT).
struct SQLNullableInt {
  int32_t value = -1;
  int32_t indicator = SQL_INDICATOR_NULL;
};

// A time value: wall-clock seconds since 1970-01-01 00:00:00, the local fields
// read as if they were UTC.
using SQLTime = int32_t;

// Joins broken-down fields into a time value: the fields read as UTC seconds,
// whatever the machine's time zone.
SQLTime SQLTimeFromFields(const std::tm& fields);

// A date in the native form of its DBMS: the first 7 bytes of the buffer hold
// Oracle's internal DATE; on SQL Server the buffer is the ODBC timestamp
// {int16 year; uint16 month, day, hour, minute, second; uint32 fraction}.
class SQLDate {
 public:
  static constexpr int32_t kBufferSize = 16;
  static constexpr int32_t kOracleSize = 7;

  // DBMS of the connection, else of the current connection, else Oracle.
  explicit SQLDate(const SQLConnection* connection = nullptr);
  explicit SQLDate(SQLDbms dbms);
  SQLDate(SQLTime t, SQLDbms dbms);
  static SQLDate FromTime(SQLTime t);  // on the current connection's DBMS
  SQLDate(const SQLDate&) = default;
  SQLDate& operator=(const SQLDate& other);

  // 0 makes the date NULL.
  void SetTime(SQLTime t);
  // Writes the native form of a time value other than 0 into NativeSize(dbms)
  // bytes at out, as SetTime fills the buffer; a year an Oracle date cannot
  // hold throws KvDateException before anything is written.
  static void EncodeTime(SQLTime t, SQLDbms dbms, unsigned char* out);
  // Years outside 1900-2099 cannot be written as an Oracle date: KvDateException.
  void SetFields(int sec, int min, int hour, int mday, int mon0, int year1900);
  bool GetFields(std::tm& out) const;
  // The SQL literal: Oracle '05/03/2007 14:07:09', SQL Server
  // {ts '2007-03-05 14:07:09'}, NULL when not set.
  std::string ToText() const;
  void SetNull();
  std::string Format(const char* format) const;
  SQLTime GetTime() const;
  bool IsNull() const { return !set_; }
  bool SameDay(const SQLDate& other) const;
  bool Parse(const std::string& text, const char* format);

  SQLDbms Dbms() const { return dbms_; }
  // Bytes of the buffer that a server exchanges: 7 on Oracle, 16 on SQL Server.
  int32_t NativeSize() const { return NativeSize(dbms_); }
  static int32_t NativeSize(SQLDbms dbms) { return dbms == SQLDbms::Oracle ? kOracleSize : kBufferSize; }
  unsigned char* Buffer() { return buffer_; }
  const unsigned char* Buffer() const { return buffer_; }
  int32_t& Indicator() { return indicator_; }
  int32_t Indicator() const { return indicator_; }
  // After a server wrote buffer and indicator: the date is set when not NULL.
  void MarkFetched(bool isNull);

 private:
  void SetFieldsNoCheck(const std::tm& f);

  unsigned char buffer_[kBufferSize] = {};
  int32_t indicator_ = SQL_INDICATOR_NULL;
  bool set_ = false;
  SQLDbms dbms_ = SQLDbms::Oracle;
};

// One bound parameter of a statement.
struct SQLBindValue {
  void* value = nullptr;  // the caller's variable (SQLVT_TIME: its time value)
  int32_t position = 0;   // 1-based
  SQLValueType type = SQLVT_STRING;
  int32_t size = -1;              // SQLVT_STRING: maximum length; SQLVT_LONG_RAW: byte length
  std::unique_ptr<SQLDate> date;  // SQLVT_TIME only

  SQLBindValue() = default;
  SQLBindValue(void* v, int32_t pos, SQLValueType t, int32_t sz, std::unique_ptr<SQLDate> d = nullptr);
  SQLBindValue(const SQLBindValue& other);
  SQLBindValue& operator=(const SQLBindValue& other);
  SQLBindValue(SQLBindValue&&) noexcept = default;
  SQLBindValue& operator=(SQLBindValue&&) noexcept = default;
};

// One output column of a select.
class SQLValue {
 public:
  SQLValue(SQLValueType type, void* target, int32_t size, SQLDbms dbms);
  SQLValue(const SQLValue& other);
  SQLValue& operator=(const SQLValue&) = delete;
  ~SQLValue() = default;

  // SQLVT_INT, SQLVT_UNSIGNED, SQLVT_LONG: 4 bytes; SQLVT_DOUBLE: 8 bytes; other
  // types keep no default.
  void SetDefault(const void* value);
  // The column owns a NULL date and writes its time value here after each fetch.
  void SetTimeOut(SQLTime* out);
  // The column owns a NULL id and writes its value here after a fetch with a value.
  void SetIntOut(int32_t* out);

  SQLValueType Type() const { return type_; }
  void* Target() const { return target_; }
  int32_t Size() const { return size_; }
  int32_t& Indicator() { return indicator_; }
  int32_t Indicator() const { return indicator_; }
  SQLDbms Dbms() const { return dbms_; }
  const unsigned char* Default() const { return default_.get(); }
  SQLTime* TimeOut() const { return timeOut_; }
  int32_t* IntOut() const { return intOut_; }
  SQLDate* OwnedDate() const { return ownedDate_.get(); }
  SQLId* OwnedId() const { return ownedId_.get(); }

 private:
  SQLValueType type_;
  void* target_;
  int32_t size_;
  int32_t indicator_ = 0;
  SQLDbms dbms_;
  std::unique_ptr<unsigned char[]> default_;
  SQLTime* timeOut_ = nullptr;
  int32_t* intOut_ = nullptr;
  std::unique_ptr<SQLDate> ownedDate_;
  std::unique_ptr<SQLId> ownedId_;
};
