#include "Logins.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "Dialect.h"
#include "Sha256.h"
#include "Tokenizer.h"
#include "sqlengine/Admin.h"

namespace sqlengine {
namespace {

constexpr int kRounds = 2048;

std::string Hash(const std::string& salt, const std::string& password) {
  std::string h = Sha256Hex(salt + ":" + password);
  for (int i = 1; i < kRounds; ++i) h = Sha256Hex(h + salt);
  return h;
}

std::string LoginsFile(const std::string& dir) { return dir + "/logins"; }

std::string NewSalt() {
  unsigned char bytes[16] = {};
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::read(fd, bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes)) {
    if (fd >= 0) ::close(fd);
    throw EngineError(0, "HY000", "cannot read /dev/urandom for a login salt");
  }
  ::close(fd);
  std::string salt;
  char buf[3];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    salt += buf;
  }
  return salt;
}

bool PlainWord(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return false;
  return true;
}

}  // namespace

bool CheckLogin(const std::string& dataDirectory, const std::string& user, const std::string& password) {
  std::ifstream in(LoginsFile(dataDirectory));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string u, salt, hash;
    if (!(fields >> u >> salt >> hash)) continue;
    if (SameWord(u, user)) return Hash(salt, password) == hash;  // login names ignore case, passwords do not
  }
  return false;
}

void AddLogin(const std::string& dataDirectory, const std::string& user, const std::string& password) {
  if (!PlainWord(user)) throw EngineError(0, "HY000", "a login name is one word without blanks");
  std::vector<std::string> kept;
  {
    std::ifstream in(LoginsFile(dataDirectory));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string u;
      if (fields >> u && !SameWord(u, user)) kept.push_back(line);
    }
  }
  const std::string salt = NewSalt();
  kept.push_back(user + " " + salt + " " + Hash(salt, password));
  const std::string tmp = LoginsFile(dataDirectory) + ".tmp";
  {
    // Password hashes are for the server's owner only, from the first byte on.
    ::unlink(tmp.c_str());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw EngineError(0, "HY000", "cannot write " + tmp);
    std::string text;
    for (const auto& l : kept) text += l + '\n';
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0 || done != text.size()) throw EngineError(0, "HY000", "cannot write " + tmp);
  }
  if (std::rename(tmp.c_str(), LoginsFile(dataDirectory).c_str()) != 0)
    throw EngineError(0, "HY000", "cannot replace " + LoginsFile(dataDirectory));
}

}  // namespace sqlengine
