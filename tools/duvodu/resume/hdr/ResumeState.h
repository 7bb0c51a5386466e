#pragma once
// What the resume files' functions act on: one run's folder, point, sinks,
// owner and checksums. The run holds it and makes it current with itself;
// resume/ knows nothing else of the run.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ExecPoint.h"
#include "ResumeSet.h"

namespace duvodu {

class Env;

struct ResumeFiles {
  explicit ResumeFiles(Env& files) : env(&files) {}

  Env* env;  // the file system of the resume files
  int execPoint = 0;
  int savingPoint = 0;  // the save point being written; 0 outside a save
  bool dirSet = false;
  std::string dir;
  ResumeMessageSink sink = nullptr;
  ResumeMessageSink refusalSink = nullptr;
  std::vector<ResumeFileWriter> writers;
  bool ownerSet = false;
  ResumeOwner owner;
  std::map<std::string, uint64_t> written;  // by path: the checksum of what this run last wrote there
  // The sequence counters of the point on disk (the last save point, or
  // the resume's start) and of the save being written, recorded with the
  // set: a failure handler writes later ones back to the target.
  std::vector<std::pair<std::string, int32_t>> counters;
  std::vector<std::pair<std::string, int32_t>> savingCounters;
};

// The current run's; without one, the process's own (on the default Env).
ResumeFiles& CurrentResumeFiles();
// Null: the process's own again.
void SetCurrentResumeFiles(ResumeFiles* files);
// The process's own, for the run that stands for the process.
ResumeFiles& ProcessResumeFiles();

}  // namespace duvodu
