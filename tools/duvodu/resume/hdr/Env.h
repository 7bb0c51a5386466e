#pragma once
// The file system as the resume files use it, behind one narrow interface:
// the product runs on PosixEnv; a test program wraps it to fail writes or
// end the process at a named moment of a save, so that none of that lives in
// the product's own code. Every call that can fail answers a Status naming
// the file and the system's reason.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Status.h"

namespace duvodu {

// A file being written: bytes appended in order, then synced and closed.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual Status Append(const void* data, size_t size) = 0;
  virtual Status Sync() = 0;
  // Closes the file; the error the close reported, if any. Idempotent.
  virtual Status Close() = 0;
};

// A file being read from its start.
class SequentialFile {
 public:
  virtual ~SequentialFile() = default;
  // The size when the file was opened.
  virtual uint64_t Size() const = 0;
  // Fills exactly size bytes; an error when the file ends first or a read fails.
  virtual Status ReadExactly(void* data, size_t size) = 0;
};

class Env {
 public:
  virtual ~Env() = default;
  // The process's file system (never destroyed).
  static Env& Default();

  // Creates path as a new file for writing: never a link followed or a file
  // reused. A regular file of one link that this user left under the name
  // (a killed run's temporary) is replaced. *file stays null on failure.
  virtual Status NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>* file) = 0;
  // Opens a regular file for reading. NotFound when it does not exist, an
  // IOError when it cannot be opened or is not a regular file.
  virtual Status NewSequentialFile(const std::string& path, std::unique_ptr<SequentialFile>* file) = 0;
  virtual Status RenameFile(const std::string& from, const std::string& to) = 0;
  virtual Status RemoveFile(const std::string& path) = 0;
  virtual bool FileExists(const std::string& path) = 0;
  // Makes a rename in the folder durable (Ok where the file system cannot
  // sync folders).
  virtual Status SyncFolder(const std::string& folder) = 0;
};

// Forwards every call to another Env: the base of an Env that changes a few.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& target) : target_(target) {}
  Env& Target() const { return target_; }
  Status NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>* file) override {
    return target_.NewWritableFile(path, file);
  }
  Status NewSequentialFile(const std::string& path, std::unique_ptr<SequentialFile>* file) override {
    return target_.NewSequentialFile(path, file);
  }
  Status RenameFile(const std::string& from, const std::string& to) override { return target_.RenameFile(from, to); }
  Status RemoveFile(const std::string& path) override { return target_.RemoveFile(path); }
  bool FileExists(const std::string& path) override { return target_.FileExists(path); }
  Status SyncFolder(const std::string& folder) override { return target_.SyncFolder(folder); }

 private:
  Env& target_;
};

}  // namespace duvodu
