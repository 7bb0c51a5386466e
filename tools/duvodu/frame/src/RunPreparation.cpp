/*
 * Checks the process and its folders before the run changes the target: free descriptors, a usable
 * log directory, a second argument that would go unread, and room for the resume files. A failed
 * check returns a message that RunProgram prints before it ends the run. The order matters: the
 * log directory must exist before it can be locked, and the probe deletes a leftover file, which
 * needs that lock.
 */
#include "RunPreparation.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "ConversionLog.h"
#include "RunOptions.h"
#include "KVCOREConfiguration.h"
#include "KVCOREMessages.h"
#include "KvDbUtilities.h"

namespace duvodu {

namespace {

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates every missing folder of `dir` (owner-only: it will hold the resume
// files). An IOError naming `dir` (and the folder that failed, when another)
// with the system's reason.
Status CreateOwnerOnlyPath(const std::string& dir) {
  // Searching from 1 skips a leading slash: "/a/b" tries "/a", then "/a/b". A doubled slash yields
  // a part ending in '/', which is passed over.
  for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string part = slash == std::string::npos ? dir : dir.substr(0, slash);
    if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), 0700) != 0) {
      // Kept now because the stat in IsDirectory can overwrite errno.
      const int error = errno;
      // An existing folder is no error; a file in its place also gives EEXIST and is reported as
      // ENOTDIR.
      if (error != EEXIST || !IsDirectory(part))
        return Status::IOError(part == dir ? dir : dir + " (at " + part + ")",
                               KvSystemErrorText(error == EEXIST ? ENOTDIR : error));
    }
    if (slash == std::string::npos) return Status::Ok();
  }
}

// The refusal of a log directory that cannot be used (`what` it: the folder
// and the system's reason), with the setting to change.
Status LogDirectoryRefusal(const std::string& what, const Status& failure) {
  return Status::Failed(what + " the log directory " + failure.Message() + ".\nSet logdir in " +
                        KvConfiguration::Instance().GetFileName() + " to a directory that you can write.\n");
}

// The descriptors this process has open now.
int OpenDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  // Without /proc, only the three standard streams are counted.
  if (!dir) return 3;
  int n = 0;
  while (const dirent* e = ::readdir(dir))
    if (e->d_name[0] != '.') ++n;
  ::closedir(dir);
  return n - 1;  // the listing's own
}

}  // namespace

Status CheckOpenFileLimit(int needed) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return Status::Ok();
  const long open = OpenDescriptors();
  // With a limit of 20 and 5 open, 15 remain: a need of 16 is refused.
  if (static_cast<long>(limit.rlim_cur) - open >= needed) return Status::Ok();
  return Status::Failed(
      "Error! Too many open files: the limit of open files of this process (RLIMIT_NOFILE, `ulimit -n`) is " +
      std::to_string(limit.rlim_cur) + " with " + std::to_string(open) + " open; a run needs " +
      std::to_string(needed) +
      " more (the old database's files, the log files, the resume files and the "
      "connection). Raise the limit (ulimit -n 1024) and run again.\n");
}

Status PrepareLogDirectory() {
  std::string dir = GetLogDirectory();
  // An empty setting means the folder the run starts in.
  if (dir.empty()) return Status::Ok();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (!IsDirectory(dir))
    if (Status created = CreateOwnerOnlyPath(dir); !created.IsOk())
      return LogDirectoryRefusal("Cannot create", created);
  // Creating files in a folder takes both write and search permission, tested here for the
  // effective user, as open does.
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    const int error = errno;
    return LogDirectoryRefusal("Cannot write into", Status::IOError(dir, KvSystemErrorText(error)));
  }
  return Status::Ok();
}

void WarnUnreadSecondArgument(int argc, char** argv, const ConversionOptions& options) {
  if (argc < 3 || !options.sysFile.empty()) return;
  const std::string second = argv[2];
  struct stat st {};
  // Only a readable regular file earns the warning, so an option in second place normally passes
  // silently.
  if (::stat(second.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      ::faccessat(AT_FDCWD, second.c_str(), R_OK, AT_EACCESS) != 0)
    return;
  LogMessage(
      "Warning: the second argument (%s) is not read: its system parameters are not converted. "
      "Give the file as /SYS:%s to convert them.\n",
      second.c_str(), second.c_str());
}

// `folder` must end with a slash, as the name is appended directly.
Status ProbeResumeFolder(const std::string& folder, size_t bytes) {
  const std::string path = folder + "duvodu.probe";
  ::unlink(path.c_str());  // a killed run's; the folder's lock is ours
  errno = 0;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool written = fd >= 0;
  const std::vector<char> zeros(64 * 1024, 0);
  for (size_t left = bytes; written && left > 0;) {
    // A short write lowers `left` by what was really written; 1 MiB takes 16 full writes.
    const size_t n = left < zeros.size() ? left : zeros.size();
    const ssize_t w = ::write(fd, zeros.data(), n);
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      written = false;
      break;
    }
    left -= static_cast<size_t>(w);
  }
  // Some file systems report a full disk only when the data is flushed.
  if (written && ::fdatasync(fd) != 0) written = false;
  // Saved before close and unlink can change it.
  const int failure = errno;
  if (fd >= 0) ::close(fd);
  ::unlink(path.c_str());
  if (written) return Status::Ok();
  return Status::Failed("Error! The resume files cannot be written in " + folder + " (" +
                        std::strerror(failure != 0 ? failure : EIO) + "). This run ends without changing anything.\n");
}

}  // namespace duvodu
