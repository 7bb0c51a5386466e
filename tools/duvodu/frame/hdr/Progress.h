#pragma once
// The console and log lines of a step: its progress percentage, summaries
// and phase times; the commit of a step.
#include <cstdint>

// Counts the records of the type, writes "Processing NAME" to the log file
// and "Processing NAME (  0%)" to the console.
void StartProgress(const char* recordTypeName, int32_t recordType);
// One record done; rewrites the console percentage only when it changes.
void TickProgress();
// "\t\t-%20s : %8d (%.0lf secs)\n"; count -1 is the count of StartProgress.
// A second summary of one converter starts with two more tabs.
void PrintConverterSummary(const char* label, int32_t count);
// "%s took %.0lf secs\n".
void PrintStepTime(const char* label);
// Records of the type, first to last in slot order.
int32_t CountRecords(int32_t recordType);
// The records counted by the last StartProgress.
int32_t ProgressCount();
void RestartPhaseTimer();
// Commits the main connection.
void CommitStep();
