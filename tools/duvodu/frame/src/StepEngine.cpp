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
Status ReloadTablesAfter(int32_t lastStep, bool& uomsLoaded, bool& itemsLoaded) {
  if (!uomsLoaded && lastStep >= 6 && ResumePoint() >= 6) {
    uomsLoaded = true;
    if (Status reloaded = ReloadUomTable(); !reloaded.IsOk()) return reloaded;
  }
  if (!itemsLoaded && lastStep >= 7 && ResumePoint() >= 7) {
    itemsLoaded = true;
    if (Status reloaded = ReloadItemConv(); !reloaded.IsOk()) return reloaded;
  }
  return Status::Ok();
}

}  // namespace

int32_t GroupOf(const StepTableRow& step) { return step.skipPoint == kAlwaysRuns ? kLastGroup : step.skipPoint; }

void RunStep(const StepTableRow& row) {
  StepContext step(row, ConversionRun::Current());
  if (step.ShouldRun()) {
    if (row.progress.recordName) StartProgress(row.progress.recordName, row.progress.recordType);
    row.convert(step);
    step.Close();
  }
  if (row.always) row.always();
}

Status RunConversionSteps(std::span<const StepTableRow> steps) {
  bool uomsLoaded = false, itemsLoaded = false;
  for (const StepTableRow& row : steps) {
    if (Status reloaded = ReloadTablesAfter(row.number - 1, uomsLoaded, itemsLoaded); !reloaded.IsOk()) return reloaded;
    ConversionRun::Current().Phases().activity =
        "converting step " + std::to_string(row.number) + " (" + row.name + ")";
    SetKillStep(row.number);
    {
      SQLTransaction scope(SQLConnection::Current());
      RunStep(row);
      FlushNotes();
    }
    SetKillStep(0);
    if (Status reloaded = ReloadTablesAfter(row.number, uomsLoaded, itemsLoaded); !reloaded.IsOk()) return reloaded;
  }
  return Status::Ok();
}
