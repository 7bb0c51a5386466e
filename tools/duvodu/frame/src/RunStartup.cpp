/*
 * Checks and prepares what a run depends on at startup: option names are verified, password
 * arguments are blanked in place, and the log directory is locked for one run at a time. The lock
 * file also carries a text that names its holder, so a run that is turned away can say which
 * process has the directory. That text is built once and kept in the run's phases.
 */
#include "RunStartup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "ConversionRun.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "KVCORECommandLine.h"
#include "KVCOREString.h"

namespace duvodu {

namespace {

// What duvodu reads, then what its connection reads.
constexpr std::array<const char*, 11> kOptionNames = {"BATCHSIZE", "LOG",  "NOAUTOCOMMIT", "RESUME", "SYS",   "SYSONLY",
                                                      "DSN",       "USER", "PSW",          "DB",     "DBTYPE"};

// A name with a separator in it is a path that starts with the switch
// character; a second argument naming an existing file is one too.
bool IsPositionalPath(const KvCommandLineOption& option, const char* text) {
  if (option.name.find_first_of("/\\") != std::string::npos) return true;
  struct stat st {};
  return ::stat(text, &st) == 0;
}

bool IsKnown(const std::string& name) {
  const std::string upper = KvToUpperCopy(name);
  for (const char* known : kOptionNames)
    if (upper == known) return true;
  return false;
}

}  // namespace

Status CheckOptionNames(int argc, const char* const* argv) {
  KvCommandLine line(argc, argv, '/', ':', false);
  for (int i = 1; i < argc; ++i) {
    const KvCommandLineOption option = line.ParseArgument(argv[i] ? argv[i] : "");
    if (option.kind != KvCommandLineOption::Switch && option.kind != KvCommandLineOption::SwitchWithValue) continue;
    // The first argument is not checked against the option names at all. The second is excused
    // only when it looks like a path, and from the third on every switch must be known.
    if (i == 1 || (i == 2 && IsPositionalPath(option, argv[i]))) continue;
    if (IsKnown(option.name)) continue;
    return Status::Failed("Unknown option (" + std::string(argv[i]) + "). Use /? to display help.\n");
  }
  return Status::Ok();
}

// Overwrites the caller's own argument strings, so the password has to be read from them before
// this call.
void BlankPasswordArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    if (!arg || arg[0] != '/' || strncasecmp(arg + 1, "PSW:", 4) != 0) continue;
    // "/PSW:" takes five characters, so the value starts at arg + 5. The length stays the same:
    // "/psw:abc" becomes the prefix and three blanks.
    for (char* p = arg + 5; *p; ++p) *p = ' ';
  }
}

std::string RunHolderText(ConversionRun& run) {
  std::string& holder = run.Phases().holder;
  // Built on the first call only; later calls return the same text, with the same start time.
  if (holder.empty()) {
    // The last byte is kept out of gethostname's reach, so the name is terminated even when it is
    // cut short.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const std::time_t now = FrameNow();
    std::tm local{};
    localtime_r(&now, &local);
    char when[64];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    holder = std::string("host ") + host + ", process " + std::to_string(::getpid()) + ", started " + when;
  }
  return holder;
}

// Takes an exclusive flock on duvodu.lock in the directory, without waiting. An empty directory
// name means the current one. Success leaves the descriptor open on purpose, as the lock lives as
// long as it does.
Status LockLogDirectory(ConversionRun& run, const std::string& directory) {
  std::string dir = directory.empty() ? "." : directory;
  if (dir.back() != '/') dir += '/';
  const std::string path = dir + "duvodu.lock";
  // O_NOFOLLOW makes the open fail if duvodu.lock is a symbolic link, so the truncation below
  // cannot hit a file elsewhere. O_CLOEXEC keeps a program started by the run from inheriting the
  // descriptor and holding the lock after the run has ended.
  constexpr int kFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(path.c_str(), kFlags, 0600);
  // Only a missing path leads to creating the directory. An error from that is ignored, because
  // the second open then fails too and its errno goes into the message.
  if (fd < 0 && errno == ENOENT) {
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    fd = ::open(path.c_str(), kFlags, 0600);
  }
  struct stat st {};
  // Something other than a regular file, such as a device, is refused. errno is set after the
  // close, which could change it, since the message below is made from it.
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
    errno = EINVAL;
  }
  if (fd < 0) {
    return Status::Failed("Unable to lock the log directory " + dir + " (" + std::strerror(errno) + ").\n");
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    char holder[512] = {};
    // flock is advisory, so the holder's text can be read without having the lock. An empty file
    // gives "another run" as the name.
    const ssize_t n = ::pread(fd, holder, sizeof holder - 1, 0);
    std::string name = n > 0 ? std::string(holder, static_cast<size_t>(n)) : std::string("another run");
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.pop_back();
    ::close(fd);
    return Status::Failed("Another duvodu run is using the log directory " + dir + " (" + name +
                          "). This run ends without changing anything.\n");
  }
  // Held until the process ends: the kernel releases it, whatever the way out.
  // The first thing the run writes: a folder that cannot take these few
  // bytes cannot take the resume files either.
  const std::string text = RunHolderText(run) + "\n";
  // The file is emptied only now that the lock is held; earlier, it would wipe the text of the run
  // that has it. A short pwrite sets no errno, so a value still 0 after a failure is reported as
  // ENOSPC.
  errno = 0;
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
      ::fdatasync(fd) != 0) {
    const int failure = errno != 0 ? errno : ENOSPC;
    return Status::Failed(
        "Unable to lock the log directory " + dir + ": " + path + " cannot be written (" + std::strerror(failure) +
        "). This run ends without changing anything.\n");  // the descriptor stays: closing it would release the lock
  }
  return Status::Ok();
}

}  // namespace duvodu
