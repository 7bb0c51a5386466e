// Dropping and creating the indexes of the built-in index list.
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SQLBatch.h"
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

// The names as an IN list of literals; each name passed CheckedName.
std::string NameList(const std::vector<std::string>& names, bool upper) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "'" : ", '") + (upper ? Upper(name) : name) + "'";
  return list;
}

// Rows per fetch of the catalogue reads: the index list fits in two arrays.
constexpr int32_t kCatalogRows = 256;
// SQL Server's limit of key columns of an index.
constexpr int kMaxKeyColumns = 16;

// The create texts of the named indexes, in the order of the names (empty:
// no such index), read in one query; the drops follow, one per found index.
std::vector<std::string> DropIndexesOracle(SQLStatement& statement, const std::vector<std::string>& indexes) {
  std::vector<std::string> upper;
  for (const std::string& index : indexes) upper.push_back(Upper(CheckedName(index)));
  std::map<std::string, std::string> texts;
  {
    char name[31] = {}, table[31] = {}, uniqueness[31] = {}, tablespace[31] = {}, increase[31] = {}, column[31] = {};
    SQLArraySelect select(statement.Connection());
    select.BindString("i.INDEX_NAME", name, sizeof name);
    select.BindString("i.TABLE_NAME", table, sizeof table);
    select.BindString("i.UNIQUENESS", uniqueness, sizeof uniqueness);
    select.BindString("i.TABLESPACE_NAME", tablespace, sizeof tablespace);
    select.BindString("i.PCT_INCREASE", increase, sizeof increase);
    select.BindString("c.COLUMN_NAME", column, sizeof column);
    select.AddTable("user_indexes i, user_ind_columns c");
    // The index of an enabled key enforces it and cannot be dropped; it stays,
    // as SQL Server's key indexes do.
    select.Where().Append("i.INDEX_NAME IN (" + NameList(upper, false) +
                          ") AND i.INDEX_NAME = c.INDEX_NAME AND i.INDEX_NAME NOT IN (SELECT index_name FROM "
                          "user_constraints WHERE constraint_type IN ('P', 'U') AND status = 'ENABLED' AND "
                          "index_name IS NOT NULL)");
    select.AppendTrailing("ORDER BY i.INDEX_NAME, c.COLUMN_POSITION");
    select.Execute(kCatalogRows);
    std::string current, tail;
    const auto finish = [&] {
      if (!current.empty()) texts[current] += ")" + tail;
    };
    while (select.Fetch()) {
      if (current != name) {
        finish();
        current = name;
        // Names from the catalog are quoted; the catalog keeps them in upper case.
        texts[current] = std::string("CREATE ") + (std::string(uniqueness) == "UNIQUE" ? "UNIQUE " : "") + "INDEX " +
                         QuoteOracleName(name) + " ON " + QuoteOracleName(table) + " (" + QuoteOracleName(column) +
                         " ASC";
        const std::string space = tablespace, pct = increase;
        tail.clear();
        if (!space.empty()) tail += " TABLESPACE " + QuoteOracleName(space);
        if (AllDigits(pct.c_str())) tail += " STORAGE (PCTINCREASE " + pct + ")";
      } else {
        texts[current] += ", " + QuoteOracleName(column) + " ASC";
      }
    }
    finish();
  }
  std::vector<std::string> result;
  for (const std::string& index : upper) {
    const auto it = texts.find(index);
    result.push_back(it == texts.end() ? std::string() : it->second);
    if (it != texts.end()) {
      RunText(statement, "DROP INDEX " + index);
      texts.erase(it);  // a name listed twice is dropped once
    }
  }
  return result;
}

struct SqlServerIndex {
  std::string group, columns;
};

// A table and the names of its indexes to drop.
using TableIndexes = std::pair<std::string, std::vector<std::string>>;

// One table's part of the catalogue query: its droppable (neither unique
// (2) nor primary-key (2048)) indexes among the names, file group and key columns.
std::string DroppableSelect(const TableIndexes& t) {
  std::string text = "SELECT sysindexes.name,groupname";
  for (int k = 1; k <= kMaxKeyColumns; ++k)
    text += ",index_col('" + t.first + "', sysindexes.indid, " + std::to_string(k) + ")";
  return text + " FROM sysindexes,sysfilegroups WHERE " + "sysindexes.groupid = sysfilegroups.groupid AND " +
         "sysindexes.name IN (" + NameList(t.second, false) +
         ") AND sysindexes.status & 2=0 AND sysindexes.status & 2048=0";
}

// The droppable indexes of the tables, by upper-cased name: one query, the
// tables' selects joined by UNION ALL.
std::map<std::string, SqlServerIndex> FindDroppableSqlServer(SQLStatement& statement,
                                                             const std::vector<TableIndexes>& tables) {
  char name[129] = {}, group[129] = {};
  char columns[kMaxKeyColumns][129] = {};
  SQLArraySelect select(statement.Connection());
  select.BindString("sysindexes.name", name, sizeof name);
  select.BindString("groupname", group, sizeof group);
  for (int k = 0; k < kMaxKeyColumns; ++k)
    select.BindString("index_col('" + tables.front().first + "', sysindexes.indid, " + std::to_string(k + 1) + ")",
                      columns[k], sizeof columns[k]);
  select.AddTable("sysindexes, sysfilegroups");
  const std::string first = DroppableSelect(tables.front());
  select.Where().Append(first.substr(first.find(" WHERE ") + 7));
  std::string rest;
  for (size_t i = 1; i < tables.size(); ++i) rest += " UNION ALL " + DroppableSelect(tables[i]);
  if (!rest.empty()) select.AppendTrailing(rest);
  select.Execute(kCatalogRows);
  std::map<std::string, SqlServerIndex> found;
  while (select.Fetch()) {
    SqlServerIndex x{group, {}};
    for (int k = 0; k < kMaxKeyColumns && columns[k][0] != '\0'; ++k)
      x.columns += (x.columns.empty() ? "" : ",") + QuoteSqlServerName("", columns[k]);
    found.emplace(Upper(name), std::move(x));  // the first row of a name, as a lookup by name reads it
  }
  return found;
}

// Drops the droppable indexes of each table in turn, each with its commit;
// the create texts by table, in the order of its names (empty: not dropped).
std::vector<std::vector<std::string>> DropIndexesSqlServer(SQLStatement& statement,
                                                           const std::vector<TableIndexes>& indexes) {
  std::vector<std::vector<std::string>> result;
  for (const auto& [table, names] : indexes) result.emplace_back(names.size());
  if (!VerifiedSqlServer(statement)) return result;
  // Every name is checked before anything is dropped.
  std::vector<TableIndexes> checked;
  for (const auto& [table, names] : indexes) {
    std::vector<std::string> ok;
    for (const std::string& index : names) ok.push_back(CheckedName(index));
    if (!ok.empty()) checked.emplace_back(CheckedName(table), std::move(ok));
  }
  if (checked.empty()) return result;
  std::map<std::string, SqlServerIndex> found;
  try {
    found = FindDroppableSqlServer(statement, checked);
  } catch (const SQLException& e) {
    if (e.NativeCode() != kLockTimeout) throw;
    return result;
  }
  size_t at = 0;
  for (size_t t = 0; t < indexes.size(); ++t) {
    if (indexes[t].second.empty()) continue;
    const auto& [tableName, names] = checked[at++];
    for (size_t i = 0; i < names.size(); ++i) {
      const auto it = found.find(Upper(names[i]));
      if (it == found.end()) continue;
      try {
        const std::string text = "create index " + names[i] + " on " + tableName + "(" + it->second.columns + ") on " +
                                 QuoteSqlServerName("", it->second.group);
        RunText(statement, "drop index " + tableName + "." + names[i]);
        statement.Connection()->Commit();
        result[t][i] = text;
      } catch (const SQLException& e) {
        if (e.NativeCode() != kLockTimeout) throw;
      }
      found.erase(it);  // a name listed twice is dropped once
    }
  }
  return result;
}

// Which of the named indexes exist (upper-cased names); SQL Server's
// sysindexes, Oracle's user_indexes; one query.
std::set<std::string> ExistingIndexes(SQLStatement& statement, const std::vector<std::string>& indexes) {
  std::set<std::string> existing;
  if (indexes.empty()) return existing;
  char name[129] = {};
  SQLArraySelect select(statement.Connection());
  if (statement.Dbms() == SQLDbms::Oracle) {
    select.BindString("INDEX_NAME", name, 31);
    select.AddTable("user_indexes");
    select.Where().Append("INDEX_NAME IN (" + NameList(indexes, true) + ")");
  } else {
    select.BindString("name", name, sizeof name);
    select.AddTable("sysindexes");
    select.Where().Append("name IN (" + NameList(indexes, false) + ")");
  }
  select.Execute(kCatalogRows);
  while (select.Fetch()) existing.insert(Upper(name));
  return existing;
}

// Runs a create-index text of an index found absent.
void RunIndexDdl(SQLStatement& statement, const std::string& text) {
  if (text.empty()) return;
  if (statement.Dbms() == SQLDbms::Oracle) {
    RunText(statement, text);
    return;
  }
  if (!VerifiedSqlServer(statement)) return;
  try {
    RunText(statement, text);
    statement.Connection()->Commit();
  } catch (const SQLException& e) {
    if (e.NativeCode() != kIndexExists) throw;
  }
}

std::vector<std::vector<std::string>> DropIndexLists(SQLStatement& statement,
                                                     const std::vector<TableIndexes>& indexes) {
  if (statement.Dbms() != SQLDbms::Oracle) return DropIndexesSqlServer(statement, indexes);
  // Oracle's catalogue names each index's table: one query for all the names.
  std::vector<std::string> all;
  for (const auto& [table, names] : indexes) all.insert(all.end(), names.begin(), names.end());
  const std::vector<std::string> texts = DropIndexesOracle(statement, all);
  std::vector<std::vector<std::string>> result;
  size_t at = 0;
  for (const auto& [table, names] : indexes) {
    result.emplace_back(texts.begin() + static_cast<std::ptrdiff_t>(at),
                        texts.begin() + static_cast<std::ptrdiff_t>(at + names.size()));
    at += names.size();
  }
  return result;
}

// The names of a table's rows of the index list.
std::vector<std::string> NamesOf(const SQLIndexTable& entry) {
  std::vector<std::string> names;
  for (int i = 0; i < entry.count; ++i) names.emplace_back(entry.first[i].name);
  return names;
}

}  // namespace

std::string DropIndex(SQLStatement& statement, const std::string& index, const std::string& table) {
  return DropIndexLists(statement, {{table, {index}}}).front().front();
}

void ExecuteIndexDdl(SQLStatement& statement, const std::string& index, const std::string& text) {
  const std::string name = CheckedName(index);
  if (text.empty() || (statement.Dbms() != SQLDbms::Oracle && !VerifiedSqlServer(statement))) return;
  // Asking first keeps the expected "exists already" out of the error log
  // and away from the rollback that every server error brings.
  if (!ExistingIndexes(statement, {name}).empty()) return;
  RunIndexDdl(statement, text);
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

void DropIndexesOfTable(const std::string& table) { DropIndexesOfTables({table}); }

void CreateIndexesOfTable(const std::string& table) { CreateIndexesOfTables({table}, {}); }

// The tables' indexes in one catalogue query, then one statement per index.
void DropIndexesOfTables(const std::vector<std::string>& tables) {
  std::vector<SQLSchema::TableIndexes> indexes;
  for (const std::string& table : tables)
    if (const SQLIndexTable* entry = SQLFindIndexTable(table)) indexes.emplace_back(table, SQLSchema::NamesOf(*entry));
  if (indexes.empty()) return;
  SQLStatement statement(SQLConnection::Current());
  SQLSchema::DropIndexLists(statement, indexes);
}

void CreateIndexesOfTables(const std::vector<std::string>& tables,
                           const std::function<void(const std::string&)>& afterTable) {
  std::vector<std::string> names;
  for (const std::string& table : tables)
    if (const SQLIndexTable* entry = SQLFindIndexTable(table))
      for (int i = 0; i < entry->count; ++i) names.push_back(SQLSchema::CheckedName(entry->first[i].name));
  SQLStatement statement(SQLConnection::Current());
  const bool oracle = statement.Dbms() == SQLDbms::Oracle;
  const bool runs = !names.empty() && (oracle || SQLSchema::VerifiedSqlServer(statement));
  const int verified = statement.Connection() ? statement.Connection()->VendorVerified() : 0;
  const std::set<std::string> existing = runs ? SQLSchema::ExistingIndexes(statement, names) : std::set<std::string>{};
  for (const std::string& table : tables) {
    const SQLIndexTable* entry = SQLFindIndexTable(table);
    for (int i = 0; runs && entry && i < entry->count; ++i)
      if (!existing.count(SQLSchema::Upper(entry->first[i].name)))
        SQLSchema::RunIndexDdl(statement, CreateIndexText(oracle, verified, entry->name, entry->first[i]));
    if (afterTable) afterTable(table);
  }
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
