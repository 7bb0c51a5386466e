#include "AtomicFile.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Env.h"
#include "LittleEndian.h"

namespace {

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

uint64_t WordChecksum::Value() const { return AddBytes(hash_, carry_, carried_); }

bool AtomicFileWriter::Write(const void* data, size_t size) {
  if (ok_) ok_ = file_.Append(data, size);
  if (ok_) checksum_.Add(static_cast<const unsigned char*>(data), size);
  return ok_;
}

FileResult AtomicWriteFileFrom(Env& env, const std::string& path, const std::function<bool(AtomicFileWriter&)>& produce,
                               uint64_t* checksum) {
  const std::string tmp = AtomicTemporaryOf(path);
  std::unique_ptr<WritableFile> file = env.NewWritableFile(tmp);
  if (!file) return FileResult::CannotCreate;
  AtomicFileWriter writer(*file);
  bool ok = produce(writer) && writer.ok_ && file->Sync();
  ok = file->Close() && ok;
  file.reset();
  ok = ok && env.RenameFile(tmp, path);
  if (!ok) {
    env.RemoveFile(tmp);
    return FileResult::WriteFailed;
  }
  env.SyncFolder(FolderOf(path));
  if (checksum) *checksum = writer.checksum_.Value();
  return FileResult::Written;
}

FileResult AtomicWriteFile(Env& env, const std::string& path, const void* data, size_t size) {
  return AtomicWriteFileFrom(env, path, [data, size](AtomicFileWriter& w) { return w.Write(data, size); });
}

bool ReadWholeFile(Env& env, const std::string& path, std::vector<unsigned char>& out, bool* missing) {
  out.clear();
  std::unique_ptr<SequentialFile> file = env.NewSequentialFile(path, missing);
  if (!file) return false;
  out.resize(static_cast<size_t>(file->Size()));
  if (file->ReadExactly(out.data(), out.size())) return true;
  out.clear();
  return false;
}

bool ReadFileInPieces(Env& env, const std::string& path, size_t piece, const std::function<bool(uint64_t)>& sized,
                      const std::function<void(const unsigned char*, size_t)>& take, bool* missing) {
  std::unique_ptr<SequentialFile> file = env.NewSequentialFile(path, missing);
  if (!file) return false;
  if (!sized(file->Size())) return true;
  std::vector<unsigned char> buf(piece);
  for (uint64_t left = file->Size(); left > 0;) {
    const size_t want = left < piece ? static_cast<size_t>(left) : piece;
    if (!file->ReadExactly(buf.data(), want)) return false;
    take(buf.data(), want);
    left -= want;
  }
  return true;
}
