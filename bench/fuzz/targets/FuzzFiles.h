// The fuzz targets' input: a small archive of named files, written into a
// scratch folder of this process (short, for the old engine's path limits).
//   repeated { u8 name length, name, u32 little-endian size, bytes }
// Names are cut to letters, digits, '.', '_' and '-'; a short archive ends
// where its bytes end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvfuzz {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }  // ends with '/'
  // Empties the folder (also of what the code under test wrote there), then
  // writes the archive's files; returns their names.
  std::vector<std::string> Unpack(const uint8_t* data, size_t size);
  // Empties the folder, then writes one file.
  std::string WriteOne(const std::string& name, const uint8_t* data, size_t size);
  void Clear();

 private:
  std::string path_;
};

// The scratch folder of the old-database targets: the engine's activity file
// and country table are looked up there (the engine reads those settings at
// its first open only).
ScratchFolder& OldDatabaseFolder();
// Unpacks an archive of an old database's files into OldDatabaseFolder():
// the path of its engine dictionary without ".dbd", or "" when it has none.
std::string UnpackOldDatabase(const uint8_t* data, size_t size);

}  // namespace kvfuzz
