#pragma once

// The process-wide log sink: it receives the reports of logged exceptions and
// of error reports ("TNERROR.LOG" in the programs).

#include <fstream>
#include <string>

class KvLogSink {
 public:
  virtual ~KvLogSink() = default;
  virtual void WriteLine(const std::string& text) = 0;
  virtual void WriteLine(int value) = 0;
  virtual void Write(const std::string& text) = 0;
};

// Appends to a file; every write is flushed.
class KvFileLogSink : public KvLogSink {
 public:
  // Opens directory/fileName for appending. A file that cannot be opened ends
  // the process with exit code 1 after saying so on standard error.
  KvFileLogSink(const std::string& directory, const std::string& fileName);

  void WriteLine(const std::string& text) override;
  void WriteLine(int value) override;
  void Write(const std::string& text) override;

  // The directory joined to the file name ("/" between them when needed).
  static std::string JoinPath(const std::string& directory, const std::string& fileName);

 private:
  std::ofstream out_;
};

// The sink that receives all reports, or none.
KvLogSink* KvGetLogSink();

// Installs the fault translator and the floating-point traps (once); makes a
// KvFileLogSink for directory/fileName the process-wide sink when fileName is
// not empty and no sink is set yet. The library deletes that sink at exit.
void KvInitErrorHandling(const std::string& directory, const std::string& fileName);
// Installs the translator and the traps; the caller keeps ownership of sink.
void KvSetLogSink(KvLogSink* sink);
// Replaces the process-wide sink without touching the translator and returns
// the previous one; the caller owns both (scoped capture of reports).
KvLogSink* KvExchangeLogSink(KvLogSink* sink);

void KvLogLine(const std::string& text);
void KvLogText(const std::string& text);
