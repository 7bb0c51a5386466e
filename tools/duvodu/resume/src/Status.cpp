#include "Status.h"

#include <ostream>

std::string Status::ToString() const {
  const char* name = "OK";
  switch (code_) {
    case Code::kOk:
      break;
    case Code::kFailed:
      name = "Failed";
      break;
    case Code::kAborted:
      name = "Aborted";
      break;
    case Code::kNotFound:
      name = "NotFound";
      break;
    case Code::kCorruption:
      name = "Corruption";
      break;
    case Code::kIOError:
      name = "IOError";
      break;
  }
  return message_.empty() ? name : std::string(name) + ": " + message_;
}

std::ostream& operator<<(std::ostream& out, const Status& status) { return out << status.ToString(); }
