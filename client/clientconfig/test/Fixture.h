#pragma once
// A share base in a short temporary folder: computer srv01 with hidden shares,
// an installation share "Sched" (the built Quorlib and its configuration), a
// share without the library, and menu folders of its own.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "ClientShortcuts.h"

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// What `action` returns when run without root's rights: in a child process,
// as nobody when the tests run as root, so that folder modes apply.
inline std::string Unprivileged(const std::function<std::string()>& action) {
  int fds[2];
  if (pipe(fds) != 0) return "<no pipe>";
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    bool ok = true;
    if (geteuid() == 0) ok = setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
    const std::string result = ok ? action() : "<cannot drop root>";
    ssize_t ignored = write(fds[1], result.data(), result.size());
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  std::string result;
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return result;
}

class ShareFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/pvXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    chmod(pattern, 0755);  // the unprivileged tests look inside
    top_ = pattern;
    base_ = top_ + "/net";
    for (const char* share : {"C$", "ADMIN$", "IPC$", "NoLib"}) fs::create_directories(base_ + "/srv01/" + share);
    MakeInstallation(base_ + "/srv01/Sched/", top_ + "/out/gantt/charts", top_ + "/out/logs/");
    setenv("PONTIVA_SHARE_BASE", base_.c_str(), 1);
  }
  static void TearDownTestSuite() {
    unsetenv("PONTIVA_SHARE_BASE");
    std::error_code ignored;
    fs::remove_all(top_, ignored);
  }
  static void MakeInstallation(const std::string& root, const std::string& gantt, const std::string& logs) {
    fs::create_directories(root + "bin");
    // A new file, never written over: a loaded copy stays mapped.
    fs::remove(root + "bin/libquorlib.so");
    fs::copy_file(QUORLIB_PATH, root + "bin/libquorlib.so");
    WriteText(root + "bin/Vudurorir.cfg",
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<configuration version=\"6\">\n  <gnt dir=\"" + gantt +
                  "\"/>\n  <logdir>" + logs + "</logdir>\n</configuration>\n");
  }
  // Menu folders of one test, emptied first.
  static MenuFolders FreshMenu(const std::string& name) {
    const std::string t = top_ + "/" + name;
    fs::remove_all(t);
    return {t + "/d", t + "/c"};
  }
  static inline std::string top_;
  static inline std::string base_;
};
