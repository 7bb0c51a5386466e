#pragma once
// What the Tessaro and Mevvix stand-ins share: the call journal, failures
// chosen by a setting and the last error text. Settings (PREFIX is TESSARO
// or MEVVIX):
//   PREFIX_JOURNAL=<file>   each call appends "Name|arg|arg..." ('\', '|'
//                           and line feeds escaped);
//   PREFIX_FAIL=<Name>:<text>  that call returns 0 with the text;
//   PREFIX_ERRLEN=<n>       a failure's text is padded to n characters and
//                           GetError fills the whole buffer, unterminated,
//                           so that callers must bound what they read;
//   PREFIX_HOME=<folder>    the small file-backed behaviour; without it the
//                           calls only journal and succeed.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

class StandinCalls {
 public:
  explicit StandinCalls(const char* prefix) : prefix_(prefix) {}

  // Journals the call; false when the settings make it fail.
  bool Enter(const char* name, const std::vector<std::string>& args) {
    std::lock_guard<std::mutex> guard(lock_);
    if (const char* journal = Setting("_JOURNAL")) {
      std::string line = name;
      for (const std::string& arg : args) line += "|" + Escaped(arg);
      std::ofstream(journal, std::ios::app) << line << '\n';
    }
    if (const char* fail = Setting("_FAIL")) {
      std::string rule = fail;
      std::string::size_type colon = rule.find(':');
      if (rule.substr(0, colon) == name) {
        SetErrorLocked(colon == std::string::npos ? std::string() : rule.substr(colon + 1));
        return false;
      }
    }
    return true;
  }

  // Ends a call with the error text; always 0.
  int Fail(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock_);
    SetErrorLocked(text);
    return 0;
  }

  int GetError(char* buffer, int size) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!buffer || size <= 0) return 0;
    std::size_t room = static_cast<std::size_t>(size);
    if (Setting("_ERRLEN") && error_.size() >= room) {
      std::memcpy(buffer, error_.data(), room);
      return 1;
    }
    std::size_t n = std::min(error_.size(), room - 1);
    std::memcpy(buffer, error_.data(), n);
    buffer[n] = 0;
    return 1;
  }

  // The folder of the file-backed behaviour, or "".
  std::string Home() const {
    const char* home = Setting("_HOME");
    return home ? home : "";
  }

  // A database or file name that stays inside the home folder.
  static bool SafeName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
  }

  static bool Exists(const std::string& path) { return std::ifstream(path).good(); }

  static bool CopyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return static_cast<bool>(out);
  }

 private:
  const char* Setting(const char* suffix) const {
    const char* value = std::getenv((prefix_ + suffix).c_str());
    return value && *value ? value : nullptr;
  }

  void SetErrorLocked(std::string text) {
    if (const char* length = Setting("_ERRLEN")) {
      std::size_t n = std::strtoul(length, nullptr, 10);
      if (n > 65536) n = 65536;
      text.resize(std::max(n, text.size()), 'x');
    }
    error_ = std::move(text);
  }

  static std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '\\' || c == '|') out += '\\';
      if (c == '\n') {
        out += "\\n";
        continue;
      }
      out += c;
    }
    return out;
  }

  std::string prefix_;
  std::mutex lock_;
  std::string error_;
};
