#pragma once
// One work folder of tests/e2e/convert.sh for the whole-program runs of the
// kill table and the scaled run: a stand-in target, its configuration and
// resume files; runs of duvodu over it, and the checked form of the target.
#include <string>
#include <vector>

namespace duvodu {

namespace killtest {

struct RunResult {
  int exitCode = -1;  // 128 + signal when killed
  std::string log;    // run.log and the console
};

class ConvertWork {
 public:
  ConvertWork(std::string schemaPath, bool oracle, std::vector<std::string> options);
  ~ConvertWork();
  ConvertWork(const ConvertWork&) = delete;
  ConvertWork& operator=(const ConvertWork&) = delete;

  // A fresh target and run (the first), or a run over the kept target.
  // `killAt` sets the kill switch of duvodu_killable ("" for none: the product duvodu).
  RunResult Fresh(const std::string& killAt = "");
  RunResult Again(bool resume, const std::string& killAt = "");

  // The target's faults and row counts (target_check.py).
  std::string Check() const;
  // The target as TargetSnapshot reads it (ids through the rows they name,
  // and the ids themselves where withIds, "now" dates left out); one line per
  // row.
  std::string Snapshot(bool withIds = true) const;
  // Foreign-key values that name no row, one line each.
  std::string DanglingReferences() const;
  // Resume files (or their temporaries) still in the log folder.
  std::vector<std::string> LeftoverResumeFiles() const;
  const std::string& Folder() const { return folder_; }
  // Keeps the folder for a look after a failure.
  void Keep() { keep_ = true; }

 private:
  RunResult Convert(bool keep, bool resume, const std::string& killAt);
  std::string schemaPath_;
  bool oracle_;
  std::vector<std::string> options_;
  std::string folder_;
  bool keep_ = false;
};

// The table lines of a Check() text, and its fault lines.
std::string TableLines(const std::string& check);
std::string FaultLines(const std::string& check);
// "" when two snapshot texts are equal; else the lines only in `got` ("+ ")
// and only in `want` ("- "), at most 40 of them.
std::string SnapshotDiff(const std::string& got, const std::string& want);

// The happy sample scaled to about `records` old records, generated into
// /tmp/xxXXXXXX and removed when it ends.
class ScaledHappy {
 public:
  explicit ScaledHappy(int records);
  ~ScaledHappy();
  ScaledHappy(const ScaledHappy&) = delete;
  ScaledHappy& operator=(const ScaledHappy&) = delete;
  std::string SchemaPath() const { return folder_ + "/ulvdb"; }

 private:
  std::string folder_;
};

}  // namespace killtest

}  // namespace duvodu
