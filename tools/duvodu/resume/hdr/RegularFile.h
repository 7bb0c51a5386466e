#pragma once
// Opens files the run reads or writes by name (the system parameters file,
// the log file, the resume files) only when they are regular files: a FIFO
// or a device named by mistake would block the run or swallow what it writes.
#include <sys/types.h>

#include <string>

#include "Status.h"

namespace duvodu {

// A descriptor, closed with its holder unless released to another owner.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return fd_; }
  // Closes the one held, and holds fd.
  void Reset(int fd = -1);
  // The descriptor, no longer closed here.
  int Release();

 private:
  int fd_ = -1;
};

// open(2) with O_NONBLOCK added for the open itself (a FIFO without a writer
// does not block), then the file's kind checked and the flag cleared. The
// message of a failure is the system's reason alone (the caller names the
// file as its own message does): NotFound when there is no such file,
// Corruption when it is not a regular file (the reason of EINVAL), else an
// IOError. *file holds the descriptor when Ok, none else.
Status OpenRegularFile(const std::string& path, int flags, mode_t mode, FileDescriptor* file);

}  // namespace duvodu
