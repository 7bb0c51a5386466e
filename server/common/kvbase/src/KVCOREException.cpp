/*
 * Wraps a standard exception together with the stack text of the place where it was raised. With
 * logNow set, the constructor takes the stack and writes date, user, message and stack to the log
 * sink; otherwise both steps are left to the caller. KvSignalException covers faults known by a
 * status code: it looks up a readable name, takes the stack from the fault context if there is
 * one, and does not log itself.
 */
#include "KVCOREException.h"

#include "KVCOREDate.h"
#include "KVCORELogSink.h"
#include "KVCOREString.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

KvException::KvException(const std::string& message, bool logNow) : exception_(new std::runtime_error(message)) {
  if (logNow) {
    // Comes before Log, which writes the stored stack text and would otherwise write an empty one.
    ComputeStack();
    Log();
  }
}

// The pointer goes straight into exception_, so the caller passes an object made with new and must
// not delete it. A null pointer is allowed; what() then gives the empty text.
KvException::KvException(std::exception* wrapped, bool logNow) : exception_(wrapped) {
  if (logNow) {
    ComputeStack();
    Log();
  }
}

KvException::~KvException() = default;

const char* KvException::what() const noexcept { return exception_.Get() ? exception_->what() : ""; }

void KvException::Log() const {
  KvLogSink* sink = KvGetLogSink();
  // With no sink set, the report is dropped without an error.
  if (!sink) return;
  sink->WriteLine(std::string());
  std::string date = "DATE: ";
  date += KvDateTime::Now().AsString("%Y/%m/%d %H:%M:%S");
  if (const char* user = std::getenv("USERNAME")) {
    date += ", USER: ";
    date += user;
  }
  sink->WriteLine(date);
  sink->Write("Exception: ");
  // During construction this is the what() of KvException even for a derived class. That is why
  // KvSignalException passes false for logNow: its own text is not ready at that point.
  sink->WriteLine(what());
  sink->WriteLine(stack_);
}

void KvException::ComputeStack(const KvFaultContext* context) {
  KvStack frames;
  // A fault context describes the frames at the point of the fault; without one the stack is that
  // of this call.
  if (context)
    KvWalkStack(frames, *context);
  else
    KvCaptureCurrentStack(frames);
  KvStringStream text;
  KvWriteStack(text, frames);
  stack_ = text.Str();
}

KvSignalException::KvSignalException(std::uint32_t status, const KvFaultContext* context)
    : KvException("KvSignalException", false), status_(status), text_(StatusName(status)) {
  // Without memory a stack walk would only fail again.
  if (status != KV_STATUS_NO_MEMORY) ComputeStack(context);
}

// The pointer is valid as long as the exception object lives.
const char* KvSignalException::what() const noexcept { return text_.c_str(); }

std::string KvSignalException::StatusName(std::uint32_t status) {
  static const struct {
    std::uint32_t status;
    const char* text;
  } names[] = {
      {0x00000000, "KV_STATUS WAIT 0"},
      {0x00000080, "ABANDONED WAIT 0"},
      {0x000000C0, "USER APC"},
      {0x00000102, "TIMEOUT"},
      {0x00000103, "PENDING"},
      {0x40000005, "SEGMENT NOTIFICATION"},
      {0x80000001, "GUARD PAGE VIOLATION"},
      {0x80000002, "DATATYPE MISALIGNMENT"},
      {0x80000003, "BREAKPOINT"},
      {0x80000004, "SINGLE STEP"},
      {0xC0000005, "ACCESS VIOLATION"},
      {0xC0000006, "IN PAGE ERROR"},
      {0xC0000017, "NO MEMORY"},
      {0xC000001D, "ILLEGAL INSTRUCTION"},
      {0xC0000025, "NONCONTINUABLE EXCEPTION"},
      {0xC0000026, "INVALID DISPOSITION"},
      {0xC000008C, "ARRAY BOUNDS EXCEEDED"},
      {0xC000008D, "FLOAT DENORMAL OPERAND"},
      {0xC000008E, "FLOAT DIVIDE BY ZERO"},
      {0xC000008F, "FLOAT INEXACT RESULT"},
      {0xC0000090, "FLOAT INVALID OPERATION"},
      {0xC0000091, "FLOAT OVERFLOW"},
      {0xC0000092, "FLOAT STACK CHECK"},
      {0xC0000093, "FLOAT UNDERFLOW"},
      {0xC0000094, "INTEGER DIVIDE BY ZERO"},
      {0xC0000095, "INTEGER OVERFLOW"},
      {0xC0000096, "PRIVILEGED INSTRUCTION"},
      {0xC00000FD, "STACK OVERFLOW"},
      {0xC000013A, "CONTROL C EXIT"},
  };
  // An unlisted status is shown by number: 0xC0000420 gives "Undefined exception: 0xC0000420", 31
  // characters, which fits in the buffer.
  for (const auto& n : names)
    if (n.status == status) return n.text;
  char text[40];
  std::snprintf(text, sizeof text, "Undefined exception: 0x%08X", static_cast<unsigned>(status));
  return text;
}
