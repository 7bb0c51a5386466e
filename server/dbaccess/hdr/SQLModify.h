#pragma once
// The statements that change rows: inserts (with new ids from M_Sequence),
// updates and deletes. Literal-only statements reset themselves after
// executing; statements with bound values keep text and bindings.
#include <string>
#include <vector>

#include "SQLStatement.h"

class SQLSelect;

class SQLModify : public SQLStatement {
 public:
  explicit SQLModify(SQLConnection* connection = nullptr) : SQLStatement(connection) {}

  virtual bool IsInsert() const { return false; }
  // A missing text (null) writes NULL. Internal: values come in through the
  // typed setters below.
  virtual void SetColumnText(const std::string& column, const std::string* text) = 0;
  virtual void GetColumnNames(std::vector<std::string>& out) const = 0;
  virtual void GetColumnValues(std::vector<std::string>& out, size_t& parameter) const = 0;

  void SetServerTime(const std::string& column);
  void SetDateLiteral(const std::string& column, SQLTime t);

  void SetIntText(const std::string& column, int32_t value);
  void SetLongText(const std::string& column, int32_t value);
  void SetDoubleText(const std::string& column, double value);
  void SetDate(const std::string& column, const SQLDate& date);
  void SetTimeText(const std::string& column, SQLTime t);
  void SetQuotedText(const std::string& column, const char* text);
  void SetNull(const std::string& column);
  void SetIdText(const std::string& column, const SQLId& id);

  void SetString(const std::string& column, char* buffer, int32_t maxLength);
  void SetInt(const std::string& column, int32_t* value);
  void SetUnsigned(const std::string& column, uint32_t* value);
  void SetDouble(const std::string& column, double* value);
  void SetDateRef(const std::string& column, SQLDate* value);
  void SetId(const std::string& column, SQLId* value);
  void SetNullableInt(const std::string& column, SQLNullableInt* value);
  void SetLongRaw(const std::string& column, void* buffer, int32_t length);
  void SetTime(const std::string& column, SQLTime* value);
  void SetLong(const std::string& column, int32_t* value);

  void Dump(std::string& out, bool shortForm) const override;

 protected:
  void SetText(const std::string& column, const std::string& text) { SetColumnText(column, &text); }
  const void* LongValueBuffer() const override;
  int32_t LongValueSize() const override;
  // Splits a list at "," where a value holding TO_DATE reaches to the next ",".
  static std::vector<std::string> SplitList(const std::string& list);
  std::string PlaceholderValue(const std::string& value, size_t& parameter, bool showValues) const;
};

class SQLInsert : public SQLModify {
 public:
  explicit SQLInsert(SQLConnection* connection = nullptr) : SQLModify(connection) {}

  bool IsInsert() const override { return true; }
  void SetColumnText(const std::string& column, const std::string* text) override;
  void GetColumnNames(std::vector<std::string>& out) const override;
  void GetColumnValues(std::vector<std::string>& out, size_t& parameter) const override;

  void SetIdColumn(const std::string& column) { idColumn_ = column; }
  const std::string& IdColumn() const { return idColumn_; }
  void SetSelect(SQLSelect& select);
  void Execute() override;
  void Reset() override;
  // Takes count - first ids for the table and stores them ascending into
  // ids[first .. count-1].
  virtual void AssignNewIds(SQLId* ids, int32_t count, int32_t first);
  // Executes and returns the new id of the row.
  void ExecuteGetId(SQLId& id);
  // One execution over the parameter arrays' first rows rows; returns the rows processed.
  int64_t ExecuteArray(int32_t rows);
  const SQLId& NewId() const { return newId_; }
  void SetLongText(const std::string& column, int32_t value) { SetIntText(column, value); }
  const std::string& ColumnList() const { return columns_; }
  const std::string& ValueList() const { return values_; }
  void BuildText() override;

 protected:
  std::string Compose() const;
  void PrepareIdColumn();

  std::string columns_;
  std::string values_;
  std::string idColumn_;
  std::string selectText_;
  SQLId newId_;
  bool inArray_ = false;
  bool idBound_ = false;
};

class SQLUpdate : public SQLModify {
 public:
  explicit SQLUpdate(SQLConnection* connection = nullptr) : SQLModify(connection) {}

  void SetColumnText(const std::string& column, const std::string* text) override;
  void GetColumnNames(std::vector<std::string>& out) const override;
  void GetColumnValues(std::vector<std::string>& out, size_t& parameter) const override;
  void Execute() override;
  void Reset() override;
  int64_t ExecuteArray(int32_t rows);
  void SetLongText(const std::string& column, int32_t value) { SetIntText(column, value); }
  // Rows matched by the last execution.
  int64_t AffectedRows() const { return affected_; }
  void BuildText() override;

 protected:
  std::string Compose() const;

  std::string set_;
  bool inArray_ = false;
  int64_t affected_ = 0;
};

class SQLDelete : public SQLStatement {
 public:
  explicit SQLDelete(SQLConnection* connection = nullptr) : SQLStatement(connection) {}
  void Execute() override;
  int64_t AffectedRows() const { return affected_; }
  void BuildText() override;

 protected:
  std::string Compose() const;
  int64_t affected_ = 0;
};
