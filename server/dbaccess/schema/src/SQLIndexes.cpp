// Dropping and creating the indexes of the built-in index list.
#include <cctype>
#include <string>

#include "SQLSchema.h"
#include "SQLSchemaInternal.h"
#include "SQLSelect.h"

namespace SQLSchema {
namespace {

constexpr int32_t kLockTimeout = 1222;
constexpr int32_t kIndexExists = 1913;

bool AllDigits(const char* text) {
  if (*text == '\0') return false;
  for (; *text; ++text)
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  return true;
}

std::string DropIndexOracle(SQLStatement& statement, const std::string& index) {
  const std::string upper = Upper(CheckedName(index));
  char name[31] = {}, table[31] = {}, uniqueness[31] = {}, tablespace[31] = {}, increase[31] = {}, column[31] = {};
  SQLSelect select(statement.Connection());
  select.BindString("i.INDEX_NAME", name, sizeof name);
  select.BindString("i.TABLE_NAME", table, sizeof table);
  select.BindString("i.UNIQUENESS", uniqueness, sizeof uniqueness);
  select.BindString("i.TABLESPACE_NAME", tablespace, sizeof tablespace);
  select.BindString("i.PCT_INCREASE", increase, sizeof increase);
  select.BindString("c.COLUMN_NAME", column, sizeof column);
  select.AddTable("user_indexes i, user_ind_columns c");
  select.Where().Append("i.INDEX_NAME='" + upper + "' AND i.INDEX_NAME = c.INDEX_NAME");
  select.AppendTrailing("ORDER BY c.COLUMN_POSITION");
  select.Execute();
  if (!select.Fetch()) return {};
  // Names from the catalog are quoted; the catalog keeps them in upper case.
  std::string text = std::string("CREATE ") + (std::string(uniqueness) == "UNIQUE" ? "UNIQUE " : "") + "INDEX " +
                     QuoteOracleName(name) + " ON " + QuoteOracleName(table) + " (";
  const std::string space = tablespace, pct = increase;
  bool first = true;
  do {
    text += (first ? "" : ", ") + QuoteOracleName(column) + " ASC";
    first = false;
  } while (select.Fetch());
  text += ")";
  if (!space.empty()) text += " TABLESPACE " + QuoteOracleName(space);
  if (AllDigits(pct.c_str())) text += " STORAGE (PCTINCREASE " + pct + ")";
  RunText(statement, "DROP INDEX " + upper);
  return text;
}

std::string DropIndexSqlServer(SQLStatement& statement, const std::string& index, const std::string& table) {
  if (!VerifiedSqlServer(statement)) return {};
  const std::string indexName = CheckedName(index), tableName = CheckedName(table);
  std::string text;
  try {
    int32_t indid = 0;
    char group[129] = {};
    {
      SQLSelect select(statement.Connection());
      select.BindLong("sysindexes.indid", &indid, 0);
      select.BindString("groupname", group, sizeof group);
      select.AddTable("sysindexes, sysfilegroups");
      // Only indexes that are neither unique (2) nor primary keys (2048).
      select.Where().Append("sysindexes.groupid = sysfilegroups.groupid AND sysindexes.name='" + indexName +
                            "' AND sysindexes.status & 2=0 AND sysindexes.status & 2048=0");
      select.Execute();
      if (!select.Fetch()) return {};
    }
    std::string columns;
    for (int k = 1;; ++k) {
      char column[129] = {};
      SQLSelect select(statement.Connection());
      select.BindString("index_col('" + tableName + "', " + std::to_string(indid) + ", " + std::to_string(k) + ")",
                        column, sizeof column);
      select.AddTable("sysusers");
      select.Where().Append("uid=0");
      select.Execute();
      if (!select.Fetch() || column[0] == '\0') break;
      columns += (columns.empty() ? "" : ",") + QuoteSqlServerName("", column);
    }
    text = "create index " + indexName + " on " + tableName + "(" + columns + ") on " + QuoteSqlServerName("", group);
    RunText(statement, "drop index " + tableName + "." + indexName);
    statement.Connection()->Commit();
  } catch (const SQLException& e) {
    if (e.NativeCode() != kLockTimeout) throw;
  }
  return text;
}

// Whether the index exists; SQL Server's sysindexes, Oracle's user_indexes.
bool IndexExists(SQLStatement& statement, const std::string& index) {
  char name[129] = {};
  SQLSelect select(statement.Connection());
  if (statement.Dbms() == SQLDbms::Oracle) {
    select.BindString("INDEX_NAME", name, 31);
    select.AddTable("user_indexes");
    select.Where().Append("INDEX_NAME='" + Upper(index) + "'");
  } else {
    select.BindString("name", name, sizeof name);
    select.AddTable("sysindexes");
    select.Where().Append("name='" + index + "'");
  }
  select.Execute();
  return select.Fetch();
}

}  // namespace

std::string DropIndex(SQLStatement& statement, const std::string& index, const std::string& table) {
  return statement.Dbms() == SQLDbms::Oracle ? DropIndexOracle(statement, index)
                                             : DropIndexSqlServer(statement, index, table);
}

void ExecuteIndexDdl(SQLStatement& statement, const std::string& index, const std::string& text) {
  const std::string name = CheckedName(index);
  if (statement.Dbms() == SQLDbms::Oracle) {
    if (!IndexExists(statement, name) && !text.empty()) RunText(statement, text);
    return;
  }
  if (!VerifiedSqlServer(statement) || text.empty()) return;
  // Asking first keeps the expected "exists already" out of the error log
  // and away from the rollback that every server error brings.
  if (IndexExists(statement, name)) return;
  try {
    RunText(statement, text);
    statement.Connection()->Commit();
  } catch (const SQLException& e) {
    if (e.NativeCode() != kIndexExists) throw;
  }
}

}  // namespace SQLSchema

std::string CreateIndexText(bool oracle, int vendorVerified, const std::string& table, const SQLIndexRow& row) {
  std::string text =
      std::string("create ") + (row.unique == 1 ? "unique " : "") + " index " + row.name + " on " + table + row.columns;
  if (oracle)
    text += " tablespace XRV_INDEX storage ( pctincrease 50 )";
  else if (vendorVerified == 1)
    text += " on XRV_INDEX ";
  return text;
}

void CreateIndex(const std::string& table, const SQLIndexRow& row) {
  SQLStatement statement(SQLConnection::Current());
  const bool oracle = statement.Dbms() == SQLDbms::Oracle;
  const int verified = statement.Connection() ? statement.Connection()->VendorVerified() : 0;
  SQLSchema::ExecuteIndexDdl(statement, row.name, CreateIndexText(oracle, verified, table, row));
}

void DropIndexesOfTable(const std::string& table) {
  const SQLIndexTable* entry = SQLFindIndexTable(table);
  if (entry == nullptr) return;
  for (int i = 0; i < entry->count; ++i) {
    SQLStatement statement(SQLConnection::Current());
    SQLSchema::DropIndex(statement, entry->first[i].name, table);
  }
}

void CreateIndexesOfTable(const std::string& table) {
  const SQLIndexTable* entry = SQLFindIndexTable(table);
  if (entry == nullptr) return;
  for (int i = 0; i < entry->count; ++i) CreateIndex(entry->name, entry->first[i]);
}

void DropNamedIndex(const std::string& index, const std::string& table) {
  SQLStatement statement(SQLConnection::Current());
  SQLSchema::DropIndex(statement, index, table);
}

void CreateNamedIndex(const std::string& table, const std::string& index) {
  const SQLIndexTable* entry = SQLFindIndexTable(table);
  if (entry == nullptr) return;
  for (int i = 0; i < entry->count; ++i)
    if (index == entry->first[i].name) CreateIndex(entry->name, entry->first[i]);
}

void DropAllIndexes() {
  for (const auto& entry : SQLIndexTables()) DropIndexesOfTable(entry.name);
}

void CreateAllIndexes() {
  for (const auto& entry : SQLIndexTables()) CreateIndexesOfTable(entry.name);
}
