// What one conversion step needs of the run's process-wide state, fresh for
// a test, and the small queries the step tests share.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include "ConversionLog.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ExecPoint.h"
#include "TestRun.h"
#include "IdHashTable.h"
#include "KvErrorOf.h"
#include "Notes.h"
#include "SequenceTable.h"
#include "StepRuns.h"
#include "TargetTables.h"
#include "TestTarget.h"

namespace steptest {

inline void SetZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

// A fresh run (duvodutest::TestRun) with an empty id map, every counter at
// 1, resume files in a temporary folder of its own and the run's messages
// in the log.
class StepTestRun {
 public:
  StepTestRun() {
    char tmpl[] = "/tmp/xxXXXXXX";
    folder_ = mkdtemp(tmpl) ? tmpl : "/tmp";
    SetResumeFileDir(folder_);
    SetResumeMessageSink(LogText);
    SetIdMapElementCodeSource(GetElementCode);
    BuildTargetTableList();
    InitSequenceTable(duvodutest::CurrentTestRun(), TargetTableList());
    CreateIdHashTable();
  }
  ~StepTestRun() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  StepTestRun(const StepTestRun&) = delete;
  StepTestRun& operator=(const StepTestRun&) = delete;
  const std::string& Folder() const { return folder_; }
  duvodutest::FaultInjectionEnv& Files() { return run_.Files(); }

 private:
  duvodutest::TestRun run_;  // first: the settings below are its
  std::string folder_;
};

// Runs a step with its output captured: the log text, and the error text
// when the step ended the run (kNoError when it did not).
struct StepOutcome {
  std::string log;
  std::string console;
  std::string error;
};
inline StepOutcome RunCaptured(const std::function<void()>& step) {
  StepOutcome out;
  ScopedOutputCapture capture;
  out.error = ErrorOf(step);
  out.log = capture.log();
  out.console = capture.console();
  return out;
}
// The product's step of the number (StepRuns.h), captured.
inline StepOutcome RunCaptured(int32_t step) {
  return RunCaptured([step] { RunStep(step); });
}

inline size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The first column of every row, NULL as "<null>".
inline std::vector<std::string> Column(const duvodutest::TestTarget& target, const std::string& sql) {
  std::vector<std::string> out;
  for (const auto& row : target.Query(sql)) out.push_back(row.empty() || !row[0] ? "<null>" : *row[0]);
  return out;
}

// Each row's columns joined by "|", NULL as "<null>".
inline std::vector<std::string> Rows(const duvodutest::TestTarget& target, const std::string& sql) {
  std::vector<std::string> out;
  for (const auto& row : target.Query(sql)) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + (row[i] ? *row[i] : std::string("<null>"));
    out.push_back(line);
  }
  return out;
}

}  // namespace steptest
