// The ways out of a run: the clean-up every exit runs, and the failure
// handlers that keep what a /RESUME needs.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "ConversionLog.h"
#include "ConversionRun.h"
#include "ExecPoint.h"
#include "IdMap.h"
#include "KVCOREConsole.h"
#include "KVCOREError.h"
#include "KVCOREExit.h"
#include "Notes.h"
#include "ResumeSet.h"
#include "ResumeFileNames.h"
#include "RunPhases.h"
#include "SQLConnection.h"
#include "SequenceTable.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "tdd_records.h"

namespace duvodu {

namespace {

// The run the exit callbacks close (they take no argument): the one that
// opened the old database, whose connection the exit closes too.
ConversionRun* exitRun = nullptr;

// The old database's locks and its activity-file entry are released on
// every way out, the fatal handler's too (it runs the exit callbacks).
void CloseOldDatabase() {
  if (!exitRun || !exitRun->Phases().oldDatabaseOpen) return;
  exitRun->Phases().oldDatabaseOpen = false;
  tdd_free_locks();
  tdd_close();
}

// Saves the map only when this run changed it: a failure before the map
// was reloaded must not replace the "hash.bin" of an earlier crash. An
// unchanged map that "hash.bin" holds (saved or loaded by this run; a fresh
// run deletes the file first) is saved already.
void SaveMapOnFailure(ConversionRun& run) {
  try {
    if (!IdMapExists(run.IdMapState())) return;
    if (!IdMapChanged(run.IdMapState())) {
      if (ResumeEnv().FileExists(ResumeFilePath(resumefiles::kIdMap)))
        LogMessage("\n\nHash table saved successfully\n");
      return;
    }
    if (SaveIdMap(run.IdMapState()).IsOk() && WriteResumeSetWhole(GetExecPoint(), GetExecPoint()).IsOk())
      LogMessage("\n\nHash table saved successfully\n");
    else
      LogMessage("\n\nError! Hash table not saved\n");
  } catch (const KvException& e) {
    LogMessage("\n\nError! Hash table not saved\n");
    LogMessage("%s\n", e.what());
  } catch (...) {
    LogMessage("\n\nError! Hash table not saved\n");
  }
}

void WriteBackOnFailure(ConversionRun& run) {
  LogMessage("Updating sequence table...");
  try {
    run.Sequences().WriteBackAfterFailure();
    CommitStep();
    LogMessage("Done.\n");
  } catch (const KvException& e) {
    LogMessage("\nError! Sequence table not updated: %s\n", e.what());
  } catch (...) {
    LogMessage("\nError! Sequence table not updated\n");
  }
}

}  // namespace

void NoteOldDatabaseOpen(ConversionRun& run) {
  run.Phases().oldDatabaseOpen = true;
  exitRun = &run;
  KvAtExit(CloseOldDatabase, 1);
}

// Statements and connections are closed while their client library is still
// there: on every way out, the fatal handler's too (it runs the exit
// callbacks before exit), never from a static destructor.
void CloseRunConnection() {
  if (exitRun) ResetNotes(*exitRun);
  try {
    if (SQLConnection* c = SQLConnection::Current()) c->Close();
  } catch (const KvException&) {
    // Reported when it was made; the run is ending either way.
  }
}

// The notes' statement goes before the connection it belongs to.
void FinalCleanup(ConversionRun& run) {
  ResetNotes(run);
  CloseOldDatabase();
  KvRunExitCallbacks();
}

void WaitAtEnd(const char* prompt) {
  if (LogFileIsOpen() || !isatty(STDIN_FILENO)) return;
  ConsoleText(prompt);
  KvWaitForKey();
}

[[noreturn]] void FailWithException(ConversionRun& run, const KvException& e, bool saveMap) {
  std::fprintf(stderr, "%s\n%s\n\n\nExecution point reached : %d\n", e.what(), e.StackText().c_str(), GetExecPoint());
  std::fflush(stderr);
  LogMessage("Exception: %s\n", e.what());
  LogMessage("\n%s", e.StackText().c_str());
  if (saveMap) SaveMapOnFailure(run);
  WriteBackOnFailure(run);
  KvGetErrorHandler()("%s", e.what());
  std::_Exit(1);  // a replaced handler that returns
}

[[noreturn]] void FailUnknown(ConversionRun& run) {
  std::fprintf(stderr, "\n\nUnknown exception in main()\n\n");
  std::fflush(stderr);
  LogMessage("Unknown exception!\n");
  SaveMapOnFailure(run);
  WriteBackOnFailure(run);
  KvGetErrorHandler()("Unknown exception in main()\nExecution point reached : %d", GetExecPoint());
  std::_Exit(1);
}

}  // namespace duvodu
