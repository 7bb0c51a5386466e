/*
 * Holds the program until a key is pressed on the terminal; when standard input is not a terminal
 * it returns false at once instead of blocking.
 */
#include "KVCOREConsole.h"

#include <termios.h>
#include <unistd.h>

bool KvWaitForKey() {
  if (!isatty(STDIN_FILENO)) return false;
  termios saved{};
  bool raw = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (raw) {
    termios oneKey = saved;
    // Without ICANON a single key ends the read, with no Enter needed.
    oneKey.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    oneKey.c_cc[VMIN] = 1;
    oneKey.c_cc[VTIME] = 0;
    raw = tcsetattr(STDIN_FILENO, TCSANOW, &oneKey) == 0;
  }
  char c;
  (void)!read(STDIN_FILENO, &c, 1);
  if (raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return true;
}
