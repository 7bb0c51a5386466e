#pragma once
// The execution point (the last completed save point) and the resume files
// that a /RESUME run starts from. Every resume file lives in the resume-file
// folder and is replaced atomically (AtomicFile.h).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "AtomicFile.h"
#include "Status.h"

namespace duvodu {

class Env;

// The file system of the resume files: the current run's (ResumeState.h).
Env& ResumeEnv();

// The folder of the resume files, ending with a separator. Defaults to the
// configuration's log directory; the frame or a test may set another.
std::string ResumeFileDir();
void SetResumeFileDir(const std::string& dir);
// Folder plus file name; no length limit.
std::string ResumeFilePath(const char* fileName);

// Every message of the id map, the sequence table and the resume files goes
// through this sink; the frame installs LogMessage. Default: standard output.
using ResumeMessageSink = void (*)(const std::string& text);
void SetResumeMessageSink(ResumeMessageSink sink);
void ResumeMessage(const std::string& text);
// A /RESUME refused: its own sink (the frame's also reaches standard error),
// else the message sink.
void SetResumeRefusalSink(ResumeMessageSink sink);
void ResumeRefusal(const std::string& text);

int GetExecPoint();
// Sets the in-memory point (start-up, tests); nothing is written.
void SetExecPoint(int point);
// The step whose tables a resume from point purges: point + 1 for 0..19, else 0.
int NextExecStep(int point);

// Writes "execpoint.bin" (resume/FILES.md) atomically: Ok or the error of
// the write.
Status WriteExecPointFile();
// Reads "execpoint.bin" into the execution point: Ok; NotFound when the file
// is missing (the point stays 0); Corruption when it is refused: not exactly
// 4 bytes holding a value in 0..19, or it cannot be read (the point is
// unchanged).
Status ReadExecPointFile();
// The check of that file's bytes (for the fuzz target): Ok with the point
// set, or Corruption with it unchanged.
Status DecodeExecPointFile(const unsigned char* data, size_t size, int32_t& point);

// The save point SaveExecPoint is writing; 0 outside a save.
int SavingPoint();

// Files a resume from a save point needs besides the id map ("uomtable.bin"
// at 6, "itemconv.bin" at 7). The writer returns Ok when its file was
// written whole; it is called at save point `point`, before "hash.bin".
// Registered once at start-up by the owner of the file.
struct ResumeFileWriter {
  int point;
  const char* fileName;  // for the message of a failure
  std::function<Status()> write;
};
void RegisterResumeFileWriter(ResumeFileWriter writer);
void ClearResumeFileWritersForTest();

}  // namespace duvodu
