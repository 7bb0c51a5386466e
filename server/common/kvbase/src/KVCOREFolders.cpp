/*
 * Finds the directories that hold configuration, state and the running module, and the
 * configuration files inside them. Lookups go from the environment to fixed fallbacks, and an
 * empty string from the user folder lookups means that no usable folder was found.
 * GetModuleDirectory is the base for KvParentDirectory and for the last configuration candidate; a
 * static override, when not empty, replaces the executable's own directory. KvCreateDirectoryPath
 * is the only function here that changes the file system.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KVCOREConfiguration.h"
#include "KVCOREMessages.h"
#include "KVCOREThrow.h"

namespace {

std::string& ModuleDirectoryOverride() {
  static std::string directory;
  return directory;
}

// A relative value counts as unset, so no folder taken from the environment depends on the current
// directory.
std::string Absolute(const char* value) {
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

bool IsReadableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

}  // namespace

std::string KvGetSpecialFolder(int folder) {
  if (folder == kKvFolderAppData) {
    std::string dir = Absolute(std::getenv("XDG_CONFIG_HOME"));
    if (dir.empty()) {
      const std::string home = Absolute(std::getenv("HOME"));
      if (!home.empty()) dir = home + "/.config";
    }
    return dir;
  }
  if (folder == kKvFolderCommonAppData) {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string list = dirs != nullptr ? dirs : "";
    // Takes the first absolute entry: "conf::/a:/b" gives "/a". With an empty list the loop runs
    // once, finds nothing and leaves the default.
    for (std::size_t start = 0; start <= list.size();) {
      std::size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      const std::string entry = list.substr(start, end - start);
      if (!entry.empty() && entry[0] == '/') return entry;
      start = end + 1;
    }
    return "/etc/xdg";
  }
  return {};
}

std::string KvUserStateFolder() {
  std::string dir = Absolute(std::getenv("XDG_STATE_HOME"));
  if (dir.empty()) {
    const std::string home = Absolute(std::getenv("HOME"));
    if (!home.empty()) dir = home + "/.local/state";
  }
  return dir;
}

bool KvIsWritableDirectory(const std::string& directory) {
  // The effective ids decide, as they do when the file is created.
  return ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::string GetModuleDirectory() {
  if (!ModuleDirectoryOverride().empty()) return ModuleDirectoryOverride();
  char buffer[PATH_MAX];
  // readlink writes no terminator, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return CurrentDirectory() + "/";
  const std::string path(buffer, static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

void KvOverrideModuleDirectory(const std::string& directory) {
  // Callers append file names directly, so the trailing slash is added here. An empty directory
  // removes the override.
  ModuleDirectoryOverride() = directory.empty() || directory.back() == '/' ? directory : directory + "/";
}

std::string KvParentDirectory() {
  const std::string dir = GetModuleDirectory();
  const std::size_t last = dir.rfind('/');
  if (last == std::string::npos || last == 0) return dir;
  // In "/opt/app/bin/" the last slash is at 12 and the one before it at 8, so the result is
  // "/opt/app/". For "/" the directory itself comes back.
  const std::size_t second = dir.rfind('/', last - 1);
  return second == std::string::npos ? dir : dir.substr(0, second + 1);
}

// Creates only the parts that a slash follows: "/var/log/app.txt" makes /var and /var/log but not
// app.txt. To create the last part too, the path must end in a slash.
void KvCreateDirectoryPath(const std::string& path) {
  const std::string full = !path.empty() && path[0] == '/' ? path : CurrentDirectory() + "/" + path;
  for (std::size_t slash = full.find('/', 1); slash != std::string::npos; slash = full.find('/', slash + 1)) {
    const std::string dir = full.substr(0, slash);
    if (dir.empty() || dir.back() == '/') continue;
    if (::mkdir(dir.c_str(), 0755) == 0) continue;
    int error = errno;
    struct stat st {};
    if (error == EEXIST) {
      // EEXIST is also reported for a plain file of that name, so only a real directory lets the
      // loop go on.
      if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      error = ENOTDIR;
    }
    KvThrow("Error creating directory '" + dir + "': " + KvSystemErrorText(error), true);
  }
}

std::vector<std::string> KvConfigCandidates(const std::string& fileName, const std::string& folder) {
  std::vector<std::string> candidates;
  // An unknown shell folder skips its candidate rather than probing a
  // path at the root of the file system.
  for (int id : {kKvFolderAppData, kKvFolderCommonAppData}) {
    const std::string base = KvGetSpecialFolder(id);
    if (!base.empty()) candidates.push_back(base + "/" + folder + "/" + fileName);
  }
  candidates.push_back(GetModuleDirectory() + fileName);
  return candidates;
}

std::vector<std::string> KvLocateConfigFiles(const std::string& fileName, const std::string& folder) {
  // The candidates run from user to system to module directory, so the first readable one hides
  // the rest.
  for (const std::string& candidate : KvConfigCandidates(fileName, folder))
    if (IsReadableFile(candidate)) return {candidate};
  return {};
}
