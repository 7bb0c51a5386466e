#pragma once
// The target tables the conversion replaces, and the operations over them:
// full truncation, the purge of a resumed step, constraints and indexes.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "Status.h"

namespace duvodu {

struct StepTableRow;

// The 85 names (one twice), ending with null.
extern const char* const TargetTableNames[];

// Builds the list once (first occurrence kept): 84 names.
void BuildTargetTableList();
const std::vector<std::string>& TargetTableList();
void ForEachTargetTable(const std::function<void(const std::string&)>& operation);

// Empties the table and commits the main connection; a failure is logged
// by the schema layer and the run goes on with the next table.
void TruncateTable(const std::string& name);
void TruncateAllTargetTables();

// The tables a resume from the saved point empties: those of every step of
// the table whose group is NextExecStep(point), in step order.
std::vector<std::string> PurgeTablesOfResume(int32_t point, std::span<const StepTableRow> steps);
// Empties them on one statement of the current connection, after deleting
// the M_NOTE rows they refer to; no commit (the truncation phase's scope
// commits).
void PurgeResumeStepTables(int32_t point, std::span<const StepTableRow> steps);

// SQL Server: Failed, with the message, when the target has no filegroup
// XRV_INDEX, where the indexes are created at the run's end; Ok when it has
// or the catalog cannot say (the index creation then names it).
Status CheckIndexStorage();
void DisableConstraints();
void EnableConstraints();
void DropTargetIndexes();
void CreateTargetIndexes();
// Every target table locked in list order (each tried); Failed when one
// could not be.
Status LockTargetTables();

}  // namespace duvodu
