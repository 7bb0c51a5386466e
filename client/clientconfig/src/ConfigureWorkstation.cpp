#include "ConfigureWorkstation.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "InstallationRoot.h"
#include "PontivaError.h"

namespace {

using GetOptionFn = int (*)(const char*, char*, int, char*, int);
constexpr int kBufferSize = 301;

// The share's folder with every link resolved ("/" at the end): the lists
// offer shares that are links, and the installation is checked and used where
// it really lies.
std::string ResolvedRoot(const std::string& root) {
  char resolved[PATH_MAX];
  struct stat st {};
  if (realpath(root.c_str(), resolved) == nullptr || stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode))
    throw PontivaError(kInvalidInstallation);
  const std::string text = resolved;
  return text == "/" ? text : text + "/";
}

// The installation's library; it stays loaded.
GetOptionFn LoadGetOption(const std::string& root) {
  const std::string library = root + "bin/libquorlib.so";
  struct stat st {};
  if (stat(library.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) throw PontivaError(kInvalidInstallation);
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw PontivaError(kInvalidInstallation);
  auto* fn = reinterpret_cast<GetOptionFn>(dlsym(handle, "GetOption"));
  if (fn == nullptr) throw PontivaError(kInvalidInstallation);
  return fn;
}

// A directory of the installation's configuration, which must be set, absolute
// and whole: a value that fills the buffer may have been cut.
std::string Directory(GetOptionFn getOption, const char* key) {
  char value[kBufferSize + 1] = {};
  char second[kBufferSize + 1] = {};
  getOption(key, value, kBufferSize, second, kBufferSize);
  const size_t length = strnlen(value, kBufferSize);
  if (length >= kBufferSize - 1)
    throw PontivaError("The installation's configuration value of " + std::string(key) + " is too long: at most " +
                       std::to_string(kBufferSize - 2) + " characters can be read");
  const std::string text(value, length);
  if (text.empty() || text[0] != '/')
    throw PontivaError("The installation's configuration gives no usable directory for " + std::string(key) +
                       (text.empty() ? std::string() : ": " + text));
  return text;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void ConfigureWorkstation(const std::string& computer, const std::string& share, const MenuFolders& folders) {
  const std::string root = ResolvedRoot(InstallationRoot(computer, share));
  const GetOptionFn getOption = LoadGetOption(root);
  const std::string gantt = Directory(getOption, "gnt/@dir");
  const std::string logDir = Directory(getOption, "logdir");
  // Nothing is created until every folder that OK needs can be.
  std::vector<std::string> needed = MenuFolderPaths(folders);
  for (const std::string& dir : {gantt, logDir})
    if (!IsDirectory(dir)) needed.push_back(dir);
  CheckFoldersWritable(needed, folders);
  CreateDirectories(gantt);
  CreateDirectories(logDir);
  CreateClientShortcuts(folders, root, logDir);
}
