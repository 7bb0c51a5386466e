// Oracle as the product and its tools speak to it.
#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <limits>
#include <initializer_list>
#include <string>
#include <vector>

#include "Dialect.h"
#include "Tokenizer.h"

namespace sqlengine {
namespace {
// Named apart from the other dialect's tables, which share their names.
namespace oracle {

constexpr const char* kNow = "datetime('now','localtime')";

constexpr Rule kRules[] = {
    // Session settings: numbers and dates are exchanged in the forms the
    // rules below and the stand-in's conversions use; SQLite sorts binary.
    {nullptr, true, "ALTER SESSION SET $rest", RuleAction::AcceptSession, nullptr},
    {nullptr, true, "SET TRANSACTION $rest", RuleAction::AcceptSession, nullptr},
    // The session's user lock (DBMS_LOCK.REQUEST(id, mode, timeout)) and the views naming its holder.
    {nullptr, false, "DBMS_LOCK . REQUEST ( $num , $num , $num )", RuleAction::Replace, "standin_getapplock($1)"},
    {nullptr, false, "v$lock/v$session", RuleAction::Replace, "standin_applock_holders"},
    {nullptr, false, "TO_CHAR ( $ident . $ident , $str )", RuleAction::Replace, "$1.$2"},
    // Server administration the stand-in does not play.
    {nullptr, true, "CREATE/DROP/ALTER USER $rest", RuleAction::Refuse, nullptr},
    {nullptr, true, "GRANT/REVOKE $rest", RuleAction::Refuse, nullptr},
    {nullptr, true, "CREATE/DROP/ALTER TABLESPACE $rest", RuleAction::Refuse, nullptr},
    // Schema maintenance. The stand-in's caller commits around these (DDL).
    {nullptr, true, "TRUNCATE TABLE $ident DROP/REUSE STORAGE $end", RuleAction::Replace, "DELETE FROM \"$1\""},
    {nullptr, true, "TRUNCATE TABLE $ident $end", RuleAction::Replace, "DELETE FROM \"$1\""},
    {nullptr, true, "LOCK TABLE $ident IN EXCLUSIVE/SHARE MODE", RuleAction::Replace, "DELETE FROM \"$1\" WHERE 0"},
    {nullptr, true, "LOCK TABLE $ident IN ROW/SHARE EXCLUSIVE MODE", RuleAction::Replace, "DELETE FROM \"$1\" WHERE 0"},
    // A key's index (dropped or kept, re-created by ENABLE) is the client library's part.
    {nullptr, true, "ALTER TABLE $ident DISABLE CONSTRAINT $ident CASCADE KEEP/DROP INDEX $end", RuleAction::Replace,
     "UPDATE main.standin_constraints SET status = 'DISABLED' WHERE (constraint_name = $q2 AND table_name = $q1) "
     "OR (constraint_type = 'R' AND r_constraint_name = $q2)"},
    {nullptr, true, "ALTER TABLE $ident DISABLE CONSTRAINT $ident KEEP/DROP INDEX $end", RuleAction::Replace,
     "UPDATE main.standin_constraints SET status = 'DISABLED' WHERE constraint_name = $q2 AND table_name = $q1"},
    {nullptr, true, "ALTER TABLE $ident DISABLE CONSTRAINT $ident CASCADE $end", RuleAction::Replace,
     "UPDATE main.standin_constraints SET status = 'DISABLED' WHERE (constraint_name = $q2 AND table_name = $q1) "
     "OR (constraint_type = 'R' AND r_constraint_name = $q2)"},
    {nullptr, true, "ALTER TABLE $ident DISABLE CONSTRAINT $ident $end", RuleAction::Replace,
     "UPDATE main.standin_constraints SET status = 'DISABLED' WHERE constraint_name = $q2 AND table_name = $q1"},
    // Enabling validates the rows (ENABLE VALIDATE).
    {nullptr, true, "ALTER TABLE $ident ENABLE CONSTRAINT $ident $end", RuleAction::Replace,
     "UPDATE main.standin_constraints SET status = 'ENABLED' WHERE constraint_name = $q2 AND table_name = $q1 "
     "AND standin_validate_constraint(table_name, constraint_name, constraint_type)"},
    {nullptr, true, "ALTER TABLE $ident ENABLE/DISABLE $rest", RuleAction::Refuse, nullptr},
    // Physical storage has no meaning over SQLite.
    {"CREATE", false, "TABLESPACE $ident", RuleAction::Replace, ""},
    {"CREATE", false, "STORAGE ( PCTINCREASE $num )", RuleAction::Replace, ""},
    {"CREATE", false, "STORAGE ( $rest", RuleAction::Refuse, nullptr},
    {"CREATE", false, "PCTFREE/PCTUSED/INITRANS/MAXTRANS $num", RuleAction::Replace, ""},
    // SQLite takes no table name before a column being set.
    {"UPDATE", false, "SET $ident . $ident =", RuleAction::Replace, "SET \"$2\" ="},
    {"UPDATE", false, ", $ident . $ident =", RuleAction::Replace, ", \"$2\" ="},
    // Row locks: a write intent on the tables' file, held to the end of the transaction.
    {"SELECT", false, "FOR UPDATE OF $rest", RuleAction::Refuse, nullptr},
    {"SELECT", false, "FOR UPDATE", RuleAction::RowLock, nullptr},
    {nullptr, false, "NOWAIT $end", RuleAction::NoWait, nullptr},
    // Functions, operators and literals.
    {nullptr, false, "SYSDATE", RuleAction::Replace, kNow},
    {nullptr, false, "( + )", RuleAction::Refuse, nullptr},  // the old outer-join operator
    {nullptr, false, "$var", RuleAction::Refuse, nullptr},
    // SQLite's own words past those every dialect refuses.
    {nullptr, false, "IIF/TIME (", RuleAction::Refuse, nullptr},
    {nullptr, false, "IF EXISTS", RuleAction::Refuse, nullptr},
    {nullptr, false, "$str", RuleAction::SessionLiteral, nullptr},
};

constexpr ErrorTemplate kErrors[] = {
    {Condition::NoSuchTable, 942, "42S02", "table or view does not exist"},
    {Condition::NoSuchColumn, 904, "42S22", "\"%1\": invalid identifier"},
    {Condition::UniqueViolation, 1, "23000", "unique constraint (%1) violated"},
    {Condition::NotNullViolation, 1400, "23000", "cannot insert NULL into (\"%1\".\"%2\")"},
    {Condition::ForeignKeyViolation, 2291, "23000", "integrity constraint violated - parent key not found"},
    {Condition::CheckViolation, 2290, "23000", "check constraint (%1) violated"},
    {Condition::CannotValidate, 2298, "23000", "cannot validate (%1) - parent keys not found"},
    {Condition::NullsFound, 2296, "23000", "cannot enable (%1) - null values found"},
    {Condition::IndexExists, 955, "42S11", "name is already used by an existing object"},
    {Condition::NoSuchIndex, 1418, "42S12", "specified index does not exist"},
    {Condition::TableExists, 955, "42S01", "name is already used by an existing object"},
    {Condition::SyntaxError, 900, "42000", "invalid SQL statement (near \"%1\")"},
    {Condition::UnclosedLiteral, 1756, "42000", "quoted string not properly terminated"},
    {Condition::NoSuchFunction, 904, "42000", "\"%1\": invalid identifier"},
    {Condition::TypeMismatch, 932, "22018", "inconsistent datatypes: %1"},
    {Condition::LockTimeout, 54, "HYT00", "resource busy and acquire with NOWAIT specified or timeout expired"},
    {Condition::LoginFailed, 1017, "28000", "invalid username/password; logon denied"},
    {Condition::NoSuchDatabase, 12154, "08001", "TNS:could not resolve the connect identifier specified"},
    {Condition::NotSupported, 3001, "42000",
     "unimplemented feature: %1 (a stand-in over SQLite that does not play it)"},
    {Condition::ValueTooLong, 12899, "22001", "value too large for column %1 (%2)"},
    {Condition::BadInteger, 1722, "22018", "invalid number"},
    {Condition::BadNumber, 1722, "22018", "invalid number"},
    {Condition::Overflow, 1438, "22003", "value larger than specified precision allowed for this column"},
    {Condition::BadDate, 1861, "22007", "literal does not match format string"},
    {Condition::Other, 600, "HY000", "internal error code, arguments: [%1]"},
};

// The catalog as TEMP views (SQLite refuses a view in an attached schema
// that reads main). Oracle keeps unquoted names in upper case.
#define KV_USER_TABLES                                                                                 \
  "(SELECT name FROM (SELECT name FROM main.sqlite_schema WHERE type = 'table' UNION ALL "             \
  "SELECT name FROM standin_seq.sqlite_schema WHERE type = 'table') WHERE name NOT LIKE 'sqlite\\_%' " \
  "ESCAPE '\\' AND name NOT LIKE 'standin\\_%' ESCAPE '\\' AND name NOT LIKE 'm\\_dummy' ESCAPE '\\') t"
#define KV_INDEX_ROWS                                                                     \
  "(SELECT name, tbl_name FROM main.sqlite_schema WHERE type = 'index' UNION ALL SELECT " \
  "name, tbl_name FROM standin_seq.sqlite_schema WHERE type = 'index')"
constexpr const char* kCatalog[] = {
    "CREATE TEMP VIEW DUAL AS SELECT 'X' AS DUMMY",
    // The stand-in keeps its texts in code page 1252.
    "CREATE TEMP VIEW NLS_DATABASE_PARAMETERS AS SELECT 'NLS_CHARACTERSET' AS PARAMETER, 'WE8MSWIN1252' AS VALUE",
    // A column is NOT NULL by its own constraint (type C), which the server
    // lists among the table's constraints.
    "CREATE TEMP VIEW USER_TAB_COLUMNS AS "
    "SELECT upper(t.name) AS TABLE_NAME, upper(c.name) AS COLUMN_NAME, c.cid + 1 AS COLUMN_ID, "
    "upper(c.type) AS DATA_TYPE, CASE WHEN c.\"notnull\" OR EXISTS (SELECT 1 FROM main.standin_constraints k "
    "WHERE k.constraint_type = 'C' AND k.table_name = t.name AND k.column_names = c.name) THEN 'N' ELSE 'Y' END "
    "AS NULLABLE "
    "FROM " KV_USER_TABLES ", pragma_table_info(t.name) c",
    // ENABLE validates, so an enabled constraint is a validated one. A
    // constraint named OWNER.NAME is another schema's: the user sees none of them.
    "CREATE TEMP VIEW USER_CONSTRAINTS AS "
    "SELECT upper(constraint_name) AS CONSTRAINT_NAME, upper(table_name) AS TABLE_NAME, "
    "constraint_type AS CONSTRAINT_TYPE, status AS STATUS, upper(r_constraint_name) AS R_CONSTRAINT_NAME, "
    "CASE status WHEN 'ENABLED' THEN 'VALIDATED' ELSE 'NOT VALIDATED' END AS VALIDATED, "
    "CASE constraint_type WHEN 'C' THEN '\"' || upper(column_names) || '\" IS NOT NULL' END AS SEARCH_CONDITION, "
    "CASE WHEN constraint_type IN ('P', 'U') AND status = 'ENABLED' THEN upper(constraint_name) END AS INDEX_NAME "
    "FROM main.standin_constraints WHERE instr(constraint_name, '.') = 0",
    // The index views start from the index rows, so that a lookup by index
    // name reads one table's index list instead of every table's. The user
    // tables are a filter, not a join: joined, SQLite 3.40 ran the table
    // function before the row its argument comes from once the two views
    // were joined to each other, and an index's columns came back empty.
    "CREATE TEMP VIEW USER_INDEXES AS "
    "SELECT upper(xi.name) AS INDEX_NAME, upper(xi.tbl_name) AS TABLE_NAME, "
    "CASE WHEN li.\"unique\" THEN 'UNIQUE' ELSE 'NONUNIQUE' END AS UNIQUENESS, "
    "coalesce((SELECT ts.tablespace_name FROM main.standin_index_tablespaces ts WHERE ts.index_name = xi.name), "
    "'XRV_INDEX') AS TABLESPACE_NAME, 50 AS PCT_INCREASE "
    "FROM " KV_INDEX_ROWS
    " xi, pragma_index_list(xi.tbl_name) li "
    "WHERE li.name = xi.name AND xi.tbl_name IN (SELECT name FROM " KV_USER_TABLES ")",
    "CREATE TEMP VIEW USER_IND_COLUMNS AS "
    "SELECT upper(xc.name) AS INDEX_NAME, upper(xc.tbl_name) AS TABLE_NAME, upper(ic.name) AS COLUMN_NAME, "
    "ic.seqno + 1 AS COLUMN_POSITION "
    "FROM " KV_INDEX_ROWS
    " xc, pragma_index_list(xc.tbl_name) lc, pragma_index_info(lc.name) ic "
    "WHERE lc.name = xc.name AND xc.tbl_name IN (SELECT name FROM " KV_USER_TABLES ")",
};
#undef KV_USER_TABLES
#undef KV_INDEX_ROWS

std::string Text(sqlite3_value* v) {
  const unsigned char* t = sqlite3_value_text(v);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// The first column of the first row of `sql` with the texts bound in order; empty when no row.
std::string FirstText(sqlite3* db, const std::string& sql, std::initializer_list<std::string> texts, bool& failed) {
  sqlite3_stmt* q = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) != SQLITE_OK) {
    failed = true;
    return out;
  }
  int k = 0;
  for (const std::string& t : texts) sqlite3_bind_text(q, ++k, t.c_str(), -1, SQLITE_TRANSIENT);
  const int rc = sqlite3_step(q);
  if (rc == SQLITE_ROW && sqlite3_column_text(q, 0)) out = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
  failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
  sqlite3_finalize(q);
  return out;
}

// standin_validate_constraint(table, name, type): true, or the error that
// Oracle's ENABLE VALIDATE gives when a foreign key has orphan rows. Only the
// keys of the table that reference the constraint's parent table are read,
// each row once against the parent's key: enabling every foreign key of a
// table reads its rows once per key, not once per key and per key of it.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A NOT NULL's ENABLE reads the column for a NULL.
void ValidateNotNull(sqlite3_context* ctx, sqlite3* db, const std::string& table, const std::string& name) {
  bool failed = false;
  const std::string column =
      FirstText(db, "SELECT column_names FROM main.standin_constraints WHERE constraint_name = ?1", {name}, failed);
  std::string found;
  if (!failed && !column.empty())
    found = FirstText(
        db, "SELECT 1 FROM " + QuoteWith(table, '"') + " WHERE " + QuoteWith(column, '"') + " IS NULL LIMIT 1", {},
        failed);
  if (failed) {
    sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
    return;
  }
  if (!found.empty()) {
    const std::string message = "null values found for constraint " + Upper(name);
    sqlite3_result_error(ctx, message.c_str(), -1);
    return;
  }
  sqlite3_result_int(ctx, 1);
}

void ValidateConstraint(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3* db = sqlite3_context_db_handle(ctx);
  const std::string table = Text(argv[0]), name = Text(argv[1]);
  if (Text(argv[2]) == "C") return ValidateNotNull(ctx, db, table, name);
  if (Text(argv[2]) != "R") {
    sqlite3_result_int(ctx, 1);
    return;
  }
  bool failed = false;
  const std::string parent =
      FirstText(db,
                "SELECT p.table_name FROM main.standin_constraints c, main.standin_constraints p "
                "WHERE c.constraint_name = ?1 AND p.constraint_name = c.r_constraint_name",
                {name}, failed);
  // Each key of the table to that parent, its columns joined as the test of an orphan row.
  sqlite3_stmt* keys = nullptr;
  std::vector<std::string> orphanTests;
  const bool listed = !failed && !parent.empty();
  if (listed && sqlite3_prepare_v2(db,
                                   "SELECT id, \"from\", \"to\" FROM pragma_foreign_key_list(?1) WHERE \"table\" = "
                                   "?2 COLLATE NOCASE ORDER BY id, seq",
                                   -1, &keys, nullptr) != SQLITE_OK)
    failed = true;
  if (keys) {
    sqlite3_bind_text(keys, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(keys, 2, parent.c_str(), -1, SQLITE_TRANSIENT);
    long long id = -1;
    std::string notNull, match;
    auto flush = [&] {
      if (id >= 0)
        orphanTests.push_back("SELECT 1 FROM " + QuoteWith(table, '"') + " c WHERE " + notNull +
                              " AND NOT EXISTS (SELECT 1 FROM " + QuoteWith(parent, '"') + " p WHERE " + match +
                              ") LIMIT 1");
    };
    while (sqlite3_step(keys) == SQLITE_ROW) {
      const long long next = sqlite3_column_int64(keys, 0);
      const std::string from = QuoteWith(reinterpret_cast<const char*>(sqlite3_column_text(keys, 1)), '"');
      const unsigned char* to = sqlite3_column_text(keys, 2);
      if (!to) continue;  // a key to the parent's primary key by default: not in this schema
      if (next != id) {
        flush();
        id = next;
        notNull.clear();
        match.clear();
      }
      notNull += (notNull.empty() ? "c." : " AND c.") + from + " IS NOT NULL";
      match += (match.empty() ? "p." : " AND p.") + QuoteWith(reinterpret_cast<const char*>(to), '"') + " = c." + from;
    }
    flush();
  }
  sqlite3_finalize(keys);
  bool orphans = false;
  for (const std::string& test : orphanTests) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, test.c_str(), -1, &q, nullptr) != SQLITE_OK) {
      failed = true;
      break;
    }
    orphans = sqlite3_step(q) == SQLITE_ROW;
    sqlite3_finalize(q);
    if (orphans) break;
  }
  if (failed && !orphans) {
    sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
    return;
  }
  if (orphans) {
    const std::string message = "cannot validate constraint " + Upper(name);
    sqlite3_result_error(ctx, message.c_str(), -1);
    return;
  }
  sqlite3_result_int(ctx, 1);
}

// standin_not_null(value, constraint, table, column), reached only for a
// NULL (the check reads "column IS NOT NULL OR ..."): true while the NOT NULL
// constraint is disabled, else the server's refusal of the row.
void NotNull(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_NULL) {
    sqlite3_result_int(ctx, 1);
    return;
  }
  bool failed = false;
  const std::string status =
      FirstText(sqlite3_context_db_handle(ctx),
                "SELECT status FROM main.standin_constraints WHERE constraint_name = ?1", {Text(argv[1])}, failed);
  if (!failed && status == "DISABLED") {
    sqlite3_result_int(ctx, 1);
    return;
  }
  const std::string message = "NOT NULL constraint failed: " + Upper(Text(argv[2])) + "." + Upper(Text(argv[3]));
  sqlite3_result_error(ctx, message.c_str(), -1);
}

// To_Date(text, format) for the two formats the product writes, as SQLite's date text.
void ToDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const std::string text = Text(argv[0]), format = Text(argv[1]);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
  bool ok = false;
  if (sqlite3_stricmp(format.c_str(), "YYYY/MM/DD HH24:MI:SS") == 0)
    ok = std::sscanf(text.c_str(), "%4d/%2d/%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) == 6;
  else if (sqlite3_stricmp(format.c_str(), "DD/MM/YYYY HH24:MI:SS") == 0)
    ok = std::sscanf(text.c_str(), "%2d/%2d/%4d %2d:%2d:%2d%n", &d, &mo, &y, &h, &mi, &s, &used) == 6;
  else {
    sqlite3_result_error(ctx, ("unknown date format " + format).c_str(), -1);
    return;
  }
  ok = ok && static_cast<size_t>(used) == text.size() && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h < 24 &&
       mi < 60 && s < 60 && h >= 0 && mi >= 0 && s >= 0;
  if (!ok) {
    sqlite3_result_error(ctx, ("literal does not match format string: " + text).c_str(), -1);
    return;
  }
  char iso[64];
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  sqlite3_result_text(ctx, iso, -1, SQLITE_TRANSIENT);
}

void RegisterFunctions(sqlite3* db) {
  // Oracle compares texts byte by byte, in LIKE too.
  sqlite3_exec(db, "PRAGMA case_sensitive_like=ON", nullptr, nullptr, nullptr);
  sqlite3_create_function(db, "standin_validate_constraint", 3, SQLITE_UTF8, nullptr, ValidateConstraint, nullptr,
                          nullptr);
  // Used in the tables' checks, which take only functions said to be deterministic.
  sqlite3_create_function(db, "standin_not_null", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, NotNull, nullptr,
                          nullptr);
  sqlite3_create_function(db, "to_date", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, ToDate, nullptr, nullptr);
}

// The server's checks of a written value by the column's declared type.
ColumnCheck CheckOf(std::string_view declared) {
  using Kind = ColumnCheck::Kind;
  const DeclaredType t = SplitDeclaredType(declared);
  ColumnCheck c;
  c.typeName = "NUMBER";
  const long long digits = t.name == "NUMBER"                                               ? t.first
                           : t.name == "INTEGER" || t.name == "INT" || t.name == "SMALLINT" ? 38
                                                                                            : -1;
  if (digits > 0 && (t.name != "NUMBER" || t.second <= 0)) {
    // An integer column: NUMBER(p) holds p digits.
    c.kind = Kind::Integer;
    c.max = std::numeric_limits<long long>::max();
    if (digits < 19) {
      c.max = 1;
      for (long long k = 0; k < digits; ++k) c.max *= 10;
      --c.max;
    }
    c.min = -c.max;
  } else if (t.name == "NUMBER" && t.first > 0) {
    c.kind = Kind::Number;
    c.precision = static_cast<int>(std::min<long long>(t.first, 38));
    c.scale = static_cast<int>(std::min<long long>(t.second, c.precision));
  } else if (t.name == "NUMBER" || t.name == "FLOAT" || t.name == "BINARY_DOUBLE" || t.name == "BINARY_FLOAT") {
    c.kind = Kind::Float;
  } else if (t.name == "DATE") {
    c.kind = Kind::Date;
    c.min = 1;
  } else if ((t.name == "VARCHAR2" || t.name == "VARCHAR" || t.name == "CHAR" || t.name == "NVARCHAR2" ||
              t.name == "NCHAR") &&
             t.first > 0) {
    c.kind = Kind::Text;
    c.length = t.first;
  }
  return c;
}

Dialect MakeOracle() {
  // Oracle waits for a row lock until it is released.
  Dialect d{"Oracle", kRules, kErrors, kCatalog, RegisterFunctions, 0x7fffffff};
  d.columnCheck = CheckOf;
  d.roundsToInteger = true;
  d.refusesNumbersAsDates = true;
  d.namesUniqueIndex = true;
  return d;
}

}  // namespace oracle
}  // namespace

const Dialect& OracleDialect() {
  static const Dialect dialect = oracle::MakeOracle();
  return dialect;
}

}  // namespace sqlengine
