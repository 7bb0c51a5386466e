#pragma once
// A file system for tests over a real one: it names the moments of a save
// to a probe, and fails the writes of a chosen file as a full disk would.
//
// During a save at point P (SavingPoint() above 0) each file the save
// replaces atomically gives three points, told to the probe:
//   save:P:before:FILE   its temporary created, nothing of it written
//   save:P:mid:FILE      half of the first bytes of the temporary written
//   save:P:after:FILE    the temporary renamed over FILE: FILE is whole
// FILE is uomtable.bin (at 6), itemconv.bin (at 7), resumeset.txt (twice:
// marked pending, then whole; a probe that ends the process sees the first),
// hash.bin and execpoint.bin, in that order.
#include <functional>
#include <memory>
#include <string>

#include "Env.h"

namespace duvodu {

namespace duvodutest {

class FaultInjectionEnv : public EnvWrapper {
 public:
  using Probe = std::function<void(const std::string& point)>;
  using PointSource = std::function<int()>;
  // The system's reason an injected failure carries.
  static constexpr const char* kFullDisk = "No space left on device";

  // savingPoint: the save point being written (0 outside a save).
  FaultInjectionEnv(Env& target, PointSource savingPoint);

  void SetProbe(Probe probe) { probe_ = std::move(probe); }
  // Every replacement of a file of this name (a path's last part) fails: its
  // first write stops half-way, and even a file of no bytes does not sync,
  // each with the IOError of a full disk (kFullDisk). Empty clears it.
  void FailWritesTo(const std::string& fileName) { failFor_ = fileName; }

  Status NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>* file) override;
  Status RenameFile(const std::string& from, const std::string& to) override;

 private:
  friend class FaultWritableFile;
  void Tell(const std::string& moment, const std::string& fileName);

  PointSource savingPoint_;
  Probe probe_;
  std::string failFor_;
};

}  // namespace duvodutest

}  // namespace duvodu
