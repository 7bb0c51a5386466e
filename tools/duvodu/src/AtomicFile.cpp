/*
 * Replaces files whole through a temporary beside them, reads them back whole or in pieces, and
 * converts numbers to and from little-endian bytes. A producer callback writes through
 * AtomicFileWriter; only if every write, the sync and the close succeed does a rename put the
 * temporary in place, so the old contents survive a failed save. The byte order does not depend on
 * the machine.
 */
#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "RegularFile.h"

namespace {

// Empty means no forced failure, since EndsWith never matches an empty tail.
std::string g_failFor;  // test seam

bool EndsWith(const std::string& s, const std::string& tail) {
  return !tail.empty() && s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool WriteAll(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// "out/a.bin" gives "out", "/a.bin" gives "/", and a bare "a.bin" gives "." for the working
// directory.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A rename is durable only once the folder's entry is on disk.
bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync folders
  ::close(fd);
  return ok;
}

// The temporary is made new, never followed or reused: a link or a file
// someone planted under its name is left alone and the save fails. What a
// killed run of this user left behind (a regular file of one link) is
// removed first.
int CreateTemporary(const std::string& tmp) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(tmp.c_str(), kFlags, 0600);
  if (fd >= 0 || errno != EEXIST) return fd;
  struct stat st {};
  if (::lstat(tmp.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) return -1;
  if (::unlink(tmp.c_str()) != 0) return -1;
  return ::open(tmp.c_str(), kFlags, 0600);
}

}  // namespace

void SetAtomicWriteFailureForTest(const std::string& fileName) { g_failFor = fileName; }

bool AtomicFileWriter::Write(const void* data, size_t size) {
  // A failure sticks: later pieces are refused, so none lands after a gap, and a producer that
  // ignores the result still cannot get its file renamed into place.
  if (!ok_) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (failPart_) {
    WriteAll(fd_, bytes, size / 2);  // as a disk that filled up half-way
    ok_ = false;
  } else {
    ok_ = WriteAll(fd_, bytes, size);
  }
  return ok_;
}

// The temporary sits in the target's folder because rename works only within one file system. If
// any step fails it is removed and the target stays untouched.
AtomicWriteStatus AtomicWriteFileFrom(const std::string& path, const std::function<bool(AtomicFileWriter&)>& produce) {
  const std::string tmp = path + ".tmp";
  const int fd = CreateTemporary(tmp);
  if (fd < 0) return AtomicWriteStatus::CannotCreate;
  AtomicFileWriter writer(fd, EndsWith(path, g_failFor));
  // Under the seam even a file of no bytes fails, as one that ran out of room.
  bool ok = produce(writer) && writer.ok_ && !writer.failPart_ && ::fsync(fd) == 0;
  // close stands first so that the descriptor is released even after a failure; its own error
  // counts too, as some file systems report a failed write only then.
  ok = (::close(fd) == 0) && ok;
  // Must follow the sync: renamed earlier, the name could survive a crash while the data did not.
  ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return AtomicWriteStatus::WriteFailed;
  }
  SyncFolder(FolderOf(path));
  return AtomicWriteStatus::Written;
}

AtomicWriteStatus AtomicWriteFile(const std::string& path, const void* data, size_t size) {
  return AtomicWriteFileFrom(path, [data, size](AtomicFileWriter& w) { return w.Write(data, size); });
}

// On failure out is left empty. missing is optional and tells an absent file from one that could
// not be read.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& out, bool* missing) {
  out.clear();
  if (missing) *missing = false;
  const int fd = OpenRegularFile(path, O_RDONLY);
  if (fd < 0) {
    if (missing) *missing = errno == ENOENT;
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok) {
    // The size is taken once, so bytes appended after this are not read.
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (ok && done < out.size()) {
      const ssize_t r = ::read(fd, out.data() + done, out.size() - done);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0)
        ok = false;  // the file shrank or cannot be read
      else
        done += static_cast<size_t>(r);
    }
  }
  ::close(fd);
  if (!ok) out.clear();
  return ok;
}

// sized is told the file's size before the buffer is allocated; if it returns false nothing is
// read, yet the call still succeeds. With a piece of 65536, a file of 150000 bytes reaches take as
// 65536, 65536 and 18928. piece must be above 0, or left would never shrink.
bool ReadFileInPieces(const std::string& path, size_t piece, const std::function<bool(uint64_t)>& sized,
                      const std::function<void(const unsigned char*, size_t)>& take) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok && sized(static_cast<uint64_t>(st.st_size))) {
    std::vector<unsigned char> buf(piece);
    uint64_t left = static_cast<uint64_t>(st.st_size);
    while (ok && left > 0) {
      const size_t want = left < piece ? static_cast<size_t>(left) : piece;
      // Short reads are gathered here, so take gets full pieces except perhaps the last.
      size_t done = 0;
      while (ok && done < want) {
        const ssize_t r = ::read(fd, buf.data() + done, want - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0)
          ok = false;  // the file shrank or cannot be read
        else
          done += static_cast<size_t>(r);
      }
      if (ok) take(buf.data(), want);
      left -= want;
    }
  }
  ::close(fd);
  return ok;
}

// Appends the lowest byte first: 0x01020304 goes out as 04 03 02 01.
void PutLE32(std::vector<unsigned char>& out, uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  out.insert(out.end(), b, b + 4);
}

uint32_t GetLE32(const unsigned char* p) {
  // Each byte is widened before its shift; as a plain int, 0x80 shifted by 24 would not fit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Stores the bits of the double, not a rounded text, so the value comes back exactly; the low half
// goes first.
void PutLE64Double(std::vector<unsigned char>& out, double value) {
  uint64_t v;
  std::memcpy(&v, &value, 8);
  PutLE32(out, static_cast<uint32_t>(v));
  PutLE32(out, static_cast<uint32_t>(v >> 32));
}

// Needs 8 readable bytes at p.
double GetLE64Double(const unsigned char* p) {
  const uint64_t v = static_cast<uint64_t>(GetLE32(p)) | static_cast<uint64_t>(GetLE32(p + 4)) << 32;
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}
