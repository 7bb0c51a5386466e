/*
 * Sends log text to one process-wide sink; while none is set, KvLogLine and KvLogText do nothing.
 * KvInitErrorHandling creates a file sink if a name is given and no sink exists yet, while
 * KvSetLogSink and KvExchangeLogSink install one that the caller keeps owning. The global pointer
 * and its ownership flag have no lock here.
 */
#include "KVCORELogSink.h"

#include "KVCORESignal.h"

#include <cstdio>
#include <cstdlib>

namespace {

KvLogSink* sink = nullptr;
bool sinkOwnedByCaller = false;

// Deletes a sink the library made when the process ends.
struct SinkGuard {
  ~SinkGuard() {
    if (!sinkOwnedByCaller) {
      delete sink;
      sink = nullptr;
    }
  }
} sinkGuard;

}  // namespace

std::string KvFileLogSink::JoinPath(const std::string& directory, const std::string& fileName) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path + fileName;
}

KvFileLogSink::KvFileLogSink(const std::string& directory, const std::string& fileName) {
  std::string path = JoinPath(directory, fileName);
  out_.open(path, std::ios::out | std::ios::app);
  // A log file that cannot be opened ends the process with status 1, so a constructed sink starts
  // with an open stream.
  if (!out_) {
    std::fprintf(
        stderr,
        "Error: The file: %s cannot be opened! Is the path valid? Is writing permissions allowed in the directory?\n",
        path.c_str());
    std::fflush(stderr);
    std::exit(1);
  }
}

void KvFileLogSink::WriteLine(const std::string& text) {
  out_ << text << '\n';
  // Flushed after each write, so that the text is not left in the stream's buffer if the process
  // dies.
  out_.flush();
}

void KvFileLogSink::WriteLine(int value) {
  out_ << value << '\n';
  out_.flush();
}

void KvFileLogSink::Write(const std::string& text) {
  out_ << text;
  out_.flush();
}

KvLogSink* KvGetLogSink() { return sink; }

void KvInitErrorHandling(const std::string& directory, const std::string& fileName) {
  KvInstallSignalTranslator();
  sinkOwnedByCaller = false;
  if (!fileName.empty() && !sink) sink = new KvFileLogSink(directory, fileName);
}

void KvSetLogSink(KvLogSink* newSink) {
  KvInstallSignalTranslator();
  sink = newSink;
  sinkOwnedByCaller = true;
}

// Returns the previous sink without deleting it, so that a caller can put it back later.
KvLogSink* KvExchangeLogSink(KvLogSink* newSink) {
  KvLogSink* old = sink;
  sink = newSink;
  sinkOwnedByCaller = true;
  return old;
}

void KvLogLine(const std::string& text) {
  if (sink) sink->WriteLine(text);
}

void KvLogText(const std::string& text) {
  if (sink) sink->Write(text);
}
