#pragma once
// A fresh run for a test: a new ConversionRun over the test file system,
// current while it lives, so that nothing of an earlier test's state
// (map, point, counters, unit tables, notes, clock, options) carries over.
#include "ConversionRun.h"
#include "ExecPoint.h"
#include "FaultInjectionEnv.h"
#include "Notes.h"

namespace duvodutest {

// The run of the test that is running: the newest ScopedConversionRun alive.
inline ConversionRun& CurrentTestRun() { return ConversionRun::Current(); }

class TestRun {
 public:
  TestRun() : files_(Env::Default(), SavingPoint), run_(files_) {}
  // The notes' statement ends before the target's connection does: this
  // run's, even when a newer run has been made current meanwhile.
  ~TestRun() { ResetNotes(Run()); }
  TestRun(const TestRun&) = delete;
  TestRun& operator=(const TestRun&) = delete;

  FaultInjectionEnv& Files() { return files_; }
  ConversionRun& Run() { return run_.Run(); }

 private:
  FaultInjectionEnv files_;
  ScopedConversionRun run_;
};

}  // namespace duvodutest
