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
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "SQLBatch.h"
#include "SQLValue.h"
#include "OldAddress.h"

class BatchIdHolder;

class TableWriterBase {
 public:
  // A batched insert of the table on the current connection.
  explicit TableWriterBase(const std::string& table);
  virtual ~TableWriterBase();
  TableWriterBase(const TableWriterBase&) = delete;
  TableWriterBase& operator=(const TableWriterBase&) = delete;

  const std::string& Table() const { return table_; }
  SQLBatchInsert& Insert() { return *insert_; }
  BatchIdHolder& Holder() { return *holder_; }
  // Rows added so far.
  int64_t Rows() const { return rows_; }
  // Executes the rows held (error text as ExecuteBatchRow's).
  void Flush();

 protected:
  std::string Column(const char* column) const { return column; }
  void AddBound(db_address tag, const SQLId& id);

 private:
  std::string table_;
  std::unique_ptr<SQLBatchInsert> insert_;
  std::unique_ptr<BatchIdHolder> holder_;
  int64_t rows_ = 0;
};

template <class Row>
class TableWriter : public TableWriterBase {
 public:
  explicit TableWriter(const std::string& table) : TableWriterBase(table) {}

  TableWriter& Id(const char* column, SQLId Row::*member);
  TableWriter& Int(const char* column, int32_t Row::*member);
  TableWriter& NullableInt(const char* column, SQLNullableInt Row::*member);
  TableWriter& Double(const char* column, double Row::*member);
  // A time value (type 8), written as a date of the DBMS.
  TableWriter& Time(const char* column, SQLTime Row::*member);
  // A text of at most N - 1 characters (the buffer keeps its terminator).
  template <size_t N>
  TableWriter& Text(const char* column, char (Row::*member)[N]);

  // ExecuteBatchRow with the row's values.
  void Add(const Row& row, db_address tag, const SQLId& id) {
    bound_ = row;
    AddBound(tag, id);
  }

 private:
  Row bound_{};
};

// Batched updates: SET columns and WHERE values bound to one row struct.
class BatchUpdaterBase {
 public:
  explicit BatchUpdaterBase(const std::string& table);
  virtual ~BatchUpdaterBase();
  BatchUpdaterBase(const BatchUpdaterBase&) = delete;
  BatchUpdaterBase& operator=(const BatchUpdaterBase&) = delete;
  SQLBatchUpdate& Update() { return *update_; }
  const std::string& Table() const { return table_; }
  void Flush();
  int64_t Rows() const { return rows_; }

 protected:
  std::string Column(const char* column) const { return column; }
  // WHERE conditions name the table's column in full.
  std::string Qualified(const char* column) const { return table_ + "." + column; }
  void AddBound();

 private:
  std::string table_;
  std::unique_ptr<SQLBatchUpdate> update_;
  int64_t rows_ = 0;
};

template <class Row>
class BatchUpdater : public BatchUpdaterBase {
 public:
  explicit BatchUpdater(const std::string& table) : BatchUpdaterBase(table) {}
  BatchUpdater& SetId(const char* column, SQLId Row::*member);
  BatchUpdater& SetInt(const char* column, int32_t Row::*member);
  BatchUpdater& SetDouble(const char* column, double Row::*member);
  BatchUpdater& SetTime(const char* column, SQLTime Row::*member);
  // WHERE TABLE.COLUMN = the member (conditions joined with AND).
  BatchUpdater& WhereId(const char* column, SQLId Row::*member);
  void Add(const Row& row) {
    bound_ = row;
    AddBound();
  }

 private:
  Row bound_{};
};

// ---- member templates ----

template <class Row>
TableWriter<Row>& TableWriter<Row>::Id(const char* column, SQLId Row::*member) {
  Insert().SetId(Column(column), &(bound_.*member));
  return *this;
}
template <class Row>
TableWriter<Row>& TableWriter<Row>::Int(const char* column, int32_t Row::*member) {
  Insert().SetInt(Column(column), &(bound_.*member));
  return *this;
}
template <class Row>
TableWriter<Row>& TableWriter<Row>::NullableInt(const char* column, SQLNullableInt Row::*member) {
  Insert().SetNullableInt(Column(column), &(bound_.*member));
  return *this;
}
template <class Row>
TableWriter<Row>& TableWriter<Row>::Double(const char* column, double Row::*member) {
  Insert().SetDouble(Column(column), &(bound_.*member));
  return *this;
}
template <class Row>
TableWriter<Row>& TableWriter<Row>::Time(const char* column, SQLTime Row::*member) {
  Insert().SetTime(Column(column), &(bound_.*member));
  return *this;
}
template <class Row>
template <size_t N>
TableWriter<Row>& TableWriter<Row>::Text(const char* column, char (Row::*member)[N]) {
  static_assert(N > 1, "a text column needs room for one character and the terminator");
  Insert().SetString(Column(column), bound_.*member, static_cast<int32_t>(N - 1));
  return *this;
}

template <class Row>
BatchUpdater<Row>& BatchUpdater<Row>::SetId(const char* column, SQLId Row::*member) {
  Update().SetId(Column(column), &(bound_.*member));
  return *this;
}
template <class Row>
BatchUpdater<Row>& BatchUpdater<Row>::SetInt(const char* column, int32_t Row::*member) {
  Update().SetInt(Column(column), &(bound_.*member));
  return *this;
}
template <class Row>
BatchUpdater<Row>& BatchUpdater<Row>::SetDouble(const char* column, double Row::*member) {
  Update().SetDouble(Column(column), &(bound_.*member));
  return *this;
}
template <class Row>
BatchUpdater<Row>& BatchUpdater<Row>::SetTime(const char* column, SQLTime Row::*member) {
  Update().SetTime(Column(column), &(bound_.*member));
  return *this;
}
template <class Row>
BatchUpdater<Row>& BatchUpdater<Row>::WhereId(const char* column, SQLId Row::*member) {
  SQLWhereText& where = Update().Where();
  if (!where.Empty()) where.Append(" AND ");
  where.Append(Qualified(column)).Append(" = ").BindId(&(bound_.*member));
  return *this;
}
