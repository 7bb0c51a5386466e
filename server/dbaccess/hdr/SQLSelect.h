#pragma once
// Selects: output columns bound to the caller's variables, WHERE text with
// literal or bound values, trailing text; Execute, then Fetch row by row.
#include <memory>
#include <string>
#include <vector>

#include "SQLStatement.h"

class SQLSelect : public SQLStatement {
 public:
  explicit SQLSelect(SQLConnection* connection = nullptr);
  ~SQLSelect() noexcept(false) override;

  void BindString(const std::string& column, char* buffer, int32_t size);
  void BindInt(const std::string& column, int32_t* value, int32_t defaultValue);
  void BindUnsigned(const std::string& column, uint32_t* value, uint32_t defaultValue);
  void BindLong(const std::string& column, int32_t* value, int32_t defaultValue);
  void BindDouble(const std::string& column, double* value, double defaultValue);
  void BindDoubleValue(const std::string& column, double* value, double defaultValue) {
    BindDouble(column, value, defaultValue);
  }
  void BindNullableInt(const std::string& column, SQLNullableInt* value);
  void BindDate(const std::string& column, SQLDate* value);
  void BindId(const std::string& column, SQLId* value);
  void BindLongRaw(const std::string& column, void* buffer, int32_t size);
  void BindTime(const std::string& column, SQLTime* value);
  void BindIdAsInt(const std::string& column, int32_t* value);
  void AddColumnText(const std::string& text);
  void AppendTrailing(const std::string& text);
  void SetDistinct() { distinct_ = true; }
  void SetUpdateLock() { updateLock_ = true; }
  // The text is a batch whose rows come after statements without a result.
  void SetStreaming() { streaming_ = true; }
  // Oracle outer join; on SQL Server an {oj ...} item of the table list.
  void AddOuterJoin(const std::string& left, const std::string& right, const std::string& leftColumn,
                    const std::string& rightColumn);

  void BuildText() override;
  virtual bool Fetch();
  // After a fetch: column from 1.
  bool IsNull(size_t column) const;
  void Reset() override;
  void Dump(std::string& out, bool shortForm) const override;

  const std::string& Columns() const { return columns_; }
  // Whether the built Oracle text carries the row lock.
  bool LocksRows() const { return locksRows_; }

  // The after-fetch handling of every output column; end: every column counts as NULL.
  void AfterFetch(bool end);
  // The SQL text for the statement's DBMS, without preparing it; locks: whether
  // it carries the row lock.
  virtual std::string ComposeText(bool* locks) const;

 protected:
  const void* LongValueBuffer() const override;
  int32_t LongValueSize() const override;
  // Hands the output columns to the cursor; the array select defines arrays.
  virtual void DefineColumns();
  std::string ComposeOracle() const;
  bool LockableOracle(const std::string& text) const;
  std::string ComposeSqlServer() const;
  // The table part: the list, else (dual select) the one-row table.
  virtual std::string FromPart(bool sqlServer) const;
  SQLValue& AddOutput(const std::string& column, SQLValueType type, void* target, int32_t size);
  void AfterFetchColumn(SQLValue& v, bool isNull);
  void FinishBuild(const std::string& text, bool lockCursor);

  std::string columns_;
  std::string trailing_;
  bool distinct_ = false;
  bool updateLock_ = false;
  bool streaming_ = false;
  bool noWait_ = true;
  bool locksRows_ = false;
  std::vector<std::unique_ptr<SQLValue>> outputs_;
};

// A select from the DBMS's one-row table when it names no table; usually built
// only for its text (a subquery).
class SQLDualSelect : public SQLSelect {
 public:
  SQLDualSelect();
  void AddColumn(const std::string& text) { AddColumnText(text); }
  void BuildText() override;

 protected:
  std::string FromPart(bool sqlServer) const override;

 public:
  std::string ComposeText(bool* locks) const override;
};
