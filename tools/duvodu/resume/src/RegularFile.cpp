#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace duvodu {

FileDescriptor::~FileDescriptor() { Reset(); }

void FileDescriptor::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int FileDescriptor::Release() { return std::exchange(fd_, -1); }

namespace {

Status OpenError(int error) {
  if (error == ENOENT) return Status::NotFound(std::strerror(error));
  // Not a regular file: a FIFO opened for writing without a reader, a folder
  // opened for writing, or the kind seen once open.
  if (error == EINVAL || error == ENXIO || error == EISDIR) return Status::Corruption(std::strerror(EINVAL));
  return Status::IOError(std::strerror(error));
}

}  // namespace

Status OpenRegularFile(const std::string& path, int flags, mode_t mode, FileDescriptor* file) {
  file->Reset();
  int fd;
  do fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return OpenError(errno);
  FileDescriptor opened;
  opened.Reset(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return OpenError(EINVAL);
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return OpenError(errno);
  file->Reset(opened.Release());
  return Status::Ok();
}

}  // namespace duvodu
