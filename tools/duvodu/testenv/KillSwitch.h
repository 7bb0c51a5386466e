#pragma once
// The kill switch of a test program: DUVODU_TEST_KILL_AT names one point of
// the run (KillHook.h, FaultInjectionEnv.h) at which the process ends itself
// with SIGKILL, to test what a resume finds after a crash.
// DUVODU_TEST_KILL_SIGNAL=INT, TERM or STOP sends that signal instead (the
// run's own handlers then end it; STOP holds it alive, for a second run
// beside it; PAUSE as STOP, but the run goes on once continued, for a test
// that changes its surroundings in between).
#include <string>

#include "Env.h"

namespace duvodu {

namespace duvodutest {

// Ends the process when the point is the configured one.
void KillSwitch(const std::string& point);

// Installs the switch as the run's kill observer, and returns the Env of a
// test program's run: the default file system, its save moments told to the
// switch.
duvodu::Env& KillableEnv();

}  // namespace duvodutest

}  // namespace duvodu
