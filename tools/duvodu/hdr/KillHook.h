#pragma once
// A test hook: DUVODU_TEST_KILL_AT names one point of the run at which the
// process ends itself with SIGKILL, to test what a resume finds after a
// crash. Unset (always, outside tests) it does nothing.
//   step:N:after-commit         after step N committed (before its save)
//   step:N:row:K                at the K-th row a step N adds or updates
//   save:P:before-hash          save point P, before "hash.bin"
//   save:P:before-execpoint     save point P, between "hash.bin" and "execpoint.bin"
//   save:P:mid-hash             save point P, half of "hash.bin" written
//   save:P:before:FILE          save point P, before FILE ("uomtable.bin",
//   save:P:after:FILE           "itemconv.bin", "hash.bin", "execpoint.bin")
//                               is written; after it is whole
//   truncate:K                  a fresh run, after K tables were truncated
//   purge:K                     a resume, after K of its purged tables were emptied
//   quantity:loaded             the quantity update, totals summed, nothing written
//   quantity:items              the quantity update, items written, transactions not
//   quantity:transactions       the quantity update, both written, before its commit
//   indexes:K                   after the indexes of K tables were created
//   finish:indexes              after the first table's indexes were created
// DUVODU_TEST_KILL_SIGNAL=INT, TERM or STOP sends that signal instead of SIGKILL.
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
