#pragma once
// Where the installation lies: beside the program when the utility library
// Quorlib is there, else where the registry says.
#include <string>

class Library {
 public:
  struct NotLoadedException {};

  // Takes the module of that name or path when it is loaded already, else
  // loads it; throws NotLoadedException when neither works.
  explicit Library(const std::string& nameOrPath);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // The folder of the module's file (cut at its last '/'); throws KvException
  // "Unable to get library directory." when the file name cannot be had.
  std::string GetDirectory() const;

 private:
  void* handle_;
};

// The file name the front-ends look for beside themselves.
constexpr const char* kKvUtilityLibraryName = "libquorlib.so";

// Quorlib beside the running program, or null. A failed lookup is not
// remembered: the next call tries again. Once found it stays loaded.
Library* KvUtilityLibrary();

// "<program folder>/.." when Quorlib is found, else the registry value PATH of
// HKEY_LOCAL_MACHINE\SOFTWARE\Kalvex\Vudurorir (its failures pass through).
std::string KvInstallDirectory();

// True for a regular file that can be read (a folder of that name is not).
bool KvFileExists(const std::string& path);

// The running program's file; tests may stand another path in for it
// (an empty text restores /proc/self/exe).
std::string KvProgramPath();
void KvSetProgramPathForTesting(const std::string& path);
