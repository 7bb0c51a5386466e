/*
 * Turns raw fuzzer bytes into real files, since the readers under test open paths and not buffers.
 * One folder serves a whole run of inputs: both ways of writing into it clear it first, so an
 * input does not see the files of the one before. The old-database helpers share a single folder
 * and point the engine's environment variables at it before handing out a path.
 */
#include "FuzzFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace kvfuzz {
namespace {

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  // write may take fewer bytes than asked, so each pass goes on from what is already written.
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  ::close(fd);
}

}  // namespace

ScratchFolder::ScratchFolder() {
  // Memory-backed when the machine has it: a fuzzer writes files on every run.
  char tmpl[] = "/dev/shm/kvfXXXXXX";
  char fallback[] = "/tmp/kvfXXXXXX";
  const char* made = ::mkdtemp(tmpl);
  if (!made) made = ::mkdtemp(fallback);
  if (!made) throw std::runtime_error("no scratch folder");
  path_ = std::string(made) + "/";
}

ScratchFolder::~ScratchFolder() {
  // rmdir removes only an empty folder, so the files must go first.
  Clear();
  ::rmdir(path_.c_str());
}

void ScratchFolder::Clear() {
  DIR* d = ::opendir(path_.c_str());
  if (!d) return;
  // Names are gathered before the first unlink, because deleting entries during readdir may change
  // what it returns.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  ::closedir(d);
  for (const std::string& name : names) ::unlink((path_ + name).c_str());
}

std::string ScratchFolder::WriteOne(const std::string& name, const uint8_t* data, size_t size) {
  Clear();
  WriteFile(path_ + name, data, size);
  return path_ + name;
}

std::vector<std::string> ScratchFolder::Unpack(const uint8_t* data, size_t size) {
  Clear();
  std::vector<std::string> written;
  size_t at = 0;
  while (at < size && written.size() < 64) {
    const size_t nameLength = data[at++];
    // The name and its 4 size bytes must fit: with size 10 and a 5-letter name, 1 + 5 + 4 = 10
    // passes and leaves an empty file.
    if (nameLength == 0 || at + nameLength + 4 > size) break;
    std::string name;
    for (size_t i = 0; i < nameLength; ++i) {
      const char c = char(data[at + i]);
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                         c == '_' || c == '-';
      // Two names may become equal here; the later file then overwrites the earlier, and the name
      // is returned twice.
      if (plain && name.size() < 40) name += c;
    }
    at += nameLength;
    const uint32_t length =
        uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
    at += 4;
    // A declared length past the end is cut to what is left: 100 with 7 bytes remaining writes 7.
    const size_t n = length < size - at ? length : size - at;
    if (name.empty() || name == "." || name == "..") {
      at += n;
      continue;
    }
    WriteFile(path_ + name, data + at, n);
    written.push_back(name);
    at += n;
  }
  return written;
}

ScratchFolder& OldDatabaseFolder() {
  static ScratchFolder folder;
  // A static initialiser, so the variables are set once, after the folder exists and before any
  // caller has its path.
  static const bool ready = [] {
    ::setenv("DBTAF", folder.Path().c_str(), 1);
    ::setenv("CTBPATH", folder.Path().c_str(), 1);
    return true;
  }();
  (void)ready;
  return folder;
}

std::string UnpackOldDatabase(const uint8_t* data, size_t size) {
  ScratchFolder& folder = OldDatabaseFolder();
  std::string database;
  // The last ".dbd" name wins, and a bare ".dbd" does not count: "a.dbd" gives the folder's path
  // plus "a".
  for (const std::string& name : folder.Unpack(data, size))
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dbd") == 0) database = name.substr(0, name.size() - 4);
  return database.empty() ? database : folder.Path() + database;
}

}  // namespace kvfuzz
