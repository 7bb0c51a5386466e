#include "ConversionRun.h"

#include <string>
#include <vector>

#include "IdHashTable.h"
#include "IdMapChains.h"
#include "ItemConv.h"
#include "KillHook.h"
#include "Notes.h"
#include "RunPhases.h"
#include "SQLConnection.h"
#include "SQLTransaction.h"
#include "UomTable.h"

namespace {

// The runs made current, newest last.
std::vector<ConversionRun*>& CurrentRuns() {
  static std::vector<ConversionRun*>* runs = new std::vector<ConversionRun*>;  // used until the process ends
  return *runs;
}

}  // namespace

ConversionRun::ConversionRun(Env& env)
    : env_(&env),
      ownResume_(env),
      resume_(&ownResume_),
      idMap_(NewIdMapStore(), DeleteIdMapStore),
      idChains_(&IdMapChainsOf(*idMap_)) {
  units_.ids = idChains_;
  RestartPhaseTimer();
}

// The process's run and the resume files' own state are one: with no run
// current, both stand for the program.
ConversionRun::ConversionRun(ProcessTag)
    : env_(ProcessResumeFiles().env),
      ownResume_(*env_),
      resume_(&ProcessResumeFiles()),
      idMap_(NewIdMapStore(), DeleteIdMapStore),
      idChains_(&IdMapChainsOf(*idMap_)) {
  units_.ids = idChains_;
  RestartPhaseTimer();
}

ConversionRun::~ConversionRun() { GiveUpCurrent(*this); }

ConversionRun& ConversionRun::ProcessRun() {
  static ConversionRun* process = new ConversionRun(ProcessTag{});  // never destroyed, as the program's own
  return *process;
}

void ConversionRun::SetCurrent(ConversionRun* run) {
  current_ = run;
  SetCurrentResumeFiles(run ? run->resume_ : nullptr);
}

void ConversionRun::MakeCurrent(ConversionRun& run) {
  CurrentRuns().push_back(&run);
  SetCurrent(&run);
}

void ConversionRun::GiveUpCurrent(ConversionRun& run) {
  std::erase(CurrentRuns(), &run);
  SetCurrent(CurrentRuns().empty() ? nullptr : CurrentRuns().back());
}
