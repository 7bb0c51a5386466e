#pragma once
// A test hook: DUVODU_TEST_KILL_AT names one point of the run at which the
// process ends itself with SIGKILL, to test what a resume finds after a
// crash. Unset (always, outside tests) it does nothing.
//   step:N:after-commit         after step N committed (before its save)
//   step:N:row:K                at the K-th row a step N adds
//   save:P:before-hash          save point P, before "hash.bin"
//   save:P:before-execpoint     save point P, between "hash.bin" and "execpoint.bin"
//   save:P:mid-hash             save point P, half of "hash.bin" written
//   finish:indexes              after the first table's indexes were created
#include <cstdint>
#include <string>

// Ends the process when the named point is the configured one.
void KillPoint(const std::string& point);
// The step the driver runs (for the row points); 0 outside steps.
void SetKillStep(int32_t step);
// Whether the named point is the configured one (without ending).
bool KillPointIs(const std::string& point);
int32_t KillStep();
// Counts one row of the current step and ends at the configured row.
void KillRowTick();
