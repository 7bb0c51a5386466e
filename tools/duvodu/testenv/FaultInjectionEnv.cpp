/*
 * Wraps another Env so that a test can stop at chosen moments of an atomic file save or make one
 * file's writes fail as on a full disk. A save is recognised by its temporary's name: creating it
 * tells the probe "before", its first write is split in two with "mid" between the halves, and the
 * rename into place tells "after". Other files pass straight through, and no moment is told
 * without a probe or while the saving point is 0 or less.
 */
#include "FaultInjectionEnv.h"

#include "AtomicFile.h"

namespace duvodu {

namespace duvodutest {

namespace {

std::string LastPart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a temporary of an atomic replacement stands for; empty for any
// other file.
std::string ReplacedName(const std::string& path) {
  // Assumes that AtomicTemporaryOf appends to the path. A name no longer than the suffix gives
  // empty, which also keeps the subtraction from wrapping round.
  const std::string name = LastPart(path);
  const std::string suffix = AtomicTemporaryOf("");
  if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return "";
  return name.substr(0, name.size() - suffix.size());
}

}  // namespace

// Keeps a reference to the env, which must therefore outlive the file.
class FaultWritableFile : public WritableFile {
 public:
  FaultWritableFile(FaultInjectionEnv& env, std::unique_ptr<WritableFile> base, std::string path, std::string name,
                    bool fail)
      : env_(env), base_(std::move(base)), path_(std::move(path)), name_(std::move(name)), fail_(fail) {}

  Status Append(const void* data, size_t size) override {
    // Only the first write to a temporary is split; 5 bytes go as 2, then 3.
    if (written_ || name_.empty()) return fail_ ? FullDisk() : base_->Append(data, size);
    written_ = true;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const size_t half = size / 2;
    if (Status s = base_->Append(bytes, half); !s.IsOk()) return s;
    if (fail_) return FullDisk();  // as a disk that filled up half-way
    env_.Tell("mid", name_);
    return base_->Append(bytes + half, size - half);
  }
  Status Sync() override { return fail_ ? FullDisk() : base_->Sync(); }
  Status Close() override { return base_->Close(); }

 private:
  Status FullDisk() const { return Status::IOError(path_, FaultInjectionEnv::kFullDisk); }

  FaultInjectionEnv& env_;
  std::unique_ptr<WritableFile> base_;
  std::string path_;
  std::string name_;  // the replaced file; empty for another file
  bool fail_;
  bool written_ = false;
};

FaultInjectionEnv::FaultInjectionEnv(Env& target, PointSource savingPoint)
    : EnvWrapper(target), savingPoint_(std::move(savingPoint)) {}

void FaultInjectionEnv::Tell(const std::string& moment, const std::string& fileName) {
  const int point = savingPoint_ ? savingPoint_() : 0;
  if (!probe_ || point <= 0) return;
  probe_("save:" + std::to_string(point) + ":" + moment + ":" + fileName);
}

Status FaultInjectionEnv::NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>* file) {
  std::unique_ptr<WritableFile> base;
  // The temporary is created first, so at "before" it already exists; a failed creation tells
  // nothing.
  if (Status s = Target().NewWritableFile(path, &base); !s.IsOk()) {
    file->reset();
    return s;
  }
  const std::string name = ReplacedName(path);
  if (!name.empty()) Tell("before", name);
  // Without the test for empty, each ordinary file, whose name here is empty, would match an unset
  // failFor_.
  const bool fail = !failFor_.empty() && name == failFor_;
  *file = std::make_unique<FaultWritableFile>(*this, std::move(base), path, name, fail);
  return Status::Ok();
}

Status FaultInjectionEnv::RenameFile(const std::string& from, const std::string& to) {
  // The rename comes first, so "after" means that the new file is in place.
  if (Status s = Target().RenameFile(from, to); !s.IsOk()) return s;
  if (!ReplacedName(from).empty()) Tell("after", LastPart(to));
  return Status::Ok();
}

}  // namespace duvodutest

}  // namespace duvodu
