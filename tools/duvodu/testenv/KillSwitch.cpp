/*
 * Signals its own process when an announced moment is the one the environment names. KillableEnv
 * hands the same function to both sources of moments, the run's kill observer and the file
 * system's probe.
 */
#include "KillSwitch.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "ExecPoint.h"
#include "FaultInjectionEnv.h"
#include "KillHook.h"

namespace duvodu {

namespace duvodutest {

namespace {

const std::string& Configured() {
  static const std::string point = [] {
    const char* value = std::getenv("DUVODU_TEST_KILL_AT");
    return std::string(value ? value : "");
  }();
  return point;
}

int ConfiguredSignal() {
  const char* value = std::getenv("DUVODU_TEST_KILL_SIGNAL");
  const std::string name = value ? value : "";
  if (name == "INT") return SIGINT;
  if (name == "TERM") return SIGTERM;
  if (name == "STOP" || name == "PAUSE") return SIGSTOP;
  return SIGKILL;
}

bool GoesOnWhenContinued() {
  const char* value = std::getenv("DUVODU_TEST_KILL_SIGNAL");
  return value && std::string(value) == "PAUSE";
}

}  // namespace

void KillSwitch(const std::string& point) {
  if (Configured().empty() || Configured() != point) return;
  const int signal = ConfiguredSignal();
  // SIGKILL leaves no chance to flush, so buffered output is written out first.
  if (signal == SIGKILL) std::fflush(nullptr);
  ::kill(::getpid(), signal);
  // Control comes back here once SIGSTOP is continued or a handler returns. PAUSE goes on; the
  // others exit with 137, which is 128 + 9, as for SIGKILL.
  if (GoesOnWhenContinued()) return;
  ::_exit(137);
}

Env& KillableEnv() {
  SetKillObserver(KillSwitch);
  static FaultInjectionEnv* env = [] {
    auto* e = new FaultInjectionEnv(Env::Default(), SavingPoint);
    e->SetProbe(KillSwitch);
    return e;
  }();
  return *env;
}

}  // namespace duvodutest

}  // namespace duvodu
