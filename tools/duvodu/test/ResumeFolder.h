// A temporary resume-file folder for a test, and the messages the id map,
// the sequence table and the resume files printed meanwhile.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ExecPoint.h"

namespace duvodu {

namespace duvodutest {

class ResumeFolder {
 public:
  ResumeFolder() {
    char tmpl[] = "/tmp/xxXXXXXX";
    folder_ = mkdtemp(tmpl) ? tmpl : "";
    SetResumeFileDir(folder_);
    Messages().clear();
    SetResumeMessageSink([](const std::string& text) { Messages() += text; });
  }
  ~ResumeFolder() {
    SetResumeMessageSink(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  // The file's bytes, or "<missing>".
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Every message since the folder was made.
  static std::string& Messages() {
    static std::string text;
    return text;
  }

 private:
  std::string folder_;
};

// 16-byte entry of "hash.bin" as the file holds it.
inline std::string HashRecord(uint32_t address, int32_t id, int32_t indicator, int32_t kind) {
  std::string out;
  for (uint32_t v : {address, static_cast<uint32_t>(id), static_cast<uint32_t>(indicator), static_cast<uint32_t>(kind)})
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xff);
  return out;
}

}  // namespace duvodutest

}  // namespace duvodu
