/*
 * Keeps a run's save point, message sinks, writers and file folder in one ResumeFiles object, and
 * stores the point as a four-byte file. The functions here reach that object through
 * CurrentResumeFiles(), so replacing it redirects state, folder and file system together. Writing
 * takes the point held in memory; reading puts it back there only once the decoder has accepted
 * its size and range.
 */
#include "ExecPoint.h"

#include <cstdio>
#include <vector>

#include "AtomicFile.h"
#include "Env.h"
#include "KvDbUtilities.h"
#include "LittleEndian.h"
#include "ResumeFileNames.h"
#include "ResumeState.h"

namespace duvodu {

namespace {

constexpr int kLastSavePoint = 19;

ResumeFiles& ResumeState() { return CurrentResumeFiles(); }

// "out" becomes "out/" and "out/" stays as it is. An empty folder stays empty, so file names
// remain relative to the working directory instead of moving to the root.
std::string WithSeparator(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// Not owned here; null selects the process-wide object.
ResumeFiles* current = nullptr;

}  // namespace

ResumeFiles& ProcessResumeFiles() {
  static ResumeFiles* process = new ResumeFiles(Env::Default());  // never destroyed, as the process's run
  return *process;
}

ResumeFiles& CurrentResumeFiles() { return current ? *current : ProcessResumeFiles(); }
void SetCurrentResumeFiles(ResumeFiles* files) { current = files; }

Env& ResumeEnv() { return *ResumeState().env; }

std::string ResumeFileDir() {
  ResumeFiles& s = ResumeState();
  // The log directory is taken once, at first use, and then kept: dirSet stops later calls from
  // asking again.
  if (!s.dirSet) SetResumeFileDir(GetLogDirectory());
  return s.dir;
}

void SetResumeFileDir(const std::string& dir) {
  ResumeState().dir = WithSeparator(dir);
  ResumeState().dirSet = true;
}

std::string ResumeFilePath(const char* fileName) { return ResumeFileDir() + fileName; }

void SetResumeMessageSink(ResumeMessageSink sink) { ResumeState().sink = sink; }

void ResumeMessage(const std::string& text) {
  if (ResumeMessageSink sink = ResumeState().sink) {
    sink(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void SetResumeRefusalSink(ResumeMessageSink sink) { ResumeState().refusalSink = sink; }

void ResumeRefusal(const std::string& text) {
  if (ResumeMessageSink sink = ResumeState().refusalSink)
    sink(text);
  else
    ResumeMessage(text);
}

int GetExecPoint() { return ResumeState().execPoint; }
void SetExecPoint(int point) { ResumeState().execPoint = point; }
int SavingPoint() { return ResumeState().savingPoint; }

// Points 0 to 19 lead to the step after them, so 19 gives 20; a point outside that range, such as
// -1 or 20, starts over at step 0.
int NextExecStep(int point) { return point >= 0 && point <= kLastSavePoint ? point + 1 : 0; }

Status WriteExecPointFile() {
  std::vector<unsigned char> bytes;
  PutLE32(bytes, static_cast<uint32_t>(GetExecPoint()));
  return AtomicWriteFile(ResumeEnv(), ResumeFilePath(resumefiles::kExecPoint), bytes);
}

Status ReadExecPointFile() {
  std::vector<unsigned char> bytes;
  const std::string path = ResumeFilePath(resumefiles::kExecPoint);
  // Only a missing file stays NotFound, so the caller can tell "nothing saved" from a file that is
  // there but cannot be read.
  if (Status read = ReadWholeFile(ResumeEnv(), path, bytes); !read.IsOk())
    return read.IsNotFound() ? read : Status::Corruption(read.Message());
  int32_t point = 0;
  Status decoded = DecodeExecPointFile(bytes.data(), bytes.size(), point);
  if (decoded.IsOk()) SetExecPoint(point);
  return decoded;
}

Status DecodeExecPointFile(const unsigned char* data, size_t size, int32_t& point) {
  // Exactly one saved point: anything else would skip or purge the wrong steps.
  if (size != 4) return Status::Corruption(resumefiles::kExecPoint, std::to_string(size) + " bytes, not 4");
  // Read as signed, so four bytes of 0xFF become -1 and fail the range check below; point is
  // assigned only after both checks pass.
  const auto value = static_cast<int32_t>(GetLE32(data));
  if (value < 0 || value > kLastSavePoint)
    return Status::Corruption(resumefiles::kExecPoint, "point " + std::to_string(value) + " outside 0..19");
  point = value;
  return Status::Ok();
}

void RegisterResumeFileWriter(ResumeFileWriter writer) { ResumeState().writers.push_back(std::move(writer)); }
void ClearResumeFileWritersForTest() { ResumeState().writers.clear(); }

}  // namespace duvodu
