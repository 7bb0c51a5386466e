/*
 * Ends the process from inside the handler for SIGINT and SIGTERM. Ordinary code only stores the
 * last saved point, the log descriptor and the exit code in three shared variables, and the
 * handler reads them when a signal lands. While no exit code is set, it reports the point a
 * /RESUME goes on from and exits with 1. Once one is set, it restores the terminal and exits with
 * that code.
 */
#include "RunSignals.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

namespace duvodu {

namespace {

volatile std::sig_atomic_t g_pointOnDisk = 0;
volatile std::sig_atomic_t g_logDescriptor = -1;
volatile std::sig_atomic_t g_endedCode = -1;

// Only async-signal-safe calls: the text is put together by hand.
void OnInterrupt(int) {
  if (g_endedCode >= 0) {
    // At the closing key wait: the terminal gets its line mode back.
    termios mode{};
    if (::tcgetattr(STDIN_FILENO, &mode) == 0) {
      mode.c_lflag |= ICANON | ECHO;
      ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    }
    ::_exit(static_cast<int>(g_endedCode));
  }
  // The head has 51 characters; with at most 12 digits and the newline that makes 64, so 96 bytes
  // hold any point.
  char line[96];
  const char head[] = "\nInterrupted: /RESUME goes on from execution point ";
  size_t n = 0;
  for (const char* p = head; *p; ++p) line[n++] = *p;
  int point = static_cast<int>(g_pointOnDisk);
  char digits[12];
  size_t d = 0;
  // The digits come out last first, 120 as '0', '2', '1', and are copied back in reverse. The do
  // loop runs once even for point 0, which prints as "0".
  do digits[d++] = static_cast<char>('0' + point % 10);
  while ((point /= 10) > 0 && d < sizeof digits);
  while (d > 0) line[n++] = digits[--d];
  line[n++] = '\n';
  ssize_t ignored = ::write(STDOUT_FILENO, line, n);
  if (g_logDescriptor >= 0) ignored = ::write(static_cast<int>(g_logDescriptor), line, n);
  (void)ignored;
  ::_exit(1);
}

}  // namespace

void InstallInterruptHandlers(int logDescriptor) {
  g_logDescriptor = logDescriptor;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // Both signals are blocked while either is handled, so a second one cannot cut into the message.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void SetInterruptPoint(int32_t point) { g_pointOnDisk = point; }

void SetInterruptExitCode(int code) { g_endedCode = code; }

}  // namespace duvodu
