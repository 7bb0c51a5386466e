// The catalog functions: SQLTables, SQLColumns, SQLPrimaryKeys and
// SQLStatistics, as queries of the engine's catalog views whose result the
// application fetches like any other.
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sqlengine/RoundTrips.h"
#include "Handles.h"

using namespace odbcstandin;

namespace {

// An argument as given: none for a null pointer.
std::optional<std::string> Argument(SQLCHAR* text, SQLSMALLINT length) {
  if (!text) return std::nullopt;
  const char* p = reinterpret_cast<const char*>(text);
  return length == SQL_NTS ? std::string(p) : std::string(p, static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)));
}

// A query of one catalog view with its conditions and their values.
struct CatalogQuery {
  std::string sql;
  std::vector<std::string> values;

  // A search pattern (% and _, escaped with \); none or empty: every name.
  void Like(const char* column, const std::optional<std::string>& pattern) {
    if (!pattern || pattern->empty() || *pattern == "%") return;
    sql += std::string(" AND ") + column + " LIKE ? ESCAPE '\\'";
    values.push_back(*pattern);
  }
  void Equal(const char* column, const std::string& value) {
    sql += std::string(" AND ") + column + " = ?";
    values.push_back(value);
  }
};

constexpr SQLSMALLINT V = SQL_VARCHAR, I = SQL_INTEGER;

SQLRETURN Run(Stmt& s, const CatalogQuery& q, std::vector<SQLSMALLINT> types) {
  s.CloseCursor();
  s.statement.reset();
  s.rowCount = -1;
  s.columnTypes = std::move(types);
  try {
    s.statement = s.dbc->session->Prepare(q.sql);
    for (size_t k = 0; k < q.values.size(); ++k) s.statement->BindText(static_cast<int>(k + 1), q.values[k]);
    s.cursorOpen = true;
    s.rowPending = s.statement->Step();
    s.atEnd = !s.rowPending;
  } catch (const sqlengine::EngineError& e) {
    s.CloseCursor();
    return s.Add(e);
  }
  return SQL_SUCCESS;
}

// The table types of SQLTables' list ("'TABLE','VIEW'" or "TABLE, VIEW").
std::vector<std::string> TableTypes(const std::string& list) {
  std::vector<std::string> types;
  std::string word;
  for (size_t i = 0; i <= list.size(); ++i) {
    const char c = i < list.size() ? list[i] : ',';
    if (c == ',') {
      if (!word.empty()) types.push_back(word);
      word.clear();
    } else if (c != '\'' && c != ' ') {
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  return types;
}

SQLRETURN Tables(Stmt& s, const std::optional<std::string>& catalog, const std::optional<std::string>& schema,
                 const std::optional<std::string>& table, const std::optional<std::string>& types) {
  const auto empty = [](const std::optional<std::string>& a) { return !a || a->empty(); };
  const std::string none = "NULL AS TABLE_CAT, NULL AS TABLE_SCHEM, NULL AS TABLE_NAME";
  CatalogQuery q;
  // The special forms that list catalogs, schemas or table types.
  if (catalog == SQL_ALL_CATALOGS && empty(schema) && empty(table)) {
    q.sql = "SELECT ? AS TABLE_CAT, NULL AS TABLE_SCHEM, NULL AS TABLE_NAME, NULL AS TABLE_TYPE, NULL AS REMARKS";
    q.values.push_back(s.dbc->session->Database());
    return Run(s, q, {});
  }
  if (schema == SQL_ALL_SCHEMAS && empty(catalog) && empty(table)) {
    q.sql = "SELECT NULL AS TABLE_CAT, 'dbo' AS TABLE_SCHEM, NULL AS TABLE_NAME, NULL AS TABLE_TYPE, NULL AS REMARKS";
    return Run(s, q, {});
  }
  if (types == SQL_ALL_TABLE_TYPES && empty(catalog) && empty(schema) && empty(table)) {
    q.sql = "SELECT " + none + ", 'TABLE' AS TABLE_TYPE, NULL AS REMARKS UNION ALL SELECT " + none +
            ", 'VIEW' AS TABLE_TYPE, NULL AS REMARKS";
    return Run(s, q, {});
  }
  q.sql = "SELECT * FROM standin_sp_tables WHERE 1 = 1";
  q.Like("TABLE_CAT", catalog);
  q.Like("TABLE_SCHEM", schema);
  q.Like("TABLE_NAME", table);
  if (types && !types->empty() && *types != SQL_ALL_TABLE_TYPES) {
    const std::vector<std::string> list = TableTypes(*types);
    q.sql += " AND TABLE_TYPE IN (NULL";
    for (const auto& t : list) {
      q.sql += ", ?";
      q.values.push_back(t);
    }
    q.sql += ")";
  }
  q.sql += " ORDER BY TABLE_TYPE, TABLE_CAT, TABLE_SCHEM, TABLE_NAME";
  return Run(s, q, {});
}

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLTables(SQLHSTMT h, SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                            SQLSMALLINT schemaLength, SQLCHAR* table, SQLSMALLINT tableLength, SQLCHAR* types,
                            SQLSMALLINT typesLength) {
  Stmt* s = StartStatementCall(h);
  if (!s) return SQL_INVALID_HANDLE;
  sqlengine::RoundTrip(sqlengine::Trip::Catalog);
  return Done(*s, Tables(*s, Argument(catalog, catalogLength), Argument(schema, schemaLength),
                         Argument(table, tableLength), Argument(types, typesLength)));
}

SQLRETURN SQL_API SQLColumns(SQLHSTMT h, SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                             SQLSMALLINT schemaLength, SQLCHAR* table, SQLSMALLINT tableLength, SQLCHAR* column,
                             SQLSMALLINT columnLength) {
  Stmt* s = StartStatementCall(h);
  if (!s) return SQL_INVALID_HANDLE;
  sqlengine::RoundTrip(sqlengine::Trip::Catalog);
  CatalogQuery q;
  q.sql = "SELECT * FROM standin_sp_columns WHERE 1 = 1";
  q.Like("TABLE_CAT", Argument(catalog, catalogLength));
  q.Like("TABLE_SCHEM", Argument(schema, schemaLength));
  q.Like("TABLE_NAME", Argument(table, tableLength));
  q.Like("COLUMN_NAME", Argument(column, columnLength));
  q.sql += " ORDER BY TABLE_CAT, TABLE_SCHEM, TABLE_NAME, ORDINAL_POSITION";
  return Done(*s, Run(*s, q, {V, V, V, V, I, V, I, I, I, I, I, V, V, I, I, I, I, V}));
}

SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT h, SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                                 SQLSMALLINT schemaLength, SQLCHAR* table, SQLSMALLINT tableLength) {
  Stmt* s = StartStatementCall(h);
  if (!s) return SQL_INVALID_HANDLE;
  sqlengine::RoundTrip(sqlengine::Trip::Catalog);
  const auto name = Argument(table, tableLength);
  if (!name) return Done(*s, s->Add("HY009", 0, std::string(kMessagePrefix) + "Invalid use of null pointer"));
  CatalogQuery q;
  q.sql = "SELECT * FROM standin_sp_pkeys WHERE 1 = 1";
  q.Like("TABLE_CAT", Argument(catalog, catalogLength));
  q.Like("TABLE_SCHEM", Argument(schema, schemaLength));
  q.Equal("TABLE_NAME", *name);
  q.sql += " ORDER BY TABLE_CAT, TABLE_SCHEM, TABLE_NAME, KEY_SEQ";
  return Done(*s, Run(*s, q, {V, V, V, V, I, V}));
}

SQLRETURN SQL_API SQLStatistics(SQLHSTMT h, SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                                SQLSMALLINT schemaLength, SQLCHAR* table, SQLSMALLINT tableLength, SQLUSMALLINT unique,
                                SQLUSMALLINT) {
  Stmt* s = StartStatementCall(h);
  if (!s) return SQL_INVALID_HANDLE;
  sqlengine::RoundTrip(sqlengine::Trip::Catalog);
  const auto name = Argument(table, tableLength);
  if (!name) return Done(*s, s->Add("HY009", 0, std::string(kMessagePrefix) + "Invalid use of null pointer"));
  if (unique != SQL_INDEX_UNIQUE && unique != SQL_INDEX_ALL)
    return Done(*s, s->Add("HY100", 0, std::string(kMessagePrefix) + "Uniqueness option type out of range"));
  CatalogQuery q;
  q.sql = "SELECT * FROM standin_sp_statistics WHERE 1 = 1";
  q.Like("TABLE_CAT", Argument(catalog, catalogLength));
  q.Like("TABLE_SCHEM", Argument(schema, schemaLength));
  q.Equal("TABLE_NAME", *name);
  if (unique == SQL_INDEX_UNIQUE) q.sql += " AND (NON_UNIQUE = 0 OR TYPE = 0)";
  q.sql += " ORDER BY NON_UNIQUE, TYPE, INDEX_QUALIFIER, INDEX_NAME, ORDINAL_POSITION";
  return Done(*s, Run(*s, q, {V, V, V, I, V, V, I, I, V, V, I, I, V}));
}

}  // extern "C"
