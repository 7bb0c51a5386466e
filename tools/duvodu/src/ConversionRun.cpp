#include "ConversionRun.h"

#include <string>
#include <vector>

#include "ConversionLog.h"
#include "ItemConv.h"
#include "KillHook.h"
#include "Notes.h"
#include "RunPhases.h"
#include "SQLConnection.h"
#include "SQLTransaction.h"
#include "StepTable.h"
#include "UomTable.h"

IdMapStore* NewIdMapStore();
void DeleteIdMapStore(IdMapStore* store);

namespace {

// The runs made current, newest last.
std::vector<ConversionRun*>& CurrentRuns() {
  static std::vector<ConversionRun*>* runs = new std::vector<ConversionRun*>;  // used until the process ends
  return *runs;
}

}  // namespace

ConversionRun::ConversionRun(Env& env) : env_(&env), idMap_(NewIdMapStore(), DeleteIdMapStore) { RestartPhaseTimer(); }

ConversionRun::~ConversionRun() { GiveUpCurrent(*this); }

ConversionRun& ConversionRun::Current() {
  if (!CurrentRuns().empty()) return *CurrentRuns().back();
  static ConversionRun* process = new ConversionRun;  // never destroyed, as the program's own
  return *process;
}

void ConversionRun::MakeCurrent(ConversionRun& run) { CurrentRuns().push_back(&run); }

void ConversionRun::GiveUpCurrent(ConversionRun& run) { std::erase(CurrentRuns(), &run); }

int32_t ResumePoint() { return ConversionRun::Current().Phases().resumePoint; }

namespace {

// A resume past the unit step (or the item step) reads the table that step
// built and saved, once the run has passed the step's place in the order.
void ReloadTablesAfter(int32_t lastStep, bool& uomsLoaded, bool& itemsLoaded) {
  const int32_t resumePoint = ResumePoint();
  if (!uomsLoaded && lastStep >= 6 && resumePoint >= 6) {
    uomsLoaded = true;
    if (!ReloadUomTable()) throw RunEnd{255};
  }
  if (!itemsLoaded && lastStep >= 7 && resumePoint >= 7) {
    itemsLoaded = true;
    if (!ReloadItemConv()) throw RunEnd{255};
  }
}

}  // namespace

void RunConversionSteps(std::span<const ConversionStep> steps) {
  bool uomsLoaded = false, itemsLoaded = false;
  for (const ConversionStep& step : steps) {
    ReloadTablesAfter(step.number - 1, uomsLoaded, itemsLoaded);
    ConversionRun::Current().Phases().activity =
        "converting step " + std::to_string(step.number) + " (" + step.name + ")";
    SetKillStep(step.number);
    {
      SQLTransaction scope(SQLConnection::Current());
      step.convert();
      FlushNotes();
    }
    SetKillStep(0);
    ReloadTablesAfter(step.number, uomsLoaded, itemsLoaded);
  }
}
