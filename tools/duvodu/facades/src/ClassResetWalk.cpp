#include "ClassResetWalk.h"

namespace duvodu {

bool ClassResetGraph::WalkClassResets(db_address start) {
  walked_.clear();
  return Walk(start, start, 0);
}

const std::vector<db_address>& ClassResetGraph::TargetsOf(db_address cls) {
  auto it = cache_.find(cls);
  if (it == cache_.end()) it = cache_.emplace(cls, targets_(cls)).first;
  return it->second;
}

bool ClassResetGraph::Walk(db_address start, db_address cls, int depth) {
  if (depth > kMaxDepth) return false;
  // A walk that went well from here at this depth or deeper goes well again.
  auto done = walked_.find(cls);
  if (done != walked_.end() && depth <= done->second) return true;
  // A copy: the cache may grow during the walk below.
  const std::vector<db_address> targets = TargetsOf(cls);
  for (db_address target : targets)
    if (target == start || !Walk(start, target, depth + 1)) return false;
  auto [entry, added] = walked_.emplace(cls, depth);
  if (!added && entry->second < depth) entry->second = depth;
  return true;
}

}  // namespace duvodu
