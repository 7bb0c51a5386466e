#pragma once
// What a phase of the run, or a piece of resume/ it calls, answers: go on,
// end the run early with nothing left to do (Ended), or end it with the
// reason. The file system (Env) and the resume files answer with it too,
// naming what failed: a missing file, a file refused as damaged, or the
// system's reason for a failed call. Only the program (ExitCodeOf) turns it
// into an exit code. An error that ends the run from deep inside a step is
// raised instead (RaiseConversionError).
#include <iosfwd>
#include <string>
#include <utility>

namespace duvodu {

class Status {
 public:
  enum class Code {
    kOk,
    kEnded,       // the run ends with 0 before its end: an ended resume set, the parameters alone
    kFailed,      // the run ends with 1
    kAborted,     // the run ends with -1 (255): the resume files cannot be used or the parameters not revised
    kNotFound,    // a file that does not exist
    kCorruption,  // a file, but not one of its kind (cut short, damaged, out of range, no regular file)
    kIOError,     // a call of the file system failed: the message names the file and the system's reason
  };

  Status() = default;
  static Status Ok() { return Status(); }
  static Status Ended() { return Status(Code::kEnded, {}); }
  static Status Failed(std::string message = {}) { return Status(Code::kFailed, std::move(message)); }
  static Status Aborted(std::string message = {}) { return Status(Code::kAborted, std::move(message)); }
  // "what: why" (what alone without a why), as the system's own messages
  // name a file and its reason.
  static Status NotFound(const std::string& what, const std::string& why = {}) {
    return Status(Code::kNotFound, what, why);
  }
  static Status Corruption(const std::string& what, const std::string& why = {}) {
    return Status(Code::kCorruption, what, why);
  }
  static Status IOError(const std::string& what, const std::string& why = {}) {
    return Status(Code::kIOError, what, why);
  }

  // Ok alone goes on: Ended stops the run, though with 0.
  bool IsOk() const { return code_ == Code::kOk; }
  bool IsNotFound() const { return code_ == Code::kNotFound; }
  bool IsCorruption() const { return code_ == Code::kCorruption; }
  bool IsIOError() const { return code_ == Code::kIOError; }
  Code code() const { return code_; }
  // Empty where the phase printed its own message.
  const std::string& Message() const { return message_; }

  // The code's name and the message, as a test failure shows it.
  std::string ToString() const;

  bool operator==(const Status& other) const = default;

 private:
  Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}
  Status(Code code, const std::string& what, const std::string& why)
      : code_(code), message_(why.empty() ? what : what + ": " + why) {}

  Code code_ = Code::kOk;
  std::string message_;
};

std::ostream& operator<<(std::ostream& out, const Status& status);

}  // namespace duvodu
