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

}  // namespace

void KillPoint(const std::string& point) {
  if (Configured().empty() || Configured() != point) return;
  std::fflush(nullptr);
  ::kill(::getpid(), SIGKILL);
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
