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

}  // namespace kvfuzz
