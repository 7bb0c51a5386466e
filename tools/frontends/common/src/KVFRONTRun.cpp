/*
 * Runs a front-end from banner to exit code and turns whatever is thrown on the way into an error
 * line. The options are parsed before the dictionary is opened, because they name its language; a
 * failure up to that point is reported without the dictionary's prefix.
 */
#include "KVFRONTRun.h"

#include <chrono>
#include <string>

#include "KVCOREException.h"
#include "KVFRONTAssert.h"
#include "KVFRONTBanner.h"
#include "KVFRONTMessages.h"

long long KvSteadySeconds() {
  // The starting point is arbitrary, so only differences mean something. Fractions are cut: from
  // 10.9 to 12.1 counts as 2 seconds.
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void KvCheckLibraryResult(int result, int (*getError)(char*, int)) {
  if (result) return;
  char buffer[1024];
  // If getError writes nothing, the exception carries an empty text instead of stray bytes.
  buffer[0] = 0;
  getError(buffer, static_cast<int>(sizeof buffer));
  buffer[sizeof buffer - 1] = 0;  // the library may leave it unterminated
  throw KvException(buffer, true);
}

void KvPrintElapsed(std::ostream& out, long long seconds, int labelId, int unitId) {
  out << '\n' << KvSourceMessage(labelId) << ": " << seconds << ' ' << KvSourceMessage(unitId) << ".\n" << std::flush;
}

namespace {

// The dictionary's text, or nothing when it cannot be had: the failure line
// must still be written.
bool TryMessage(int id, std::string& text) {
  try {
    text = KvSourceMessage(id);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

int KvReportFailure(std::exception_ptr failure, int coreId, int otherId, std::ostream& err) {
  std::string text;
  try {
    std::rethrow_exception(failure);
  } catch (const KvException& e) {
    err << '\n';
    // The text is fetched before anything of it is written, so a failed lookup drops the ": " as
    // well.
    if (TryMessage(coreId, text)) err << text << ": ";
    err << e.what() << '\n' << std::flush;
    return 1;
  } catch (...) {
    err << '\n';
    if (TryMessage(otherId, text)) err << text;
    err << '\n' << std::flush;
    return 2;
  }
}

int KvRunFrontEnd(const KvFrontEnd& program, int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  try {
    KvPrintBanner(program.name, out);
    KvFrontCommandLine line(argc, argv, '/', ':', false);
    const std::string language = line.GetString("Language", "ENU");
    KvSetMessageFile(program.dictionary, language);
    // An argc of 1 is the program name alone. The dictionary is already open here, so the usage
    // text can draw on it.
    if (argc <= 1 || line.Has("?") || line.Has("h")) {
      program.usage(out);
      return 0;
    }
    return program.operation(line, language, out);
  } catch (...) {
    // Pushes out what was written so far, so that it comes before the error line when both streams
    // share a terminal.
    out << std::flush;
    return KvReportFailure(std::current_exception(), program.coreErrorId, program.otherErrorId, err);
  }
}
