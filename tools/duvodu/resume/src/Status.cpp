/*
 * Turns a status into text: the code's name, then a colon and the message if there is one, as in
 * "NotFound: a.bin".
 */
#include "Status.h"

#include <ostream>

namespace duvodu {

namespace {

const char* CodeName(Status::Code code) {
  switch (code) {
    case Status::Code::kOk:
      return "OK";
    case Status::Code::kEnded:
      return "Ended";
    case Status::Code::kFailed:
      return "Failed";
    case Status::Code::kAborted:
      return "Aborted";
    case Status::Code::kNotFound:
      return "NotFound";
    case Status::Code::kCorruption:
      return "Corruption";
    case Status::Code::kIOError:
      return "IOError";
  }
  // Reached only by a value outside the cases above; without a default label, compilers can warn
  // of an unhandled code.
  return "?";
}

}  // namespace

std::string Status::ToString() const {
  return message_.empty() ? CodeName(code_) : std::string(CodeName(code_)) + ": " + message_;
}

std::ostream& operator<<(std::ostream& out, const Status& status) { return out << status.ToString(); }

}  // namespace duvodu
