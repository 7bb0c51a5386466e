/*
 * Checks KvWaitForKey with and without a terminal as standard input: it returns false without one,
 * and true on a pseudo-terminal once a single byte arrives with no line end.
 */
#include "KVCOREConsole.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

TEST(KvWaitForKey, ReturnsAtOnceWithoutATerminal) {
  if (isatty(STDIN_FILENO)) GTEST_SKIP() << "standard input is a terminal";
  EXPECT_FALSE(KvWaitForKey());
}

TEST(KvWaitForKeyDeathTest, OneKeyWithoutEnterOnATerminal) {
  // Exit codes 2 and 3 mark a failed terminal setup, 4 a false return.
  EXPECT_EXIT(
      {
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::_Exit(2);
        int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0 || dup2(slave, STDIN_FILENO) < 0) std::_Exit(3);
        std::thread key([master] {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          (void)!write(master, "x", 1);
        });
        bool waited = KvWaitForKey();
        key.join();
        std::_Exit(waited ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}
