#include "KvEngineTables.h"

#include <algorithm>
#include <cstring>

#include "KVCOREDate.h"
#include "KVCOREException.h"
#include "KVCORELogSink.h"
#include "KvDbUtilities.h"
#include "SQLBatch.h"
#include "SQLConnection.h"
#include "SQLException.h"
#include "SQLModify.h"
#include "SQLSelect.h"
#include "SQLValue.h"
#include "SQLParamTables.h"
#include "SQLSchema.h"
#include "SQLStatement.h"
#include "SQLText.h"

namespace {

struct MonitorTable {
  const char* table;
  const char* idColumn;
};

// By KvMonitorKind.
constexpr MonitorTable kMonitors[] = {
    {"M_SCHMONITOR", "SCHMONITORID"}, {"M_LVLMONITOR", "LVLMONITORID"}, {"M_RCMMONITOR", "RCMMONITORID"},
    {"M_RPTMONITOR", "JOBID"},        {"M_GNTMONITOR", "GNTMONITORID"},
};
static_assert(sizeof kMonitors / sizeof kMonitors[0] == KvMonitorGantt + 1);

bool IsMonitorKind(int kind) { return kind >= KvMonitorScheduling && kind <= KvMonitorGantt; }

// JOBSTATUS values by what these routines do with them: an engine's run
// phases, which its crash leaves behind and a reset turns into
// kJobStatusReset; the statuses of monitors that do not count as busy; and
// those of monitors that a purge keeps.
constexpr const char* kJobStatusRunning = "1,2,3";
constexpr int kJobStatusReset = 4;
constexpr const char* kJobStatusNotBusy = "11,0,6,5,8,10,9";
constexpr const char* kJobStatusKept = "11,0,1,2,3,4,7";

// The longest text a M_LOCK column takes.
constexpr size_t kLockText = 101;

void CopyBounded(const std::string& text, char* buffer, size_t size) { CopyStringToBuffer(text.c_str(), buffer, size); }

}  // namespace

namespace {

int EngineKindChecked(int kind) {
  if (kind < KvEngineScheduling || kind > KvEngineLevelling)
    throw KvException("Unknown engine kind " + std::to_string(kind), false);
  return kind;
}

}  // namespace

const char* EngineName(int kind) {
  static const char* const names[] = {"SCH_SERVER", "RCM_SERVER", "LVL_SERVER"};
  return names[EngineKindChecked(kind)];
}

bool ReserveEngineTables(int kind, SQLConnection& connection, const std::vector<std::string>& tables) {
  char engine[kLockText + 1];
  CopyBounded(EngineName(kind), engine, sizeof engine);
  char table[kLockText + 1];
  try {
    for (const std::string& name : tables) {
      CopyBounded(name, table, sizeof table);
      SQLInsert insert(&connection);
      insert.AddTable("M_LOCK");
      insert.SetIdColumn("lockid");
      insert.SetString("TABLENAME", table, kLockText);
      insert.SetString("ENGINE", engine, kLockText);
      insert.Execute();
    }
  } catch (const KvException& e) {
    KvLogLine(std::string("The tables of ") + engine + " could not be reserved: " + e.what());
    connection.Rollback();
    return false;
  }
  return connection.Commit();
}

void ReleaseEngineTables(int kind, SQLConnection& connection) {
  char engine[kLockText + 1];
  CopyBounded(EngineName(kind), engine, sizeof engine);
  SQLDelete remove(&connection);
  remove.AddTable("M_LOCK");
  remove.Where().Append("M_LOCK.ENGINE = ").BindString(engine, kLockText);
  remove.Execute();
}

bool SetMonitorNewMessage(int kind, const std::string& reportName, int32_t monitorId, SQLConnection& connection) {
  if (!IsMonitorKind(kind)) return false;
  if (kind == KvMonitorReports && reportName.empty()) return false;
  const MonitorTable& monitor = kMonitors[kind];
  char name[kLockText + 1];
  CopyBounded(reportName, name, sizeof name);
  SQLUpdate update(&connection);
  update.SetIntText("NEWMESSAGE", 1);
  update.AddTable(monitor.table);
  update.Where().Append(std::string(monitor.idColumn) + " = ").AppendInt(monitorId);
  // The report name is bound, never pasted into the text.
  if (kind == KvMonitorReports)
    update.Where().Append(" AND UPPER(M_RPTMONITOR.REPORTNAME) = UPPER(").BindString(name, kLockText).Append(")");
  update.Execute();
  return true;
}

namespace {

// The columns every message row shares: a new id, now cut to the minute and
// the monitor's id.
void SetMessageColumns(SQLInsert& insert, int kind, int32_t monitorId) {
  const KvDateTime now = KvDateTime::Now();
  insert.AddTable("M_MSGMONITOR");
  insert.SetIdColumn("MSGMONITORID");
  insert.SetDateLiteral("MSGDATE", now.Value() - now.Value() % 60);
  insert.SetIntText(kMonitors[kind].idColumn, monitorId);
}

}  // namespace

bool AddMonitorMessage(int kind, int32_t messageType, const std::string& description, int32_t monitorId,
                       SQLConnection& connection, const std::string& reportName) {
  if (!IsMonitorKind(kind)) return false;
  char text[250];
  CopyText250(description.c_str(), text);
  SQLInsert insert(&connection);
  SetMessageColumns(insert, kind, monitorId);
  insert.SetIntText("MSGTYPE", messageType);
  insert.SetString("MSGDESCRIPTION", text, 250);
  insert.Execute();
  return SetMonitorNewMessage(kind, reportName, monitorId, connection);
}

bool AddMonitorMessages(int kind, const std::vector<std::pair<int32_t, std::string>>& messages, int32_t monitorId,
                        SQLConnection& connection, const std::string& reportName) {
  if (!IsMonitorKind(kind)) return false;
  if (messages.empty()) return true;
  int32_t type = 0;
  char text[250];
  {
    SQLBatchInsert insert(&connection);
    SetMessageColumns(insert, kind, monitorId);
    insert.SetInt("MSGTYPE", &type);
    insert.SetString("MSGDESCRIPTION", text, 250);
    for (const auto& [messageType, description] : messages) {
      type = messageType;
      CopyText250(description.c_str(), text);
      insert.AddRow(1000);
    }
    insert.Flush();
  }
  return SetMonitorNewMessage(kind, reportName, monitorId, connection);
}

void WriteSchemaVersion(const std::string& column, SQLConnection& connection) {
  if (!SQLIsIdentifier(column)) throw SQLException("Not a column name: " + column, 0);
  SQLUpdate update(&connection);
  update.SetQuotedText(column, GetProgramVersion().c_str());
  update.AddTable("M_XRVVERSION");
  update.Execute();
  connection.Commit();
}

void PurgeMonitorMessages(int32_t monitorId, int kind, SQLConnection& connection, int32_t now) {
  if (!IsMonitorKind(kind)) return;
  const MonitorTable& monitor = kMonitors[kind];
  const std::string id = monitor.idColumn;
  SQLDate oldest(now - 2592000, connection.Dbms());
  SQLDelete messages(&connection);
  messages.AddTable("M_MSGMONITOR");
  messages.Where().Append(id + " <> ").AppendInt(monitorId).Append(" AND MSGDATE < ").BindDate(&oldest);
  messages.Execute();
  SQLDelete monitors(&connection);
  monitors.AddTable(monitor.table);
  monitors.Where().Append("JOBSTATUS NOT IN (" + std::string(kJobStatusKept) +
                          ") AND NOT EXISTS (SELECT 1 FROM M_MSGMONITOR WHERE "
                          "M_MSGMONITOR." +
                          id + " = " + monitor.table + "." + id + ")");
  monitors.Execute();
}

namespace {

int64_t CountRows(SQLConnection& connection, const std::string& table, const std::string& condition,
                  char* bound = nullptr, int32_t boundLength = 0) {
  int32_t count = 0;
  SQLSelect select(&connection);
  select.BindInt("COUNT(*)", &count, 0);
  select.AddTable(table);
  select.Where().Append(condition);
  if (bound) select.Where().BindString(bound, boundLength);
  select.Execute();
  if (!select.Fetch()) return 0;
  return count;
}

}  // namespace

bool EngineMayRun(bool strict, int kind, SQLConnection& connection, const std::string& exclusiveEngine,
                  bool ignoreInProcess) {
  if (ignoreInProcess) return true;
  try {
    char engine[kLockText + 1];
    CopyBounded(exclusiveEngine, engine, sizeof engine);
    if (CountRows(connection, "M_LOCK", "ENGINE = ", engine, kLockText) > 0) return false;
    // The three engines' monitors.
    for (int table = KvMonitorScheduling; table <= KvMonitorRecommendation; ++table) {
      const int64_t busy =
          CountRows(connection, kMonitors[table].table, "JOBSTATUS NOT IN (" + std::string(kJobStatusNotBusy) + ")");
      const int64_t allowed = strict && table == kind ? 1 : 0;
      if (busy > allowed) return false;
    }
    return true;
  } catch (const KvException&) {
    return false;
  }
}

bool EngineMayRun(bool strict, int kind, SQLConnection& connection, const std::string& exclusiveEngine) {
  return EngineMayRun(strict, kind, connection, exclusiveEngine,
                      KvConfiguration::Instance().GetBool("ignoreinprocess", false));
}

namespace {

bool LockAll(SQLConnection& connection, const std::vector<std::string>& tables) {
  SQLStatement statement(&connection);
  return SQLSchema::LockTables(statement, tables);
}

void CreateListedIndexes(const std::vector<KvEngineIndex>& indexes) {
  for (const auto& [index, table] : indexes) CreateNamedIndex(table, index);
}

}  // namespace

bool LockEngineTables(int kind, SQLConnection& connection, const std::vector<std::string>& tables) {
  if (!ReserveEngineTables(kind, connection, tables)) return false;
  if (LockAll(connection, tables)) return true;
  connection.Rollback();
  ReleaseEngineTables(kind, connection);
  connection.Commit();
  return false;
}

bool StartEngineWithRetry(int kind, SQLConnection& connection, const std::vector<std::string>& tables,
                          const std::vector<KvEngineIndex>& indexes, const std::vector<std::string>& constraintTables) {
  const int attempts = std::max(1, static_cast<int>(GetSysParamInt(176)));
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    std::vector<std::pair<std::string, std::string>> dropped;  // (index, create text)
    bool disabled = false;
    bool ok = false;
    try {
      if (LockEngineTables(kind, connection, tables)) {
        SQLStatement statement(&connection);
        for (const auto& [index, table] : indexes) {
          std::string text = SQLSchema::DropIndex(statement, index, table);
          statement.Reset();
          if (!text.empty()) dropped.emplace_back(index, std::move(text));
        }
        disabled = true;
        ok = SQLSchema::DisableTablesConstraints(statement, constraintTables) && connection.Commit() &&
             LockAll(connection, tables);
      }
    } catch (const KvException& e) {
      KvLogLine(std::string("Start of ") + EngineName(kind) + " failed: " + e.what());
    }
    if (ok) return true;
    try {
      connection.Rollback();
      SQLStatement statement(&connection);
      for (const auto& [index, text] : dropped) SQLSchema::ExecuteIndexDdl(statement, index, text);
      if (disabled) SQLSchema::EnableTablesConstraints(statement, constraintTables);
      ReleaseEngineTables(kind, connection);
      connection.Commit();
    } catch (const KvException& e) {
      KvLogLine(std::string("Undoing the start of ") + EngineName(kind) + " failed: " + e.what());
    }
    if (attempt < attempts) KvSleep(1000);
  }
  return false;
}

void StopEngine(int kind, SQLConnection& connection, const std::vector<KvEngineIndex>& indexes,
                const std::vector<std::string>& constraintTables) {
  CreateListedIndexes(indexes);
  SQLStatement statement(&connection);
  SQLSchema::EnableTablesConstraints(statement, constraintTables);
  ReleaseEngineTables(kind, connection);
}

bool ResetEngineMonitors(int kind, SQLConnection& connection, const std::vector<KvEngineIndex>& indexes,
                         const std::vector<std::string>& constraintTables) {
  static constexpr KvMonitorKind kMonitorOfEngine[] = {KvMonitorScheduling, KvMonitorRecommendation,
                                                       KvMonitorLevelling};  // by KvEngineKind
  try {
    const MonitorTable& monitor = kMonitors[kMonitorOfEngine[EngineKindChecked(kind)]];
    SQLUpdate update(&connection);
    update.SetIntText("JOBSTATUS", kJobStatusReset);
    update.AddTable(monitor.table);
    update.Where().Append(std::string("JOBSTATUS IN (") + kJobStatusRunning + ")");
    update.Execute();
    StopEngine(kind, connection, indexes, constraintTables);
    return connection.Commit();
  } catch (const KvException& e) {
    KvLogLine(std::string("Reset of the engine's monitors failed: ") + e.what());
    connection.Rollback();
    return false;
  }
}
