#include "SQLBatch.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>

#include "KvSeam.h"
#include "SQLBackEnd.h"
#include "SQLConnection.h"
#include "SQLEndOfScope.h"
#include "SQLException.h"

// Row buffers

int32_t SQLRowBuffer::ElementSizeFor(const SQLBindValue& p, SQLDbms dbms) {
  switch (p.type) {
    case SQLVT_STRING:
    case SQLVT_LONG_RAW:
      return p.size;
    case SQLVT_DOUBLE:
      return 8;
    case SQLVT_DATE:
    case SQLVT_TIME:
      return SQLDate::NativeSize(dbms);
    default:
      return 4;
  }
}

SQLRowBuffer::SQLRowBuffer(const SQLBindValue& parameter, int32_t rows, SQLDbms dbms)
    : parameter_(parameter),
      rows_(rows),
      dbms_(dbms),
      elementSize_(ElementSizeFor(parameter, dbms)),
      data_(static_cast<size_t>(rows) * static_cast<size_t>(elementSize_)),
      indicators_(static_cast<size_t>(rows), SQL_INDICATOR_VALUE),
      textEnds_(parameter.type == SQLVT_STRING ? static_cast<size_t>(rows) : 0, 0) {}

SQLRowBuffer::SQLRowBuffer(const SQLRowBuffer& other)
    : parameter_(other.parameter_),
      rows_(other.rows_),
      dbms_(other.dbms_),
      elementSize_(other.elementSize_),
      data_(other.data_.size()),
      indicators_(other.indicators_.size(), SQL_INDICATOR_VALUE),
      textEnds_(other.textEnds_.size(), 0) {}

bool SQLRowBuffer::HasIndicators() const {
  SQLValueType t = parameter_.type;
  // Texts carry one too, so that a NULL text can be told from an empty one.
  return t == SQLVT_DATE || t == SQLVT_TIME || t == SQLVT_ID || t == SQLVT_NULLABLE_INT || t == SQLVT_STRING;
}

SQLBufferBinding SQLRowBuffer::Binding(bool output) const {
  SQLBufferBinding b;
  b.position = parameter_.position;
  b.type = parameter_.type;
  b.data = const_cast<unsigned char*>(data_.data());
  b.elementSize = elementSize_;
  b.indicators = output || HasIndicators() ? const_cast<int32_t*>(indicators_.data()) : nullptr;
  b.rows = rows_;
  return b;
}

inline void SQLRowBuffer::CopyRowIn(int32_t k) {
  unsigned char* e = Element(k);
  const void* v = parameter_.value;
  switch (parameter_.type) {
    case SQLVT_INT:
    case SQLVT_UNSIGNED:
    case SQLVT_LONG:
      std::memcpy(e, v, 4);
      indicators_[k] = SQL_INDICATOR_VALUE;
      break;
    case SQLVT_DOUBLE:
      std::memcpy(e, v, 8);
      indicators_[k] = SQL_INDICATOR_VALUE;
      break;
    case SQLVT_DATE:
      CopyDateIn(k, *static_cast<const SQLDate*>(v));
      break;
    case SQLVT_TIME:
      CopyTimeIn(k, *static_cast<const SQLTime*>(v));
      break;
    case SQLVT_ID: {
      const auto* id = static_cast<const SQLId*>(v);
      std::memcpy(e, &id->value, 4);
      indicators_[k] = id->indicator;
      break;
    }
    case SQLVT_NULLABLE_INT: {
      const auto* p = static_cast<const SQLNullableInt*>(v);
      std::memcpy(e, &p->value, 4);
      indicators_[k] = p->indicator;
      break;
    }
    case SQLVT_STRING:
      CopyTextIn(k, static_cast<const char*>(v));
      break;
    case SQLVT_LONG_RAW:
      CopyBytesIn(k, v);
      break;
  }
}

void SQLRowBuffer::CopyIn(int32_t k) { CopyRowIn(k); }

void SQLRowBuffer::CopyDateIn(int32_t k, const SQLDate& d) {
  // The caller's date may have been made for the other DBMS: convert.
  SQLDate native(dbms_);
  if (!d.IsNull()) native.SetTime(d.GetTime());
  std::memcpy(Element(k), native.Buffer(), static_cast<size_t>(elementSize_));
  indicators_[k] = d.IsNull() ? SQL_INDICATOR_NULL : SQL_INDICATOR_VALUE;
}

namespace {

// A date element of its DBMS's size, in copies of a size the compiler knows.
void CopyNative(unsigned char* e, const unsigned char* native, SQLDbms dbms) {
  if (dbms == SQLDbms::Oracle)
    std::memcpy(e, native, SQLDate::kOracleSize);
  else
    std::memcpy(e, native, SQLDate::kBufferSize);
}

}  // namespace

void SQLRowBuffer::CopyTimeIn(int32_t k, SQLTime t) {
  unsigned char* e = Element(k);
  if (t == 0) {
    constexpr unsigned char kZero[SQLDate::kBufferSize] = {};
    CopyNative(e, kZero, dbms_);
    indicators_[k] = SQL_INDICATOR_NULL;
    return;
  }
  // Rows of one column often carry the same time: its native form is made
  // once for a run of them.
  if (t != lastTime_) {
    SQLDate::EncodeTime(t, dbms_, lastNative_);
    lastTime_ = t;
  }
  CopyNative(e, lastNative_, dbms_);
  indicators_[k] = SQL_INDICATOR_VALUE;
}

void SQLRowBuffer::CopyBytesIn(int32_t k, const void* v) {
  std::memcpy(Element(k), v, static_cast<size_t>(elementSize_));
  indicators_[k] = SQL_INDICATOR_VALUE;
}

void SQLRowBuffer::CopyTextIn(int32_t k, const char* s) {
  // A text of the full maximum length fills its element without a NUL; the
  // back end takes its length with strnlen, never reading into the next row.
  unsigned char* e = Element(k);
  const size_t n = strnlen(s, static_cast<size_t>(elementSize_));
  std::memcpy(e, s, n);
  int32_t& end = textEnds_[k];
  if (static_cast<size_t>(end) > n) std::memset(e + n, 0, static_cast<size_t>(end) - n);
  end = static_cast<int32_t>(n);
  indicators_[k] = SQL_INDICATOR_VALUE;
}

void SQLRowBuffer::CopyOut(int32_t k, SQLValue& column) const {
  const unsigned char* e = Element(k);
  column.Indicator() = indicators_[k];
  if (SQLIsNull(indicators_[k], dbms_)) return;
  void* t = column.Target();
  switch (column.Type()) {
    case SQLVT_STRING: {
      size_t n = strnlen(reinterpret_cast<const char*>(e), static_cast<size_t>(elementSize_));
      if (n >= static_cast<size_t>(column.Size())) n = static_cast<size_t>(column.Size()) - 1;
      std::memcpy(t, e, n);
      static_cast<char*>(t)[n] = '\0';
      break;
    }
    case SQLVT_LONG_RAW:
      std::memcpy(t, e, static_cast<size_t>(std::min(elementSize_, column.Size())));
      break;
    case SQLVT_DOUBLE:
      std::memcpy(t, e, 8);
      break;
    case SQLVT_DATE:
      std::memcpy(static_cast<SQLDate*>(t)->Buffer(), e, static_cast<size_t>(elementSize_));
      break;
    case SQLVT_ID: {
      int32_t v;
      std::memcpy(&v, e, 4);
      static_cast<SQLId*>(t)->Assign(v);
      break;
    }
    case SQLVT_NULLABLE_INT: {
      int32_t v;
      std::memcpy(&v, e, 4);
      static_cast<SQLNullableInt*>(t)->value = v;
      break;
    }
    default:
      std::memcpy(t, e, 4);
      break;
  }
}

std::string SQLRowBuffer::ValueText(int32_t row) const {
  if (row < 0 || row >= rows_) return std::string();
  const unsigned char* e = Element(row);
  char buffer[64];
  int32_t i;
  switch (parameter_.type) {
    case SQLVT_STRING:
      return std::string(reinterpret_cast<const char*>(e), strnlen(reinterpret_cast<const char*>(e), elementSize_));
    case SQLVT_INT:
      std::memcpy(&i, e, 4);
      return std::to_string(i);
    case SQLVT_UNSIGNED: {
      uint32_t u;
      std::memcpy(&u, e, 4);
      return std::to_string(u);
    }
    case SQLVT_DOUBLE: {
      double d;
      std::memcpy(&d, e, 8);
      std::snprintf(buffer, sizeof buffer, "%lf", d);
      return buffer;
    }
    case SQLVT_DATE:
    case SQLVT_TIME: {
      if (SQLIsNull(indicators_[row], dbms_)) return "Nul";
      SQLDate d(dbms_);
      std::memcpy(d.Buffer(), e, static_cast<size_t>(elementSize_));
      d.MarkFetched(false);
      return d.Format("%d/%m/%Y %H:%M:%S");
    }
    case SQLVT_LONG_RAW:
      return std::string();
    default:
      std::memcpy(&i, e, 4);
      return std::to_string(i);
  }
}

// Held rows

void SQLRowBatch::Start(int32_t batchSize, const std::vector<SQLBindValue>& parameters, SQLDbms dbms) {
  size_ = batchSize > 0 ? batchSize : 1;
  buffers_.clear();
  buffers_.reserve(parameters.size());
  for (const auto& p : parameters) buffers_.emplace_back(p, size_, dbms);
}

bool SQLRowBatch::Add(size_t skip) {
  SQLRowBuffer* const buffers = buffers_.data();
  const size_t count = buffers_.size();
  const int32_t row = held_;
  for (size_t i = 0; i < count; ++i)
    if (i != skip) buffers[i].CopyRowIn(row);
  ++held_;
  return held_ >= size_;
}

int32_t SQLRowBatch::Take() {
  const int32_t rows = held_;
  held_ = 0;
  return rows;
}

std::vector<SQLBufferBinding> SQLRowBatch::Bindings() const {
  std::vector<SQLBufferBinding> bindings;
  bindings.reserve(buffers_.size());
  for (const auto& b : buffers_) bindings.push_back(b.Binding());
  return bindings;
}

std::string SQLRowBatch::ValueText(size_t parameter) const {
  if (parameter >= buffers_.size() || size_ == 0) return std::string();
  return buffers_[parameter].ValueText(static_cast<int32_t>(FailedRow() % size_));
}

void SQLRowBatch::Clear() {
  buffers_.clear();
  held_ = 0;
  processed_ = 0;
  failed_ = -1;
  size_ = 0;
}

void SQLRowBatch::Dump(std::string& out) const { out += "\nROW PROCESSED COUNT: " + std::to_string(processed_); }

// Batched insert

SQLBatchInsert::SQLBatchInsert(SQLConnection* connection) : SQLInsert(connection) {}

SQLBatchInsert::~SQLBatchInsert() noexcept(false) {
  SQLEndOfScope("Rows of a batch were not written while another error was passing: ", [&] { Flush(nullptr); });
}

void SQLBatchInsert::FirstRow(int32_t batchSize) {
  const int32_t size = batchSize > 0 ? batchSize : 1;
  if (!idColumn_.empty() && connection_ && !connection_->ServerMakesIds()) {
    idArray_.assign(static_cast<size_t>(size), SQLId());
    SetId(idColumn_, &idArray_[0]);
    idParameter_ = params_.size() - 1;
    idBound_ = true;
  }
  rows_.Start(size, params_, dbms_);
}

int32_t SQLBatchInsert::AddRow(int32_t batchSize, std::vector<SQLId>* ids) {
  if (!rows_.Started()) FirstRow(batchSize);
  if (!rows_.Add(idParameter_)) return rows_.Held();
  Flush(ids);
  return 0;
}

void SQLBatchInsert::BindParameters() {
  const std::vector<SQLBufferBinding> bindings = rows_.Bindings();
  Call([&] { Cursor().BindParameters(bindings); });
}

void SQLBatchInsert::Flush(std::vector<SQLId>* ids) {
  const int32_t rows = rows_.Take();
  if (rows == 0) return;
  if (!idArray_.empty()) {
    AssignNewIds(idArray_.data(), rows, 0);
    SQLRowBuffer& column = rows_.Buffer(idParameter_);
    for (int32_t k = 0; k < rows; ++k) {
      std::memcpy(column.Element(k), &idArray_[k].value, 4);
      column.SetIndicator(k, idArray_[k].indicator);
    }
  }
  const int64_t done = ExecuteArray(rows);
  if (done != rows) {
    rows_.Count(done < 0 ? 0 : done);
    throw SQLException(
        ErrorText("Batch insert wrote " + std::to_string(done) + " of " + std::to_string(rows) + " rows: "),
        NativeErrorCode());
  }
  rows_.Count(rows);
  if (ids && !idArray_.empty()) ids->insert(ids->end(), idArray_.begin(), idArray_.begin() + rows);
}

void SQLBatchInsert::Reset() {
  SQLInsert::Reset();
  rows_.Clear();
  idArray_.clear();
  tags_.clear();
  idParameter_ = SIZE_MAX;
}

void SQLBatchInsert::Dump(std::string& out, bool shortForm) const {
  SQLInsert::Dump(out, shortForm);
  rows_.Dump(out);
}

std::string SQLBatchInsert::ValueText(size_t parameter) const { return rows_.ValueText(parameter); }

// Batched update

SQLBatchUpdate::SQLBatchUpdate(SQLConnection* connection) : SQLUpdate(connection) {}

SQLBatchUpdate::~SQLBatchUpdate() noexcept(false) {
  SQLEndOfScope("Rows of a batch were not written while another error was passing: ", [&] { Flush(); });
}

int32_t SQLBatchUpdate::AddRow(int32_t batchSize) {
  if (!rows_.Started()) rows_.Start(batchSize, params_, dbms_);
  if (!rows_.Add()) return rows_.Held();
  Flush();
  return 0;
}

void SQLBatchUpdate::BindParameters() {
  const std::vector<SQLBufferBinding> bindings = rows_.Bindings();
  Call([&] { Cursor().BindParameters(bindings); });
}

void SQLBatchUpdate::Flush() {
  const int32_t rows = rows_.Take();
  if (rows == 0) return;
  const int64_t done = ExecuteArray(rows);
  rows_.Count(done);
  if (done < rows) {
    if (NativeErrorCode() != 0) throw SQLException(ErrorText("Batch update failed: "), NativeErrorCode());
    rows_.Count(rows - done);  // rows whose WHERE matched nothing
  }
}

void SQLBatchUpdate::Reset() {
  SQLUpdate::Reset();
  rows_.Clear();
}

void SQLBatchUpdate::Dump(std::string& out, bool shortForm) const {
  SQLUpdate::Dump(out, shortForm);
  rows_.Dump(out);
}

std::string SQLBatchUpdate::ValueText(size_t parameter) const { return rows_.ValueText(parameter); }

// Array select

void SQLArraySelect::DefineColumns() {
  std::vector<SQLBufferBinding> columns;
  for (const auto& b : columnBuffers_) columns.push_back(b.Binding(true));
  Call([&] { Cursor().DefineColumns(columns); });
}

void SQLArraySelect::Execute(int32_t rowsPerFetch) {
  position_ = left_ = 0;
  delivered_ = 0;
  full_ = false;
  if (!built_) {
    rowsPerFetch_ = rowsPerFetch > 0 ? rowsPerFetch : 1;
    columnBuffers_.clear();
    int32_t n = 0;
    for (const auto& v : outputs_) {
      if (v->Type() == SQLVT_TIME) RaiseErrorText("A time value cannot be an array column: ", 0);
      SQLBindValue p(v->Target(), ++n, v->Type(), v->Size());
      SQLRowBuffer b(p, rowsPerFetch_, dbms_);
      columnBuffers_.push_back(std::move(b));
    }
    BuildText();
  } else if (rowsPerFetch != rowsPerFetch_) {
    throw SQLException(kvseam::Message(226008), 0);
  }
  RunBuilt();
  FetchArray();
}

bool SQLArraySelect::FetchArray() {
  int32_t n = Call([&] { return Cursor().Fetch(rowsPerFetch_); });
  left_ = n;
  position_ = 0;
  full_ = n == rowsPerFetch_;
  return n > 0;
}

bool SQLArraySelect::Fetch() {
  if (left_ == 0) {
    if (!full_ || !FetchArray()) {
      AfterFetch(true);
      return false;
    }
  }
  for (size_t i = 0; i < outputs_.size(); ++i) columnBuffers_[i].CopyOut(position_, *outputs_[i]);
  AfterFetch(false);
  ++position_;
  --left_;
  ++delivered_;
  return true;
}

void SQLArraySelect::Reset() {
  SQLSelect::Reset();
  columnBuffers_.clear();
  rowsPerFetch_ = position_ = left_ = 0;
  delivered_ = 0;
  full_ = false;
}
