#include "ExecPoint.h"

#include <cstdio>
#include <vector>

#include "AtomicFile.h"
#include "ConversionRun.h"
#include "ConverterFrame.h"
#include "Env.h"
#include "IdHashTable.h"
#include "KillHook.h"
#include "KvDbUtilities.h"
#include "ResumeSet.h"
#include "ResumeFileNames.h"
#include "RunSignals.h"
#include "SQLConnection.h"
#include "SequenceTable.h"

namespace {

constexpr int kLastSavePoint = 19;

ConversionRun::ResumeFiles& ResumeState() { return ConversionRun::Current().Resume(); }

void Fail(const std::string& message) {
  ResumeMessage(message);
  throw ResumeSaveError(message);
}

std::string WithSeparator(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// The point a save is writing, for as long as it writes.
class SavingScope {
 public:
  explicit SavingScope(int point) { ResumeState().savingPoint = point; }
  ~SavingScope() { ResumeState().savingPoint = 0; }
  SavingScope(const SavingScope&) = delete;
  SavingScope& operator=(const SavingScope&) = delete;
};

bool NoResumeFileLeft() {
  // A set marked pending at a fresh run's start holds no point.
  for (const char* name : resumefiles::kRemoved)
    if (ResumeEnv().FileExists(ResumeFilePath(name))) return false;
  return true;
}

}  // namespace

Env& ResumeEnv() { return ConversionRun::Current().Files(); }

std::string ResumeFileDir() {
  ConversionRun::ResumeFiles& s = ResumeState();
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

int NextExecStep(int point) { return point >= 0 && point <= kLastSavePoint ? point + 1 : 0; }

FileResult WriteExecPointFile() {
  std::vector<unsigned char> bytes;
  PutLE32(bytes, static_cast<uint32_t>(GetExecPoint()));
  return AtomicWriteFile(ResumeEnv(), ResumeFilePath(resumefiles::kExecPoint), bytes);
}

FileResult ReadExecPointFile() {
  std::vector<unsigned char> bytes;
  bool missing = false;
  if (!ReadWholeFile(ResumeEnv(), ResumeFilePath(resumefiles::kExecPoint), bytes, &missing))
    return missing ? FileResult::CannotOpen : FileResult::Refused;
  int32_t point = 0;
  const FileResult result = DecodeExecPointFile(bytes.data(), bytes.size(), point);
  if (result == FileResult::Read) {
    SetExecPoint(point);
    SetInterruptPoint(point);
  }
  return result;
}

FileResult DecodeExecPointFile(const unsigned char* data, size_t size, int32_t& point) {
  // Exactly one saved point: anything else would skip or purge the wrong steps.
  if (size != 4) return FileResult::Refused;
  const auto value = static_cast<int32_t>(GetLE32(data));
  if (value < 0 || value > kLastSavePoint) return FileResult::Refused;
  point = value;
  return FileResult::Read;
}

void RegisterResumeFileWriter(ResumeFileWriter writer) { ResumeState().writers.push_back(std::move(writer)); }
void ClearResumeFileWritersForTest() { ResumeState().writers.clear(); }

void SaveExecPoint(int point) {
  const SavingScope saving(point);
  // The counters first, so that a resume from this point never hands out an
  // id that a committed row already has.
  TheSequenceTable().WriteBack();
  if (SQLConnection* c = SQLConnection::Current()) c->Commit();
  ResumeState().savingCounters = TheSequenceTable().Entries();
  if (!WriteResumeSetPending()) Fail("\n\nError! resumeset.txt not saved\n");
  for (const ResumeFileWriter& w : ResumeState().writers) {
    if (w.point != point) continue;
    if (!w.write()) Fail(std::string("\n\nError! ") + w.fileName + " not saved\n");
  }
  if (SaveIdHashTable() != FileResult::Written) Fail("\n\nError! Hash table not saved\n");
  // The point moves only once every file it stands for is whole.
  const int previous = GetExecPoint();
  if (!WriteResumeSetWhole(point, previous)) Fail("\n\nError! resumeset.txt not saved\n");
  SetExecPoint(point);
  if (WriteExecPointFile() != FileResult::Written) {
    SetExecPoint(previous);
    Fail("\n\nError! Exec point not saved\n");
  }
  ResumeState().counters = ResumeState().savingCounters;
  SetInterruptPoint(point);
}

int LoadResumeFiles() {
  ResumeMessage("...loading \"SQL Id - Torvel address\" matching table.  Please wait...\n\n");
  if (LoadIdHashTable() != FileResult::Read) {
    ResumeRefusal("Error! Hash table not restored.\n");
    if (NoResumeFileLeft())
      ResumeRefusal("There are no resume files in " + ResumeFileDir() +
                    ": no run saved a point there. Run the conversion without /RESUME.\n");
    return 255;
  }
  ResumeMessage("\nDone.\n");
  if (ReadExecPointFile() == FileResult::Refused) {
    ResumeRefusal("\nError! Exec point not restored.\n");
    return 255;
  }
  return 0;
}

void RemoveResumeFiles() {
  SetInterruptPoint(0);
  for (const char* name : resumefiles::kRemoved) {
    ResumeEnv().RemoveFile(ResumeFilePath(name));
    ForgetResumeFileWritten(ResumeFilePath(name));
  }
  RemoveResumeSetFile();
}

bool DeleteResumeFiles() {
  ResumeMessage("\n\nDeleting unnecessary files...");
  // Marked first: a kill at any moment of the removal leaves a set that a
  // /RESUME knows for one of a conversion that ended. Unmarked, the files
  // stay whole for a /RESUME that redoes the end.
  if (WriteResumeSetEnded()) {
    KillPoint("end:ended");
    SetInterruptPoint(0);
    for (const char* name : resumefiles::kRemoved) {
      ResumeEnv().RemoveFile(ResumeFilePath(name));
      ForgetResumeFileWritten(ResumeFilePath(name));
      KillPoint(std::string("end:removed:") + name);
    }
    RemoveResumeSetFile();
    ResumeMessage("Done\n");
    return true;
  }
  ResumeMessage("\nError! resumeset.txt not saved: the resume files in " + ResumeFileDir() + " are kept.\n");
  return false;
}

void SaveStepPoint(int32_t point) { SaveExecPoint(point); }
