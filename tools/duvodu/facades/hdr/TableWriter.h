#pragma once
// Typed row writers over the batched statements. A converter declares one
// row struct per target table and binds its members once by column name
// (the writer's table is implied: inserts name bare columns, as the servers
// take them); per old record it fills a fresh Row{} and adds it, so no
// value of one record leaks into the next row.
//
//   struct CalendarRow { SQLId id; char code[52]; SQLTime created; };
//   TableWriter<CalendarRow> calendars("M_CALENDAR");
//   calendars.Id("CALENDARID", &CalendarRow::id).Text("CODE", &CalendarRow::code)
//            .Time("CREATIONDATE", &CalendarRow::created);
//   CalendarRow row{}; ...; calendars.Add(row, address, row.id);
//
// A column every row gives the same value is part of the statement's text:
// Null(column), Constant(column, value), Now(column). Columns enter the
// statement in the order of the calls. The few rows a step writes one at a
// time (default rows, routing groups, late corrections) go through
// RowInserter and RowUpdater: one statement, executed at each Execute(row).
// The statements themselves stay in the writers' source.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "SQLValue.h"
#include "OldAddress.h"

class SQLBatchInsert;
class SQLBatchUpdate;
class SQLModify;

namespace duvodu {

class BatchIdHolder;

// The column calls of one statement: a column bound to a variable (its value
// taken at each execution) or a value written into the statement's text.
class WriterColumns {
 public:
  explicit WriterColumns(SQLModify& statement) : statement_(statement) {}

  void Id(const std::string& column, SQLId* value);
  void Int(const std::string& column, int32_t* value);
  void NullableInt(const std::string& column, SQLNullableInt* value);
  void Double(const std::string& column, double* value);
  // A time value (SQLVT_TIME), written as a date of the DBMS.
  void Time(const std::string& column, SQLTime* value);
  // A text of at most maxLength characters.
  void Text(const std::string& column, char* buffer, int32_t maxLength);

  void Null(const std::string& column);
  void Constant(const std::string& column, int32_t value);
  void Constant(const std::string& column, double value);
  // A quoted text; a null pointer writes NULL.
  void Constant(const std::string& column, const char* text);
  // The id's number, NULL for the null id.
  void Constant(const std::string& column, const SQLId& id);
  // The conversion's "now" as a date literal: one instant for every Now
  // column of the statement, taken at the first.
  void Now(const std::string& column);

  // WHERE conditions, joined with AND: "column = " a bound id, or the id's
  // number (NULL for a null id) in the text.
  void WhereId(const std::string& column, SQLId* value);
  void WhereIdIs(const std::string& column, const SQLId& id);

 private:
  SQLModify& statement_;
  std::optional<SQLTime> now_;
};

// The statement's own values, for every writer (Self: the writer's type).
template <class Self>
class StatementValues {
 public:
  Self& Null(const char* column) {
    columns_.Null(column);
    return Me();
  }
  Self& Constant(const char* column, int32_t value) {
    columns_.Constant(column, value);
    return Me();
  }
  Self& Constant(const char* column, double value) {
    columns_.Constant(column, value);
    return Me();
  }
  Self& Constant(const char* column, const char* text) {
    columns_.Constant(column, text);
    return Me();
  }
  Self& Constant(const char* column, const SQLId& id) {
    columns_.Constant(column, id);
    return Me();
  }
  Self& Now(const char* column) {
    columns_.Now(column);
    return Me();
  }

 protected:
  explicit StatementValues(WriterColumns& columns) : columns_(columns) {}
  Self& Me() { return static_cast<Self&>(*this); }

  WriterColumns& columns_;
};

// Columns bound to the members of Row (an update's: its SET columns).
template <class Self, class Row>
class RowColumns : public StatementValues<Self> {
 public:
  Self& Id(const char* column, SQLId Row::*member) {
    this->columns_.Id(column, &(bound_.*member));
    return this->Me();
  }
  Self& Int(const char* column, int32_t Row::*member) {
    this->columns_.Int(column, &(bound_.*member));
    return this->Me();
  }
  Self& NullableInt(const char* column, SQLNullableInt Row::*member) {
    this->columns_.NullableInt(column, &(bound_.*member));
    return this->Me();
  }
  Self& Double(const char* column, double Row::*member) {
    this->columns_.Double(column, &(bound_.*member));
    return this->Me();
  }
  // A time value, written as a date of the DBMS.
  Self& Time(const char* column, SQLTime Row::*member) {
    this->columns_.Time(column, &(bound_.*member));
    return this->Me();
  }
  // A text of at most N - 1 characters (the buffer keeps its terminator).
  template <size_t N>
  Self& Text(const char* column, char (Row::*member)[N]) {
    static_assert(N > 1, "a text column needs room for one character and the terminator");
    this->columns_.Text(column, bound_.*member, static_cast<int32_t>(N - 1));
    return this->Me();
  }

 protected:
  explicit RowColumns(WriterColumns& columns) : StatementValues<Self>(columns) {}

  Row bound_{};
};

class TableWriterBase {
 public:
  // A batched insert of the table on the current connection.
  explicit TableWriterBase(const std::string& table);
  virtual ~TableWriterBase();
  TableWriterBase(const TableWriterBase&) = delete;
  TableWriterBase& operator=(const TableWriterBase&) = delete;

  const std::string& Table() const { return table_; }
  // For the frame's id registration.
  SQLBatchInsert& Insert() { return *insert_; }
  BatchIdHolder& Holder() { return *holder_; }
  // Rows added so far.
  int64_t Rows() const { return rows_; }
  // Executes the rows held (error text as ExecuteBatchRow's).
  void Flush();

 protected:
  WriterColumns& Columns() { return columns_; }
  void AddBound(db_address tag, const SQLId& id);

 private:
  std::string table_;
  std::unique_ptr<SQLBatchInsert> insert_;
  std::unique_ptr<BatchIdHolder> holder_;
  WriterColumns columns_;
  int64_t rows_ = 0;
};

template <class Row>
class TableWriter : public TableWriterBase, public RowColumns<TableWriter<Row>, Row> {
 public:
  explicit TableWriter(const std::string& table)
      : TableWriterBase(table), RowColumns<TableWriter<Row>, Row>(Columns()) {}

  // ExecuteBatchRow with the row's values.
  void Add(const Row& row, db_address tag, const SQLId& id) {
    this->bound_ = row;
    AddBound(tag, id);
  }
};

// Batched updates: SET columns and WHERE values bound to one row struct.
class BatchUpdaterBase {
 public:
  explicit BatchUpdaterBase(const std::string& table);
  virtual ~BatchUpdaterBase();
  BatchUpdaterBase(const BatchUpdaterBase&) = delete;
  BatchUpdaterBase& operator=(const BatchUpdaterBase&) = delete;
  const std::string& Table() const { return table_; }
  void Flush();
  int64_t Rows() const { return rows_; }
  // Writes the inserts still held whose rows an update may name; runs before
  // every execution of the updates, so that no update misses a row because
  // of when a batch of either filled.
  void WritesFirst(std::function<void()> writeHeld) { writeHeld_ = std::move(writeHeld); }

 protected:
  WriterColumns& Columns() { return columns_; }
  // WHERE conditions name the table's column in full.
  std::string Qualified(const char* column) const { return table_ + "." + column; }
  void AddBound();

 private:
  std::string table_;
  std::unique_ptr<SQLBatchUpdate> update_;
  WriterColumns columns_;
  int64_t rows_ = 0;
  int32_t held_ = 0;
  std::function<void()> writeHeld_;
};

template <class Row>
class BatchUpdater : public BatchUpdaterBase, public RowColumns<BatchUpdater<Row>, Row> {
 public:
  explicit BatchUpdater(const std::string& table)
      : BatchUpdaterBase(table), RowColumns<BatchUpdater<Row>, Row>(Columns()) {}
  // WHERE TABLE.COLUMN = the member (conditions joined with AND).
  BatchUpdater& WhereId(const char* column, SQLId Row::*member) {
    Columns().WhereId(Qualified(column), &(this->bound_.*member));
    return *this;
  }
  void Add(const Row& row) {
    this->bound_ = row;
    AddBound();
  }
};

// The row of a single-row statement whose every value is in its text.
struct ConstantsOnly {};

// One plain INSERT or UPDATE of the table on the current connection,
// executed at once at each Execute; a database error leaves as the
// statement's exception. One with no bound column is executed once (its
// text is not kept).
class SingleRowStatement {
 public:
  enum class Kind { Insert, Update };
  SingleRowStatement(Kind kind, const std::string& table);
  ~SingleRowStatement();
  SingleRowStatement(const SingleRowStatement&) = delete;
  SingleRowStatement& operator=(const SingleRowStatement&) = delete;

 protected:
  WriterColumns& Columns() { return columns_; }
  void ExecuteBound();

 private:
  std::unique_ptr<SQLModify> statement_;
  WriterColumns columns_;
};

template <class Row = ConstantsOnly>
class RowInserter : public SingleRowStatement, public RowColumns<RowInserter<Row>, Row> {
 public:
  explicit RowInserter(const std::string& table)
      : SingleRowStatement(Kind::Insert, table), RowColumns<RowInserter<Row>, Row>(Columns()) {}
  void Execute(const Row& row = Row{}) {
    this->bound_ = row;
    ExecuteBound();
  }
};

// Its WHERE columns are written as given (qualified or not).
template <class Row = ConstantsOnly>
class RowUpdater : public SingleRowStatement, public RowColumns<RowUpdater<Row>, Row> {
 public:
  explicit RowUpdater(const std::string& table)
      : SingleRowStatement(Kind::Update, table), RowColumns<RowUpdater<Row>, Row>(Columns()) {}
  // WHERE column = the member / the id's number (conditions joined with AND).
  RowUpdater& Where(const std::string& column, SQLId Row::*member) {
    Columns().WhereId(column, &(this->bound_.*member));
    return *this;
  }
  RowUpdater& Where(const std::string& column, const SQLId& id) {
    Columns().WhereIdIs(column, id);
    return *this;
  }
  void Execute(const Row& row = Row{}) {
    this->bound_ = row;
    ExecuteBound();
  }
};

}  // namespace duvodu
