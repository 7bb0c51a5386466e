// The routing walks over a loaded RoutingTree: pure, no old database.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "CodeMap.h"
#include "ConversionError.h"
#include "RoutingTree.h"

namespace duvodu {

namespace {

// Formats into a fixed buffer, so a message longer than 511 characters is cut short. va_end comes
// before the raise because control does not return from it.
[[noreturn]] __attribute__((format(printf, 1, 2))) void RoutingError(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  RaiseConversionError(text);
}

// A list that contains itself is loaded once, but its block's index points back to it, so a
// recursive walk would never end without this check. A depth equal to kRoutingDepthLimit still
// passes; the next level raises.
void CheckDepth(const RoutingTree& tree, int depth) {
  if (depth > kRoutingDepthLimit)
    RoutingError("Routing of process %s: lists nested more than %d deep (a list that contains itself?).",
                 tree.processCode.c_str(), kRoutingDepthLimit);
}

// The list a list block stands for; a list block standing for none is a
// broken routing, reported with its process.
const RoutingList& NestedList(const RoutingTree& tree, const RoutingBlock& block) {
  // Both ends of the range are tested before indexing: a negative index means no list was stored,
  // and the cast makes the comparison with size() unsigned.
  if (block.nested < 0 || static_cast<size_t>(block.nested) >= tree.lists.size())
    RoutingError("Routing of process %s: a list block stands for no list.", tree.processCode.c_str());
  return tree.lists[block.nested];
}

// Only process lists of these types are entered directly by the planner and the succession walker.
// Lists of types 2 to 5 are reached through the list blocks that stand for them.
bool IsTopLevelWalked(int32_t type) { return type == 0 || type == 1; }

// ---- Operation blocks -------------------------------------------------------

class OperationBlockPlanner {
 public:
  // Keeps a reference to the tree, and the steps it produces hold pointers to the tree's blocks.
  // The tree must therefore outlive the plan, and its lists must not be changed while the plan is
  // in use.
  explicit OperationBlockPlanner(const RoutingTree& tree) : tree_(tree) {}

  std::vector<OperationBlockStep> Run() {
    for (int index : tree_.processLists) {
      const RoutingList& list = tree_.lists[index];
      if (IsTopLevelWalked(list.type)) {
        // The pair -1.0, -1.0 means that no reject values are inherited, so ApplyRejectRule looks
        // at the block itself.
        for (const RoutingBlock& block : list.blocks) Walk(block, -1.0, -1.0, 1);
      } else if (list.type == 6) {
        // Blocks of a type 6 list become references without going through Walk: their kind is not
        // checked, nested lists are not followed and no reject values are worked out.
        for (const RoutingBlock& block : list.blocks) {
          OperationBlockStep step;
          step.kind = OperationBlockStep::kOperationReference;
          step.block = &block;
          steps_.push_back(step);
        }
      }
    }
    // The steps are moved out, so a planner serves for one Run.
    return std::move(steps_);
  }

 private:
  // Returns an index rather than a pointer because later pushes may move the steps. Groups and
  // routes are referred to by this index.
  int Push(OperationBlockStep step) {
    steps_.push_back(step);
    return static_cast<int>(steps_.size()) - 1;
  }

  // Appends the steps for one block, depth first, so a group or route always precedes the steps
  // that refer to it. m and c matter only for an operation block; a list block does not hand them
  // down but chooses anew what its members inherit.
  void Walk(const RoutingBlock& block, double m, double c, int depth) {
    CheckDepth(tree_, depth);
    if (block.kind == 0) {
      OperationBlockStep step;
      step.kind = OperationBlockStep::kOperationBlock;
      step.block = &block;
      step.route = route_;
      step.visibleGroup = visibleGroup_;
      RejectValues reject = ApplyRejectRule(m, c, block);
      step.rejectMultiplier = reject.multiplier;
      step.rejectConstant = reject.constant;
      step.useOprRejects = reject.useOprRejects;
      Push(step);
      return;
    }
    if (block.kind != 2) RaiseCodeError("Invalid typbom2 : %d", block.kind);
    const RoutingList& list = NestedList(tree_, block);
    switch (list.type) {
      // Each member becomes a route of its own. If the list holds two operation blocks and the
      // plan is empty, the steps are: 0 group, 1 route number 1, 2 block with route 1, 3 route
      // number 2, 4 block with route 3. A block's route is thus a step index, not a route number.
      case 2: {
        OperationBlockStep group;
        group.kind = OperationBlockStep::kAltGroup;
        group.list = block.nested;
        int groupIndex = Push(group);
        int enclosingRoute = route_;
        int number = 0;
        for (const RoutingBlock& member : list.blocks) {
          OperationBlockStep route;
          route.kind = OperationBlockStep::kAltRoute;
          route.group = groupIndex;
          route.routeNumber = ++number;
          route_ = Push(route);
          // The members inherit the reject values of the list block, not those of the block's own
          // caller. If the list block has -1.0 for both, each member falls back to its own values.
          Walk(member, block.rejectMultiplier, block.rejectConstant, depth + 1);
        }
        // Without this, blocks that follow the group would be attached to its last route.
        route_ = enclosingRoute;
        break;
      }
      case 3:
      case 4:
        for (const RoutingBlock& member : list.blocks) Walk(member, -1.0, -1.0, depth + 1);
        break;
      case 5: {
        OperationBlockStep group;
        group.kind = OperationBlockStep::kVisibleGroup;
        int enclosingGroup = visibleGroup_;
        // route_ is left alone, so a block in a visible group inside an alternative carries both
        // indexes. The enclosing group is put back afterwards because visible groups can be
        // nested.
        visibleGroup_ = Push(group);
        for (const RoutingBlock& member : list.blocks) Walk(member, -1.0, -1.0, depth + 1);
        visibleGroup_ = enclosingGroup;
        break;
      }
      default:
        RaiseCodeError("Invalid typlst2 : %d", list.type);
    }
  }

  const RoutingTree& tree_;
  std::vector<OperationBlockStep> steps_;
  // Context for the blocks being walked, as indexes into steps_; -1 means outside any route or
  // visible group.
  int route_ = -1;
  int visibleGroup_ = -1;
};

// ---- Bill-of-material entries on list blocks ----------------------------------

void WalkBomTargets(const RoutingTree& tree, const RoutingBlock& block, int depth, BomListTargets& out) {
  CheckDepth(tree, depth);
  if (block.kind == 0) {
    out.blocks.push_back(block.address);
    return;
  }
  if (block.kind != 2) {
    out.console.push_back("invalid bomlist type");
    return;
  }
  if (block.nested < 0) return;  // stands for no list: reaches nothing
  const RoutingList& list = tree.lists[block.nested];
  // Every member of a type 2 list is followed, but a type 5 list yields just its first block, and
  // only if that is an operation block. Types 3 and 4 yield nothing and leave no message.
  if (list.type == 2) {
    for (const RoutingBlock& member : list.blocks) WalkBomTargets(tree, member, depth + 1, out);
  } else if (list.type == 5) {
    if (!list.blocks.empty() && list.blocks.front().kind == 0) out.blocks.push_back(list.blocks.front().address);
  } else if (list.type < 2 || list.type > 5) {
    out.console.push_back("Invalide list type");
  }
}

// ---- Successors ---------------------------------------------------------------

class SuccessionWalker {
 public:
  SuccessionWalker(const RoutingTree& tree, db_address processItem) : tree_(tree), processItem_(processItem) {}

  // Works in two passes, because a link may point to a process list that comes later: all entries
  // must exist before LinkSuccessors looks them up. Last blocks are chosen only when no walked
  // block produces the process's own item, and after linking, since the links add to the successor
  // counts.
  SuccessionResult Run() {
    for (int index : tree_.processLists) {
      const RoutingList& list = tree_.lists[index];
      if (IsTopLevelWalked(list.type) && Walk(list, 1)) result_.producesOwnItem = true;
    }
    for (int index : tree_.processLists) {
      const RoutingList& list = tree_.lists[index];
      if (IsTopLevelWalked(list.type)) LinkSuccessors(list);
    }
    if (!result_.producesOwnItem) ChooseLastBlocks();
    return std::move(result_);
  }

 private:
  // What a walked block leaves for its neighbours: key is the block's address, heads are the
  // operation blocks that can start it and tails those that can end it. For an operation block all
  // three are the same address.
  struct ListEntry {
    db_address key;
    std::vector<db_address> heads;
    std::vector<db_address> tails;
  };
  // One record per visit to an operation block, in walk order. alternative tells whether a type 2
  // list was anywhere above it.
  struct BlockEntry {
    db_address block;
    int successors;
    bool alternative;
  };

  bool Walk(const RoutingList& list, int depth) {
    CheckDepth(tree_, depth);
    bool produces = false;
    for (const RoutingBlock& block : list.blocks) {
      if (block.kind == 0) {
        blocks_.push_back({block.address, 0, alternative_});
        // A component without an item has 0 here, and the test for it keeps such a component from
        // matching a processItem_ of 0.
        for (const RoutingComponent& component : block.components)
          if (component.type == 1 && component.item != 0 && component.item == processItem_) produces = true;
        entries_.push_back({block.address, {block.address}, {block.address}});
      } else if (block.kind == 2) {
        const RoutingList& nested = NestedList(tree_, block);
        // Entries from this position on belong to the nested list. The recursive Walk appends them
        // and Combine then reads them as one range.
        size_t first = entries_.size();
        bool enclosing = alternative_;
        // The flag is only ever raised on the way down, so a sequence inside an alternative still
        // marks its blocks as alternative.
        if (nested.type == 2) alternative_ = true;
        if (Walk(nested, depth + 1)) produces = true;
        alternative_ = enclosing;
        if (nested.type < 2 || nested.type > 5)
          RaiseCodeError("BOM upgrade. typlst is invalid: %d. Source database may be corrupted.", nested.type);
        // The nested entries are replaced by one. With entries A, B, C and first = 1, the combined
        // entry D is appended to give A, B, C, D, and the erase removes B and C, leaving A, D.
        entries_.push_back(Combine(block.address, nested.type, first));
        entries_.erase(entries_.begin() + static_cast<long>(first), entries_.end() - 1);
      } else {
        RaiseCodeError("BOM upgrade. BOM type invalid: %d. Source database may be corrupted", block.kind);
      }
    }
    return produces;
  }

  // The entry a nested list leaves behind; an empty list leaves one without
  // heads or tails, so nothing is chained through it.
  ListEntry Combine(db_address key, int32_t type, size_t first) {
    ListEntry combined{key, {}, {}};
    size_t end = entries_.size();
    if (first == end) return combined;
    // Types 3 and 5 are sequences: the tails of each element precede the heads of the next. For A,
    // then alternatives B1 and B2, then C, the pairs are (A, B1), (A, B2), (B1, C), (B2, C), with
    // head A and tail C.
    if (type == 3 || type == 5) {
      for (size_t i = first + 1; i < end; ++i) AddPairs(entries_[i].heads, entries_[i - 1].tails);
      combined.heads = entries_[first].heads;
      combined.tails = entries_[end - 1].tails;
    } else {
      // Types 2 and 4 put no order between their members, so no pairs arise and every member's
      // heads and tails count for the whole.
      for (size_t i = first; i < end; ++i) {
        combined.heads.insert(combined.heads.end(), entries_[i].heads.begin(), entries_[i].heads.end());
        combined.tails.insert(combined.tails.end(), entries_[i].tails.begin(), entries_[i].tails.end());
      }
    }
    return combined;
  }

  // Records every combination as (predecessor, successor), the reverse of the parameter order. The
  // count goes to the first record of the predecessor in blocks_, even if that block was visited
  // more than once; an empty side adds nothing.
  void AddPairs(const std::vector<db_address>& successors, const std::vector<db_address>& predecessors) {
    for (db_address predecessor : predecessors) {
      for (db_address successor : successors) {
        result_.pairs.emplace_back(predecessor, successor);
        for (BlockEntry& entry : blocks_) {
          if (entry.block == predecessor) {
            ++entry.successors;
            break;
          }
        }
      }
    }
  }

  // Looks up the entry left by the list's first block. Entries of nested blocks have been folded
  // away by now, so only blocks standing directly in a walked process list can be found. The
  // pointer stays valid because linking does not add entries.
  const ListEntry* FindEntry(const RoutingList& list) const {
    if (list.blocks.empty()) return nullptr;
    for (const ListEntry& entry : entries_)
      if (entry.key == list.blocks.front().address) return &entry;
    return nullptr;
  }

  // A link whose lists left no entry (an empty list, a list of another
  // process or of a type that is not walked) is skipped.
  void LinkSuccessors(const RoutingList& list) {
    const ListEntry* from = FindEntry(list);
    if (!from) return;
    for (db_address successor : list.successors) {
      int index = tree_.FindList(successor);
      if (index < 0) continue;
      const ListEntry* to = FindEntry(tree_.lists[index]);
      if (to) AddPairs(to->heads, from->tails);
    }
  }

  // Takes blocks without successors in walk order: every alternative one, but only the first plain
  // one. If P1, A1, P2 and A2 all have none, and A1 and A2 are alternatives, the result is P1, A1,
  // A2.
  void ChooseLastBlocks() {
    bool plainGiven = false;
    for (const BlockEntry& entry : blocks_) {
      if (entry.successors != 0) continue;
      if (!entry.alternative) {
        if (plainGiven) continue;
        plainGiven = true;
      }
      result_.lastBlocks.push_back(entry.block);
    }
  }

  const RoutingTree& tree_;
  db_address processItem_;
  SuccessionResult result_;
  std::vector<ListEntry> entries_;
  std::vector<BlockEntry> blocks_;
  bool alternative_ = false;
};

}  // namespace

int RoutingTree::FindList(db_address list) const {
  for (size_t i = 0; i < lists.size(); ++i)
    if (lists[i].address == list) return static_cast<int>(i);
  return -1;
}

// Inherited values win as a pair as soon as one of them is set: (-1.0, 2.0) is returned unchanged,
// -1.0 included. The block's own values count only when both are set, so (1.1, -1.0) falls through
// to the operation's values, and the last field becomes 1.
RejectValues ApplyRejectRule(double inheritedMultiplier, double inheritedConstant, const RoutingBlock& block) {
  if (inheritedMultiplier != -1.0 || inheritedConstant != -1.0) return {inheritedMultiplier, inheritedConstant, 0};
  if (block.rejectMultiplier != -1.0 && block.rejectConstant != -1.0)
    return {block.rejectMultiplier, block.rejectConstant, 0};
  return {block.operationRejectMultiplier, block.operationRejectConstant, 1};
}

std::vector<OperationBlockStep> PlanOperationBlocks(const RoutingTree& tree) {
  return OperationBlockPlanner(tree).Run();
}

// Starts at depth 0, where the other walks start at 1, so this one may go a level deeper before
// CheckDepth raises.
BomListTargets WalkBomList(const RoutingTree& tree, const RoutingBlock& from) {
  BomListTargets out;
  WalkBomTargets(tree, from, 0, out);
  return out;
}

SuccessionResult WalkSuccession(const RoutingTree& tree, db_address processItem) {
  return SuccessionWalker(tree, processItem).Run();
}

}  // namespace duvodu
