#pragma once
// The file system as the resume files use it, behind one narrow interface:
// the product runs on PosixEnv; a test program wraps it to fail writes or
// end the process at a named moment of a save, so that none of that lives in
// the product's own code.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A file being written: bytes appended in order, then synced and closed.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual bool Append(const void* data, size_t size) = 0;
  virtual bool Sync() = 0;
  // Closes the file; false when the close reported an error. Idempotent.
  virtual bool Close() = 0;
};

// A file being read from its start.
class SequentialFile {
 public:
  virtual ~SequentialFile() = default;
  // The size when the file was opened.
  virtual uint64_t Size() const = 0;
  // Fills exactly size bytes; false when the file ends first or a read fails.
  virtual bool ReadExactly(void* data, size_t size) = 0;
};

class Env {
 public:
  virtual ~Env() = default;
  // The process's file system (never destroyed).
  static Env& Default();

  // Creates path as a new file for writing: never a link followed or a file
  // reused. A regular file of one link that this user left under the name
  // (a killed run's temporary) is replaced. Null when it cannot be created.
  virtual std::unique_ptr<WritableFile> NewWritableFile(const std::string& path) = 0;
  // Opens a regular file for reading. Null when it cannot be opened; missing
  // then tells whether it does not exist (as opposed to cannot be read).
  virtual std::unique_ptr<SequentialFile> NewSequentialFile(const std::string& path, bool* missing) = 0;
  virtual bool RenameFile(const std::string& from, const std::string& to) = 0;
  virtual bool RemoveFile(const std::string& path) = 0;
  virtual bool FileExists(const std::string& path) = 0;
  // Makes a rename in the folder durable (a no-op where the file system
  // cannot sync folders).
  virtual bool SyncFolder(const std::string& folder) = 0;
};

// Forwards every call to another Env: the base of an Env that changes a few.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& target) : target_(target) {}
  Env& Target() const { return target_; }
  std::unique_ptr<WritableFile> NewWritableFile(const std::string& path) override {
    return target_.NewWritableFile(path);
  }
  std::unique_ptr<SequentialFile> NewSequentialFile(const std::string& path, bool* missing) override {
    return target_.NewSequentialFile(path, missing);
  }
  bool RenameFile(const std::string& from, const std::string& to) override { return target_.RenameFile(from, to); }
  bool RemoveFile(const std::string& path) override { return target_.RemoveFile(path); }
  bool FileExists(const std::string& path) override { return target_.FileExists(path); }
  bool SyncFolder(const std::string& folder) override { return target_.SyncFolder(folder); }

 private:
  Env& target_;
};
