#pragma once

// The exception family of the console programs. An exception made with its
// logging flag captures the call stack and writes its report to the log sink at
// once, so a failure is logged where it happened even when a handler further up
// swallows it.

#include <atomic>
#include <cstdint>
#include <exception>
#include <ostream>
#include <string>
#include <vector>

// A shared handle to one heap object; the last handle destroys it.
template <class T>
class KvCountedHandle {
 public:
  explicit KvCountedHandle(T* object = nullptr) : block_(new Block{{1}, object}) {}
  KvCountedHandle(const KvCountedHandle& other) : block_(other.block_) { ++block_->count; }
  KvCountedHandle& operator=(const KvCountedHandle& other) {
    if (block_ != other.block_) {
      ++other.block_->count;
      Release();
      block_ = other.block_;
    }
    return *this;
  }
  ~KvCountedHandle() { Release(); }

  T* Get() const { return block_->object; }
  T* operator->() const { return block_->object; }
  T& operator*() const { return *block_->object; }
  int Count() const { return block_->count; }

 private:
  struct Block {
    std::atomic<int> count;
    T* object;
  };
  void Release() {
    if (--block_->count == 0) {
      delete block_->object;
      delete block_;
    }
  }
  Block* block_;
};

// One described stack frame.
struct KvStackFrame {
  std::uintptr_t address;
  std::uintptr_t displacement;
  char module[128];
  char symbol[255];
  char file[256];  // source file and line, when the debug information has them
  int line;
};
using KvStack = std::vector<KvStackFrame>;

// Where a processor fault happened; the stack of a fault starts at this frame.
struct KvFaultContext {
  std::uintptr_t instructionPointer;
  std::uintptr_t stackPointer;
};

// Most frames a walk describes.
constexpr int KvMaxStackFrames = 1024;

// The frames of the calling thread, innermost first, without this routine.
void KvCaptureCurrentStack(KvStack& out);
// As KvCaptureCurrentStack, starting at the faulting frame of `context`.
void KvWalkStack(KvStack& out, const KvFaultContext& context);
void KvDescribeAddress(std::uintptr_t address, KvStackFrame& frame);
// "Stack: " then the symbol of every frame that is not part of the reporting
// machinery, one per line, later ones indented by 7 blanks.
void KvWriteStack(std::ostream& stream, const KvStack& stack);

// A std::exception, so that one handler serves it and the standard library's
// exceptions alike; what() gives the message.
class KvException : public std::exception {
 public:
  KvException(const std::string& message, bool logNow);
  KvException(const char* message, bool logNow) : KvException(std::string(message), logNow) {}
  // Takes over an exception made on the heap.
  KvException(std::exception* wrapped, bool logNow);
  KvException(const KvException& other) = default;
  KvException& operator=(const KvException& other) = default;
  virtual ~KvException();

  const char* what() const noexcept override;
  // Writes the report (date line, message, stack) to the log sink, if any.
  virtual void Log() const;

  void ComputeStack(const KvFaultContext* context = nullptr);
  const std::string& StackText() const { return stack_; }

 private:
  KvCountedHandle<std::exception> exception_;
  std::string stack_;
};

// A processor fault. The status is a fixed 32-bit code per fault kind
// (0xC0000094 "INTEGER DIVIDE BY ZERO"), the codes that logs and callers
// already compare against.
class KvSignalException : public KvException {
 public:
  KvSignalException(std::uint32_t status, const KvFaultContext* context);
  KvSignalException(const KvSignalException& other) = default;

  const char* what() const noexcept override;
  std::uint32_t GetCode() const { return status_; }

  // The text of a status code.
  static std::string StatusName(std::uint32_t status);

 private:
  std::uint32_t status_;
  std::string text_;
};

constexpr std::uint32_t KV_STATUS_NO_MEMORY = 0xC0000017;
