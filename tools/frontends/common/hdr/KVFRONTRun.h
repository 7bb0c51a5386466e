#pragma once
// What Scenario and Metric share around their one operation: the clock of the
// elapsed-time line, the check of a library result and the two failure lines.
#include <exception>
#include <functional>
#include <ostream>
#include <string>

// Whole seconds of a clock that only moves forward; tests stand in their own.
using KvSecondsClock = std::function<long long()>;
long long KvSteadySeconds();

// Returns for a non-zero result; else asks getError for the text (into a
// buffer of 1024 bytes, cut at 1023 whatever the library leaves there) and
// throws it as a KvException.
void KvCheckLibraryResult(int result, int (*getError)(char*, int));

// "\n<label>: <seconds> <unit>.\n", flushed.
void KvPrintElapsed(std::ostream& out, long long seconds, int labelId, int unitId);

// The error line of a failure and its exit code: a KvException gives
// "\n<coreId text>: <what>\n" and 1, anything else "\n<otherId text>\n" and 2.
// Without the dictionary's text (none open, or the id missing) the line
// leaves it out.
int KvReportFailure(std::exception_ptr failure, int coreId, int otherId, std::ostream& err);

class KvCommandLine;

struct KvFrontEnd {
  const char* name;        // of the banner
  const char* dictionary;  // in the installation's Languages folder
  int coreErrorId;         // prefix of a KvException's error line
  int otherErrorId;        // the line of any other failure
  std::function<void(std::ostream& out)> usage;
  // The one operation, from the parsed options and the language code.
  std::function<int(const KvCommandLine& line, const std::string& language, std::ostream& out)> operation;
};

// A front-end's run: banner, options, dictionary, the usage text when asked
// (or when nothing is given), else the operation; failures become the error
// line and the exit code.
int KvRunFrontEnd(const KvFrontEnd& program, int argc, const char* const* argv, std::ostream& out, std::ostream& err);
