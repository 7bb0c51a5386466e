#pragma once
// The walk over setup class resets that the validation phase runs from each
// class: a reset path that comes back to its start, or one longer than 100
// resets, makes the start recursive. A class already walked from at a depth
// at least as great is not walked again, so a lattice of resets costs linear
// time instead of one walk per path; a cycle that does not pass through the
// start still ends at the depth bound.
#include <functional>
#include <unordered_map>
#include <vector>

#include "OldAddress.h"

namespace duvodu {

class ClassResetGraph {
 public:
  // The classes that a class's resets lead to, in set order.
  using Targets = std::function<std::vector<db_address>(db_address cls)>;
  static constexpr int kMaxDepth = 100;

  explicit ClassResetGraph(Targets targets) : targets_(std::move(targets)) {}
  // False when the start class is recursive.
  bool WalkClassResets(db_address start);

 private:
  bool Walk(db_address start, db_address cls, int depth);
  const std::vector<db_address>& TargetsOf(db_address cls);

  Targets targets_;
  std::unordered_map<db_address, std::vector<db_address>> cache_;
  std::unordered_map<db_address, int> walked_;  // deepest depth walked from, for the current start
};

}  // namespace duvodu
