#pragma once

// Private to the allocator: the two switches, read from the environment at
// the first use and kept for the life of the process.

struct KvPoolSwitchState {
  bool classesOn;  // KV_NO_MEMPOOL not set
  bool poolsOn;    // KV_NO_FACTORY not set
};

const KvPoolSwitchState& KvPoolSwitches();

// A pool could not get a block: the error report of the core library.
[[noreturn]] void KvReportPoolFailure(const char* file, int line, const char* text);
