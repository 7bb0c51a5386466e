// Stack walk and symbol description over GCC's libbacktrace.

#include "KVCOREException.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

std::recursive_mutex& WalkLock() {
  static std::recursive_mutex lock;
  return lock;
}

bool symbolsUnavailable = false;

void StateError(void*, const char* msg, int errnum) {
  // -1: no debug information; the symbol table still describes the frames.
  if (errnum != -1 && !symbolsUnavailable) {
    symbolsUnavailable = true;
    std::fprintf(stdout, "Error: the program's symbols cannot be read (%s).\n", msg ? msg : "");
  }
}

backtrace_state* State() {
  // Created once; libbacktrace keeps what it read for the life of the process.
  static backtrace_state* state = backtrace_create_state(nullptr, 1, StateError, nullptr);
  return state;
}

void IgnoreError(void*, const char*, int) {}

struct PcList {
  std::uintptr_t* pcs;
  int count;
  int max;
};

int CollectPc(void* data, std::uintptr_t pc) {
  auto* list = static_cast<PcList*>(data);
  // 0 and -1 mark the end of the walk.
  if (pc == 0 || pc == static_cast<std::uintptr_t>(-1)) return 1;
  list->pcs[list->count++] = pc;
  return list->count >= list->max ? 1 : 0;
}

void CopyText(char* target, std::size_t size, const char* text) {
  std::strncpy(target, text, size - 1);
  target[size - 1] = '\0';
}

std::string Demangle(const char* name) {
  if (name[0] != '_' || name[1] != 'Z') return name;
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && text ? std::string(text.get()) : std::string(name);
}

struct Description {
  std::string function;  // the outermost function at the address (inlined frames fold into it)
  std::string file;
  int line = 0;
};

int PcInfo(void* data, std::uintptr_t, const char* file, int line, const char* function) {
  // Called innermost inlined function first; the last one is the containing
  // function, and its line is where the inlined code was called from.
  auto* d = static_cast<Description*>(data);
  if (function) d->function = function;
  if (file) {
    d->file = file;
    d->line = line;
  }
  return 0;
}

struct SymInfo {
  std::string name;
  std::uintptr_t start = 0;
};

void SymInfoCallback(void* data, std::uintptr_t, const char* symname, std::uintptr_t symval, std::uintptr_t) {
  auto* info = static_cast<SymInfo*>(data);
  if (symname) {
    info->name = symname;
    info->start = symval;
  }
}

// Names that are part of the reporting machinery or of the process start-up.
bool Skipped(const char* symbol) {
  static const char* const contained[] = {
      "KvException::KvException",
      "KvSignalException::KvSignalException",
      "KvDateException::KvDateException",
      "::ComputeStack",
      "CreateProcessW",
      "mainCRTStartup",
      "KvLogStackAndInfo",
      "KvReportError",
      "ZwGetContextThread",
      "KvError",
  };
  static const char* const exact[] = {
      "__libc_start_call_main",
      "__libc_start_main_impl",
      "__libc_start_main",
      "_start",
  };
  for (const char* s : contained)
    if (std::strstr(symbol, s)) return true;
  for (const char* s : exact)
    if (std::strcmp(symbol, s) == 0) return true;
  return false;
}

// Walks the calling thread's stack; frames before `firstPc` (when given) are
// dropped, as are the `skip` innermost frames of the walk's callers.
__attribute__((noinline)) void Walk(KvStack& out, int skip, std::uintptr_t firstPc) {
  std::lock_guard<std::recursive_mutex> guard(WalkLock());
  backtrace_state* state = State();
  if (!state) return;
  std::uintptr_t pcs[KvMaxStackFrames + 64];
  // Room for the handler's own frames when the walk starts at a fault.
  PcList list{pcs, 0, firstPc ? KvMaxStackFrames + 64 : KvMaxStackFrames};
  backtrace_simple(state, skip + 1, CollectPc, IgnoreError, &list);
  int first = 0;
  if (firstPc) {
    for (int i = 0; i < list.count; ++i)
      if (pcs[i] == firstPc) {
        first = i;
        break;
      }
  }
  int last = first + KvMaxStackFrames < list.count ? first + KvMaxStackFrames : list.count;
  for (int i = first; i < last; ++i) {
    KvStackFrame frame;
    KvDescribeAddress(pcs[i], frame);
    out.push_back(frame);
  }
}

}  // namespace

void KvDescribeAddress(std::uintptr_t address, KvStackFrame& frame) {
  std::memset(&frame, 0, sizeof frame);
  frame.address = address;

  Dl_info dl{};
  if (dladdr(reinterpret_cast<void*>(address), &dl) && dl.dli_fname && *dl.dli_fname)
    CopyText(frame.module, sizeof frame.module, dl.dli_fname);
  else
    CopyText(frame.module, sizeof frame.module, "<no module>");

  std::lock_guard<std::recursive_mutex> guard(WalkLock());
  backtrace_state* state = State();
  Description d;
  SymInfo sym;
  if (state) {
    backtrace_pcinfo(state, address, PcInfo, IgnoreError, &d);
    backtrace_syminfo(state, address, SymInfoCallback, IgnoreError, &sym);
  }
  if (sym.start && sym.start <= address) frame.displacement = address - sym.start;
  if (!d.file.empty()) {
    CopyText(frame.file, sizeof frame.file, d.file.c_str());
    frame.line = d.line;
  }
  // The symbol table names the containing function, inlined code included.
  std::string text;
  if (!sym.name.empty())
    text = Demangle(sym.name.c_str());
  else if (!d.function.empty())
    text = Demangle(d.function.c_str());
  else if (dl.dli_sname)
    text = Demangle(dl.dli_sname);
  else
    text = "<no symbol>";
  CopyText(frame.symbol, sizeof frame.symbol, text.c_str());
}

__attribute__((noinline)) void KvCaptureCurrentStack(KvStack& out) {
  Walk(out, 1, 0);
  asm volatile("" ::: "memory");  // keeps this frame: no tail call
}

__attribute__((noinline)) void KvWalkStack(KvStack& out, const KvFaultContext& context) {
  Walk(out, 1, context.instructionPointer);
  asm volatile("" ::: "memory");
}

void KvWriteStack(std::ostream& stream, const KvStack& stack) {
  stream << "Stack: ";
  bool first = true;
  for (const KvStackFrame& frame : stack) {
    if (Skipped(frame.symbol)) continue;
    if (!first) stream << "       ";
    first = false;
    stream << frame.symbol << '\n';
    stream.flush();
  }
  stream.flush();
}
