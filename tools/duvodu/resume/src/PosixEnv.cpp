// The product's file system: POSIX calls, retried on EINTR.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Env.h"
#include "RegularFile.h"

namespace {

class PosixWritableFile : public WritableFile {
 public:
  explicit PosixWritableFile(int fd) : fd_(fd) {}
  ~PosixWritableFile() override { Close(); }

  bool Append(const void* data, size_t size) override {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
      const ssize_t w = ::write(fd_, p, size);
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      p += w;
      size -= static_cast<size_t>(w);
    }
    return true;
  }
  bool Sync() override { return ::fsync(fd_) == 0; }
  bool Close() override {
    if (fd_ < 0) return true;
    const bool ok = ::close(fd_) == 0;
    fd_ = -1;
    return ok;
  }

 private:
  int fd_;
};

class PosixSequentialFile : public SequentialFile {
 public:
  PosixSequentialFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~PosixSequentialFile() override { ::close(fd_); }

  uint64_t Size() const override { return size_; }
  bool ReadExactly(void* data, size_t size) override {
    auto* p = static_cast<unsigned char*>(data);
    while (size > 0) {
      const ssize_t r = ::read(fd_, p, size);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;  // the file shrank or cannot be read
      p += r;
      size -= static_cast<size_t>(r);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

class PosixEnv : public Env {
 public:
  std::unique_ptr<WritableFile> NewWritableFile(const std::string& path) override {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), kFlags, 0600);
    if (fd < 0 && errno == EEXIST && IsOwnStaleFile(path) && ::unlink(path.c_str()) == 0)
      fd = ::open(path.c_str(), kFlags, 0600);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixWritableFile>(fd);
  }

  std::unique_ptr<SequentialFile> NewSequentialFile(const std::string& path, bool* missing) override {
    if (missing) *missing = false;
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) {
      if (missing) *missing = errno == ENOENT;
      return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<PosixSequentialFile>(fd, static_cast<uint64_t>(st.st_size));
  }

  bool RenameFile(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0;
  }
  bool RemoveFile(const std::string& path) override { return ::unlink(path.c_str()) == 0; }
  bool FileExists(const std::string& path) override { return ::access(path.c_str(), F_OK) == 0; }

  bool SyncFolder(const std::string& folder) override {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync folders
    ::close(fd);
    return ok;
  }

 private:
  // What a killed run of this user left behind: a regular file of one link.
  // A link or a file someone else planted is left alone.
  static bool IsOwnStaleFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
  }
};

}  // namespace

Env& Env::Default() {
  static PosixEnv* env = new PosixEnv;  // never destroyed: used until the process ends
  return *env;
}
