#pragma once
// The console and log lines of a step: its progress percentage, summaries
// and phase times of the run; the commit of a step.
#include <cstdint>

namespace duvodu {

class ConversionRun;

// Counts the records of the type, writes "Processing NAME" to the log file
// and "Processing NAME (  0%)" to the console.
void StartProgress(ConversionRun& run, const char* recordTypeName, int32_t recordType);
// One record done; rewrites the console percentage only when it changes.
void TickProgress(ConversionRun& run);
// "\t\t-%20s : %8d (%.0lf secs)\n"; count -1 is the count of StartProgress.
// A second summary of one converter starts with two more tabs.
void PrintConverterSummary(ConversionRun& run, const char* label, int32_t count);
// "%s took %.0lf secs\n".
void PrintStepTime(ConversionRun& run, const char* label);
// Records of the type, first to last in slot order.
int32_t CountRecords(int32_t recordType);
// The records counted by the last StartProgress.
int32_t ProgressCount(ConversionRun& run);
// Commits the main connection.
void CommitStep();

}  // namespace duvodu
