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

namespace {

// A resume past the unit step (or the item step) reads the table that step
// built and saved, once the run has passed the step's place in the order.
bool ReloadTablesAfter(ConversionRun& run, int32_t lastStep, bool& uomsLoaded, bool& itemsLoaded) {
  const int32_t resumePoint = run.Phases().resumePoint;
  if (!uomsLoaded && lastStep >= 6 && resumePoint >= 6) {
    uomsLoaded = true;
    if (!ReloadUomTable(run.UnitTables())) return false;
  }
  if (!itemsLoaded && lastStep >= 7 && resumePoint >= 7) {
    itemsLoaded = true;
    if (!ReloadItemConv(run.UnitTables())) return false;
  }
  return true;
}

}  // namespace

int32_t GroupOf(const StepTableRow& step) { return step.skipPoint == kAlwaysRuns ? kLastGroup : step.skipPoint; }

void RunStep(ConversionRun& run, const StepTableRow& row) {
  StepContext step(row, run);
  if (step.ShouldRun()) {
    if (row.progress.recordName) StartProgress(run, row.progress.recordName, row.progress.recordType);
    row.convert(step);
    step.Close();
  }
  if (row.always) row.always(step);
}

Status RunConversionSteps(ConversionRun& run, std::span<const StepTableRow> steps) {
  bool uomsLoaded = false, itemsLoaded = false;
  for (const StepTableRow& row : steps) {
    if (!ReloadTablesAfter(run, row.number - 1, uomsLoaded, itemsLoaded)) return Status::Aborted();
    run.Phases().activity = "converting step " + std::to_string(row.number) + " (" + row.name + ")";
    SetKillStep(row.number);
    {
      SQLTransaction scope(SQLConnection::Current());
      RunStep(run, row);
      FlushNotes(run);
    }
    SetKillStep(0);
    if (!ReloadTablesAfter(run, row.number, uomsLoaded, itemsLoaded)) return Status::Aborted();
  }
  return Status::Ok();
}
