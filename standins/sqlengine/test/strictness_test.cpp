// Values, syntax and comparisons as strict as the servers: what a server
// refuses, its stand-in refuses with the server's error.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <span>
#include <type_traits>

#include "Dialect.h"
#include "sqlengine/Admin.h"
#include "sqlengine/DateText.h"
#include "sqlengine/Session.h"

namespace sqlengine {
namespace {

struct WriteCase {
  const char* sql;
  const char* bound;    // the text bound to the one parameter, if any
  const char* outcome;  // "ok", or the server's "native: text"
};

class Strict : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ssXXXXXX";
    dir_ = mkdtemp(tmpl);
    CreateDatabase(dir_, "target");
    AddLogin(dir_, "planner", "secret");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::unique_ptr<Session> Open(const Dialect& dialect) {
    return Session::Open(dialect, {dir_, "target", "planner", "secret", ""});
  }
  // The error a statement ends with, as "native: text"; "ok" without one.
  static std::string Outcome(Session& s, const std::string& sql, const char* bound = nullptr) {
    try {
      auto st = s.Prepare(sql);
      if (bound) st->BindText(1, bound);
      return Outcome(*st);
    } catch (const EngineError& e) {
      return std::to_string(e.Native()) + ": " + e.what();
    }
  }
  // The same of a prepared statement run with its bindings.
  static std::string Outcome(Statement& st) {
    try {
      while (st.Step()) {
      }
      return "ok";
    } catch (const EngineError& e) {
      return std::to_string(e.Native()) + ": " + e.what();
    }
  }
  static void RunCases(Session& s, std::span<const WriteCase> cases) {
    for (const auto& c : cases) EXPECT_EQ(Outcome(s, c.sql, c.bound), c.outcome) << c.sql;
  }
  // Rows as any SQLite client reads them from the target's file.
  std::string FileRows(const std::string& sql) const {
    sqlite3* db = nullptr;
    sqlite3_open_v2((dir_ + "/target.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::string out;
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) != SQLITE_OK) out = sqlite3_errmsg(db);
    while (q && sqlite3_step(q) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(q); ++c) {
        const unsigned char* t = sqlite3_column_text(q, c);
        out += std::string(c ? "|" : "") + (t ? reinterpret_cast<const char*>(t) : "<null>");
      }
      out += ";";
    }
    sqlite3_finalize(q);
    sqlite3_close(db);
    return out;
  }
  static std::string Rows(Session& s, const std::string& sql) {
    std::string out;
    for (auto q = s.Prepare(sql); q->Step(); out += ";")
      for (int c = 0; c < q->ColumnCount(); ++c)
        out += std::string(c ? "|" : "") +
               (q->ColumnKind(c) == ValueKind::Null ? "<null>" : std::string(q->ColumnText(c)));
    return out;
  }
  std::string dir_;
};

TEST_F(Strict, SqlServerChecksLengthsAndTypesOfWrittenValues) {
  auto s = Open(SqlServerDialect());
  s->Execute("CREATE TABLE M_ITEM (ITEMID INT NOT NULL, CODE VARCHAR(5), QTY FLOAT, DUE DATETIME, PRIO SMALLINT)");
  s->Execute("INSERT INTO M_ITEM (ITEMID, CODE) VALUES (1, 'first')");
  s->SetAutocommit(false);  // a refused statement leaves the transaction's rows
  s->Execute("INSERT INTO M_ITEM (ITEMID) VALUES (2)");
  const WriteCase cases[] = {
      {"INSERT INTO M_ITEM (ITEMID, CODE) VALUES (3, 'sixsix')", nullptr,
       "8152: String or binary data would be truncated."},
      {"INSERT INTO M_ITEM (ITEMID, CODE) VALUES (3, ?)", "sixsix", "8152: String or binary data would be truncated."},
      {"INSERT INTO M_ITEM (ITEMID, CODE) VALUES (?, 'sixsix')", "3",
       "8152: String or binary data would be truncated."},
      // The first value refused is the one reported.
      {"INSERT INTO M_ITEM (ITEMID, PRIO) VALUES (?, 40000)", "x3",
       "245: Conversion failed when converting the varchar value 'x3' to data type int."},
      {"INSERT INTO M_ITEM (ITEMID, PRIO) VALUES (?, 40000)", "3",
       "8115: Arithmetic overflow error converting expression to data type smallint."},
      {"INSERT INTO M_ITEM VALUES (3, 'sixsix', NULL, NULL, NULL)", nullptr,
       "8152: String or binary data would be truncated."},
      {"UPDATE M_ITEM SET CODE = 'sixsix' WHERE ITEMID = 1", nullptr,
       "8152: String or binary data would be truncated."},
      {"INSERT INTO M_ITEM (ITEMID, CODE) VALUES ('x1', 'a')", nullptr,
       "245: Conversion failed when converting the varchar value 'x1' to data type int."},
      {"INSERT INTO M_ITEM (ITEMID) VALUES (?)", "1.5",
       "245: Conversion failed when converting the varchar value '1.5' to data type int."},
      {"UPDATE M_ITEM SET M_ITEM.ITEMID = 'abc' WHERE ITEMID = 1", nullptr,
       "245: Conversion failed when converting the varchar value 'abc' to data type int."},
      {"INSERT INTO M_ITEM (ITEMID) VALUES (3000000000)", nullptr,
       "8115: Arithmetic overflow error converting expression to data type int."},
      {"INSERT INTO M_ITEM (ITEMID, PRIO) VALUES (3, 40000)", nullptr,
       "8115: Arithmetic overflow error converting expression to data type smallint."},
      {"INSERT INTO M_ITEM (ITEMID, QTY) VALUES (3, 'many')", nullptr,
       "8114: Error converting data type varchar to float."},
      {"INSERT INTO M_ITEM (ITEMID, DUE) VALUES (3, '2023-02-29 10:00:00')", nullptr,
       "241: Conversion failed when converting date and/or time from character string."},
      {"INSERT INTO M_ITEM (ITEMID, DUE) VALUES (3, '1600-01-01')", nullptr,
       "241: Conversion failed when converting date and/or time from character string."},
      // What the server converts or takes.
      {"INSERT INTO M_ITEM (ITEMID, CODE, QTY, DUE) VALUES (?, 'ab    ', ' 2.5', {ts '2024/02/29 10:00:00'})", " 10 ",
       "ok"},
      {"INSERT INTO M_ITEM (ITEMID, QTY, DUE) VALUES (11, 7.9, '2024-03-01 10:00:00.123')", nullptr, "ok"},
      {"UPDATE M_ITEM SET ITEMID = 12.9 WHERE ITEMID = 11", nullptr, "ok"},
      // Literals at the edges of their columns: a doubled quote is one character.
      {"INSERT INTO M_ITEM (ITEMID, CODE) VALUES (13, 'ab''cd')", nullptr, "ok"},
      {"INSERT INTO M_ITEM (ITEMID, CODE) VALUES (14, 'abc''de')", nullptr,
       "8152: String or binary data would be truncated."},
      {"INSERT INTO M_ITEM (ITEMID, PRIO) VALUES (2147483647, 32767)", nullptr, "ok"},
      {"INSERT INTO M_ITEM (ITEMID, PRIO) VALUES (15, 32768)", nullptr,
       "8115: Arithmetic overflow error converting expression to data type smallint."},
      {"UPDATE M_ITEM SET CODE = 'x''''yz' WHERE ITEMID = 2", nullptr, "ok"},
      {"UPDATE M_ITEM SET CODE = 'x''''yzw' WHERE ITEMID = 2", nullptr,
       "8152: String or binary data would be truncated."},
  };
  RunCases(*s, cases);
  s->Commit();
  EXPECT_EQ(FileRows("SELECT ITEMID, typeof(ITEMID), CODE, QTY, typeof(QTY) FROM M_ITEM ORDER BY ITEMID"),
            "1|integer|first|<null>|null;2|integer|x''yz|<null>|null;10|integer|ab   |2.5|real;"
            "12|integer|<null>|7.9|real;13|integer|ab'cd|<null>|null;2147483647|integer|<null>|<null>|null;");
}

// One statement of parameters run row after row, as a parameter array
// runs: each row is taken, converted or refused on its own, and a refused
// row leaves the next as it would be alone.
TEST_F(Strict, SqlServerChecksEachBoundRowOfOneStatement) {
  auto s = Open(SqlServerDialect());
  s->Execute("CREATE TABLE M_ITEM (ITEMID INT NOT NULL, CODE VARCHAR(5), QTY FLOAT, DUE DATETIME, PRIO SMALLINT)");
  auto ins = s->Prepare("INSERT INTO M_ITEM (ITEMID, CODE, QTY, DUE, PRIO) VALUES (?, ?, ?, ?, ?)");
  struct Row {
    long long id;
    const char* idText;  // bound instead of `id` when set
    const char* code;
    double qty;
    const char* due;
    long long prio;
    const char* outcome;
  };
  const Row rows[] = {
      {1, nullptr, "abc", 1.5, "2024-01-15 09:00:00", 7, "ok"},
      {0, " 20 ", "ab    ", 2.5, "", 8, "ok"},
      {3, nullptr, "sixsix", 1, "2024-01-15", 1, "8152: String or binary data would be truncated."},
      {4, nullptr, "four", 1, "2024-01-15", 1, "ok"},
      {0, "x5", "abc", 1, "2024-01-15", 1,
       "245: Conversion failed when converting the varchar value 'x5' to data type int."},
      {6, nullptr, "ab", 1, "2024-01-15", 40000,
       "8115: Arithmetic overflow error converting expression to data type smallint."},
      {0, " 70", "ab    ", 1, "2023-02-29 10:00:00", 1,
       "241: Conversion failed when converting date and/or time from character string."},
      {8, nullptr, "eight", 3, "2024-02-29", -3, "ok"},
  };
  auto step = [&] { return Outcome(*ins); };
  for (const Row& r : rows) {
    if (r.idText)
      ins->BindText(1, r.idText);
    else
      ins->BindInt64(1, r.id);
    ins->BindText(2, r.code);
    ins->BindDouble(3, r.qty);
    ins->BindText(4, r.due);
    ins->BindInt64(5, r.prio);
    EXPECT_EQ(step(), r.outcome) << r.code;
    if (r.id == 3) {
      EXPECT_EQ(step(), r.outcome) << "the same bindings, run again";
    }
  }
  ins->BindText(2, "nine");  // the last row again, one value changed
  ins->BindInt64(1, 9);
  EXPECT_EQ(step(), "ok");
  ins->ClearBindings();
  EXPECT_EQ(step(),
            "515: Cannot insert the value NULL into column 'ITEMID', table 'M_ITEM'; column does not allow nulls. "
            "INSERT fails.");
  ins.reset();
  EXPECT_EQ(FileRows("SELECT ITEMID, typeof(ITEMID), CODE, QTY, DUE, PRIO FROM M_ITEM ORDER BY ITEMID"),
            "1|integer|abc|1.5|2024-01-15 09:00:00|7;4|integer|four|1.0|2024-01-15|1;8|integer|eight|3.0|2024-02-29|-3;"
            "9|integer|nine|3.0|2024-02-29|-3;20|integer|ab   |2.5|1900-01-01 00:00:00|8;");
}

// A date bound by its fields is checked as its text would be: each column
// takes or refuses it as it does the text, and stores the same.
TEST_F(Strict, SqlServerChecksDatesBoundByTheirFieldsAsTheirTexts) {
  auto s = Open(SqlServerDialect());
  const char* columns = "(DUE DATETIME, DAY DATE, SHORTDUE SMALLDATETIME, NOTE VARCHAR(10))";
  s->Execute(std::string("CREATE TABLE M_BYFIELDS ") + columns);
  s->Execute(std::string("CREATE TABLE M_BYTEXT ") + columns);
  const char* refused = "241: Conversion failed when converting date and/or time from character string.";
  const struct {
    DateFields date;
    const char* asDatetime;  // the outcome in a DATETIME column
  } cases[] = {
      {{2024, 2, 29, true, 23, 59, 59, 999}, "ok"},
      {{2023, 2, 29, true, 0, 0, 0, -1}, refused},
      {{1900, 2, 29, false}, refused},
      {{2000, 2, 29, false}, "ok"},
      {{1753, 1, 1, true, 0, 0, 0, -1}, "ok"},
      {{1752, 12, 31, true, 23, 59, 59, -1}, refused},
      {{1, 1, 1, false}, refused},
      {{2024, 4, 31, false}, refused},
      {{2024, 0, 1, false}, refused},
      {{2024, 13, 1, false}, refused},
      {{2024, 1, 0, false}, refused},
      {{2024, 1, 1, true, 24, 0, 0, -1}, refused},
      {{2024, 1, 1, true, 23, 60, 0, -1}, refused},
      {{2024, 1, 1, true, 23, 59, 60, 0}, refused},
      {{2024, 1, 1, false, 99, 99, 99, -1}, "ok"},  // a date without its time
  };
  for (const auto& c : cases) {
    char text[kDateTextSize];
    const DateFields& d = c.date;
    const std::string written(text,
                              DateText(d.year, d.month, d.day, d.withTime, d.hour, d.minute, d.second, d.millis, text));
    for (const char* column : {"DUE", "DAY", "SHORTDUE", "NOTE"}) {
      auto byFields = s->Prepare(std::string("INSERT INTO M_BYFIELDS (") + column + ") VALUES (?)");
      ASSERT_TRUE(byFields->BindDate(1, d));
      const std::string outcome = Outcome(*byFields);
      EXPECT_EQ(outcome, Outcome(*s, std::string("INSERT INTO M_BYTEXT (") + column + ") VALUES (?)", written.c_str()))
          << written << " into " << column;
      if (std::string(column) == "DUE") {
        EXPECT_EQ(outcome, c.asDatetime) << written;
      }
    }
  }
  auto st = s->Prepare("INSERT INTO M_BYFIELDS (DUE) VALUES (?)");
  EXPECT_FALSE(st->BindDate(1, {10000, 1, 1, false})) << "past what the text holds";
  const std::string rows = FileRows("SELECT DUE, DAY, SHORTDUE, NOTE FROM M_BYTEXT ORDER BY rowid");
  EXPECT_NE(rows, "");
  EXPECT_EQ(FileRows("SELECT DUE, DAY, SHORTDUE, NOTE FROM M_BYFIELDS ORDER BY rowid"), rows);
}

// Dates bound by their fields into one statement, row after row: each row
// stores its own dates, whichever way its step goes (a refused row through
// the check of every value, one value bound again).
TEST_F(Strict, SqlServerStoresEachRowsOwnBoundDates) {
  auto s = Open(SqlServerDialect());
  s->Execute("CREATE TABLE M_DUE (ID INT NOT NULL, DUE DATETIME, DAY DATE, CODE VARCHAR(3))");
  auto ins = s->Prepare("INSERT INTO M_DUE (ID, DUE, DAY, CODE) VALUES (?, ?, ?, ?)");
  const struct {
    long long id;
    DateFields due, day;
    const char* code;
    const char* outcome;
  } rows[] = {
      {1, {2024, 1, 15, true, 9, 0, 0, -1}, {2024, 1, 16, true, 10, 30, 0, -1}, "a", "ok"},
      {2, {2024, 2, 29, true, 23, 59, 59, 997}, {2000, 2, 29, false}, "b", "ok"},
      {3, {2024, 3, 1, false}, {2024, 3, 2, false}, "long", "8152: String or binary data would be truncated."},
      {4, {1999, 12, 31, true, 0, 0, 0, -1}, {1999, 12, 30, false}, "d", "ok"},
  };
  for (const auto& r : rows) {
    ins->BindInt64(1, r.id);
    ASSERT_TRUE(ins->BindDate(2, r.due));
    ASSERT_TRUE(ins->BindDate(3, r.day));
    ins->BindText(4, r.code);
    EXPECT_EQ(Outcome(*ins), r.outcome) << r.id;
  }
  ins->BindInt64(1, 5);
  ASSERT_TRUE(ins->BindDate(2, {2030, 6, 1, true, 12, 0, 0, -1}));
  EXPECT_EQ(Outcome(*ins), "ok");
  ins.reset();
  EXPECT_EQ(FileRows("SELECT ID, DUE, DAY FROM M_DUE ORDER BY ID"),
            "1|2024-01-15 09:00:00|2024-01-16 10:30:00;2|2024-02-29 23:59:59.997|2000-02-29;"
            "4|1999-12-31 00:00:00|1999-12-30;5|2030-06-01 12:00:00|1999-12-30;");
}

// A date bound again to a parameter that holds it already is kept as it
// is; whatever else was bound to the parameter in between (another value, a
// blob, nothing after a clear, a date its column refused) is replaced by the
// date again.
TEST_F(Strict, SqlServerBindsADateAgainAfterAnyOtherBindingOfItsParameter) {
  auto s = Open(SqlServerDialect());
  s->Execute("CREATE TABLE M_DUE (ID INT NOT NULL, DUE DATETIME)");
  auto ins = s->Prepare("INSERT INTO M_DUE (ID, DUE) VALUES (?, ?)");
  const DateFields due{2024, 1, 15, true, 9, 0, 0, -1}, other{2024, 1, 15, true, 9, 0, 1, -1}, early{1700, 1, 1, false};
  enum class Bind { Due, Other, Early, Null, Text, Blob, Clear };
  const struct {
    Bind bind;
    const char* outcome;
  } rows[] = {
      {Bind::Due, "ok"},
      {Bind::Due, "ok"},
      {Bind::Null, "ok"},
      {Bind::Due, "ok"},
      {Bind::Text, "ok"},
      {Bind::Due, "ok"},
      {Bind::Blob, "ok"},
      {Bind::Due, "ok"},
      {Bind::Clear, "ok"},
      {Bind::Due, "ok"},
      {Bind::Other, "ok"},
      {Bind::Due, "ok"},
      {Bind::Early, "241: Conversion failed when converting date and/or time from character string."},
      {Bind::Early, "241: Conversion failed when converting date and/or time from character string."},
      {Bind::Due, "ok"},
  };
  long long id = 0;
  for (const auto& r : rows) {
    if (r.bind == Bind::Clear) ins->ClearBindings();
    ins->BindInt64(1, ++id);
    switch (r.bind) {
      case Bind::Due:
        ASSERT_TRUE(ins->BindDate(2, due));
        break;
      case Bind::Other:
        ASSERT_TRUE(ins->BindDate(2, other));
        break;
      case Bind::Early:
        ASSERT_TRUE(ins->BindDate(2, early));
        break;
      case Bind::Null:
        ins->BindNull(2);
        break;
      case Bind::Text:
        ins->BindText(2, "2001-02-03 04:05:06");
        break;
      case Bind::Blob:
        ins->BindBlob(2, "x", 1);
        break;
      case Bind::Clear:
        break;
    }
    EXPECT_EQ(Outcome(*ins), r.outcome) << id;
  }
  ins.reset();
  EXPECT_EQ(FileRows("SELECT ID, DUE FROM M_DUE ORDER BY ID"),
            "1|2024-01-15 09:00:00;2|2024-01-15 09:00:00;3|<null>;4|2024-01-15 09:00:00;5|2001-02-03 04:05:06;"
            "6|2024-01-15 09:00:00;7|x;8|2024-01-15 09:00:00;9|<null>;10|2024-01-15 09:00:00;11|2024-01-15 09:00:01;"
            "12|2024-01-15 09:00:00;15|2024-01-15 09:00:00;");
}

// A bound value an UPDATE writes is refused only where the UPDATE finds rows.
TEST_F(Strict, SqlServerChecksBoundUpdateValuesOfTheRowsFound) {
  auto s = Open(SqlServerDialect());
  s->Execute("CREATE TABLE M_ITEM (ITEMID INT NOT NULL, PRIO SMALLINT)");
  s->Execute("INSERT INTO M_ITEM VALUES (1, 1)");
  auto update = s->Prepare("UPDATE M_ITEM SET PRIO = ? WHERE ITEMID = ?");
  const struct {
    const char* prio;
    long long id;
    const char* outcome;
  } cases[] = {
      {"40000", 2, "ok"},
      {"40000", 1, "8115: Arithmetic overflow error converting expression to data type smallint."},
      {" 5 ", 1, "ok"},
      {"x", 2, "ok"},
  };
  for (const auto& c : cases) {
    update->BindText(1, c.prio);
    update->BindInt64(2, c.id);
    EXPECT_EQ(Outcome(*update), c.outcome) << c.prio << " for " << c.id;
  }
  update.reset();
  EXPECT_EQ(FileRows("SELECT ITEMID, PRIO, typeof(PRIO) FROM M_ITEM"), "1|5|integer;");
}

// An integer or a fraction bound for a text column is measured by its text.
TEST_F(Strict, OracleMeasuresBoundNumbersForTextColumns) {
  auto s = Open(OracleDialect());
  s->Execute("CREATE TABLE M_ITEM (ITEMID NUMBER(10) NOT NULL, CODE VARCHAR2(4))");
  auto ins = s->Prepare("INSERT INTO M_ITEM (ITEMID, CODE) VALUES (:1, :2)");
  auto run = [&](long long id, auto code) {
    ins->BindInt64(1, id);
    if constexpr (std::is_same_v<decltype(code), double>) {
      ins->BindDouble(2, code);
    } else {
      ins->BindInt64(2, code);
    }
    return Outcome(*ins);
  };
  EXPECT_EQ(run(1, 1234LL), "ok");
  EXPECT_EQ(run(2, -1234LL),
            "12899: value too large for column \"PLANNER\".\"M_ITEM\".\"CODE\" (actual: 5, maximum: 4)");
  EXPECT_EQ(run(3, 2.5), "ok");
  EXPECT_EQ(run(4, 12.25), "12899: value too large for column \"PLANNER\".\"M_ITEM\".\"CODE\" (actual: 5, maximum: 4)");
  ins.reset();
  EXPECT_EQ(Rows(*s, "SELECT ITEMID, CODE FROM M_ITEM ORDER BY ITEMID"), "1|1234;3|2.5;");
}

TEST_F(Strict, OracleChecksLengthsAndTypesOfWrittenValues) {
  auto s = Open(OracleDialect());
  s->Execute("CREATE TABLE M_ITEM (ITEMID NUMBER(10) NOT NULL, CODE VARCHAR2(5), QTY FLOAT, DUE DATE)");
  const WriteCase cases[] = {
      {"INSERT INTO M_ITEM (ITEMID, CODE) VALUES (1, 'sixsix')", nullptr,
       "12899: value too large for column \"PLANNER\".\"M_ITEM\".\"CODE\" (actual: 6, maximum: 5)"},
      {"INSERT INTO M_ITEM (ITEMID, CODE) VALUES (1, ?)", "ab   ", "ok"},
      {"UPDATE M_ITEM SET CODE = 'ab    ' WHERE ITEMID = 1", nullptr,
       "12899: value too large for column \"PLANNER\".\"M_ITEM\".\"CODE\" (actual: 6, maximum: 5)"},
      {"INSERT INTO M_ITEM (ITEMID) VALUES ('x1')", nullptr, "1722: invalid number"},
      {"INSERT INTO M_ITEM (ITEMID, QTY) VALUES (2, 'many')", nullptr, "1722: invalid number"},
      {"INSERT INTO M_ITEM (ITEMID) VALUES (12345678901)", nullptr,
       "1438: value larger than specified precision allowed for this column"},
      {"INSERT INTO M_ITEM (ITEMID, DUE) VALUES (2, '2024-02-30 00:00:00')", nullptr,
       "1861: literal does not match format string"},
      {"INSERT INTO M_ITEM (ITEMID) VALUES (?)", "2.5", "ok"},  // rounded to the column's scale
  };
  RunCases(*s, cases);
  EXPECT_EQ(Rows(*s, "SELECT ITEMID, CODE FROM M_ITEM ORDER BY ITEMID"), "1|ab   ;3|<null>;");
}

TEST_F(Strict, SqlServerComparesInItsDefaultCollation) {
  auto s = Open(SqlServerDialect());
  EXPECT_EQ(Rows(*s, "SELECT CASE WHEN 'abc' = 'ABC  ' THEN 1 ELSE 0 END"), "1;");
  s->Execute("CREATE TABLE M_CALENDAR (CALENDARID INT, CODE VARCHAR(10))");
  s->Execute("CREATE UNIQUE INDEX CALENDAR_U ON M_CALENDAR (CODE)");
  s->Execute("INSERT INTO M_CALENDAR VALUES (1, 'abc')");
  EXPECT_EQ(Rows(*s, "SELECT CALENDARID FROM M_CALENDAR WHERE CODE = 'ABC  '"), "1;");
  auto q = s->Prepare("SELECT count(*) FROM M_CALENDAR WHERE CODE = ?");
  q->BindText(1, "aBc ");
  ASSERT_TRUE(q->Step());
  EXPECT_EQ(q->ColumnInt64(0), 1);
  q.reset();
  EXPECT_EQ(Outcome(*s, "INSERT INTO M_CALENDAR VALUES (2, 'ABC ')").substr(0, 6), "2627: ");
  EXPECT_EQ(Outcome(*s, "INSERT INTO M_CALENDAR VALUES (3, 'abd')"), "ok");
  s.reset();
  // Any SQLite client still reads the target and finds its rows by the index.
  EXPECT_EQ(FileRows("SELECT CALENDARID FROM M_CALENDAR WHERE CODE = 'ABD'"), "3;");
  EXPECT_EQ(FileRows("PRAGMA integrity_check"), "ok;");
}

// Longer texts sort and match in the same collation, wherever their first
// difference is: '_' sorts before the letters, whatever their case.
TEST_F(Strict, SqlServerSortsLongTextsInItsDefaultCollation) {
  auto s = Open(SqlServerDialect());
  s->Execute("CREATE TABLE M_CALENDAR (CALENDARID INT, CODE VARCHAR(20))");
  s->Execute("CREATE INDEX CALENDAR_C ON M_CALENDAR (CODE)");
  s->Execute(
      "INSERT INTO M_CALENDAR VALUES (1, 'abcdefghijklmnoB'), (2, 'ABCDEFGHIJKLMNOa'), (3, 'abcdefgh'), "
      "(4, 'ABCDEFGHIJ'), (5, 'abcdefgh_')");
  EXPECT_EQ(Rows(*s, "SELECT CALENDARID FROM M_CALENDAR ORDER BY CODE"), "3;5;4;2;1;");
  EXPECT_EQ(Rows(*s, "SELECT CALENDARID FROM M_CALENDAR WHERE CODE = 'ABCDEFGHIJKLMNOB  '"), "1;");
  EXPECT_EQ(Rows(*s, "SELECT CALENDARID FROM M_CALENDAR WHERE CODE = 'abcdefghiJ'"), "4;");
  EXPECT_EQ(Rows(*s, "SELECT CALENDARID FROM M_CALENDAR WHERE CODE > 'ABCDEFGH_' ORDER BY CALENDARID"), "1;2;4;");
}

TEST_F(Strict, OracleComparesBinary) {
  auto s = Open(OracleDialect());
  EXPECT_EQ(Rows(*s, "SELECT CASE WHEN 'abc' = 'ABC' THEN 1 ELSE 0 END FROM DUAL"), "0;");
  s->Execute("CREATE TABLE M_CALENDAR (CALENDARID NUMBER(10), CODE VARCHAR2(10))");
  s->Execute("CREATE UNIQUE INDEX CALENDAR_U ON M_CALENDAR (CODE)");
  s->Execute("INSERT INTO M_CALENDAR VALUES (1, 'abc')");
  EXPECT_EQ(Outcome(*s, "INSERT INTO M_CALENDAR VALUES (2, 'ABC')"), "ok");
}

TEST(StrictRewrite, SqliteOnlySyntaxIsRefusedByBothServers) {
  for (const char* sql : {
           "SELECT a FROM t LIMIT 5",
           "SELECT a FROM t ORDER BY a LIMIT 5 OFFSET 2",
           "SELECT IFNULL(a, 0) FROM t",
           "SELECT a FROM t WHERE a GLOB 'x*'",
           "SELECT a FROM t WHERE a REGEXP 'x'",
           "SELECT typeof(a) FROM t",
           "SELECT group_concat(a) FROM t",
           "SELECT a FROM t WHERE a == 1",
           "SELECT a FROM t WHERE a ISNULL",
           "PRAGMA table_info(t)",
           "INSERT OR REPLACE INTO t VALUES (1)",
           "REPLACE INTO t VALUES (1)",
           "INSERT INTO t VALUES (1) ON CONFLICT DO NOTHING",
           "CREATE TABLE IF NOT EXISTS t (a INT)",
           "CREATE TEMP TABLE t (a INT)",
           "CREATE TABLE t (a INTEGER PRIMARY KEY AUTOINCREMENT)",
           "CREATE TABLE t (a INT) WITHOUT ROWID",
           "ATTACH DATABASE 'x' AS y",
           "VACUUM",
       }) {
    for (const Dialect* dialect : {&SqlServerDialect(), &OracleDialect()}) {
      try {
        Rewrite(*dialect, sql);
        ADD_FAILURE() << dialect->name << " accepted: " << sql;
      } catch (const ConditionError& e) {
        EXPECT_EQ(e.condition, Condition::NotSupported) << sql;
      }
    }
  }
  // The server's own forms of the same go through.
  for (const char* sql : {"SELECT ISNULL(a, 0), LEN(a) FROM t", "SELECT a FROM t WHERE a IS NULL",
                          "DROP TABLE IF EXISTS t", "SELECT REPLACE(a, 'x', 'y') FROM t"})
    EXPECT_NO_THROW(Rewrite(SqlServerDialect(), sql)) << sql;
  for (const char* sql : {"SELECT NVL(a, 0), LENGTH(a), SUBSTR(a, 1, 2) FROM t", "SELECT REPLACE(a, 'x', 'y') FROM t"})
    EXPECT_NO_THROW(Rewrite(OracleDialect(), sql)) << sql;
}

}  // namespace
}  // namespace sqlengine
