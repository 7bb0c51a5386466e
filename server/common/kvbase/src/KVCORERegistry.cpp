/*
 * Reads one string value from a registry export file whose path comes from an environment
 * variable. The file is decoded to single-byte text and scanned line by line: a header, then
 * sections in brackets, then the values of the section that matches the key. The scan runs to the
 * end of the file, so later lines override earlier ones, as they would in an import. A missing
 * file or key and a missing value are reported as two different errors.
 */
#include "KVCORERegistry.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "KVCOREText.h"
#include "KVCOREThrow.h"

namespace {

const char* RootName(KvRegistryRoot root) {
  switch (root) {
    case KvRegistryRoot::ClassesRoot:
      return "HKEY_CLASSES_ROOT";
    case KvRegistryRoot::CurrentUser:
      return "HKEY_CURRENT_USER";
    case KvRegistryRoot::LocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case KvRegistryRoot::Users:
      return "HKEY_USERS";
    case KvRegistryRoot::CurrentConfig:
      return "HKEY_CURRENT_CONFIG";
  }
  return "";
}

// Registry names compare without regard to case.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (KvAsciiLower(a[i]) != KvAsciiLower(b[i])) return false;
  return true;
}

void AppendLatin1(std::string& out, unsigned long cp) { out += cp <= 0xFF ? static_cast<char>(cp) : '?'; }

// The file's text as single-byte text: UTF-16LE and UTF-8 files (with a
// byte-order mark) are decoded, anything else is taken byte for byte.
std::string DecodeFile(const std::string& bytes) {
  std::string out;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    // Takes two bytes at a time, low byte first; a single byte left at the end is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      unsigned long cp = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
      if (cp >= 0xD800 && cp <= 0xDFFF) {
        // Skips the second half of the pair, so that the whole pair yields one '?'.
        if (cp <= 0xDBFF) i += 2;  // a pair: one character beyond Latin-1
        cp = '?';
      }
      AppendLatin1(out, cp);
    }
    return out;
  }
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    for (std::size_t i = 3; i < bytes.size();) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      // The leading bits give the number of bytes that follow: 0xC3 >> 5 is 6, so one. Bytes that
      // cannot start a character give -1.
      const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
      // A bad or cut-off sequence costs one '?' for this byte, and decoding resumes at the next.
      if (extra < 0 || i + static_cast<std::size_t>(extra) >= bytes.size()) {
        out += '?';
        ++i;
        continue;
      }
      // Keeps the payload bits of the first byte, then adds six bits per following byte: C3 A9
      // gives 3 * 64 + 41 = 233, which is 0xE9.
      unsigned long cp = extra == 0 ? c : (c & (0x3F >> extra));
      for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      AppendLatin1(out, cp);
      i += 1 + static_cast<std::size_t>(extra);
    }
    return out;
  }
  return bytes;
}

// Reads a quoted string at `pos` (on the opening quote) with \\ and \" escapes.
std::optional<std::string> Quoted(std::string_view line, std::size_t& pos) {
  if (pos >= line.size() || line[pos] != '"') return std::nullopt;
  std::string out;
  // On success `pos` stands just after the closing quote, where the caller looks for '='. Without
  // a closing quote there is no result.
  for (++pos; pos < line.size(); ++pos) {
    const char c = line[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    // A backslash before any other character is kept as it is.
    if (c == '\\' && pos + 1 < line.size() && (line[pos + 1] == '\\' || line[pos + 1] == '"')) ++pos;
    out += line[pos];
  }
  return std::nullopt;
}

[[noreturn]] void OpenFailed(int code) { KvThrow("RegOpenKeyEx failed (" + std::to_string(code) + ").", false); }

}  // namespace

std::string KvReadRegistryString(KvRegistryRoot root, const std::string& subKey, const std::string& valueName) {
  const char* file = std::getenv(kKvRegistryFileVariable);
  if (file == nullptr || *file == '\0') OpenFailed(ENOENT);
  std::ifstream in(file, std::ios::binary);
  if (!in) OpenFailed(errno != 0 ? errno : ENOENT);
  const std::string text =
      DecodeFile(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  if (in.bad()) OpenFailed(EIO);

  // Section names in the file are full paths, so the root's name goes in front; an empty subKey
  // means the root itself.
  const std::string key = std::string(RootName(root)) + (subKey.empty() ? "" : "\\" + subKey);
  bool header = false, keyFound = false, inKey = false;
  std::optional<std::string> value;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == ';') continue;
    if (!header) {
      // Not an export file: refused as a key that cannot be opened.
      if (line != "REGEDIT4" && line != "Windows Registry Editor Version 5.00") OpenFailed(EINVAL);
      header = true;
      continue;
    }
    if (line.front() == '[') {
      const std::size_t close = line.rfind(']');
      // Searches for the last bracket, because a key name may itself contain ']'. Without one, the
      // rest of the line is the name.
      const std::string_view name =
          line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      // A name that starts with '-' asks for a key to be deleted, so it does not match.
      inKey = !name.starts_with("-") && SameName(name, key);
      // A section below the key brings the key into being, as an import does.
      if (inKey || (!name.starts_with("-") && name.size() > key.size() && name[key.size()] == '\\' &&
                    SameName(name.substr(0, key.size()), key)))
        keyFound = true;
      continue;
    }
    if (!inKey) continue;
    std::size_t pos = 0;
    std::string name;
    // '@' stands for the default value, which callers request with an empty valueName.
    if (line.front() == '@') {
      pos = 1;
    } else {
      const auto n = Quoted(line, pos);
      if (!n) continue;
      name = *n;
    }
    if (pos >= line.size() || line[pos] != '=') continue;
    ++pos;
    if (!SameName(name, valueName)) continue;
    // Only string values are read; other kinds count as absent.
    auto v = Quoted(line, pos);
    if (v)
      value = std::move(v);
    else if (pos < line.size() && line[pos] == '-')
      value.reset();  // a deletion
  }
  // The key can exist without the value; that case gets the query error on the next line.
  if (!header || !keyFound) OpenFailed(ENOENT);
  if (!value) KvThrow("RegQueryValueEx failed", false);
  // The result ends at the first NUL, as a C string would.
  const std::size_t zero = value->find('\0');
  if (zero != std::string::npos) value->resize(zero);
  return *value;
}
