#pragma once
// What a phase of the run, or a piece of resume/ it calls, answers: go on, or
// end the run, with the reason. Only the program (RunDuvodu) turns it into
// an exit code. An error that ends the run from deep inside a step is raised
// instead (RaiseConversionError).
#include <string>
#include <utility>

class Status {
 public:
  enum class Code {
    kOk,
    kFailed,   // the run ends with 1
    kAborted,  // the run ends with -1 (255): the resume files cannot be used or the parameters not revised
  };

  Status() = default;
  static Status Ok() { return Status(); }
  static Status Failed(std::string message = {}) { return Status(Code::kFailed, std::move(message)); }
  static Status Aborted(std::string message = {}) { return Status(Code::kAborted, std::move(message)); }

  bool IsOk() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  // Empty where the phase printed its own message.
  const std::string& Message() const { return message_; }

  bool operator==(const Status& other) const = default;

 private:
  Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}

  Code code_ = Code::kOk;
  std::string message_;
};
