/*
 * Turns text into hex pairs with a repeating key and back again, and reads the keys from the
 * environment. KvScramble starts with a random pair and makes each later pair depend on the one
 * before it, so the same text usually gives different output each time. KvUnscramble follows the
 * same chain and needs the same key. The key functions return nothing when no key is set and throw
 * when one is set but has the wrong form.
 */
#include "KVCOREScrambler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

#include "KVCOREMessages.h"
#include "KVCOREThrow.h"

namespace {

const char kHex[] = "0123456789abcdef";

void AppendPair(std::string& out, unsigned v) {
  out += kHex[(v >> 4) & 15];
  out += kHex[v & 15];
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A generator of its own, so that other users of rand() are not disturbed.
unsigned RandomSeedByte() {
  static std::minstd_rand generator{std::random_device{}()};
  return static_cast<unsigned>(generator()) & 0xFF;
}

// The key file's bytes; a trailing line end goes when the rest has the length.
std::string ReadKeyFile(const std::string& variable, const char* path, std::size_t length) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) KvThrow("Cannot read the key file named by " + variable + ": " + KvSystemErrorText(errno), false);
  struct stat st {};
  std::string bytes;
  const bool statOk = ::fstat(fd, &st) == 0;
  // Nothing is read unless the file is regular and closed to group and others; the checks below
  // then report the reason, after the descriptor is closed.
  if (statOk && S_ISREG(st.st_mode) && (st.st_mode & 077) == 0) {
    char buffer[256];
    ssize_t n;
    // Reading stops once 4096 bytes are held; anything that long fails the length check in
    // ReadKey.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && bytes.size() < 4096)
      bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!statOk || !S_ISREG(st.st_mode)) KvThrow("The key file named by " + variable + " is not a regular file.", false);
  if ((st.st_mode & 077) != 0)
    KvThrow("The key file named by " + variable + " must be readable by its owner only (mode 0600).", false);
  for (const char* end : {"\r\n", "\n"}) {
    const std::string_view e(end);
    // With length 6, a 7-byte file ending in "\n" loses that byte, while a 6-byte file keeps all
    // of its bytes even if the last is a line end.
    if (bytes.size() == length + e.size() && std::string_view(bytes).ends_with(e)) bytes.resize(length);
  }
  return bytes;
}

std::optional<std::string> ReadKey(const std::string& name, std::size_t length, bool upperLetters, const char* what) {
  std::string key;
  const std::string fileVariable = name + "_FILE";
  // The variable itself comes before the one that names a file, and an empty variable counts as
  // unset.
  if (const char* v = std::getenv(name.c_str()); v != nullptr && *v != '\0') {
    key = v;
  } else if (const char* f = std::getenv(fileVariable.c_str()); f != nullptr && *f != '\0') {
    key = ReadKeyFile(fileVariable, f, length);
  } else {
    return std::nullopt;
  }
  bool ok = key.size() == length;
  if (upperLetters)
    for (char c : key) ok = ok && c >= 'A' && c <= 'Z';
  // The text names the form expected, never the value found.
  if (!ok)
    KvThrow(std::string("The ") + what + " set through " + name + " must be " + std::to_string(length) +
                (upperLetters ? " upper-case letters." : " bytes."),
            false);
  return key;
}

}  // namespace

int KvHexPairValue(char high, char low) {
  const int h = HexDigit(high), l = HexDigit(low);
  // A character that is not a hex digit counts as 0; callers that care must ask KvIsScrambledText
  // first.
  return (h < 0 ? 0 : h) * 16 + (l < 0 ? 0 : l);
}

bool KvIsScrambledText(std::string_view text) {
  if (text.size() < 2 || text.size() % 2 != 0) return false;
  for (char c : text)
    if (HexDigit(c) < 0) return false;
  return true;
}

std::string KvScramble(std::string_view text, std::string_view key) {
  if (!text.empty() && key.empty()) KvThrow("Cannot scramble a text without a key.", false);
  std::string out;
  out.reserve(2 * text.size() + 2);
  unsigned v = RandomSeedByte();
  AppendPair(out, v);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned c = static_cast<unsigned char>(text[i]);
    // With v = 16, 'A' (65) and key byte 'K' (75): (16 + 65) % 255 = 81, and 81 ^ 75 = 26, written
    // as "1a". This result is the v of the next character.
    v = ((v + c) % 255) ^ static_cast<unsigned char>(key[i % key.size()]);
    AppendPair(out, v);
  }
  return out;
}

std::string KvUnscramble(std::string_view text, std::string_view key) {
  std::string out;
  // The first pair is only the random start, so a text with nothing after it is empty and needs no
  // key.
  if (text.size() <= 2) return out;
  if (key.empty()) KvThrow("Cannot unscramble a text without a key.", false);
  int prev = KvHexPairValue(text[0], text[1]);
  for (std::size_t i = 2, j = 0; i < text.size(); i += 2, ++j) {
    const int d = KvHexPairValue(text[i], i + 1 < text.size() ? text[i + 1] : '0');
    int e = (d ^ static_cast<unsigned char>(key[j % key.size()])) - prev;
    // Undoes the modulo: with prev = 250 and 'A', scrambling kept 315 % 255 = 60, and 60 - 250 +
    // 255 is 65 again.
    if (e <= 0) e += 255;
    // A 255 right after a pair of value 255 comes out as 0; a clear text
    // never holds a 0, so it can only have been a 255.
    if (e == 0) e = 255;
    out += static_cast<char>(e);
    // The chain runs over the scrambled values, not the clear ones, just as v does in KvScramble.
    prev = d;
  }
  return out;
}

std::optional<std::string> KvConfigurationKey() {
  return ReadKey("KV_SCRAMBLE_CONFIG_KEY", 32, false, "configuration key");
}

std::optional<std::string> KvRegistryKey() { return ReadKey("KV_SCRAMBLE_REGISTRY_KEY", 6, true, "registry key"); }
