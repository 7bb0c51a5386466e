#pragma once
// The phases of a run between start-up and the end, and the ways out of it,
// as the program (RunProgram.cpp) calls them.
#include <span>

#include "KVCOREException.h"
#include "Status.h"

namespace duvodu {

struct StepTableRow;
class ConversionRun;

// Each returns Ok to go on, else how the run ends (its message printed).
// Ended: the resume set is one of a conversion that ended; its files are
// gone and nothing else is done.
Status CheckResumeSetOfRun(ConversionRun& run);
Status RunResumeSetup(ConversionRun& run);
// Ended when the system parameters were all the run was asked for (/SYSONLY).
Status RunSysParamRevision(ConversionRun& run);
Status RunValidation(ConversionRun& run);

void RunSchemaPreparation();
void RunTruncation(ConversionRun& run, std::span<const StepTableRow> steps);
void RunQuantityUpdate(ConversionRun& run);
// The error of the mark when the resume files could not be marked ended:
// they are kept whole.
Status RunFinish(ConversionRun& run);

// The console's "Press any key" at the end of a run at a terminal without a
// log file.
void WaitAtEnd(const char* prompt);

// Marks the old database open: its locks are released on every way out.
void NoteOldDatabaseOpen(ConversionRun& run);
// Closes the run's connection (and the notes' statement first) at exit.
void CloseRunConnection();
// The notes' statement, the old database, then the exit callbacks.
void FinalCleanup(ConversionRun& run);

// The top-level failure handlers: the message, the id map saved when the run
// changed it (saveMap), the sequence counters written back, then the error
// handler; they never return.
[[noreturn]] void FailWithException(ConversionRun& run, const KvException& e, bool saveMap);
[[noreturn]] void FailUnknown(ConversionRun& run);

}  // namespace duvodu
