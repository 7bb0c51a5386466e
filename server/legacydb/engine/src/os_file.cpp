#include "os_file.h"

#include <cerrno>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace trv::os {

namespace {

// Only regular files are a database's files: a FIFO or a device under a
// file's name would block the open or the reads. O_NONBLOCK only for the
// open; then the kind is checked and the flag cleared.
int open_regular(const char* path, int flags, mode_t mode) {
  int fd;
  do fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return fd;
  struct stat st {};
  const int status = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

}  // namespace

int open_read_only(const char* path) { return open_regular(path, O_RDONLY, 0); }

int open_read_only_any_case(const char* path) {
  int fd = open_read_only(path);
  if (fd >= 0 || errno != ENOENT) return fd;
  const std::string full = path;
  const size_t cut = full.rfind('/');
  const std::string dir = cut == std::string::npos ? "." : full.substr(0, cut + 1);
  const std::string base = cut == std::string::npos ? full : full.substr(cut + 1);
  DIR* d = opendir(dir.c_str());
  if (!d) {
    errno = ENOENT;
    return -1;
  }
  std::string match;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, base.c_str()) == 0) {
      match = e->d_name;
      break;
    }
  }
  closedir(d);
  if (match.empty()) {
    errno = ENOENT;
    return -1;
  }
  return open_read_only((cut == std::string::npos ? match : dir + match).c_str());
}

int open_read_write(const char* path, bool create_exclusive) {
  return open_regular(path, O_RDWR | (create_exclusive ? O_CREAT | O_EXCL : 0), 0666);
}

ssize_t read_at(int fd, void* buf, size_t n, off_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, static_cast<char*>(buf) + done, n - done, offset + off_t(done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return done ? ssize_t(done) : -1;
    if (r == 0) break;
    done += size_t(r);
  }
  return ssize_t(done);
}

ssize_t read_at_into(int fd, uint8_t* const* bufs, size_t count, size_t each, off_t offset) {
  constexpr size_t most = 64;
  iovec iov[most];
  size_t done = 0;
  const size_t total = count * each;
  while (done < total) {
    // The vector from the first byte not yet read.
    size_t n = 0;
    for (size_t at = done; at < total && n < most; at = (at / each + 1) * each, ++n)
      iov[n] = {bufs[at / each] + at % each, each - at % each};
    ssize_t r = ::preadv(fd, iov, int(n), offset + off_t(done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return done ? ssize_t(done) : -1;
    if (r == 0) break;
    done += size_t(r);
  }
  return ssize_t(done);
}

ssize_t write_at(int fd, const void* buf, size_t n, off_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(fd, static_cast<const char*>(buf) + done, n - done, offset + off_t(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return done ? ssize_t(done) : -1;
    done += size_t(r);
  }
  return ssize_t(done);
}

int close_fd(int fd) { return ::close(fd); }

int sync_fd(int fd) { return ::fsync(fd); }

off_t size_of(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

}  // namespace trv::os
