// The phases of a run in their order: the resume set-up, the system
// parameters, the validation, the target's preparation and truncation, and
// the finish after the steps.
#include "RunPhases.h"

#include "ConversionLog.h"
#include "RunOptions.h"
#include "ConversionRun.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ExecPoint.h"
#include "Notes.h"
#include "QuantityUpdate.h"
#include "ResumeSet.h"
#include "ResumeFileNames.h"
#include "RunPreparation.h"
#include "SQLConnection.h"
#include "SQLTransaction.h"
#include "SequenceTable.h"
#include "StepTableRow.h"
#include "SysParam.h"
#include "TargetTables.h"
#include "Validation.h"
#include "SavePoints.h"

namespace duvodu {

// A resume set that belongs to another conversion, or was changed, is
// refused before anything changes, and kept.
Status CheckResumeSetOfRun(ConversionRun& run) {
  if (!run.Options().resume) return Status::Ok();
  // A kill during the end's clean-up: the target is whole; what is left of
  // the files goes, and nothing changes.
  if (ResumeSetEnded()) {
    LogMessage(
        "\nThe conversion of the resume files in %s had ended: nothing is resumed, the files left are "
        "removed.\n",
        ResumeFileDir().c_str());
    RemoveResumeFiles();
    return Status::Ended();
  }
  // No map or a refused "execpoint.bin": the reload that follows reports it.
  if (!ResumeEnv().FileExists(ResumeFilePath(resumefiles::kIdMap)) || RestoreExecPointFile().IsCorruption())
    return Status::Ok();
  const Status set = CheckResumeSet(GetExecPoint());
  if (set.IsOk()) return Status::Ok();
  RefusalMessage("\nError! The resume files in %s cannot be used: %s.\n", ResumeFileDir().c_str(),
                 set.Message().c_str());
  return Status::Aborted();
}

Status RunResumeSetup(ConversionRun& run) {
  BuildTargetTableList();
  ResetNotes(run);
  if (run.Options().resume) {
    LogMessage("\nResume mode detected!!!\n\n");
    if (Status loaded = LoadResumeFiles(run); !loaded.IsOk()) return loaded;
    // A saved point of 1 resumes normally: a full truncation would lose the
    // calendars that the calendar step, skipping itself, never writes again.
    run.Phases().resumePoint = GetExecPoint();
    // Point 0 truncates everything again: the counters start over as a
    // fresh run's, so that the ids come out the same.
    if (run.Phases().resumePoint == 0)
      InitSequenceTable(run, TargetTableList());
    else
      LoadSequenceTables(run, TargetTableList());
  } else {
    // A fresh run starts from nothing: resume files of an earlier run must
    // not be combined with the counters this run resets.
    RemoveResumeFiles();
    // Written once before anything changes: the record every save marks.
    if (!WriteResumeSetPending().IsOk()) {
      LogMessage(
          "\n\nError! resumeset.txt not saved\nThe resume files cannot be written in %s. This run ends "
          "without changing anything.\n",
          ResumeFileDir().c_str());
      return Status::Failed();
    }
    InitSequenceTable(run, TargetTableList());
  }
  return Status::Ok();
}

// Aborted for an unreadable file.
Status RunSysParamRevision(ConversionRun& run) {
  const ConversionOptions& o = run.Options();
  if (o.sysFile.empty()) return Status::Ok();
  const Status revised = ReviseSystemParameters(run.Files(), o.sysFile);
  return revised.IsOk() && o.sysOnly ? Status::Ended() : revised;
}

Status RunValidation(ConversionRun& run) {
  if (run.Phases().resumePoint != 0) return Status::Ok();
  const Status checked = ValidateSourceDatabase();
  if (!checked.IsOk()) WaitAtEnd("Press any key\n");
  return checked;
}

void RunQuantityUpdate(ConversionRun& run) {
  LogMessage("Updating item and transaction quantities...");
  {
    SQLTransaction scope(SQLConnection::Current());
    UpdateItemAndTransactionQuantities(run.QuantityUpdate());
    LogMessage("Done\n");
  }
  PrintStepTime(run, "Saving UOM");
}

void RunSchemaPreparation() {
  LogMessage("Disabling Constraints...");
  DisableConstraints();
  LogMessage("Done\n");
  LogMessage("Dropping indexes...");
  DropTargetIndexes();
  LogMessage("Done\n");
}

void RunTruncation(ConversionRun& run, std::span<const StepTableRow> steps) {
  {
    SQLTransaction scope(SQLConnection::Current());
    if (run.Phases().resumePoint == 0) {
      LogMessage("Truncate Tables...");
      TruncateAllTargetTables();
      LogMessage("Done\n");
      PrintStepTime(run, "Truncate Tables");
      return;
    }
    LogMessage("Truncate selected tables at the resume execution point...");
    PurgeResumeStepTables(GetExecPoint(), steps);
    LogMessage("Done\n");
    PrintStepTime(run, "(Resume) Truncate Tables");
  }
  // Only now: raised over the rows just purged, the step that runs again
  // would write them back under other ids.
  RaiseSequenceCounters(run);
}

Status RunFinish(ConversionRun& run) {
  LogMessage("Updating sequence table...");
  run.Sequences().WriteBack();
  CommitStep();
  LogMessage("Done.\n");
  LogMessage("Enabling Constraints...");
  EnableConstraints();
  LogMessage("Done\n");
  LogMessage("Creating indexes...");
  CreateTargetIndexes();
  LogMessage("Done\n");
  PrintStepTime(run, "Enabling constraints");
  return DeleteResumeFiles();
}

}  // namespace duvodu
