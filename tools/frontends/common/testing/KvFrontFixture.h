#pragma once
// A fixture installation in a short temporary folder: <root>/bin for the
// program and its libraries, <root>/Languages for the dictionaries.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

class KvFixtureInstall {
 public:
  KvFixtureInstall() {
    char pattern[] = "/tmp/kvfXXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    std::filesystem::create_directories(Bin());
  }
  ~KvFixtureInstall() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  KvFixtureInstall(const KvFixtureInstall&) = delete;
  KvFixtureInstall& operator=(const KvFixtureInstall&) = delete;

  const std::string& Root() const { return root_; }
  std::string Bin() const { return root_ + "/bin"; }
  std::string Languages() const { return root_ + "/Languages"; }

  // Copies a file of the build's bin/ (a program or a stand-in library);
  // a copy, not a link, so that /proc/self/exe names the fixture.
  void CopyFromBuild(const std::string& name) const {
    std::filesystem::copy_file(std::string(KV_BUILD_RUNTIME_DIR) + "/" + name, Bin() + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  // Copies one of the build's dictionaries into <root>/Languages.
  void CopyDictionary(const std::string& name) const {
    std::filesystem::create_directories(Languages());
    std::filesystem::copy_file(std::string(KV_BUILD_LANGUAGES_DIR) + "/" + name, Languages() + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  // A registry file whose HKLM\SOFTWARE\Kalvex\Vudurorir value PATH is `path`.
  std::string WriteRegistry(const std::string& path) const {
    std::string file = root_ + "/registry.reg";
    std::ofstream(file) << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kalvex\\Vudurorir]\r\n\"PATH\"=\"" << path
                        << "\"\r\n";
    return file;
  }

 private:
  std::string root_;
};

// One installation for a whole test program, with Quorlib beside a program
// path that the lookup is pointed at: the library, once found, stays found
// for the process, so every test of the process must use the same folder.
#include "KVFRONTInstall.h"

inline KvFixtureInstall& KvSharedInstall() {
  static KvFixtureInstall* install = [] {
    static KvFixtureInstall shared;
    shared.CopyFromBuild(kKvUtilityLibraryName);
    KvSetProgramPathForTesting(shared.Bin() + "/program");
    return &shared;
  }();
  return *install;
}
