#pragma once
// One row of a step table: what the step engine needs to run a converter.
// The converter itself holds no numbers of its step.
#include <cstdint>
#include <vector>

namespace duvodu {

class StepContext;

// A step has no skip point when it always runs.
constexpr int32_t kAlwaysRuns = 0;
// The group a step without a skip point belongs to: the steps after the
// last save point, redone on a resume from 19.
constexpr int32_t kLastGroup = 20;

// The record walk a step's progress line counts.
struct StepProgress {
  const char* recordName = nullptr;  // null: the converter starts its own
  int32_t recordType = 0;
};

struct StepTableRow {
  int32_t number;
  const char* name;
  void (*convert)(StepContext& step);
  // Skipped when the execution point is at or above it (kAlwaysRuns: never).
  int32_t skipPoint;
  // Saved when the step ends (0: none).
  int32_t savePoint;
  // Started before the converter runs.
  StepProgress progress;
  // The summary line of the progress count, before those the converter adds
  // (null: the converter adds its own).
  const char* summary;
  // Tables the step writes, emptied before a resume redoes its group (the
  // group of a step is its skip point, kLastGroup without one).
  std::vector<const char*> purge;
  // Runs after the step whether it ran or was skipped (null: nothing).
  void (*always)(StepContext& step) = nullptr;
};

// The resume group of a step.
int32_t GroupOf(const StepTableRow& step);

}  // namespace duvodu
