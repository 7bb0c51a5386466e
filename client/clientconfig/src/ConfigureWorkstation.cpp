#include "ConfigureWorkstation.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>

#include "DirectoryShareBrowser.h"
#include "InstallationRoot.h"
#include "PontivaError.h"

namespace {

using GetOptionFn = int (*)(const char*, char*, int, char*, int);
constexpr int kBufferSize = 301;

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// The installation's library, only when it really lies below the share base
// (a share that is a link elsewhere loads nothing). It stays loaded.
GetOptionFn LoadGetOption(const std::string& root) {
  const std::string library = RealPath(root + "bin/libquorlib.so");
  const std::string base = RealPath(ShareBase());
  struct stat st {};
  if (library.empty() || base.empty() || library.compare(0, base.size() + 1, base + "/") != 0 ||
      stat(library.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw PontivaError(kInvalidInstallation);
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw PontivaError(kInvalidInstallation);
  auto* fn = reinterpret_cast<GetOptionFn>(dlsym(handle, "GetOption"));
  if (fn == nullptr) throw PontivaError(kInvalidInstallation);
  return fn;
}

// A directory of the installation's configuration, which must be set and absolute.
std::string Directory(GetOptionFn getOption, const char* key) {
  char value[kBufferSize + 1] = {};
  char second[kBufferSize + 1] = {};
  getOption(key, value, kBufferSize, second, kBufferSize);
  value[kBufferSize] = '\0';
  const std::string text(value, strnlen(value, kBufferSize));
  if (text.empty() || text[0] != '/')
    throw PontivaError("The installation's configuration gives no usable directory for " + std::string(key) +
                       (text.empty() ? std::string() : ": " + text));
  return text;
}

}  // namespace

void ConfigureWorkstation(const std::string& computer, const std::string& share, const MenuFolders& folders) {
  const std::string root = InstallationRoot(computer, share);
  const GetOptionFn getOption = LoadGetOption(root);
  const std::string gantt = Directory(getOption, "gnt/@dir");
  const std::string logDir = Directory(getOption, "logdir");
  CreateDirectories(gantt);
  CreateDirectories(logDir);
  CreateClientShortcuts(folders, root, logDir);
}
