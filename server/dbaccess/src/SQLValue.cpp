#include "SQLValue.h"

#include <cstring>

#include "KvOracleDate.h"
#include "KvSeam.h"
#include "SQLConnection.h"

SQLTime SQLTimeFromFields(const std::tm& fields) {
  std::tm f = fields;
  f.tm_isdst = 0;
  return static_cast<SQLTime>(timegm(&f));
}

namespace {
SQLDbms CurrentDbms() {
  const SQLConnection* c = SQLConnection::Current();
  return c ? c->Dbms() : SQLDbms::Oracle;
}

struct OdbcTimestamp {
  int16_t year;
  uint16_t month, day, hour, minute, second;
  uint32_t fraction;
};
static_assert(sizeof(OdbcTimestamp) == SQLDate::kBufferSize);
}  // namespace

SQLDate::SQLDate(const SQLConnection* connection) : dbms_(connection ? connection->Dbms() : CurrentDbms()) {
  SetNull();
}

SQLDate::SQLDate(SQLDbms dbms) : dbms_(dbms) { SetNull(); }

SQLDate::SQLDate(SQLTime t, SQLDbms dbms) : dbms_(dbms) { SetTime(t); }

SQLDate SQLDate::FromTime(SQLTime t) { return SQLDate(t, CurrentDbms()); }

SQLDate& SQLDate::operator=(const SQLDate& other) {
  // Keeps its own DBMS only when both agree; a date always carries the form of
  // the DBMS it was made for, so the whole buffer travels with it.
  std::memcpy(buffer_, other.buffer_, kBufferSize);
  indicator_ = other.indicator_;
  set_ = other.set_;
  dbms_ = other.dbms_;
  return *this;
}

namespace {

// The fields gmtime_r gives, without its time-zone lock and tables: every
// written row converts its dates this way. Days to year, month and day by
// the proleptic Gregorian calendar in 400-year eras. Every time value falls
// in the fifth or sixth era counted from 0000-03-01, so the day numbers are
// positive and unsigned 32-bit arithmetic serves.
KvOracleDateFields UtcFields(SQLTime t) {
  int32_t days = t / 86400, secs = t % 86400;
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  const uint32_t sinceMarch0 = static_cast<uint32_t>(days + 719468);  // from 0000-03-01
  const uint32_t era = sinceMarch0 / 146097;
  const uint32_t dayOfEra = sinceMarch0 - era * 146097;
  const uint32_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const uint32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const uint32_t shifted = (5 * dayOfYear + 2) / 153;  // months from March
  const uint32_t secsOfDay = static_cast<uint32_t>(secs);
  KvOracleDateFields f;
  f.day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
  f.month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
  f.year = static_cast<int>(yearOfEra + era * 400 + (f.month <= 2 ? 1 : 0));
  f.hour = static_cast<int>(secsOfDay / 3600);
  f.minute = static_cast<int>(secsOfDay / 60 % 60);
  f.second = static_cast<int>(secsOfDay % 60);
  return f;
}

// The fields (full year, month from 1) in the native form of the DBMS:
// NativeSize(dbms) bytes.
void EncodeFields(const KvOracleDateFields& f, SQLDbms dbms, unsigned char* out) {
  if (dbms == SQLDbms::Oracle) {
    KvOracleDateEncode(f, out);
    return;
  }
  OdbcTimestamp ts{};
  ts.year = static_cast<int16_t>(f.year);
  ts.month = static_cast<uint16_t>(f.month);
  ts.day = static_cast<uint16_t>(f.day);
  ts.hour = static_cast<uint16_t>(f.hour);
  ts.minute = static_cast<uint16_t>(f.minute);
  ts.second = static_cast<uint16_t>(f.second);
  ts.fraction = 0;
  std::memcpy(out, &ts, sizeof ts);
}

void EncodeFields(const std::tm& f, SQLDbms dbms, unsigned char* out) {
  EncodeFields(KvOracleDateFields{f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec}, dbms, out);
}

}  // namespace

void SQLDate::SetTime(SQLTime t) {
  if (t == 0) {
    SetNull();
    return;
  }
  unsigned char native[kBufferSize] = {};
  EncodeTime(t, dbms_, native);  // a refused year leaves the date as it was
  std::memcpy(buffer_, native, kBufferSize);
  set_ = true;
  SQLSetNotNull(indicator_);
}

void SQLDate::EncodeTime(SQLTime t, SQLDbms dbms, unsigned char* out) {
  const KvOracleDateFields f = UtcFields(t);
  if (dbms == SQLDbms::Oracle && (f.year < 1900 || f.year > 2099))
    kvseam::ThrowDateError("date outside the years 1900 to 2099");
  EncodeFields(f, dbms, out);
}

void SQLDate::SetFields(int sec, int min, int hour, int mday, int mon0, int year1900) {
  if (dbms_ == SQLDbms::Oracle && (year1900 < 0 || year1900 > 199))
    kvseam::ThrowDateError("date outside the years 1900 to 2099");
  std::tm f{};
  f.tm_sec = sec;
  f.tm_min = min;
  f.tm_hour = hour;
  f.tm_mday = mday;
  f.tm_mon = mon0;
  f.tm_year = year1900;
  SetFieldsNoCheck(f);
}

void SQLDate::SetFieldsNoCheck(const std::tm& f) {
  std::memset(buffer_, 0, kBufferSize);
  EncodeFields(f, dbms_, buffer_);
  set_ = true;
  SQLSetNotNull(indicator_);
}

bool SQLDate::GetFields(std::tm& out) const {
  if (!set_) return false;
  if (dbms_ == SQLDbms::Oracle) {
    KvOracleDateFields d;
    KvOracleDateDecode(buffer_, d);
    out.tm_sec = d.second;
    out.tm_min = d.minute;
    out.tm_hour = d.hour;
    out.tm_mday = d.day;
    out.tm_mon = d.month - 1;
    out.tm_year = d.year - 1900;
  } else {
    OdbcTimestamp ts;
    std::memcpy(&ts, buffer_, sizeof ts);
    out.tm_sec = ts.second;
    out.tm_min = ts.minute;
    out.tm_hour = ts.hour;
    out.tm_mday = ts.day;
    out.tm_mon = ts.month - 1;
    out.tm_year = ts.year - 1900;
  }
  out.tm_wday = 0;
  out.tm_yday = 0;
  out.tm_isdst = -1;
  return true;
}

std::string SQLDate::ToText() const {
  if (!set_) return "NULL";
  if (dbms_ == SQLDbms::Oracle) return "'" + Format("%d/%m/%Y %H:%M:%S") + "'";
  return "{ts '" + Format("%Y-%m-%d %H:%M:%S") + "'}";
}

void SQLDate::SetNull() {
  std::memset(buffer_, 0, kBufferSize);
  SQLSetNull(indicator_);
  set_ = false;
}

std::string SQLDate::Format(const char* format) const {
  if (!set_) return std::string();
  return kvseam::FormatTime(GetTime(), format);
}

SQLTime SQLDate::GetTime() const {
  std::tm f{};
  if (!GetFields(f)) return 0;
  return SQLTimeFromFields(f);
}

bool SQLDate::SameDay(const SQLDate& other) const { return Format("%x") == other.Format("%x"); }

bool SQLDate::Parse(const std::string& text, const char* format) {
  if (text.empty()) return false;
  std::time_t t = 0;
  if (!kvseam::ParseTime(text, format, t)) return false;
  SetTime(static_cast<SQLTime>(t));
  return Format(format) == text;
}

void SQLDate::MarkFetched(bool isNull) {
  if (isNull) {
    SetNull();
  } else {
    set_ = true;
    SQLSetNotNull(indicator_);
  }
}

SQLBindValue::SQLBindValue(void* v, int32_t pos, SQLValueType t, int32_t sz, std::unique_ptr<SQLDate> d)
    : value(v), position(pos), type(t), size(sz), date(std::move(d)) {}

SQLBindValue::SQLBindValue(const SQLBindValue& other)
    : value(other.value),
      position(other.position),
      type(other.type),
      size(other.size),
      date(other.date ? std::make_unique<SQLDate>(*other.date) : nullptr) {}

SQLBindValue& SQLBindValue::operator=(const SQLBindValue& other) {
  if (this != &other) {
    SQLBindValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

SQLValue::SQLValue(SQLValueType type, void* target, int32_t size, SQLDbms dbms)
    : type_(type), target_(target), size_(size), dbms_(dbms) {}

SQLValue::SQLValue(const SQLValue& other)
    : type_(other.type_),
      target_(other.target_),
      size_(other.size_),
      indicator_(other.indicator_),
      dbms_(other.dbms_),
      timeOut_(other.timeOut_),
      intOut_(other.intOut_) {
  if (other.default_) {
    size_t n = type_ == SQLVT_DOUBLE ? 8 : 4;
    default_ = std::make_unique<unsigned char[]>(n);
    std::memcpy(default_.get(), other.default_.get(), n);
  }
  if (timeOut_) {
    ownedDate_ = std::make_unique<SQLDate>(dbms_);
    target_ = ownedDate_.get();
  }
  if (intOut_) {
    ownedId_ = std::make_unique<SQLId>();
    target_ = ownedId_.get();
  }
}

void SQLValue::SetDefault(const void* value) {
  size_t n = 0;
  if (type_ == SQLVT_INT || type_ == SQLVT_UNSIGNED || type_ == SQLVT_LONG) n = 4;
  if (type_ == SQLVT_DOUBLE) n = 8;
  if (n == 0 || value == nullptr) return;
  default_ = std::make_unique<unsigned char[]>(n);
  std::memcpy(default_.get(), value, n);
}

void SQLValue::SetTimeOut(SQLTime* out) {
  timeOut_ = out;
  ownedDate_ = std::make_unique<SQLDate>(dbms_);
  target_ = ownedDate_.get();
}

void SQLValue::SetIntOut(int32_t* out) {
  intOut_ = out;
  ownedId_ = std::make_unique<SQLId>();
  target_ = ownedId_.get();
}
