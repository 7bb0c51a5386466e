#pragma once
// The database routines with which the scheduling engines reserve tables (the
// lock table M_LOCK), report progress (the monitor tables) and mark the
// schema version. The `kind` arguments take a KvEngineKind or a KvMonitorKind
// as each routine says; the two number the engines differently.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class SQLConnection;

enum KvEngineKind : int {
  KvEngineScheduling = 0,
  KvEngineRecommendation = 1,
  KvEngineLevelling = 2,
};

// The monitor tables: M_SCHMONITOR, M_LVLMONITOR, M_RCMMONITOR, M_RPTMONITOR, M_GNTMONITOR.
enum KvMonitorKind : int {
  KvMonitorScheduling = 0,
  KvMonitorLevelling = 1,
  KvMonitorRecommendation = 2,
  KvMonitorReports = 3,
  KvMonitorGantt = 4,
};

// "SCH_SERVER", "RCM_SERVER", "LVL_SERVER" for the engine kinds; throws
// KvException for another kind.
const char* EngineName(int kind);

// One M_LOCK row per table for the engine, in one transaction that is
// committed; on a row that cannot be inserted the transaction is rolled back
// and false returned.
bool ReserveEngineTables(int kind, SQLConnection& connection, const std::vector<std::string>& tables);
// Deletes the engine's M_LOCK rows (the caller commits).
void ReleaseEngineTables(int kind, SQLConnection& connection);

// Sets NEWMESSAGE to 1 on the monitor row of the monitor kind with the id;
// KvMonitorReports also needs the report name, compared without case. False
// for a bad kind or an empty report name of KvMonitorReports.
bool SetMonitorNewMessage(int kind, const std::string& reportName, int32_t monitorId, SQLConnection& connection);
// Inserts a M_MSGMONITOR row (new id, now cut to the minute, type, the
// description cut to 249 characters, the monitor's id) and flags the monitor.
bool AddMonitorMessage(int kind, int32_t messageType, const std::string& description, int32_t monitorId,
                       SQLConnection& connection, const std::string& reportName = "");

// Sets the column (an identifier) of every M_XRVVERSION row to the program's
// version and commits.
void WriteSchemaVersion(const std::string& column, SQLConnection& connection);

// Deletes the messages older than 30 days of the monitor kind's other
// monitors, then the kind's monitors that have no message left and whose
// JOBSTATUS is none of 11, 0, 1, 2, 3, 4, 7 (the caller commits). `now` is the
// wall clock.
void PurgeMonitorMessages(int32_t monitorId, int kind, SQLConnection& connection, int32_t now);

// Whether an engine of the monitor kind (KvMonitorScheduling, KvMonitorLevelling
// or KvMonitorRecommendation) may start: always when
// ignoreInProcess; else not while M_LOCK holds a row of `exclusiveEngine`,
// nor while too many monitors of the scheduling, levelling and recommendation
// engines are busy (JOBSTATUS none of 11, 0, 6, 5, 8, 10, 9): strict allows one
// of the kind's own table and none of the others, otherwise none at all. Any
// exception gives false. The first form reads "ignoreinprocess" from the
// configuration.
bool EngineMayRun(bool strict, int kind, SQLConnection& connection, const std::string& exclusiveEngine);
bool EngineMayRun(bool strict, int kind, SQLConnection& connection, const std::string& exclusiveEngine,
                  bool ignoreInProcess);

// Reserves the tables and locks each; on a failed lock the reservation is
// released again (and committed) and false returned.
bool LockEngineTables(int kind, SQLConnection& connection, const std::vector<std::string>& tables);

// An index of the built-in list: (index name, table).
using KvEngineIndex = std::pair<std::string, std::string>;

// Up to system parameter 176 attempts (at least 1), each: reserve and lock the
// tables, drop the indexes, disable the constraint tables' constraints, commit
// and lock again. A failed attempt re-creates what it dropped, enables what it
// disabled, releases the reservation and waits a second before the next one.
// The connection must be the current one (the index operations use it).
bool StartEngineWithRetry(int kind, SQLConnection& connection, const std::vector<std::string>& tables,
                          const std::vector<KvEngineIndex>& indexes, const std::vector<std::string>& constraintTables);
// Re-creates the indexes from the list, enables the tables' constraints and
// releases the reservation (the caller commits).
void StopEngine(int kind, SQLConnection& connection, const std::vector<KvEngineIndex>& indexes,
                const std::vector<std::string>& constraintTables);

// The list form: one M_MSGMONITOR row per (message type, description), in
// batches of 1000; the monitor is flagged when the list is not empty.
bool AddMonitorMessages(int kind, const std::vector<std::pair<int32_t, std::string>>& messages, int32_t monitorId,
                        SQLConnection& connection, const std::string& reportName = "");

// After the crash of the engine of the engine kind: its monitor rows whose
// JOBSTATUS is one of an engine's run phases (1, 2, 3) get 4, then StopEngine
// with the engine's lists, and commits; rolls back and returns false on an
// exception.
bool ResetEngineMonitors(int kind, SQLConnection& connection, const std::vector<KvEngineIndex>& indexes,
                         const std::vector<std::string>& constraintTables);
