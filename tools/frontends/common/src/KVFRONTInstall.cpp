/*
 * Finds the installation by asking the dynamic loader where a library beside the program was
 * loaded from, and falls back to the registry. The search runs from the program's path to its
 * folder, then to the library's file name in that folder. The program path and the library found
 * are process-wide, each under its own lock.
 */
#include "KVFRONTInstall.h"

#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "KVCOREException.h"
#include "KVCORERegistry.h"

namespace {

std::mutex& ProgramPathLock() {
  static std::mutex lock;
  return lock;
}

std::string& ProgramPathOverride() {
  static std::string path;
  return path;
}

// "/a/b.so" gives "/a"; a path without a slash comes back whole.
std::string FolderOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(0, slash);
}

}  // namespace

Library::Library(const std::string& nameOrPath) {
  // RTLD_NOLOAD yields a handle only for a module already in the process. That handle counts as a
  // reference too, so the destructor's dlclose is balanced in both cases.
  handle_ = dlopen(nameOrPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle_) handle_ = dlopen(nameOrPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw NotLoadedException();
}

Library::~Library() { dlclose(handle_); }

std::string Library::GetDirectory() const {
  link_map* map = nullptr;
  if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !*map->l_name)
    throw KvException("Unable to get library directory.", true);
  return FolderOf(map->l_name);
}

std::string KvProgramPath() {
  {
    std::lock_guard<std::mutex> guard(ProgramPathLock());
    if (!ProgramPathOverride().empty()) return ProgramPathOverride();
  }
  // No fixed limit: a long path must not be cut into another folder's name.
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // An empty path tells KvUtilityLibrary that there is no folder to look in.
    if (n < 0) return std::string();
    // readlink cuts silently and adds no final zero, so a full buffer may hold a cut path. With
    // 300 characters the first try returns 256 and the second, with 512 bytes, returns 300.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

void KvSetProgramPathForTesting(const std::string& path) {
  std::lock_guard<std::mutex> guard(ProgramPathLock());
  ProgramPathOverride() = path;
}

Library* KvUtilityLibrary() {
  static std::mutex lock;
  static Library* found = nullptr;  // never unloaded
  std::lock_guard<std::mutex> guard(lock);
  if (found) return found;
  std::string program = KvProgramPath();
  if (program.empty()) return nullptr;
  try {
    // A name with a slash makes dlopen take that very file instead of walking its search path.
    found = new Library(FolderOf(program) + "/" + kKvUtilityLibraryName);
  } catch (const Library::NotLoadedException&) {
    return nullptr;
  }
  return found;
}

std::string KvInstallDirectory() {
  // The ".." is left unresolved: a library in /opt/v/bin gives "/opt/v/bin/..".
  if (Library* quorlib = KvUtilityLibrary()) return quorlib->GetDirectory() + "/..";
  return KvReadRegistryString(KvRegistryRoot::LocalMachine, "SOFTWARE\\Kalvex\\Vudurorir", "PATH");
}

bool KvFileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0;
}
