/*
 * Streams a file's bytes into a temporary, hashing them on the way, and renames it into place only
 * after every write, the sync and the close have succeeded. The one-buffer write is the streamed
 * one with a single piece. Both readers take the size from the opened file and ask for exactly
 * that many bytes, so a file cut short meanwhile gives an error.
 */
#include "AtomicFile.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Env.h"
#include "LittleEndian.h"

namespace duvodu {

namespace {

// The folder to sync after the rename: "a/b.bin" gives "a", "/b.bin" gives "/", a bare name gives
// ".".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string AtomicTemporaryOf(const std::string& path) { return path + ".tmp"; }

namespace {
constexpr uint64_t kFnvPrime = 1099511628211ull;
}  // namespace

uint64_t WordChecksum::AddBytes(uint64_t h, const unsigned char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * kFnvPrime;
  return h;
}

// The hash does not depend on how the bytes are cut: with pieces of 5 and 6 bytes, 3 of the second
// complete the carried word and the other 3 wait in carry_.
void WordChecksum::Add(const unsigned char* data, size_t size) {
  if (size == 0) return;  // data may then be null, which memcpy must not see
  if (carried_ > 0) {
    const size_t take = std::min(size, 8 - carried_);
    std::memcpy(carry_ + carried_, data, take);
    carried_ += take;
    data += take;
    size -= take;
    if (carried_ < 8) return;
    hash_ = (hash_ ^ GetLE64(carry_)) * kFnvPrime;
    carried_ = 0;
  }
  for (; size >= 8; data += 8, size -= 8) hash_ = (hash_ ^ GetLE64(data)) * kFnvPrime;
  std::memcpy(carry_, data, size);
  carried_ = size;
}

// Leaves hash_ and carry_ as they are, so more bytes may be added afterwards.
uint64_t WordChecksum::Value() const { return AddBytes(hash_, carry_, carried_); }

// After a failed append nothing more is written or hashed, and status_ keeps that first error.
bool AtomicFileWriter::Write(const void* data, size_t size) {
  if (status_.IsOk()) status_ = file_.Append(data, size);
  if (status_.IsOk()) checksum_.Add(static_cast<const unsigned char*>(data), size);
  return status_.IsOk();
}

Status AtomicWriteFileFrom(Env& env, const std::string& path, const std::function<bool(AtomicFileWriter&)>& produce,
                           uint64_t* checksum) {
  const std::string tmp = AtomicTemporaryOf(path);
  std::unique_ptr<WritableFile> file;
  if (Status created = env.NewWritableFile(tmp, &file); !created.IsOk()) return created;
  AtomicFileWriter writer(*file);
  const bool produced = produce(writer);
  // The writer's error counts first: a produce that ignores a false Write and returns true still
  // fails the replacement.
  Status s = writer.status_;
  if (s.IsOk() && !produced) s = Status::IOError(tmp, "given up before its end");
  if (s.IsOk()) s = file->Sync();
  // Closed whatever came before: the first error is the one reported.
  if (Status closed = file->Close(); s.IsOk()) s = closed;
  file.reset();
  if (s.IsOk()) s = env.RenameFile(tmp, path);
  if (!s.IsOk()) {
    // The removal's own result is dropped, so the caller gets the error that led here.
    env.RemoveFile(tmp);
    return s;
  }
  env.SyncFolder(FolderOf(path));  // the file is whole either way
  if (checksum) *checksum = writer.checksum_.Value();
  return Status::Ok();
}

Status AtomicWriteFile(Env& env, const std::string& path, const void* data, size_t size) {
  return AtomicWriteFileFrom(env, path, [data, size](AtomicFileWriter& w) { return w.Write(data, size); });
}

Status ReadWholeFile(Env& env, const std::string& path, std::vector<unsigned char>& out) {
  out.clear();
  std::unique_ptr<SequentialFile> file;
  if (Status opened = env.NewSequentialFile(path, &file); !opened.IsOk()) return opened;
  out.resize(static_cast<size_t>(file->Size()));
  Status read = file->ReadExactly(out.data(), out.size());
  if (!read.IsOk()) out.clear();
  return read;
}

Status ReadFileInPieces(Env& env, const std::string& path, size_t piece, const std::function<bool(uint64_t)>& sized,
                        const std::function<void(const unsigned char*, size_t)>& take) {
  std::unique_ptr<SequentialFile> file;
  if (Status opened = env.NewSequentialFile(path, &file); !opened.IsOk()) return opened;
  if (!sized(file->Size())) return Status::Ok();
  std::vector<unsigned char> buf(piece);
  // With a piece of 4 and 10 bytes, take gets 4, 4 and 2; an empty file never reaches it. piece
  // must be above 0, or left would not shrink.
  for (uint64_t left = file->Size(); left > 0;) {
    const size_t want = left < piece ? static_cast<size_t>(left) : piece;
    if (Status read = file->ReadExactly(buf.data(), want); !read.IsOk()) return read;
    take(buf.data(), want);
    left -= want;
  }
  return Status::Ok();
}

}  // namespace duvodu
