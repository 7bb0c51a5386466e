#include "KVCOREExit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string g_ran;
void A() { g_ran += 'A'; }
void B() { g_ran += 'B'; }
void C() { g_ran += 'C'; }
// Disarms another callback while the registry runs.
void DisarmsA() {
  g_ran += 'D';
  KvAtExit(A, 0);
}

}  // namespace

TEST(KvExitCallbacks, RunLastRegisteredFirstOnceEach) {
  KvRunExitCallbacks();  // start from an empty registry
  g_ran.clear();
  KvAtExit(A, 1);
  KvAtExit(B, 1);
  KvAtExit(C, 1);
  KvAtExit(A, 1);  // already held: keeps its first position
  KvRunExitCallbacks();
  EXPECT_EQ(g_ran, "CBA");
  KvRunExitCallbacks();
  EXPECT_EQ(g_ran, "CBA");  // nothing runs a second time
}

TEST(KvExitCallbacks, FlagZeroDisarms) {
  KvRunExitCallbacks();
  g_ran.clear();
  KvAtExit(A, 1);
  KvAtExit(B, 1);
  KvAtExit(B, 0);
  KvAtExit(DisarmsA, 1);
  KvRunExitCallbacks();
  EXPECT_EQ(g_ran, "D");
  KvAtExit(B, 1);  // the registry can be filled again
  KvRunExitCallbacks();
  EXPECT_EQ(g_ran, "DB");
}
