#pragma once
// The database routines with which the scheduling engines reserve tables (the
// lock table M_LOCK), report progress (the monitor tables) and mark the
// schema version. Kinds: 0 scheduling, 1 recommendation, 2 levelling engine;
// monitor kinds add 3 reports and 4 Gantt.
#include <cstdint>
#include <string>
#include <vector>

class SQLConnection;

// "SCH_SERVER", "RCM_SERVER", "LVL_SERVER" for engine kinds 0, 1, 2; throws
// KvException for another kind.
const char* EngineName(int kind);

// One M_LOCK row per table for the engine, in one transaction that is
// committed; on a row that cannot be inserted the transaction is rolled back
// and false returned.
bool ReserveEngineTables(int kind, SQLConnection& connection, const std::vector<std::string>& tables);
// Deletes the engine's M_LOCK rows (the caller commits).
void ReleaseEngineTables(int kind, SQLConnection& connection);

// Sets NEWMESSAGE to 1 on the monitor row of the kind (0 to 4) with the id;
// kind 3 (reports) also needs the report name, compared without case. False
// for a bad kind or an empty report name of kind 3.
bool SetMonitorNewMessage(int kind, const std::string& reportName, int32_t monitorId, SQLConnection& connection);
// Inserts a M_MSGMONITOR row (new id, now cut to the minute, type, the
// description cut to 249 characters, the monitor's id) and flags the monitor.
bool AddMonitorMessage(int kind, int32_t messageType, const std::string& description, int32_t monitorId,
                       SQLConnection& connection, const std::string& reportName = "");

// Sets the column (an identifier) of every M_XRVVERSION row to the program's
// version and commits.
void WriteSchemaVersion(const std::string& column, SQLConnection& connection);
