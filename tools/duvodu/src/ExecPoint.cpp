/*
 * Keeps the number of the last completed save point in memory and in a four-byte file, and writes
 * and reloads the files a resumed run starts from. SaveExecPoint commits the database work, writes
 * the registered files and the id map, and moves the point last, so a stop part way leaves the
 * earlier point on disk. LoadResumeFiles restores the id map first and then the point. A failed
 * save reports its message and throws, while a failed load reports and returns 255.
 */
#include "ExecPoint.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "AtomicFile.h"
#include "IdHashTable.h"
#include "KillHook.h"
#include "KvDbUtilities.h"
#include "ResumeSet.h"
#include "RunSignals.h"
#include "SQLConnection.h"
#include "SequenceTable.h"

namespace {

int g_execPoint = 0;
bool g_dirSet = false;
std::string g_dir;
ResumeMessageSink g_sink = nullptr;
std::vector<ResumeFileWriter> g_writers;

constexpr int kLastSavePoint = 19;
constexpr const char* kExecPointFile = "execpoint.bin";

void Fail(const std::string& message) {
  ResumeMessage(message);
  throw ResumeSaveError(message);
}

}  // namespace

// The directory is taken from GetLogDirectory on first use and then cached, so a later change of
// the log directory has no effect here. An empty directory gets no slash, which keeps the paths
// relative instead of pointing at the root.
std::string ResumeFileDir() {
  if (!g_dirSet) {
    g_dir = GetLogDirectory();
    if (!g_dir.empty() && g_dir.back() != '/') g_dir += '/';
    g_dirSet = true;
  }
  return g_dir;
}

void SetResumeFileDir(const std::string& dir) {
  g_dir = dir;
  if (!g_dir.empty() && g_dir.back() != '/') g_dir += '/';
  g_dirSet = true;
}

std::string ResumeFilePath(const char* fileName) { return ResumeFileDir() + fileName; }

void SetResumeMessageSink(ResumeMessageSink sink) { g_sink = sink; }

void ResumeMessage(const std::string& text) {
  if (g_sink) {
    g_sink(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

int GetExecPoint() { return g_execPoint; }
void SetExecPoint(int point) { g_execPoint = point; }

// Accepted points run from 0 to 19: 0 gives 1 and 19 gives 20, while -1 or 20 gives 0.
int NextExecStep(int point) { return point >= 0 && point <= kLastSavePoint ? point + 1 : 0; }

int WriteExecPointFile() {
  std::vector<unsigned char> bytes;
  PutLE32(bytes, static_cast<uint32_t>(g_execPoint));
  switch (AtomicWriteFile(ResumeFilePath(kExecPointFile), bytes)) {
    case AtomicWriteStatus::Written:
      return kExecPointWritten;
    case AtomicWriteStatus::CannotCreate:
      return kExecPointCannotOpen;
    default:
      return kExecPointWriteFailed;
  }
}

int ReadExecPointFile() {
  std::vector<unsigned char> bytes;
  bool missing = false;
  // A missing file is told apart from an unreadable one because LoadResumeFiles goes on after the
  // first and stops on the second.
  if (!ReadWholeFile(ResumeFilePath(kExecPointFile), bytes, &missing))
    return missing ? kExecPointCannotOpen : kExecPointRefused;
  int32_t point = 0;
  const int rc = DecodeExecPointFile(bytes.data(), bytes.size(), point);
  if (rc == kExecPointRead) {
    g_execPoint = point;
    SetInterruptPoint(point);
  }
  return rc;
}

int DecodeExecPointFile(const unsigned char* data, size_t size, int32_t& point) {
  // Exactly one saved point: anything else would skip or purge the wrong steps.
  if (size != 4) return kExecPointRefused;
  const auto value = static_cast<int32_t>(GetLE32(data));
  if (value < 0 || value > kLastSavePoint) return kExecPointRefused;
  point = value;
  return kExecPointRead;
}

void RegisterResumeFileWriter(ResumeFileWriter writer) { g_writers.push_back(std::move(writer)); }
void ClearResumeFileWritersForTest() { g_writers.clear(); }

void SaveExecPoint(int point) {
  // The counters first, so that a resume from this point never hands out an
  // id that a committed row already has.
  const std::string kill = "save:" + std::to_string(point) + ":";
  TheSequenceTable().WriteBack();
  // The commit comes before any file is written, so the files never describe rows that could still
  // be rolled back.
  if (SQLConnection* c = SQLConnection::Current()) c->Commit();
  if (!WriteResumeSetPending()) Fail("\n\nError! resumeset.txt not saved\n");
  for (const ResumeFileWriter& w : g_writers) {
    if (w.point != point) continue;
    KillPoint(kill + "before:" + w.fileName);
    if (!w.write()) Fail(std::string("\n\nError! ") + w.fileName + " not saved\n");
    KillPoint(kill + "after:" + w.fileName);
  }
  KillPoint(kill + "before:hash.bin");
  if (SaveIdHashTable() != kIdHashSaved) Fail("\n\nError! Hash table not saved\n");
  KillPoint(kill + "after:hash.bin");
  // The point moves only once every file it stands for is whole.
  const int previous = g_execPoint;
  if (!WriteResumeSetWhole(point, previous)) Fail("\n\nError! resumeset.txt not saved\n");
  // WriteExecPointFile takes its value from g_execPoint, so the new point must be set before the
  // call and put back if the write fails.
  g_execPoint = point;
  if (WriteExecPointFile() != kExecPointWritten) {
    g_execPoint = previous;
    Fail("\n\nError! Exec point not saved\n");
  }
  SetInterruptPoint(point);
  KillPoint(kill + "after:execpoint.bin");
}

int LoadResumeFiles() {
  ResumeMessage("...loading \"SQL Id - Torvel address\" matching table.  Please wait...\n\n");
  if (LoadIdHashTable() != kIdHashLoaded) {
    ResumeMessage("Error! Hash table not restored.\n");
    return 255;
  }
  ResumeMessage("\nDone.\n");
  if (ReadExecPointFile() == kExecPointRefused) {
    ResumeMessage("\nError! Exec point not restored.\n");
    return 255;
  }
  return 0;
}

void RemoveResumeFiles() {
  SetInterruptPoint(0);
  // The point file goes first, so a removal cut short cannot leave a point whose tables are
  // already gone.
  for (const char* name : {kExecPointFile, "itemconv.bin", "uomtable.bin", "hash.bin"})
    ::unlink(ResumeFilePath(name).c_str());
  RemoveResumeSetFile();
}

void DeleteResumeFiles() {
  ResumeMessage("\n\nDeleting unnecessary files...");
  RemoveResumeFiles();
  ResumeMessage("Done\n");
}
