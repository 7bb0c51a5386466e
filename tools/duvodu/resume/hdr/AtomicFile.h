#pragma once
// Whole-file replacement for the resume files: the bytes go to a temporary
// name in the same folder, are synced, and the temporary is renamed over the
// target, so a reader sees either the previous file or the new one, never a
// part of either.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Status.h"

namespace duvodu {

class Env;
class WritableFile;

// The name a replacement of path writes first.
std::string AtomicTemporaryOf(const std::string& path);

// Replaces path with size bytes from data: Ok, or the error of the call that
// failed (an IOError naming the file and the system's reason). On failure the
// temporary is removed and the previous file at path is left as it was.
Status AtomicWriteFile(Env& env, const std::string& path, const void* data, size_t size);
inline Status AtomicWriteFile(Env& env, const std::string& path, const std::vector<unsigned char>& bytes) {
  return AtomicWriteFile(env, path, bytes.data(), bytes.size());
}

// The checksum of a file's bytes, fed in pieces of any size: FNV-1a over
// little-endian 64-bit words, the last bytes short of a word one by one.
// The resume set checks "hash.bin" with it at every save point; over words
// it takes an eighth of the steps of FNV-1a over bytes.
class WordChecksum {
 public:
  static constexpr uint64_t kStart = 14695981039346656037ull;
  // FNV-1a over bytes from h: the tail of a file here, and the whole file
  // in the checksums of the earlier form.
  static uint64_t AddBytes(uint64_t h, const unsigned char* data, size_t size);

  void Add(const unsigned char* data, size_t size);
  uint64_t Value() const;

 private:
  uint64_t hash_ = kStart;
  unsigned char carry_[8] = {};
  size_t carried_ = 0;
};

// The temporary of a streamed replacement: Write hands it the next bytes
// (false once a write failed; the replacement then fails with that write's
// error).
class AtomicFileWriter {
 public:
  bool Write(const void* data, size_t size);

 private:
  friend Status AtomicWriteFileFrom(Env&, const std::string&, const std::function<bool(AtomicFileWriter&)>&, uint64_t*);
  explicit AtomicFileWriter(WritableFile& file) : file_(file) {}
  WritableFile& file_;
  WordChecksum checksum_;
  Status status_;
};

// As AtomicWriteFile, the bytes given in pieces by produce, which returns
// false to give the file up (the error of its failed Write, else an IOError
// of the temporary "given up before its end"): a file far larger than any
// buffer the caller would want to hold is written with the same guarantees.
// checksum, when given, receives the WordChecksum of the bytes once the file
// is written.
Status AtomicWriteFileFrom(Env& env, const std::string& path, const std::function<bool(AtomicFileWriter&)>& produce,
                           uint64_t* checksum = nullptr);

// Reads a whole regular file: Ok, NotFound when it does not exist, else the
// error of the open or the read (out is then empty).
Status ReadWholeFile(Env& env, const std::string& path, std::vector<unsigned char>& out);

// Reads a file piece by piece, for files too large to hold whole: sized gets
// the file's size first and may stop the read (returning false: Ok then);
// take then gets the bytes in order, in pieces of exactly piece bytes but the
// last. The errors as ReadWholeFile's, a file that ends before its size too.
Status ReadFileInPieces(Env& env, const std::string& path, size_t piece, const std::function<bool(uint64_t)>& sized,
                        const std::function<void(const unsigned char*, size_t)>& take);

}  // namespace duvodu
