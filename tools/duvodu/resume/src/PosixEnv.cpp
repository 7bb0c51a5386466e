// The product's file system: POSIX calls, retried on EINTR.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Env.h"
#include "RegularFile.h"

namespace duvodu {

namespace {

// The failed call's errno as the Status of the file it concerned.
Status PosixError(const std::string& path, int error) {
  // A missing file gets a code of its own because callers treat it differently from a failed read
  // or write.
  if (error == ENOENT) return Status::NotFound(path, std::strerror(error));
  return Status::IOError(path, std::strerror(error));
}

// Owns the descriptor until Close, with -1 marking it closed. The destructor drops the status of
// its own Close, so a caller that must know whether closing succeeded calls Close first.
class PosixWritableFile : public WritableFile {
 public:
  PosixWritableFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PosixWritableFile() override { Close(); }

  Status Append(const void* data, size_t size) override {
    const auto* p = static_cast<const unsigned char*>(data);
    // One write may take fewer bytes than asked: if 6 of 10 are taken, p moves on by 6 and the
    // loop offers the remaining 4. A call interrupted before it wrote anything is repeated
    // unchanged.
    while (size > 0) {
      const ssize_t w = ::write(fd_, p, size);
      if (w < 0) {
        if (errno == EINTR) continue;
        return PosixError(path_, errno);
      }
      p += w;
      size -= static_cast<size_t>(w);
    }
    return Status::Ok();
  }
  Status Sync() override { return ::fsync(fd_) == 0 ? Status::Ok() : PosixError(path_, errno); }
  Status Close() override {
    // Makes a second Close harmless, as happens when the destructor runs after an explicit one.
    if (fd_ < 0) return Status::Ok();
    const Status closed = ::close(fd_) == 0 ? Status::Ok() : PosixError(path_, errno);
    // Forgotten even when close reported an error: the number may already belong to another file,
    // so it must not be closed twice.
    fd_ = -1;
    return closed;
  }

 private:
  std::string path_;
  int fd_;
};

// Owns the descriptor. The size is the one seen at opening; ReadExactly continues from where the
// last read stopped and does not consult it.
class PosixSequentialFile : public SequentialFile {
 public:
  PosixSequentialFile(std::string path, int fd, uint64_t size) : path_(std::move(path)), fd_(fd), size_(size) {}
  ~PosixSequentialFile() override { ::close(fd_); }

  uint64_t Size() const override { return size_; }
  Status ReadExactly(void* data, size_t size) override {
    auto* p = static_cast<unsigned char*>(data);
    while (size > 0) {
      const ssize_t r = ::read(fd_, p, size);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return PosixError(path_, errno);
      if (r == 0) return Status::IOError(path_, "the file ended before its size");  // it shrank while read
      p += r;
      size -= static_cast<size_t>(r);
    }
    return Status::Ok();
  }

 private:
  std::string path_;
  int fd_;
  uint64_t size_;
};

class PosixEnv : public Env {
 public:
  Status NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>* file) override {
    // Cleared first, so a failed call leaves the caller with no file rather than an earlier one.
    file->reset();
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), kFlags, 0600);
    // One retry only: should the name be taken again between the removal and the second open,
    // O_EXCL makes that open fail too.
    if (fd < 0 && errno == EEXIST && IsOwnStaleFile(path) && ::unlink(path.c_str()) == 0)
      fd = ::open(path.c_str(), kFlags, 0600);
    if (fd < 0) return PosixError(path, errno);
    *file = std::make_unique<PosixWritableFile>(path, fd);
    return Status::Ok();
  }

  Status NewSequentialFile(const std::string& path, std::unique_ptr<SequentialFile>* file) override {
    file->reset();
    FileDescriptor fd;
    // Any failure but a missing file becomes an IOError, including a path that is not a regular
    // file. The path is added here because the opener's message holds only the error text.
    if (Status opened = OpenRegularFile(path, O_RDONLY, 0, &fd); !opened.IsOk())
      return opened.IsNotFound() ? Status::NotFound(path, opened.Message()) : Status::IOError(path, opened.Message());
    // Asked of the open descriptor, not the path, so a rename in between cannot pair this file
    // with another one's size.
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) return PosixError(path, errno);
    *file = std::make_unique<PosixSequentialFile>(path, fd.Release(), static_cast<uint64_t>(st.st_size));
    return Status::Ok();
  }

  // An existing target is replaced in one step; an error is reported under the source path.
  Status RenameFile(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? Status::Ok() : PosixError(from, errno);
  }
  Status RemoveFile(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? Status::Ok() : PosixError(path, errno);
  }
  // Follows symbolic links, so a link whose target is gone counts as missing.
  bool FileExists(const std::string& path) override { return ::access(path.c_str(), F_OK) == 0; }

  Status SyncFolder(const std::string& folder) override {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return PosixError(folder, errno);
    // Some file systems cannot sync folders (EINVAL): nothing more can be done.
    const Status synced = ::fsync(fd) == 0 || errno == EINVAL ? Status::Ok() : PosixError(folder, errno);
    ::close(fd);
    return synced;
  }

 private:
  // What a killed run of this user left behind: a regular file of one link.
  // A link or a file someone else planted is left alone.
  static bool IsOwnStaleFile(const std::string& path) {
    struct stat st {};
    // lstat describes a link itself, not its target, so a symbolic link fails S_ISREG even when it
    // points to a regular file.
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
  }
};

}  // namespace

Env& Env::Default() {
  static PosixEnv* env = new PosixEnv;  // never destroyed: used until the process ends
  return *env;
}

}  // namespace duvodu
