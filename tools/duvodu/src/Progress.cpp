// Progress lines, summaries and the phase timer of the converters.
#include <cstdio>
#include <string>

#include "ConversionLog.h"
#include "ConverterFrame.h"
#include "SQLConnection.h"
#include "tdd_records.h"

namespace {

struct ProgressState {
  std::string name;  // the record type of the open progress line
  int64_t processed = 0;
  int32_t counted = 0;
  // No percentage equals -1, so the first tick after a start redraws the line even at 0%.
  int32_t lastShown = -1;
  bool summaryPrinted = false;
};

ProgressState g_progress;
std::time_t g_phaseTimer = std::time(nullptr);

double SecondsSincePhaseTimer() { return std::difftime(FrameNow(), g_phaseTimer); }

}  // namespace

void RestartPhaseTimer() { g_phaseTimer = FrameNow(); }

// Walks every record of the type, so it costs a full pass and moves the database's current record.
int32_t CountRecords(int32_t recordType) {
  int32_t count = 0;
  for (bool ok = tdd_rec_first(recordType); ok && tdd_ok(); ok = tdd_rec_next()) ++count;
  return count;
}

int32_t ProgressCount() { return g_progress.counted; }

void StartProgress(const char* recordTypeName, int32_t recordType) {
  g_progress.processed = 0;
  g_progress.counted = CountRecords(recordType);
  LogFileOnly("Processing %s", recordTypeName);
  g_progress.name = recordTypeName;
  OpenProgressLine("Processing " + g_progress.name + " (  0%)");
  g_progress.lastShown = -1;
  g_progress.summaryPrinted = false;
}

void TickProgress() {
  ++g_progress.processed;
  // The 64-bit product cannot overflow for large counts, and the division truncates: 50 of 200
  // gives 25, 199 of 200 gives 99. An empty count shows 0 instead of dividing by zero.
  const int32_t percent =
      g_progress.counted == 0 ? 0 : static_cast<int32_t>(g_progress.processed * 100 / g_progress.counted);
  if (percent == g_progress.lastShown) return;
  char text[32];
  // Five backspaces step over the old five characters, such as "  0%)", and the new ones have the
  // same width up to 999. Skipping those backspaces with text + 5 gives the tail of the full line.
  std::snprintf(text, sizeof text, "\b\b\b\b\b%3d%%)", static_cast<int>(percent));
  UpdateProgressLine("Processing " + g_progress.name + " (" + (text + 5), text);
  g_progress.lastShown = percent;
}

void PrintConverterSummary(const char* label, int32_t count) {
  const double seconds = SecondsSincePhaseTimer();
  // A count of -1 stands for the number of records found by StartProgress.
  if (count == -1) count = g_progress.counted;
  CloseProgressLine();
  if (g_progress.summaryPrinted) LogMessage("\t\t");
  LogMessage("\t\t-%20s : %8d (%.0lf secs)\n", label, static_cast<int>(count), seconds);
  g_progress.summaryPrinted = true;
  // The timer is shared with PrintStepTime, so each printed time runs from the last restart,
  // whichever routine made it.
  RestartPhaseTimer();
}

void PrintStepTime(const char* label) {
  LogMessage("%s took %.0lf secs\n", label, SecondsSincePhaseTimer());
  RestartPhaseTimer();
}

void CommitStep() {
  if (SQLConnection* connection = SQLConnection::Current()) connection->Commit();
}
