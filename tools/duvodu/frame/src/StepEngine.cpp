/*
 * Drives the conversion: the rows of the step table run in the order given, each in its own
 * transaction scope. A row's conversion is skipped when the execution point has already reached
 * its skip point, while its always part runs either way. On a resume, the unit and item tables
 * that skipped steps would have built are reloaded once their place in the order is passed. The
 * first failed reload ends the run of steps.
 */
#include "StepEngine.h"

#include <string>

#include "ConversionRun.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "StepContext.h"
#include "ItemConv.h"
#include "KillHook.h"
#include "Notes.h"
#include "SQLConnection.h"
#include "SQLTransaction.h"
#include "UomTable.h"

namespace duvodu {

namespace {

// A resume past the unit step (or the item step) reads the table that step
// built and saved, once the run has passed the step's place in the order.
Status ReloadTablesAfter(ConversionRun& run, int32_t lastStep, bool& uomsLoaded, bool& itemsLoaded) {
  const int32_t resumePoint = run.Phases().resumePoint;
  // The flags belong to the caller and let each table load once per run. With resume point 6 the
  // unit table is reloaded and the item table is not, since step 7 still has to build it.
  if (!uomsLoaded && lastStep >= 6 && resumePoint >= 6) {
    uomsLoaded = true;
    if (Status reloaded = ReloadUomTable(run.UnitTables()); !reloaded.IsOk()) return reloaded;
  }
  if (!itemsLoaded && lastStep >= 7 && resumePoint >= 7) {
    itemsLoaded = true;
    if (Status reloaded = ReloadItemConv(run.UnitTables()); !reloaded.IsOk()) return reloaded;
  }
  return Status::Ok();
}

}  // namespace

// Steps that always run have no skip point to group by, so they go into the last group.
int32_t GroupOf(const StepTableRow& step) { return step.skipPoint == kAlwaysRuns ? kLastGroup : step.skipPoint; }

void RunStep(ConversionRun& run, const StepTableRow& row) {
  StepContext step(row, run);
  if (step.ShouldRun()) {
    if (row.progress.recordName) StartProgress(run, row.progress.recordName, row.progress.recordType);
    row.convert(step);
    step.Close();
  }
  // Runs after Close, so what it writes comes later than the step's save point.
  if (row.always) row.always(step);
}

Status RunConversionSteps(ConversionRun& run, std::span<const StepTableRow> steps) {
  bool uomsLoaded = false, itemsLoaded = false;
  for (const StepTableRow& row : steps) {
    // Asking with the number before this row covers a table whose rows start past step 6 or 7, so
    // the reload still precedes the first step that follows.
    if (Status reloaded = ReloadTablesAfter(run, row.number - 1, uomsLoaded, itemsLoaded); !reloaded.IsOk())
      return reloaded;
    run.Phases().activity = "converting step " + std::to_string(row.number) + " (" + row.name + ")";
    SetKillStep(row.number);
    {
      SQLTransaction scope(SQLConnection::Current());
      RunStep(run, row);
      // Notes left over from the step or its always part are flushed while the transaction scope
      // is still open.
      FlushNotes(run);
    }
    SetKillStep(0);
    if (Status reloaded = ReloadTablesAfter(run, row.number, uomsLoaded, itemsLoaded); !reloaded.IsOk())
      return reloaded;
  }
  return Status::Ok();
}

}  // namespace duvodu
