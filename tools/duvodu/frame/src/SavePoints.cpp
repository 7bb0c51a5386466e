#include "SavePoints.h"

#include <string>

#include "Env.h"
#include "IdMap.h"
#include "KillHook.h"
#include "ResumeFileNames.h"
#include "ResumeSet.h"
#include "ResumeState.h"
#include "RunSignals.h"
#include "SQLConnection.h"
#include "SequenceTable.h"

namespace duvodu {

namespace {

ResumeFiles& ResumeState() { return CurrentResumeFiles(); }

void Fail(const std::string& message) {
  ResumeMessage(message);
  throw ResumeSaveError(message);
}

// The point a save is writing, for as long as it writes.
class SavingScope {
 public:
  explicit SavingScope(int point) { ResumeState().savingPoint = point; }
  ~SavingScope() { ResumeState().savingPoint = 0; }
  SavingScope(const SavingScope&) = delete;
  SavingScope& operator=(const SavingScope&) = delete;
};

bool NoResumeFileLeft() {
  // A set marked pending at a fresh run's start holds no point.
  for (const char* name : resumefiles::kRemoved)
    if (ResumeEnv().FileExists(ResumeFilePath(name))) return false;
  return true;
}

}  // namespace

Status RestoreExecPointFile() {
  Status read = ReadExecPointFile();
  if (read.IsOk()) SetInterruptPoint(GetExecPoint());
  return read;
}

void SaveExecPoint(ConversionRun& run, int point) {
  const SavingScope saving(point);
  // The counters first, so that a resume from this point never hands out an
  // id that a committed row already has.
  run.Sequences().WriteBack();
  if (SQLConnection* c = SQLConnection::Current()) c->Commit();
  ResumeState().savingCounters = run.Sequences().Entries();
  if (!WriteResumeSetPending().IsOk()) Fail("\n\nError! resumeset.txt not saved\n");
  for (const ResumeFileWriter& w : ResumeState().writers) {
    if (w.point != point) continue;
    if (!w.write().IsOk()) Fail(std::string("\n\nError! ") + w.fileName + " not saved\n");
  }
  if (!SaveIdMap(run.IdMapState()).IsOk()) Fail("\n\nError! Hash table not saved\n");
  // The point moves only once every file it stands for is whole.
  const int previous = GetExecPoint();
  if (!WriteResumeSetWhole(point, previous).IsOk()) Fail("\n\nError! resumeset.txt not saved\n");
  SetExecPoint(point);
  if (!WriteExecPointFile().IsOk()) {
    SetExecPoint(previous);
    Fail("\n\nError! Exec point not saved\n");
  }
  ResumeState().counters = ResumeState().savingCounters;
  SetInterruptPoint(point);
}

Status LoadResumeFiles(ConversionRun& run) {
  ResumeMessage("...loading \"SQL Id - Torvel address\" matching table.  Please wait...\n\n");
  if (!LoadIdMap(run.IdMapState()).IsOk()) {
    ResumeRefusal("Error! Hash table not restored.\n");
    if (NoResumeFileLeft())
      ResumeRefusal("There are no resume files in " + ResumeFileDir() +
                    ": no run saved a point there. Run the conversion without /RESUME.\n");
    return Status::Aborted();
  }
  ResumeMessage("\nDone.\n");
  if (RestoreExecPointFile().IsCorruption()) {
    ResumeRefusal("\nError! Exec point not restored.\n");
    return Status::Aborted();
  }
  return Status::Ok();
}

void RemoveResumeFiles() {
  SetInterruptPoint(0);
  for (const char* name : resumefiles::kRemoved) {
    ResumeEnv().RemoveFile(ResumeFilePath(name));
    ForgetResumeFileWritten(ResumeFilePath(name));
  }
  RemoveResumeSetFile();
}

Status DeleteResumeFiles() {
  ResumeMessage("\n\nDeleting unnecessary files...");
  // Marked first: a kill at any moment of the removal leaves a set that a
  // /RESUME knows for one of a conversion that ended. Unmarked, the files
  // stay whole for a /RESUME that redoes the end.
  Status marked = WriteResumeSetEnded();
  if (marked.IsOk()) {
    KillPoint("end:ended");
    SetInterruptPoint(0);
    for (const char* name : resumefiles::kRemoved) {
      ResumeEnv().RemoveFile(ResumeFilePath(name));
      ForgetResumeFileWritten(ResumeFilePath(name));
      KillPoint(std::string("end:removed:") + name);
    }
    RemoveResumeSetFile();
    ResumeMessage("Done\n");
    return Status::Ok();
  }
  ResumeMessage("\nError! resumeset.txt not saved: the resume files in " + ResumeFileDir() + " are kept.\n");
  return marked;
}

void SaveStepPoint(ConversionRun& run, int32_t point) { SaveExecPoint(run, point); }

}  // namespace duvodu
