// The log file: only a regular file is taken, and a write that fails (a
// full disk, a file size limit) is reported once on standard error and
// marks the run, which then must not end with 0.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "ConversionLog.h"
#include "ProgramRunner.h"

namespace duvodu {

namespace {

TEST(ConversionLogFile, RefusesWhatIsNoRegularFile) {
  const std::string dir = duvodutest::TempDir("/tmp/lfXXXXXX");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  for (const std::string& name : {dir + "/fifo", std::string("/dev/full"), dir}) {
    SCOPED_TRACE(name);
    ScopedOutputCapture capture;
    EXPECT_EQ(OpenLogFile(name), Status::Failed());
    EXPECT_NE(capture.console().find("Unable to open Log file: " + name + "\n" + name + " is not a regular file.\n"),
              std::string::npos)
        << capture.console();
  }
  std::filesystem::remove_all(dir);
}

TEST(ConversionLogFile, WriteErrorIsReportedOnceAndMarksTheRun) {
  const std::string dir = duvodutest::TempDir("/tmp/lfXXXXXX");
  const std::string err = dir + "/stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    if (!OpenLogFile(dir + "/run.log").IsOk()) _exit(2);
    // Writes past 100 bytes fail with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{100, 100};
    setrlimit(RLIMIT_FSIZE, &small);
    LogFileOnlyText(std::string(60, 'a'));
    const bool before = LogWriteFailed();
    LogMessage("%s\n", std::string(300, 'x').c_str());
    LogMessage("%s\n", std::string(300, 'y').c_str());
    _exit(!before && LogWriteFailed() && !LogFileIsOpen() ? 3 : 4);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(duvodutest::ReadFile(err),
            "\nError! The log file " + dir + "/run.log cannot be written (File too large).\n");
  std::filesystem::remove_all(dir);
}

}  // namespace

}  // namespace duvodu
