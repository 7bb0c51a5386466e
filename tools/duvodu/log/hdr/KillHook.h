#pragma once
// Named moments of the run, told to an observer that only a test program
// installs (one that ends the process there, to test what a resume finds
// after a crash). The product installs none: each point is then the test of
// one pointer. The moments of a save are the file system's (Env.h); these
// are the others:
//   step:N:after-commit         after step N committed (before its save)
//   step:N:row:K                at the K-th row a step N adds or updates
//   truncate:K                  a fresh run, after K tables were truncated
//   purge:K                     a resume, after K of its purged tables were emptied
//   quantity:loaded             the quantity update, totals summed, nothing written
//   quantity:items              the quantity update, items written, transactions not
//   quantity:transactions       the quantity update, both written, before its commit
//   indexes:K                   after the indexes of K tables were created
//   finish:indexes              after the first table's indexes were created
#include <cstdint>
#include <string>

namespace duvodu {

using KillObserver = void (*)(const std::string& point);
// Null removes it.
void SetKillObserver(KillObserver observer);

// Tells the observer the point.
void KillPoint(const std::string& point);
// The step the driver runs (for the row points); 0 outside steps.
void SetKillStep(int32_t step);
int32_t KillStep();
// Counts one row of the current step and tells its point.
void KillRowTick();

}  // namespace duvodu
