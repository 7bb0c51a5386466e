#pragma once
// Statements that move many rows per server call through arrays.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "SQLModify.h"
#include "SQLSelect.h"

// The array behind one parameter or output column, in the form of its DBMS.
class SQLRowBuffer {
 public:
  SQLRowBuffer(const SQLBindValue& parameter, int32_t rows, SQLDbms dbms);
  SQLRowBuffer(const SQLRowBuffer& other);
  SQLRowBuffer& operator=(const SQLRowBuffer&) = delete;
  SQLRowBuffer(SQLRowBuffer&&) noexcept = default;

  const SQLBindValue& Parameter() const { return parameter_; }
  int32_t Rows() const { return rows_; }
  int32_t ElementSize() const { return elementSize_; }
  SQLDbms Dbms() const { return dbms_; }
  unsigned char* Element(int32_t row) { return data_.data() + static_cast<size_t>(row) * elementSize_; }
  const unsigned char* Element(int32_t row) const { return data_.data() + static_cast<size_t>(row) * elementSize_; }
  int32_t Indicator(int32_t row) const { return indicators_[row]; }
  void SetIndicator(int32_t row, int32_t value) { indicators_[row] = value; }
  // Parameters of types that cannot be NULL go without indicators; output
  // columns always have them.
  bool HasIndicators() const;
  SQLBufferBinding Binding(bool output = false) const;

  // Copies the caller's current value into row k.
  void CopyIn(int32_t k);
  // Copies row k into the caller's variable (output columns).
  void CopyOut(int32_t k, SQLValue& column) const;
  std::string ValueText(int32_t row) const;

 private:
  friend class SQLRowBatch;
  static int32_t ElementSizeFor(const SQLBindValue& p, SQLDbms dbms);
  // CopyIn, inlined into the batch's loop over its buffers.
  void CopyRowIn(int32_t k);
  // The longer cases of CopyIn, apart so that the numbers' copies stay short.
  [[gnu::noinline]] void CopyDateIn(int32_t k, const SQLDate& d);
  [[gnu::noinline]] void CopyTimeIn(int32_t k, SQLTime t);
  [[gnu::noinline]] void CopyTextIn(int32_t k, const char* s);
  [[gnu::noinline]] void CopyBytesIn(int32_t k, const void* v);

  SQLBindValue parameter_;
  int32_t rows_;
  SQLDbms dbms_;
  int32_t elementSize_;
  std::vector<unsigned char> data_;
  std::vector<int32_t> indicators_;
  // Texts: per row, the bytes of the element that may be other than zero
  // (the last text's length): a shorter text clears only what the longer
  // one left, not the whole element.
  std::vector<int32_t> textEnds_;
  // The last time value CopyIn wrote and its native form (0: none yet).
  SQLTime lastTime_ = 0;
  unsigned char lastNative_[SQLDate::kBufferSize] = {};
};

// The rows a batched statement holds until they go to the server as one
// array: the batch size (0 until the first row), the rows held, the rows
// processed since construction or reset, and one buffer per parameter.
class SQLRowBatch {
 public:
  bool Started() const { return size_ != 0; }
  int32_t Held() const { return held_; }
  int64_t Processed() const { return processed_; }
  SQLRowBuffer& Buffer(size_t parameter) { return buffers_[parameter]; }

  // Sizes the batch (at least 1 row) and makes the parameters' buffers.
  void Start(int32_t batchSize, const std::vector<SQLBindValue>& parameters, SQLDbms dbms);
  // Copies the parameters' current values into the next row, all but the
  // parameter `skip`; true when the batch is full.
  bool Add(size_t skip = SIZE_MAX);
  // The rows held, which the batch then holds no more.
  int32_t Take();
  void Count(int64_t rows) { processed_ += rows; }
  // An array failed at its row `firstFailed` with `applied` of its rows written.
  void Failed(int64_t firstFailed, int64_t applied) {
    failed_ = processed_ + (firstFailed > 0 ? firstFailed : 0);
    if (applied > 0) processed_ += applied;
  }
  // The row, counted over every array, that failed first; while none has, the next row to process.
  int64_t FailedRow() const { return failed_ >= 0 ? failed_ : processed_; }
  std::vector<SQLBufferBinding> Bindings() const;
  // The value of `parameter` in the row the next row to process stands in.
  std::string ValueText(size_t parameter) const;
  void Clear();
  void Dump(std::string& out) const;

 private:
  int32_t size_ = 0;
  int32_t held_ = 0;
  int64_t processed_ = 0;
  int64_t failed_ = -1;
  std::vector<SQLRowBuffer> buffers_;
};

class SQLBatchInsert : public SQLInsert {
 public:
  explicit SQLBatchInsert(SQLConnection* connection = nullptr);
  // Flushes the rows still held. A flush error leaves the destructor only
  // when no other exception is passing; otherwise it is reported.
  ~SQLBatchInsert() noexcept(false) override;

  void AddRowTag(void* tag) { tags_.push_back(tag); }
  // Returns the rows held, or 0 when this row completed the batch and it was flushed.
  int32_t AddRow(int32_t batchSize, std::vector<SQLId>* ids = nullptr);
  void Flush(std::vector<SQLId>* ids = nullptr);
  void* RowTag(size_t row) const { return row < tags_.size() ? tags_[row] : nullptr; }
  // The rows the server wrote; after a failure, those of the failed array it
  // wrote too (a SQL Server driver goes on past a failing row).
  int64_t ProcessedRows() const { return rows_.Processed(); }
  // The row (an index of the row tags) that failed first.
  int64_t FailedRow() const { return rows_.FailedRow(); }
  int32_t HeldRows() const { return rows_.Held(); }

  void Execute() override { AddRow(1000); }
  void Reset() override;
  void Dump(std::string& out, bool shortForm) const override;
  std::string ValueText(size_t parameter) const override;

 protected:
  void BindParameters() override;
  void OnArrayFailure(int64_t firstFailedRow, int64_t rowsApplied) override {
    rows_.Failed(firstFailedRow, rowsApplied);
  }

 private:
  void FirstRow(int32_t batchSize);

  SQLRowBatch rows_;
  std::vector<SQLId> idArray_;
  std::vector<void*> tags_;
  size_t idParameter_ = SIZE_MAX;
};

class SQLBatchUpdate : public SQLUpdate {
 public:
  explicit SQLBatchUpdate(SQLConnection* connection = nullptr);
  ~SQLBatchUpdate() noexcept(false) override;

  int32_t AddRow(int32_t batchSize);
  void Flush();
  int64_t ProcessedRows() const { return rows_.Processed(); }
  int64_t FailedRow() const { return rows_.FailedRow(); }

  void Execute() override { AddRow(1000); }
  void Reset() override;
  void Dump(std::string& out, bool shortForm) const override;
  std::string ValueText(size_t parameter) const override;

 protected:
  void BindParameters() override;
  void OnArrayFailure(int64_t firstFailedRow, int64_t rowsApplied) override {
    rows_.Failed(firstFailedRow, rowsApplied);
  }

 private:
  SQLRowBatch rows_;
};

class SQLArraySelect : public SQLSelect {
 public:
  explicit SQLArraySelect(SQLConnection* connection = nullptr) : SQLSelect(connection) {}

  void Execute() override { Execute(1000); }
  void Execute(int32_t rowsPerFetch);
  bool Fetch() override;
  void Reset() override;
  int64_t RowsDelivered() const { return delivered_; }

 protected:
  void DefineColumns() override;

 private:
  bool FetchArray();

  int32_t rowsPerFetch_ = 0;
  int32_t position_ = 0;
  int32_t left_ = 0;
  int64_t delivered_ = 0;
  bool full_ = false;
  std::vector<SQLRowBuffer> columnBuffers_;
};
