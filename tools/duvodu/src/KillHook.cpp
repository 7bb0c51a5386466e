#include "KillHook.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

const std::string& Configured() {
  static const std::string point = [] {
    const char* value = std::getenv("DUVODU_TEST_KILL_AT");
    return std::string(value ? value : "");
  }();
  return point;
}

int32_t g_step = 0;
int64_t g_rows = 0;

// DUVODU_TEST_KILL_SIGNAL=INT, TERM or STOP sends that signal at the point
// instead (the run's own handlers then end it).
int ConfiguredSignal() {
  const char* value = std::getenv("DUVODU_TEST_KILL_SIGNAL");
  const std::string name = value ? value : "";
  if (name == "INT") return SIGINT;
  if (name == "TERM") return SIGTERM;
  if (name == "STOP") return SIGSTOP;  // a run held alive, for a second one beside it
  return SIGKILL;
}

}  // namespace

void KillPoint(const std::string& point) {
  if (Configured().empty() || Configured() != point) return;
  const int signal = ConfiguredSignal();
  if (signal == SIGKILL) std::fflush(nullptr);
  ::kill(::getpid(), signal);
  ::_exit(137);
}

bool KillPointIs(const std::string& point) { return !Configured().empty() && Configured() == point; }

int32_t KillStep() { return g_step; }

void SetKillStep(int32_t step) {
  g_step = step;
  g_rows = 0;
}

void KillRowTick() {
  if (Configured().empty() || g_step == 0) return;
  ++g_rows;
  KillPoint("step:" + std::to_string(g_step) + ":row:" + std::to_string(g_rows));
}
