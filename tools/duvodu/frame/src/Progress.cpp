// Progress lines, summaries and the phase timer of the converters.
#include "Progress.h"

#include <cstdio>
#include <string>

#include "ConversionLog.h"
#include "ProgressLine.h"
#include "ConversionRun.h"
#include "ConverterWalks.h"
#include "SQLConnection.h"
#include "tdd_records.h"

namespace duvodu {

namespace {

double SecondsSincePhaseTimer(const ConversionRun& run) { return std::difftime(run.Now(), run.PhaseTimer()); }

}  // namespace

int32_t CountRecords(int32_t recordType) {
  const db_address caller = CurrentAddress();
  int32_t count = 0;
  // The census of the type's file answers at once; a file it cannot vouch
  // for is scanned, and the scan reports what it meets.
  if (trv_record_count(recordType, &count, -1) != 0) {
    count = 0;
    for (bool ok = tdd_rec_first(recordType); ok && tdd_ok(); ok = tdd_rec_next()) ++count;
  }
  // The scan moves the current record, so the caller's is put back and a count can be taken in the
  // middle of a walk.
  RestoreCurrent(caller);
  return count;
}

int32_t ProgressCount(ConversionRun& run) { return run.ProgressLine().counted; }

void StartProgress(ConversionRun& run, const char* recordTypeName, int32_t recordType) {
  ConversionRun::Progress& progress = run.ProgressLine();
  progress.processed = 0;
  progress.counted = CountRecords(recordType);
  LogFileOnly("Processing %s", recordTypeName);
  progress.name = recordTypeName;
  OpenProgressLine("Processing " + progress.name + " (  0%)");
  // No percentage equals -1, so the first tick redraws the line even when it is still at 0.
  progress.lastShown = -1;
  progress.summaryPrinted = false;
}

void TickProgress(ConversionRun& run) {
  ConversionRun::Progress& progress = run.ProgressLine();
  ++progress.processed;
  // The division truncates: 299 of 300 records show 99%, and an empty count stays at 0 instead of
  // dividing by zero. The line is redrawn only when this whole number changes.
  const int32_t percent = progress.counted == 0 ? 0 : static_cast<int32_t>(progress.processed * 100 / progress.counted);
  if (percent == progress.lastShown) return;
  char text[32];
  // Five backspaces step over the five characters of the old figure, such as "  0%)", and %3d
  // keeps the new one as wide. The full line skips the backspaces with text + 5.
  std::snprintf(text, sizeof text, "\b\b\b\b\b%3d%%)", static_cast<int>(percent));
  UpdateProgressLine("Processing " + progress.name + " (" + (text + 5), text);
  progress.lastShown = percent;
}

void PrintConverterSummary(ConversionRun& run, const char* label, int32_t count) {
  const double seconds = SecondsSincePhaseTimer(run);
  ConversionRun::Progress& progress = run.ProgressLine();
  // A count of -1 asks for the number of records StartProgress counted.
  if (count == -1) count = progress.counted;
  CloseProgressLine();
  if (progress.summaryPrinted) LogMessage("\t\t");
  LogMessage("\t\t-%20s : %8d (%.0lf secs)\n", label, static_cast<int>(count), seconds);
  progress.summaryPrinted = true;
  // Each summary restarts the timer, so a second one after the same StartProgress reports only the
  // seconds since the first.
  run.RestartPhaseTimer();
}

void PrintStepTime(ConversionRun& run, const char* label) {
  LogMessage("%s took %.0lf secs\n", label, SecondsSincePhaseTimer(run));
  run.RestartPhaseTimer();
}

void CommitStep() {
  if (SQLConnection* connection = SQLConnection::Current()) connection->Commit();
}

}  // namespace duvodu
