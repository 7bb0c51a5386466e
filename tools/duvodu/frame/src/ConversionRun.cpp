/*
 * Sets up the state of one conversion run and tracks which resume files are current. A run owns
 * its id map and gives units_ the map's chains; its resume files are its own or, through the
 * second constructor, the caller's, which must outlive the run. A ResumeFilesInUse makes a run's
 * files current while it lives, then hands over to the newest still in use.
 */
#include "ConversionRun.h"

#include <algorithm>
#include <string>
#include <vector>

#include "IdMap.h"
#include "IdMapChains.h"
#include "ItemConv.h"
#include "KillHook.h"
#include "Notes.h"
#include "OldDates.h"
#include "RunPhases.h"
#include "SQLConnection.h"
#include "SQLTransaction.h"
#include "UomTable.h"

namespace duvodu {

ConversionRun::ConversionRun(Env& env)
    : env_(&env),
      ownResume_(env),
      resume_(&ownResume_),
      idMap_(NewIdMapStore(), DeleteIdMapStore),
      idChains_(&IdMapChainsOf(*idMap_)) {
  units_.ids = idChains_;
  RestartPhaseTimer();
}

ConversionRun::ConversionRun(ResumeFiles& files)
    : env_(files.env),
      ownResume_(*env_),
      resume_(&files),
      idMap_(NewIdMapStore(), DeleteIdMapStore),
      idChains_(&IdMapChainsOf(*idMap_)) {
  units_.ids = idChains_;
  RestartPhaseTimer();
}

ConversionRun::~ConversionRun() = default;

std::time_t ConversionRun::Now() const { return FrameNow(); }

namespace {

// The resume files in use, newest last: an owner may end before a newer one.
std::vector<ResumeFiles*>& FilesInUse() {
  static std::vector<ResumeFiles*>* files = new std::vector<ResumeFiles*>;  // used until the process ends
  return *files;
}

}  // namespace

ResumeFilesInUse::ResumeFilesInUse(ConversionRun& run) : files_(&run.Resume()) {
  FilesInUse().push_back(files_);
  SetCurrentResumeFiles(files_);
}

ResumeFilesInUse::~ResumeFilesInUse() {
  std::vector<ResumeFiles*>& inUse = FilesInUse();
  // The search runs from the newest entry, and base() points one past the match: with A, B, A,
  // ending A erases index 2.
  inUse.erase(std::find(inUse.rbegin(), inUse.rend(), files_).base() - 1);
  SetCurrentResumeFiles(inUse.empty() ? nullptr : inUse.back());
}

}  // namespace duvodu
