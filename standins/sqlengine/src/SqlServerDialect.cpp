// SQL Server as the product and its tools speak to it.
#include <sqlite3.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string>

#include "Dialect.h"

namespace sqlengine {
namespace {
// Named apart from the other dialect's tables, which share their names.
namespace sqlserver {

constexpr const char* kNow = "datetime('now','localtime')";

constexpr Rule kRules[] = {
    // Session settings.
    {nullptr, true, "SET LOCK_TIMEOUT $num $end", RuleAction::LockTimeout, nullptr},
    {nullptr, true, "SET ANSI_PADDING ON/OFF $end", RuleAction::AnsiPadding, nullptr},
    {nullptr, true, "SET TRANSACTION ISOLATION LEVEL $rest", RuleAction::AcceptSession, nullptr},
    {nullptr, true, "SET NOCOUNT ON/OFF $end", RuleAction::AcceptSession, nullptr},  // the driver keeps it
    {nullptr, true, "SET $rest", RuleAction::Refuse, nullptr},
    // The session's application lock, its status read back in the same batch.
    {nullptr, true, "DECLARE $var INT ; EXEC $var = sp_getapplock $var = $str $rest", RuleAction::Replace,
     "SELECT CASE standin_getapplock($4) WHEN 0 THEN 0 ELSE -1 END"},
    {nullptr, false, "sys . dm_tran_locks/dm_exec_sessions", RuleAction::Replace, "standin_instance_applocks"},
    // Server administration the stand-in does not play.
    {nullptr, true, "EXEC/EXECUTE $rest", RuleAction::Refuse, nullptr},
    {nullptr, true, "CREATE/DROP/ALTER DATABASE $rest", RuleAction::Refuse, nullptr},
    {nullptr, true, "BACKUP/RESTORE/DBCC/USE $rest", RuleAction::Refuse, nullptr},
    // Schema maintenance.
    {nullptr, true, "DROP INDEX $ident . $ident $end", RuleAction::DropQualifiedIndex, nullptr},
    // A table's foreign keys: 0 disabled, 2 enabled without a check of the
    // rows there (the server's default, which leaves them untrusted), 1
    // enabled after every row was checked (WITH CHECK; 547 names the first
    // key a row breaks). No row: as created, enabled and trusted.
    {nullptr, true, "ALTER TABLE $ident . $ident WITH CHECK CHECK CONSTRAINT ALL $end", RuleAction::Replace,
     "INSERT OR REPLACE INTO main.standin_constraint_state(table_name, enabled) SELECT $q2, "
     "standin_check_foreign_keys($q2)"},
    {nullptr, true, "ALTER TABLE $ident WITH CHECK CHECK CONSTRAINT ALL $end", RuleAction::Replace,
     "INSERT OR REPLACE INTO main.standin_constraint_state(table_name, enabled) SELECT $q1, "
     "standin_check_foreign_keys($q1)"},
    {nullptr, true, "ALTER TABLE $ident . $ident WITH NOCHECK CHECK CONSTRAINT ALL $end", RuleAction::ConstraintState,
     "2"},
    {nullptr, true, "ALTER TABLE $ident WITH NOCHECK CHECK CONSTRAINT ALL $end", RuleAction::ConstraintState, "2"},
    {nullptr, true, "ALTER TABLE $ident . $ident NOCHECK CONSTRAINT ALL $end", RuleAction::ConstraintState, "0"},
    {nullptr, true, "ALTER TABLE $ident . $ident CHECK CONSTRAINT ALL $end", RuleAction::ConstraintState, "2"},
    {nullptr, true, "ALTER TABLE $ident NOCHECK CONSTRAINT ALL $end", RuleAction::ConstraintState, "0"},
    {nullptr, true, "ALTER TABLE $ident CHECK CONSTRAINT ALL $end", RuleAction::ConstraintState, "2"},
    // SQLite takes no table name before a column being set.
    {"UPDATE", false, "SET $ident . $ident =", RuleAction::Replace, "SET \"$2\" ="},
    {"UPDATE", false, ", $ident . $ident =", RuleAction::Replace, ", \"$2\" ="},
    {"CREATE", false, "CLUSTERED/NONCLUSTERED", RuleAction::Replace, ""},
    // Texts compare in the server's default collation: case-blind, trailing
    // blanks ignored (NOCASE, as the session defines it).
    {"CREATE", false, "VARCHAR ( $num )", RuleAction::Replace, "VARCHAR($1) COLLATE NOCASE"},
    {"CREATE", false, "CHAR ( $num )", RuleAction::Replace, "CHAR($1) COLLATE NOCASE"},
    {"CREATE", false, "NVARCHAR ( $num )", RuleAction::Replace, "NVARCHAR($1) COLLATE NOCASE"},
    {"CREATE", false, "NCHAR ( $num )", RuleAction::Replace, "NCHAR($1) COLLATE NOCASE"},
    {nullptr, false, "$str = $str", RuleAction::Replace, "$1 = $2 COLLATE NOCASE"},
    {"CREATE", false, ") ON $ident $end", RuleAction::Replace, ")"},  // the filegroup of an index
    // Table hints: the update lock is played, others are not.
    {nullptr, false, "( UPDLOCK )", RuleAction::UpdateLockHint, nullptr},
    {nullptr, false, "( NOLOCK/HOLDLOCK/TABLOCK/TABLOCKX/ROWLOCK/PAGLOCK/READPAST/XLOCK/READUNCOMMITTED/SERIALIZABLE )",
     RuleAction::Refuse, nullptr},
    {nullptr, false, "WITH ( NOLOCK/HOLDLOCK/TABLOCK/TABLOCKX/ROWLOCK/PAGLOCK/READPAST/XLOCK/UPDLOCK",
     RuleAction::Refuse, nullptr},
    // ODBC escapes.
    {nullptr, false, "{ fn NOW ( ) }", RuleAction::Replace, kNow},
    {nullptr, false, "{ ts/d/t $str }", RuleAction::DateEscape, nullptr},
    {nullptr, false, "{ oj", RuleAction::DropOuterJoinEscape, nullptr},
    {nullptr, false, "{ $rest", RuleAction::Refuse, nullptr},
    // Catalog.
    {nullptr, false, "INFORMATION_SCHEMA . TABLES", RuleAction::Replace, "standin_information_schema_tables"},
    {nullptr, false, "INFORMATION_SCHEMA . COLUMNS", RuleAction::Replace, "standin_information_schema_columns"},
    {nullptr, false, "INFORMATION_SCHEMA . $any", RuleAction::Refuse, nullptr},
    {nullptr, false, "sys . foreign_keys", RuleAction::Replace, "standin_sys_foreign_keys"},
    {nullptr, false, "sys . tables", RuleAction::Replace, "standin_sys_tables"},
    {nullptr, false, "sys . columns", RuleAction::Replace, "standin_sys_columns"},
    {nullptr, false, "sys . filegroups", RuleAction::Replace, "standin_sys_filegroups"},
    {nullptr, false, "sys . $any", RuleAction::Refuse, nullptr},
    // Functions and operators.
    {nullptr, false, "GETDATE ( )", RuleAction::Replace, kNow},
    {nullptr, false, "ISNULL (", RuleAction::Replace, "ifnull("},
    {nullptr, false, "LEN (", RuleAction::Replace, "standin_len("},
    {nullptr, false, "DATALENGTH (", RuleAction::Replace, "standin_datalength("},
    {nullptr, false, "STRING_AGG (", RuleAction::Replace, "group_concat("},
    {nullptr, false, "$var", RuleAction::Refuse, nullptr},   // @@IDENTITY, @variables
    {nullptr, false, "$temp", RuleAction::Refuse, nullptr},  // #temporary tables
    {nullptr, false, "SELECT TOP", RuleAction::Refuse, nullptr},
    {nullptr, false, "SELECT DISTINCT TOP", RuleAction::Refuse, nullptr},
    {nullptr, false, "||", RuleAction::Refuse, nullptr},
    // SQLite's + is numeric: 'a' + 'b' would give 0.
    {nullptr, false, "$str +", RuleAction::Refuse, nullptr},
    {nullptr, false, "+ $str", RuleAction::Refuse, nullptr},
    // SQLite's own words past those every dialect refuses.
    {nullptr, false, "RETURNING", RuleAction::Refuse, nullptr},
    {nullptr, false, "LENGTH/SUBSTR/INSTR (", RuleAction::Refuse, nullptr},
    {nullptr, true, "ANALYZE $rest", RuleAction::Refuse, nullptr},
};

constexpr ErrorTemplate kErrors[] = {
    {Condition::NoSuchTable, 208, "42S02", "Invalid object name '%1'."},
    {Condition::NoSuchColumn, 207, "42S22", "Invalid column name '%1'."},
    {Condition::UniqueViolation, 2627, "23000",
     "Violation of UNIQUE KEY constraint. Cannot insert duplicate key in object 'dbo.%2'. The duplicate key columns "
     "are (%1)."},
    {Condition::NotNullViolation, 515, "23000",
     "Cannot insert the value NULL into column '%2', table '%1'; column does not allow nulls. INSERT fails."},
    {Condition::ForeignKeyViolation, 547, "23000", "The statement conflicted with a FOREIGN KEY constraint."},
    {Condition::CheckViolation, 547, "23000", "The statement conflicted with the CHECK constraint \"%1\"."},
    {Condition::CannotValidate, 547, "23000",
     "The ALTER TABLE statement conflicted with the FOREIGN KEY constraint %1."},
    {Condition::IndexExists, 1913, "42S11",
     "The operation failed because an index or statistics with name '%1' already exists."},
    {Condition::NoSuchIndex, 3701, "42S12",
     "Cannot drop the index '%1', because it does not exist or you do not have permission."},
    {Condition::TableExists, 2714, "42S01", "There is already an object named '%1' in the database."},
    {Condition::SyntaxError, 102, "42000", "Incorrect syntax near '%1'."},
    {Condition::UnclosedLiteral, 105, "42000", "Unclosed quotation mark after the character string '%1'."},
    {Condition::NoSuchFunction, 195, "42000", "'%1' is not a recognized built-in function name."},
    {Condition::TypeMismatch, 245, "22018", "Conversion failed: %1."},
    {Condition::LockTimeout, 1222, "HYT00", "Lock request time out period exceeded."},
    {Condition::LoginFailed, 18456, "28000", "Login failed for user '%1'."},
    {Condition::NoSuchDatabase, 4060, "42000", "Cannot open database \"%1\" requested by the login. The login failed."},
    {Condition::NotSupported, 40517, "42000",
     "Keyword or statement option '%1' is not supported by this server (a stand-in over SQLite that does not play "
     "it)."},
    {Condition::ValueTooLong, 8152, "22001", "String or binary data would be truncated."},
    {Condition::BadInteger, 245, "22018", "Conversion failed when converting the varchar value '%1' to data type %2."},
    {Condition::BadNumber, 8114, "22018", "Error converting data type varchar to %2."},
    {Condition::Overflow, 8115, "22003", "Arithmetic overflow error converting expression to data type %2."},
    {Condition::BadDate, 241, "22007", "Conversion failed when converting date and/or time from character string."},
    {Condition::Other, 0, "HY000", "%1"},
};

// The catalog, as TEMP views: SQLite refuses a view in an attached schema
// that reads main. {database} is the database's name.
constexpr const char* kCatalog[] = {
    "CREATE TEMP VIEW standin_information_schema_tables AS "
    "SELECT '{database}' AS TABLE_CATALOG, 'dbo' AS TABLE_SCHEMA, name COLLATE NOCASE AS TABLE_NAME, "
    "CASE type WHEN 'view' THEN 'VIEW' ELSE 'BASE TABLE' END AS TABLE_TYPE "
    "FROM (SELECT name, type FROM main.sqlite_schema UNION ALL SELECT name, type FROM standin_seq.sqlite_schema) "
    "WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name NOT LIKE 'standin\\_%' ESCAPE "
    "'\\'",
    "CREATE TEMP VIEW standin_information_schema_columns AS "
    "SELECT t.TABLE_CATALOG AS TABLE_CATALOG, 'dbo' AS TABLE_SCHEMA, t.TABLE_NAME AS TABLE_NAME, "
    "c.name COLLATE NOCASE AS COLUMN_NAME, c.cid + 1 AS ORDINAL_POSITION, c.type AS DATA_TYPE, "
    "CASE c.\"notnull\" WHEN 0 THEN 'YES' ELSE 'NO' END AS IS_NULLABLE, c.dflt_value AS COLUMN_DEFAULT "
    "FROM standin_information_schema_tables t, pragma_table_info(t.TABLE_NAME) c",
    // status: 2 unique, 2048 primary key; indid is the index's row in the schema, read back by index_col.
    // From the index rows outwards, so that a lookup by name reads one
    // table's index list, not every table's.
    "CREATE TEMP VIEW sysindexes AS "
    "SELECT s.name COLLATE NOCASE AS name, t.rowid AS id, s.rowid AS indid, "
    "(CASE WHEN il.\"unique\" THEN 2 ELSE 0 END) + (CASE WHEN il.origin = 'pk' THEN 2048 ELSE 0 END) AS status, "
    "1 AS groupid "
    "FROM main.sqlite_schema s JOIN main.sqlite_schema t ON t.type = 'table' AND t.name = s.tbl_name "
    "JOIN pragma_index_list(s.tbl_name) il ON il.name = s.name "
    "WHERE s.type = 'index'",
    // The database's filegroups: PRIMARY and XRV_INDEX unless the data
    // source names others (the ODBC driver fills the list again).
    "CREATE TEMP TABLE standin_filegroup_list(name TEXT PRIMARY KEY COLLATE NOCASE)",
    "INSERT INTO standin_filegroup_list VALUES ('PRIMARY'), ('XRV_INDEX')",
    "CREATE TEMP VIEW sysfilegroups AS SELECT rowid AS groupid, name AS groupname FROM standin_filegroup_list",
    "CREATE TEMP VIEW standin_sys_filegroups AS SELECT name, rowid AS data_space_id, 'FG' AS type, "
    "'ROWS_FILEGROUP' AS type_desc, CASE rowid WHEN 1 THEN 1 ELSE 0 END AS is_default FROM standin_filegroup_list",
    // The ODBC catalog functions' result sets, as the server's catalog
    // procedures give them. A column's ODBC type follows from its declared
    // type as the driver's result columns report it.
    "CREATE TEMP VIEW standin_sp_tables AS "
    "SELECT TABLE_CATALOG AS TABLE_CAT, TABLE_SCHEMA AS TABLE_SCHEM, TABLE_NAME, "
    "CASE TABLE_TYPE WHEN 'VIEW' THEN 'VIEW' ELSE 'TABLE' END AS TABLE_TYPE, NULL AS REMARKS "
    "FROM standin_information_schema_tables",
    "CREATE TEMP VIEW standin_sp_columns AS "
    "SELECT TABLE_CATALOG AS TABLE_CAT, TABLE_SCHEMA AS TABLE_SCHEM, TABLE_NAME, COLUMN_NAME, t AS DATA_TYPE, "
    "CASE n WHEN '' THEN 'varchar' ELSE n END AS TYPE_NAME, "
    "CASE t WHEN 4 THEN 10 WHEN 8 THEN 15 WHEN 93 THEN 19 ELSE CASE WHEN t = 12 AND len > 0 THEN len ELSE 255 END "
    "END AS COLUMN_SIZE, "
    "CASE t WHEN 4 THEN 4 WHEN 8 THEN 8 WHEN 93 THEN 16 ELSE CASE WHEN t = 12 AND len > 0 THEN len ELSE 255 END "
    "END AS BUFFER_LENGTH, "
    "CASE WHEN t IN (4, 93) THEN 0 END AS DECIMAL_DIGITS, CASE t WHEN 4 THEN 10 WHEN 8 THEN 2 END AS NUM_PREC_RADIX, "
    "CASE IS_NULLABLE WHEN 'YES' THEN 1 ELSE 0 END AS NULLABLE, NULL AS REMARKS, COLUMN_DEFAULT AS COLUMN_DEF, "
    "CASE t WHEN 93 THEN 9 ELSE t END AS SQL_DATA_TYPE, CASE t WHEN 93 THEN 3 END AS SQL_DATETIME_SUB, "
    "CASE WHEN t = 12 AND len > 0 THEN len WHEN t IN (12, -4) THEN 255 END AS CHAR_OCTET_LENGTH, ORDINAL_POSITION, "
    "IS_NULLABLE "
    "FROM (SELECT *, CASE WHEN u LIKE '%INT%' THEN 4 "
    "WHEN u LIKE '%CHAR%' OR u LIKE '%TEXT%' OR u LIKE '%CLOB%' OR u = '' THEN 12 "
    "WHEN u LIKE '%DATE%' OR u LIKE '%TIME%' THEN 93 "
    "WHEN u LIKE '%BLOB%' OR u LIKE '%BINARY%' OR u LIKE '%IMAGE%' THEN -4 ELSE 8 END AS t, "
    "lower(trim(CASE WHEN instr(u, '(') THEN substr(u, 1, instr(u, '(') - 1) ELSE u END)) AS n, "
    "CASE WHEN instr(u, '(') THEN CAST(substr(u, instr(u, '(') + 1) AS INTEGER) END AS len "
    "FROM (SELECT *, upper(ifnull(DATA_TYPE, '')) AS u FROM standin_information_schema_columns))",
    "CREATE TEMP VIEW standin_sp_pkeys AS "
    "SELECT t.TABLE_CATALOG AS TABLE_CAT, t.TABLE_SCHEMA AS TABLE_SCHEM, t.TABLE_NAME AS TABLE_NAME, "
    "c.name COLLATE NOCASE AS COLUMN_NAME, c.pk AS KEY_SEQ, NULL AS PK_NAME "
    "FROM standin_information_schema_tables t, pragma_table_info(t.TABLE_NAME) c WHERE c.pk > 0",
    // NON_UNIQUE NULL and TYPE 0 (SQL_TABLE_STAT): the row of the table itself; TYPE 3: SQL_INDEX_OTHER.
    "CREATE TEMP VIEW standin_sp_statistics AS "
    "SELECT t.TABLE_CATALOG AS TABLE_CAT, t.TABLE_SCHEMA AS TABLE_SCHEM, t.TABLE_NAME AS TABLE_NAME, "
    "CASE WHEN il.\"unique\" THEN 0 ELSE 1 END AS NON_UNIQUE, t.TABLE_NAME AS INDEX_QUALIFIER, il.name AS INDEX_NAME, "
    "3 AS TYPE, ii.seqno + 1 AS ORDINAL_POSITION, ii.name AS COLUMN_NAME, 'A' AS ASC_OR_DESC, NULL AS CARDINALITY, "
    "NULL AS PAGES, NULL AS FILTER_CONDITION "
    "FROM standin_information_schema_tables t, pragma_index_list(t.TABLE_NAME) il, pragma_index_info(il.name) ii "
    "UNION ALL SELECT TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, NULL, NULL "
    "FROM standin_information_schema_tables",
    "CREATE TEMP VIEW sysusers AS SELECT 0 AS uid, 'public' AS name",
    // The catalog views an administrator's first queries read. A table's
    // object_id is its row in the schema, as object_id() gives it.
    "CREATE TEMP VIEW standin_sys_tables AS "
    "SELECT t.TABLE_NAME AS name, s.rowid AS object_id, 1 AS schema_id, 'U' AS type, 'USER_TABLE' AS type_desc "
    "FROM standin_information_schema_tables t JOIN (SELECT rowid, name FROM main.sqlite_schema UNION ALL "
    "SELECT rowid, name FROM standin_seq.sqlite_schema) s ON s.name = t.TABLE_NAME WHERE t.TABLE_TYPE = 'BASE TABLE'",
    "CREATE TEMP VIEW standin_sys_columns AS "
    "SELECT t.object_id AS object_id, c.name COLLATE NOCASE AS name, c.cid + 1 AS column_id, "
    "CASE c.\"notnull\" WHEN 0 THEN 1 ELSE 0 END AS is_nullable "
    "FROM standin_sys_tables t, pragma_table_info(t.name) c",
    "CREATE TEMP VIEW standin_sys_foreign_keys AS "
    "SELECT standin_foreign_key_name(t.name, f.\"from\") COLLATE NOCASE AS name, t.rowid AS parent_object_id, "
    "p.rowid AS referenced_object_id, CASE WHEN ifnull(cs.enabled, 1) = 0 THEN 1 ELSE 0 END AS is_disabled, "
    "CASE WHEN ifnull(cs.enabled, 1) = 1 THEN 0 ELSE 1 END AS is_not_trusted "
    "FROM main.sqlite_schema t JOIN pragma_foreign_key_list(t.name) f "
    "LEFT JOIN main.sqlite_schema p ON p.type = 'table' AND p.name = f.\"table\" COLLATE NOCASE "
    "LEFT JOIN main.standin_constraint_state cs ON cs.table_name = t.name WHERE t.type = 'table'",
};

std::string ArgText(sqlite3_value* v) {
  const unsigned char* t = sqlite3_value_text(v);
  std::string s = t ? reinterpret_cast<const char*>(t) : "";
  if (s.size() > 4 && (s.compare(0, 4, "dbo.") == 0 || s.compare(0, 4, "DBO.") == 0)) s.erase(0, 4);
  return s;
}

// Runs a one-value query on the session's own connection.
void AnswerWith(sqlite3_context* ctx, const char* sql, const std::string& text, sqlite3_int64 number, bool bindNumber) {
  sqlite3* db = sqlite3_context_db_handle(ctx);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
    return;
  }
  sqlite3_bind_text(stmt, 1, text.c_str(), -1, SQLITE_TRANSIENT);
  if (bindNumber) sqlite3_bind_int64(stmt, 2, number);
  if (sqlite3_step(stmt) == SQLITE_ROW)
    sqlite3_result_value(ctx, sqlite3_column_value(stmt, 0));
  else
    sqlite3_result_null(ctx);
  sqlite3_finalize(stmt);
}

// The two queries of index_col, which a catalog read of the indexes calls
// for sixteen columns of every index: prepared once a connection, kept until
// it closes.
struct IndexColQueries {
  sqlite3_stmt* index = nullptr;
  sqlite3_stmt* column = nullptr;
};
std::mutex indexColMutex;
std::map<sqlite3*, IndexColQueries> indexColQueries;

sqlite3_stmt* IndexColQuery(sqlite3* db, sqlite3_stmt* IndexColQueries::*which, const char* sql) {
  const std::lock_guard<std::mutex> lock(indexColMutex);
  sqlite3_stmt*& stmt = indexColQueries[db].*which;
  if (!stmt) sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  return stmt;
}

void ReleaseFunctions(sqlite3* db) {
  const std::lock_guard<std::mutex> lock(indexColMutex);
  const auto at = indexColQueries.find(db);
  if (at == indexColQueries.end()) return;
  sqlite3_finalize(at->second.index);
  sqlite3_finalize(at->second.column);
  indexColQueries.erase(at);
}

// index_col('T', indid, k): the k-th column of index indid of T, NULL past the last.
void IndexCol(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const std::string table = ArgText(argv[0]);
  sqlite3* db = sqlite3_context_db_handle(ctx);
  sqlite3_stmt* stmt = IndexColQuery(db, &IndexColQueries::index,
                                     "SELECT name FROM main.sqlite_schema WHERE type = 'index' AND rowid = ?1 "
                                     "AND tbl_name = ?2 COLLATE NOCASE");
  std::string index;
  if (stmt) {
    sqlite3_bind_int64(stmt, 1, sqlite3_value_int64(argv[1]));
    sqlite3_bind_text(stmt, 2, table.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) == SQLITE_ROW) index = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
  if (index.empty()) {
    sqlite3_result_null(ctx);
    return;
  }
  stmt = IndexColQuery(db, &IndexColQueries::column, "SELECT name FROM pragma_index_info(?1) WHERE seqno = ?2");
  if (!stmt) {
    sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
    return;
  }
  sqlite3_bind_text(stmt, 1, index.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(stmt, 2, sqlite3_value_int64(argv[2]) - 1);
  if (sqlite3_step(stmt) == SQLITE_ROW)
    sqlite3_result_value(ctx, sqlite3_column_value(stmt, 0));
  else
    sqlite3_result_null(ctx);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
}

// object_id('T'): the id column of sysindexes for T.
void ObjectId(sqlite3_context* ctx, int, sqlite3_value** argv) {
  AnswerWith(ctx, "SELECT rowid FROM main.sqlite_schema WHERE type IN ('table', 'view') AND name = ?1 COLLATE NOCASE",
             ArgText(argv[0]), 0, false);
}

// The server's default collation: letters compare without their case and
// trailing blanks are ignored. It takes SQLite's NOCASE name, so that the
// text columns of a target (declared COLLATE NOCASE) stay readable by any
// SQLite client, whose NOCASE differs only in trailing blanks.
int CompareCaseBlind(void*, int n1, const void* p1, int n2, const void* p2) {
  const auto* a = static_cast<const unsigned char*>(p1);
  const auto* b = static_cast<const unsigned char*>(p2);
  while (n1 > 0 && a[n1 - 1] == ' ') --n1;
  while (n2 > 0 && b[n2 - 1] == ' ') --n2;
  const int n = n1 < n2 ? n1 : n2;
  // Keys sorted for an index share long beginnings: equal bytes are passed
  // eight at a time, as they compare equal whatever their case.
  int i = 0;
  for (std::uint64_t x, y; i + 8 <= n; i += 8) {
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
  }
  for (; i < n; ++i) {
    if (a[i] == b[i]) continue;
    const int x = a[i] >= 'A' && a[i] <= 'Z' ? a[i] + 32 : a[i];
    const int y = b[i] >= 'A' && b[i] <= 'Z' ? b[i] + 32 : b[i];
    if (x != y) return x - y;
  }
  return n1 - n2;
}

// LEN: the characters of the text without its trailing blanks; the code
// page's characters are one byte each.
void Len(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const auto* t = sqlite3_value_text(argv[0]);
  int n = sqlite3_value_bytes(argv[0]);
  while (n > 0 && t[n - 1] == ' ') --n;
  sqlite3_result_int(ctx, n);
}

// DATALENGTH: the bytes the value takes, trailing blanks included; an int 4, a float 8.
void DataLength(sqlite3_context* ctx, int, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
      return sqlite3_result_null(ctx);
    case SQLITE_INTEGER:
      return sqlite3_result_int(ctx, 4);
    case SQLITE_FLOAT:
      return sqlite3_result_int(ctx, 8);
    case SQLITE_BLOB:
      return sqlite3_result_int(ctx, sqlite3_value_bytes(argv[0]));
    default:
      sqlite3_value_text(argv[0]);
      return sqlite3_result_int(ctx, sqlite3_value_bytes(argv[0]));
  }
}

// A foreign key's name as its table's CREATE TABLE gives it ("CONSTRAINT
// name FOREIGN KEY (column)"); unnamed, the name the server would make.
std::string ForeignKeyName(const std::string& sql, const std::string& table, const std::string& column) {
  auto upper = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
  };
  const std::string text = upper(sql), wanted = upper(column);
  auto skipBlanks = [&](size_t at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    return at;
  };
  auto wordAt = [&](size_t at, size_t& end) {
    end = at;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
    return text.substr(at, end - at);
  };
  for (size_t at = text.find("FOREIGN"); at != std::string::npos; at = text.find("FOREIGN", at + 1)) {
    size_t end = 0, k = skipBlanks(at + 7);
    if (wordAt(k, end) != "KEY") continue;
    k = skipBlanks(end);
    if (k >= text.size() || text[k] != '(') continue;
    if (wordAt(skipBlanks(k + 1), end) != wanted || text[skipBlanks(end)] != ')') continue;
    // Back over "CONSTRAINT name".
    size_t b = at;
    while (b > 0 && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    size_t nameStart = b;
    while (nameStart > 0 &&
           (std::isalnum(static_cast<unsigned char>(text[nameStart - 1])) || text[nameStart - 1] == '_'))
      --nameStart;
    size_t c = nameStart;
    while (c > 0 && std::isspace(static_cast<unsigned char>(text[c - 1]))) --c;
    if (c >= 10 && text.compare(c - 10, 10, "CONSTRAINT") == 0) return sql.substr(nameStart, b - nameStart);
    break;
  }
  return "FK__" + table + "__" + column;
}

std::string TableSql(sqlite3* db, const std::string& table, bool& found) {
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "SELECT name, sql FROM main.sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
                     -1, &q, nullptr);
  sqlite3_bind_text(q, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  found = sqlite3_step(q) == SQLITE_ROW;
  std::string sql = found && sqlite3_column_text(q, 1) ? reinterpret_cast<const char*>(sqlite3_column_text(q, 1)) : "";
  sqlite3_finalize(q);
  return sql;
}

// standin_foreign_key_name(table, column): the name of the table's foreign key on the column.
void ForeignKeyNameOf(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const std::string table = ArgText(argv[0]), column = ArgText(argv[1]);
  bool found = false;
  const std::string sql = TableSql(sqlite3_context_db_handle(ctx), table, found);
  const std::string name = ForeignKeyName(sql, table, column);
  sqlite3_result_text(ctx, name.c_str(), -1, SQLITE_TRANSIENT);
}

// standin_check_foreign_keys(table): 1 when every row of the table has its
// parent rows; else the server's 547, naming the first key a row breaks.
void CheckForeignKeys(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3* db = sqlite3_context_db_handle(ctx);
  const std::string table = ArgText(argv[0]);
  bool found = false;
  const std::string sql = TableSql(db, table, found);
  if (!found) {
    // The sequence table, in a file of its own, has no foreign keys.
    sqlite3_stmt* seq = nullptr;
    sqlite3_prepare_v2(db, "SELECT 1 FROM standin_seq.sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
                       -1, &seq, nullptr);
    sqlite3_bind_text(seq, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    const bool inSequenceFile = sqlite3_step(seq) == SQLITE_ROW;
    sqlite3_finalize(seq);
    if (inSequenceFile) return sqlite3_result_int(ctx, 1);
    return sqlite3_result_error(ctx, ("no such table: " + table).c_str(), -1);
  }
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT f.\"from\", f.\"table\", f.\"to\" FROM pragma_foreign_key_check(?1) c "
                         "JOIN pragma_foreign_key_list(?1) f ON f.id = c.fkid LIMIT 1",
                         -1, &q, nullptr) != SQLITE_OK)
    return sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
  sqlite3_bind_text(q, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  const int rc = sqlite3_step(q);
  if (rc == SQLITE_ROW) {
    auto text = [&](int c) {
      const unsigned char* t = sqlite3_column_text(q, c);
      return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    std::string database = sqlite3_db_filename(db, "main") ? sqlite3_db_filename(db, "main") : "";
    database = database.substr(database.find_last_of('/') + 1);
    database = database.substr(0, database.rfind('.'));
    const std::string message = "cannot validate constraint \"" + ForeignKeyName(sql, table, text(0)) +
                                "\". The conflict occurred in database \"" + database + "\", table \"dbo." + text(1) +
                                "\", column '" + text(2) + "'";
    sqlite3_finalize(q);
    return sqlite3_result_error(ctx, message.c_str(), -1);
  }
  if (rc != SQLITE_DONE) {
    const std::string message = sqlite3_errmsg(db);
    sqlite3_finalize(q);
    return sqlite3_result_error(ctx, message.c_str(), -1);
  }
  sqlite3_finalize(q);
  sqlite3_result_int(ctx, 1);
}

// A byte of code page 1252 as the default collation compares it: letters without their case.
unsigned char Folded(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  switch (c) {
    case 0x8A:  // S, O-E and Z with their marks, Y with diaeresis
    case 0x8C:
    case 0x8E:
      return static_cast<unsigned char>(c + 16);
    case 0x9F:
      return 0xFF;
    default:
      return c;
  }
}

// SQL Server's LIKE: % and _, [abc], [a-c] and [^...] classes, an ESCAPE
// character; letters without their case.
bool LikeMatch(const unsigned char* p, const unsigned char* pe, const unsigned char* t, const unsigned char* te,
               int escape) {
  while (p < pe) {
    const unsigned char c = *p;
    if (escape >= 0 && c == escape && p + 1 < pe) {
      if (t == te || Folded(*t) != Folded(p[1])) return false;
      p += 2;
      ++t;
      continue;
    }
    if (c == '%') {
      while (p < pe && *p == '%') ++p;
      if (p == pe) return true;
      for (const unsigned char* k = t; k <= te; ++k)
        if (LikeMatch(p, pe, k, te, escape)) return true;
      return false;
    }
    if (t == te) return false;
    if (c == '_') {
      ++p;
      ++t;
      continue;
    }
    if (c == '[') {
      const unsigned char* close = p + 1;
      if (close < pe && *close == '^') ++close;
      if (close < pe && *close == ']') ++close;  // a first ] is itself
      while (close < pe && *close != ']') ++close;
      if (close < pe) {
        const unsigned char* k = p + 1;
        const bool negated = *k == '^';
        if (negated) ++k;
        bool in = false;
        const unsigned char x = Folded(*t);
        for (; k < close; ++k) {
          if (k + 2 < close && k[1] == '-') {
            in = in || (x >= Folded(k[0]) && x <= Folded(k[2]));
            k += 2;
          } else {
            in = in || x == Folded(*k);
          }
        }
        if (in == negated) return false;
        p = close + 1;
        ++t;
        continue;
      }
    }
    if (Folded(c) != Folded(*t)) return false;
    ++p;
    ++t;
  }
  return t == te;
}

// like(pattern, text[, escape]), as SQLite calls it for the LIKE operator.
// Trailing blanks of the text are ignored, those of the pattern are not.
void Like(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  const auto* p = sqlite3_value_text(argv[0]);
  const int pn = sqlite3_value_bytes(argv[0]);
  const auto* t = sqlite3_value_text(argv[1]);
  int tn = sqlite3_value_bytes(argv[1]);
  int escape = -1;
  if (argc == 3 && sqlite3_value_type(argv[2]) != SQLITE_NULL) {
    if (sqlite3_value_bytes(argv[2]) != 1)
      return sqlite3_result_error(ctx, "The invalid escape character was specified in a LIKE predicate.", -1);
    escape = sqlite3_value_text(argv[2])[0];
  }
  for (;;) {
    if (LikeMatch(p, p + pn, t, t + tn, escape)) return sqlite3_result_int(ctx, 1);
    if (tn == 0 || t[tn - 1] != ' ') return sqlite3_result_int(ctx, 0);
    --tn;
  }
}

void RegisterFunctions(sqlite3* db) {
  sqlite3_create_function(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Like, nullptr, nullptr);
  sqlite3_create_function(db, "like", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Like, nullptr, nullptr);
  sqlite3_create_function(db, "standin_check_foreign_keys", 1, SQLITE_UTF8, nullptr, CheckForeignKeys, nullptr,
                          nullptr);
  sqlite3_create_function(db, "standin_foreign_key_name", 2, SQLITE_UTF8, nullptr, ForeignKeyNameOf, nullptr, nullptr);
  sqlite3_create_function(db, "standin_len", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Len, nullptr, nullptr);
  sqlite3_create_function(db, "standin_datalength", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, DataLength, nullptr,
                          nullptr);
  sqlite3_create_collation(db, "NOCASE", SQLITE_UTF8, nullptr, CompareCaseBlind);
  sqlite3_create_function(db, "index_col", 3, SQLITE_UTF8, nullptr, IndexCol, nullptr, nullptr);
  sqlite3_create_function(db, "object_id", 1, SQLITE_UTF8, nullptr, ObjectId, nullptr, nullptr);
}

// The server's checks of a written value by the column's declared type.
ColumnCheck CheckOf(std::string_view declared) {
  using Kind = ColumnCheck::Kind;
  const DeclaredType t = SplitDeclaredType(declared);
  ColumnCheck c;
  auto integer = [&](long long min, long long max, const char* name) {
    c.kind = Kind::Integer;
    c.min = min;
    c.max = max;
    c.typeName = name;
  };
  if (t.name == "INT" || t.name == "INTEGER") {
    integer(-2147483648LL, 2147483647LL, "int");
  } else if (t.name == "BIGINT") {
    integer(std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max(), "bigint");
  } else if (t.name == "SMALLINT") {
    integer(-32768, 32767, "smallint");
  } else if (t.name == "TINYINT") {
    integer(0, 255, "tinyint");
  } else if (t.name == "FLOAT" || t.name == "REAL" || t.name == "DOUBLE PRECISION") {
    c.kind = Kind::Float;
    c.typeName = t.name == "REAL" ? "real" : "float";
  } else if (t.name == "NUMERIC" || t.name == "DECIMAL") {
    c.kind = Kind::Number;
    c.precision = t.first > 0 && t.first <= 38 ? static_cast<int>(t.first) : 18;
    c.scale = t.second > 0 && t.second <= c.precision ? static_cast<int>(t.second) : 0;
    c.typeName = "numeric";
  } else if (t.name == "DATETIME" || t.name == "SMALLDATETIME" || t.name == "DATE" || t.name == "DATETIME2") {
    c.kind = Kind::Date;
    c.min = t.name == "DATETIME" ? 1753 : t.name == "SMALLDATETIME" ? 1900 : 1;
  } else if ((t.name == "VARCHAR" || t.name == "CHAR" || t.name == "NVARCHAR" || t.name == "NCHAR") && t.first > 0) {
    c.kind = Kind::Text;
    c.length = t.first;
  }
  return c;
}

Dialect MakeSqlServer() {
  Dialect d{"SQL Server", kRules, kErrors, kCatalog, RegisterFunctions, 0x7fffffff};
  d.columnCheck = CheckOf;
  d.dropsExcessBlanks = true;  // trailing blanks past the length go without an error
  d.emptyTextIsZero = true;
  d.releaseFunctions = ReleaseFunctions;
  return d;
}

}  // namespace sqlserver
}  // namespace

const Dialect& SqlServerDialect() {
  static const Dialect dialect = sqlserver::MakeSqlServer();
  return dialect;
}

}  // namespace sqlengine
