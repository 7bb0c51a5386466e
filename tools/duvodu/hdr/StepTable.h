#pragma once
// The conversion steps as data: one row per step, in run order.
#include <cstdint>
#include <span>
#include <vector>

// A step has no skip point when it always runs.
constexpr int32_t kAlwaysRuns = 0;
// The group a step without a skip point belongs to: the steps after the
// last save point, redone on a resume from 19.
constexpr int32_t kLastGroup = 20;

struct ConversionStep {
  int32_t number;
  const char* name;
  void (*convert)();
  // Skipped when the execution point is at or above it (kAlwaysRuns: never).
  int32_t skipPoint;
  // Saved when the step ends (0: none).
  int32_t savePoint;
  // Tables the step writes, emptied before a resume redoes its group (the
  // group of a step is its skip point, kLastGroup without one).
  std::vector<const char*> purge;
};

// The product's steps (those whose converters exist).
std::span<const ConversionStep> ConversionSteps();
// The resume group of a step.
int32_t GroupOf(const ConversionStep& step);
