// Disabling and enabling constraints around a bulk load.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "KVCOREDate.h"
#include "KVCOREException.h"
#include "SQLException.h"
#include "SQLSchema.h"
#include "SQLSchemaInternal.h"
#include "SQLBatch.h"
#include "SQLSelect.h"

namespace SQLSchema {
namespace {

struct OracleConstraint {
  std::string name, table, status;
};

// The constraints of user_constraints under `condition`, ordered by type.
std::vector<OracleConstraint> OracleConstraints(SQLStatement& statement, const std::string& condition, bool withTable,
                                                const char* order = " ORDER BY  constraint_type ") {
  char name[31] = {}, table[31] = {}, status[9] = {};
  SQLArraySelect select(statement.Connection());
  select.BindString("constraint_name", name, sizeof name);
  if (withTable) select.BindString("table_name", table, sizeof table);
  select.BindString("status", status, sizeof status);
  select.AddTable("user_constraints");
  select.Where().Append(condition);
  select.AppendTrailing(order);
  select.Execute();
  std::vector<OracleConstraint> out;
  while (select.Fetch()) out.push_back({name, table, status});
  return out;
}

// The base tables as [schema].[name]. Every schema's tables are listed, so the
// schema is part of the name.
std::vector<std::string> SqlServerTables(SQLStatement& statement) {
  char schema[129] = {}, table[129] = {};
  SQLArraySelect select(statement.Connection());
  select.BindString("table_schema", schema, sizeof schema);
  select.BindString("table_name", table, sizeof table);
  select.AddTable("INFORMATION_SCHEMA.TABLES");
  select.Where().Append(
      " table_type = 'BASE TABLE'  AND  table_schema != 'INFORMATION_SCHEMA'  AND  table_name != 'dtproperties' ");
  select.Execute();
  std::vector<std::string> out;
  while (select.Fetch()) out.push_back(QuoteSqlServerName(schema, table));
  return out;
}

}  // namespace

bool DisableAllConstraintsOracle(SQLStatement& statement) {
  // Only the foreign keys: the load writes children before their parents.
  // The keys and NOT NULL checks stay on, so that a row breaking one is
  // refused as it is written, naming its constraint, as on SQL Server, and
  // the key indexes stay where the schema put them (a disabled key loses its
  // index, and ENABLE builds it again in the user's default tablespace).
  for (const auto& c : OracleConstraints(statement, "constraint_type = 'R'", true))
    if (c.status == "ENABLED")
      RunText(statement, "alter table " + QuoteOracleName(c.table) + " disable constraint " + QuoteOracleName(c.name) +
                             " cascade ");
  return true;
}

bool EnableAllConstraintsOracle(SQLStatement& statement) {
  // Foreign keys last: they need their primary or unique key enabled first
  // (by the type letter alone U would follow R).
  for (const auto& c :
       OracleConstraints(statement, "constraint_type in ('C','U','P','R')", true,
                         " ORDER BY  CASE constraint_type WHEN 'R' THEN 1 ELSE 0 END, constraint_type "))
    if (c.status == "DISABLED")
      RunText(statement, "alter table " + QuoteOracleName(c.table) + " enable constraint " + QuoteOracleName(c.name));
  return true;
}

bool DisableAllConstraintsSqlServer(SQLStatement& statement, std::vector<std::string>* failed) {
  if (!VerifiedSqlServer(statement)) return false;
  bool all = true;
  for (const auto& table : SqlServerTables(statement)) {
    try {
      RunText(statement, "ALTER TABLE " + table + " NOCHECK CONSTRAINT ALL");
    } catch (const SQLException&) {
      all = false;  // logged; the other tables are still disabled
      if (failed) failed->push_back(table);
    }
    statement.Reset();
  }
  return all;
}

bool EnableAllConstraintsSqlServer(SQLStatement& statement) {
  if (!VerifiedSqlServer(statement)) return true;
  for (const auto& table : SqlServerTables(statement)) {
    SQLStatement each(statement.Connection());
    // WITH CHECK: the rows loaded while the keys were off are checked, and the
    // keys are trusted again; the server's default for the statement checks nothing.
    RunText(each, "ALTER TABLE " + table + " WITH CHECK CHECK CONSTRAINT ALL");
  }
  return true;
}

bool DisableAllConstraints(SQLStatement& statement, std::vector<std::string>* failed) {
  return statement.Dbms() == SQLDbms::Oracle ? DisableAllConstraintsOracle(statement)
                                             : DisableAllConstraintsSqlServer(statement, failed);
}

bool EnableAllConstraints(SQLStatement& statement) {
  return statement.Dbms() == SQLDbms::Oracle ? EnableAllConstraintsOracle(statement)
                                             : EnableAllConstraintsSqlServer(statement);
}

bool DisableTableConstraints(SQLStatement& statement, const std::string& table) {
  const std::string name = CheckedName(table);
  if (statement.Dbms() == SQLDbms::Oracle) {
    const std::string upper = Upper(name);
    for (const auto& c : OracleConstraints(statement, "constraint_type = 'R' AND table_name = '" + upper + "'", false))
      if (c.status == "ENABLED")
        RunText(statement, "alter table " + upper + " disable constraint " + QuoteOracleName(c.name) + " cascade ");
    return true;
  }
  if (!VerifiedSqlServer(statement)) return false;
  bool ok = true;
  try {
    RunText(statement, "ALTER TABLE " + name + " NOCHECK CONSTRAINT ALL");
  } catch (const SQLException&) {
    ok = false;
  }
  statement.Reset();
  return ok;
}

namespace {

// Runs the text until it succeeds, at most `attempts` times, pausing after
// each failure that another attempt follows.
bool RunWithRetry(SQLStatement& statement, const std::string& text, int attempts, unsigned pauseMilliseconds) {
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    try {
      RunText(statement, text);
      statement.Reset();
      return true;
    } catch (const SQLException&) {
      statement.Reset();
      if (attempt < attempts) KvSleep(pauseMilliseconds);
    }
  }
  return false;
}

}  // namespace

bool DisableTableConstraintsRetry(SQLStatement& statement, const std::string& table, int attempts) {
  const std::string name = CheckedName(table);
  if (statement.Dbms() != SQLDbms::Oracle)
    return RunWithRetry(statement, "ALTER TABLE " + name + " NOCHECK CONSTRAINT ALL", attempts, 5000);
  const std::string upper = Upper(name);
  std::vector<OracleConstraint> constraints;
  try {
    constraints = OracleConstraints(statement, "constraint_type = 'R' AND table_name = '" + upper + "'", false);
  } catch (const SQLException&) {
    // Reported when it was raised; there is nothing to walk.
  }
  bool ok = true;
  for (const auto& c : constraints)
    if (c.status == "ENABLED")
      ok = RunWithRetry(statement, "alter table " + upper + " disable constraint " + QuoteOracleName(c.name), attempts,
                        5);
  return ok;
}

bool LockTables(SQLStatement& statement, const std::vector<std::string>& tables) {
  bool all = true;
  for (const std::string& table : tables) all = LockTable(statement, table) && all;
  return all;
}

bool DropIndexes(SQLStatement& statement, const std::vector<std::pair<std::string, std::string>>& indexes) {
  bool ok = true;
  for (const auto& [index, table] : indexes) {
    try {
      DropIndex(statement, index, table);
    } catch (const KvException&) {
      ok = false;
    }
    statement.Reset();
  }
  return ok;
}

namespace {

// Stops with false at the first table whose operation fails or raises.
bool ForEachTable(SQLStatement& statement, const std::vector<std::string>& tables,
                  bool (*operation)(SQLStatement&, const std::string&)) {
  try {
    for (const std::string& table : tables)
      if (!operation(statement, table)) return false;
    return true;
  } catch (const KvException&) {
    return false;
  }
}

}  // namespace

bool DisableTablesConstraints(SQLStatement& statement, const std::vector<std::string>& tables) {
  return ForEachTable(statement, tables, DisableTableConstraints);
}

bool EnableTablesConstraints(SQLStatement& statement, const std::vector<std::string>& tables) {
  return ForEachTable(statement, tables, EnableTableConstraints);
}

bool EnableTableConstraints(SQLStatement& statement, const std::string& table) {
  const std::string name = CheckedName(table);
  if (statement.Dbms() == SQLDbms::Oracle) {
    for (const auto& c :
         OracleConstraints(statement, "constraint_type = 'R' AND table_name ='" + Upper(name) + "'", false))
      if (c.status == "DISABLED")
        RunText(statement, "alter table " + name + " enable constraint " + QuoteOracleName(c.name));
    return true;
  }
  if (!VerifiedSqlServer(statement)) return false;
  try {
    RunText(statement, "ALTER TABLE " + name + " WITH CHECK CHECK CONSTRAINT ALL");
    return true;
  } catch (const SQLException&) {
    return false;
  }
}

bool LockTable(SQLStatement& statement, const std::string& table) {
  try {
    const std::string name = CheckedName(table);
    if (statement.Dbms() == SQLDbms::Oracle) {
      RunText(statement, "lock table " + name + " in exclusive mode nowait");
    } else {
      // The update lock with a locking cursor holds until the transaction ends.
      SQLSelect select(statement.Connection());
      select.AddColumnText("*");
      select.AddTable(name);
      select.SetUpdateLock();
      select.Execute();
    }
    return true;
  } catch (const SQLException&) {
    return false;
  }
}

bool TruncateTable(SQLStatement& statement, const std::string& table) {
  try {
    const std::string name = CheckedName(table);
    RunText(statement,
            statement.Dbms() == SQLDbms::Oracle ? "TRUNCATE TABLE " + name + " DROP STORAGE" : "delete from " + name);
    return true;
  } catch (const SQLException&) {
    return false;  // the report is in the log
  }
}

}  // namespace SQLSchema
