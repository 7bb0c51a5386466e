#pragma once
// The run's settings from its command line: read once, before the first
// phase, and the usage text.
#include <cstdint>
#include <string>

#include "BatchRows.h"
#include "Status.h"

class KvCommandLine;

namespace duvodu {

// The settings read from the command line once, before the first phase.
struct ConversionOptions {
  int32_t batchSize = 1000;  // rows per batched insert
  bool autoCommit = true;    // /NOAUTOCOMMIT turns it off
  bool resume = false;       // /RESUME
  bool sysOnly = false;      // /SYSONLY
  std::string sysFile;       // /SYS:
  std::string logFile;       // /LOG:
};

// The largest /BATCHSIZE: a run accepts.
constexpr int32_t kMaxBatchSize = 100000;

// Reads the settings into options (also sets BatchSize). A batch size below 1 cannot hold a row, one above
// kMaxBatchSize is refused: Failed, with the reason (the caller prints it
// and ends with 1).
Status ParseOptions(const KvCommandLine& commandLine, ConversionOptions& options);

// The usage text, 14 lines, to standard output.
void PrintUsage();

}  // namespace duvodu
