#include "KVCORESignal.h"

#include "KVCOREException.h"
#include "KVCORELogSink.h"

#include <cfenv>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int kTraps = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

bool installed = false;
struct sigaction previous[kSignalCount];
std::uintptr_t lastIp = 0, lastSp = 0;
thread_local bool inHandler = false;

// Room for the handler when the fault is a stack overflow.
constexpr std::size_t kAltStackSize = 256 * 1024;

int IndexOf(int sig) {
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == sig) return i;
  return -1;
}

// The fixed status code of a fault kind (KvSignalException), or 0 when the
// fault is not one that becomes an exception.
std::uint32_t StatusOf(int sig, const siginfo_t* info) {
  switch (sig) {
    case SIGSEGV:
      return 0xC0000005;
    case SIGBUS:
      return info->si_code == BUS_ADRALN ? 0x80000002 : 0;
    case SIGILL:
      return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    case SIGFPE:
      switch (info->si_code) {
        case FPE_INTDIV:
          return 0xC0000094;
        case FPE_INTOVF:
          return 0xC0000095;
        case FPE_FLTDIV:
          return 0xC000008E;
        case FPE_FLTOVF:
          return 0xC0000091;
        case FPE_FLTUND:
          return 0xC0000093;
        case FPE_FLTRES:
          return 0xC000008F;
        case FPE_FLTINV:
          return 0xC0000090;
        case FPE_FLTSUB:
          return 0xC000008C;
        default:
          return 0xC0000090;
      }
  }
  return 0;
}

// Hands a fault we do not translate to what was there before us.
void PassOn(int sig, siginfo_t* info, void* uc) {
  int i = IndexOf(sig);
  const struct sigaction& prev = previous[i];
  if ((prev.sa_flags & SA_SIGINFO) && prev.sa_sigaction) {
    prev.sa_sigaction(sig, info, uc);
    return;
  }
  if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
    prev.sa_handler(sig);
    return;
  }
  // Returning re-runs the instruction, which now ends the process.
  std::signal(sig, SIG_DFL);
}

void WriteAll(int fd, const char* text) {
  std::size_t n = std::strlen(text);
  while (n > 0) {
    ssize_t w = ::write(fd, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

[[noreturn]] void StackOverflow() {
  // Nothing can be unwound without stack: report and end.
  if (KvLogSink* sink = KvGetLogSink()) {
    sink->WriteLine(std::string());
    sink->Write("Exception: ");
    sink->WriteLine("STACK OVERFLOW");
  }
  WriteAll(2, "\nException: STACK OVERFLOW\n");
  _exit(1);
}

bool IsStackOverflow(int sig, const siginfo_t* info, std::uintptr_t sp) {
  if (sig != SIGSEGV) return false;
  auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
  // A write just below the stack pointer that hit the guard page.
  return addr <= sp + 4096 && addr + 256 * 1024 >= sp;
}

void Handler(int sig, siginfo_t* info, void* uc) {
  auto* context = static_cast<ucontext_t*>(uc);
  auto ip = static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_RIP]);
  auto sp = static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_RSP]);

  if (inHandler) {
    // A fault while a fault is being reported: never loop.
    std::signal(sig, SIG_DFL);
    return;
  }
  std::uint32_t status = StatusOf(sig, info);
  if (status == 0) {
    PassOn(sig, info, uc);
    return;
  }
  if (IsStackOverflow(sig, info, sp)) StackOverflow();

  inHandler = true;
  struct Leave {
    ~Leave() { inHandler = false; }
  } leave;
  // The handler runs with a fresh floating-point environment, and leaving it
  // by an exception keeps that environment: arm the traps again.
  std::feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(kTraps);

  KvFaultContext fault{ip, sp};
  KvSignalException e(status, &fault);
  if (ip != lastIp || sp != lastSp) {
    lastIp = ip;
    lastSp = sp;
    e.Log();
  }
  throw KvSignalException(e);
}

void InstallAltStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  static void* area = std::malloc(kAltStackSize);
  if (!area) return;
  stack_t st{};
  st.ss_sp = area;
  st.ss_size = kAltStackSize;
  sigaltstack(&st, nullptr);
}

// Gives the previous handlers back when the process ends.
struct TranslatorGuard {
  ~TranslatorGuard() {
    if (!installed) return;
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &previous[i], nullptr);
    installed = false;
  }
} translatorGuard;

}  // namespace

void KvInstallSignalTranslator() {
  if (!installed) {
    InstallAltStack();
    for (int i = 0; i < kSignalCount; ++i) {
      struct sigaction sa {};
      sa.sa_sigaction = Handler;
      sigemptyset(&sa.sa_mask);
      // NODEFER: the handler is left by an exception, not by sigreturn,
      // so a blocked signal would stay blocked and the next fault kill.
      sa.sa_flags = SA_SIGINFO | SA_NODEFER;
      if (kSignals[i] == SIGSEGV) sa.sa_flags |= SA_ONSTACK;
      sigaction(kSignals[i], &sa, &previous[i]);
    }
    installed = true;
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(kTraps);
}

KvFpTrapsMasked::KvFpTrapsMasked() : saved_(fegetexcept()) { fedisableexcept(FE_ALL_EXCEPT); }

KvFpTrapsMasked::~KvFpTrapsMasked() {
  if (saved_ != 0) {
    // Flags raised while masked must not fire once the traps are back.
    std::feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(saved_);
  }
}

double KvAtof(const char* text) {
  KvFpTrapsMasked masked;
  return std::atof(text);
}

double KvStrToD(const char* text, char** end) {
  KvFpTrapsMasked masked;
  return std::strtod(text, end);
}
