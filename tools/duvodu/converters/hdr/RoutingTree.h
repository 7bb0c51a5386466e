#pragma once
// A process's routing, read once from the old database into plain structs:
// its lists (kSetProcessLists: every list of the process, nested ones too), their
// blocks in set order (kSetListBlocks), each block's operation (owner in kSetOperationBlocks) and
// components (kSetBlockComponents), the nested list a list block stands for (owner in
// kSetListBlock) and the links between lists (DBLSP, kSetLinksFromList -> owner in kSetLinksToList).
//
// The routing walks of the operation-block, bill-of-material and successor
// steps are pure functions over it, so they carry no currency bookkeeping and
// are tested without an old database. Lists are held by index, so a list that
// contains itself is read once; the walks stop such a cycle with their depth
// guard, an error naming the process.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "OldAddress.h"

namespace duvodu {

struct RoutingComponent {
  db_address address = 0;  // the DBBPC
  int32_t type = 0;        // component type, bytes 24-27
  db_address item = 0;     // owner in kSetItemComponents (DBPCE), 0 when not connected
};

struct RoutingBlock {
  db_address address = 0;                    // the DBBOM
  int32_t kind = 0;                          // bytes 36-39: 0 operation block, 2 list block
  double multiplier = 1.0;                   // bytes 8-15
  double rejectMultiplier = -1.0;            // bytes 16-23, -1 not given
  double rejectConstant = -1.0;              // bytes 24-31, -1 not given
  int32_t multiplierType = 0;                // bytes 32-35
  db_address operation = 0;                  // owner in kSetOperationBlocks (DBOPN), 0 when none
  double operationRejectMultiplier = 0.0;    // DBOPN bytes 96-103
  double operationRejectConstant = 0.0;      // DBOPN bytes 104-111
  int nested = -1;                           // list block: index in RoutingTree::lists of its list, -1 none
  std::vector<RoutingComponent> components;  // kSetBlockComponents, in set order
};

struct RoutingList {
  db_address address = 0;              // the DBLST
  int32_t type = 0;                    // bytes 0-3
  std::vector<RoutingBlock> blocks;    // kSetListBlocks, in set order
  std::vector<db_address> successors;  // lists linked after this one, in kSetLinksFromList order
};

struct RoutingTree {
  db_address process = 0;          // the DBPCD (0 for a block's subtree without process)
  std::string processCode;         // bytes 8-58, translated and trimmed (for messages)
  std::vector<int> processLists;   // the lists of kSetProcessLists, in set order
  std::vector<RoutingList> lists;  // processLists first, then lists reached only through list blocks
  RoutingBlock root;               // LoadBlockRouting only: the block the subtree hangs from

  // Index in `lists`, -1 when the list was not read.
  int FindList(db_address list) const;
};

// Lists nested deeper than this end the run naming the process: only a list
// that contains itself gets there.
constexpr int kRoutingDepthLimit = 100;

// Reads the routing of the process at `process`; the current record stays.
RoutingTree LoadRoutingTree(db_address process);
// Reads one block and everything below it into `root` (for a bill-of-material
// entry attached to a list block); the current record stays.
RoutingTree LoadBlockRouting(db_address block);

// ---- Operation blocks -----------------------------------------------------

// The rows of the operation-block step for one process, in writing order.
struct OperationBlockStep {
  enum Kind {
    kAltGroup,            // a list of alternative routes: one M_ALTBLOCKGROUP
    kAltRoute,            // one of its routes: one M_ALTBLOCKROUTE
    kVisibleGroup,        // an individually visible group: one M_INDVISOPRBLK
    kOperationBlock,      // M_OPERATIONBLOCK and M_OPRBLKOPR
    kOperationReference,  // a block of a list of operation references: id map only
  };
  Kind kind = kOperationBlock;
  int list = -1;                        // kAltGroup: index of the alternative list in RoutingTree::lists
  const RoutingBlock* block = nullptr;  // kOperationBlock, kOperationReference
  int routeNumber = 0;                  // kAltRoute: 1, 2, ... within its group
  int group = -1;                       // kAltRoute: index of its kAltGroup step
  int route = -1;                       // kOperationBlock: index of the kAltRoute step it lies in, -1 none
  int visibleGroup = -1;                // kOperationBlock: index of its kVisibleGroup step, -1 none
  double rejectMultiplier = -1.0;       // kOperationBlock: by the reject rule
  double rejectConstant = -1.0;
  int32_t useOprRejects = 0;
};

// The reject rule of an operation block reached with the inherited pair.
struct RejectValues {
  double multiplier;
  double constant;
  int32_t useOprRejects;
};
RejectValues ApplyRejectRule(double inheritedMultiplier, double inheritedConstant, const RoutingBlock& block);

// Top-level lists of type 0 and 1 are walked, type 6 gives references, any
// other is ignored. A nested route or group keeps the enclosing route and
// group when it ends. Throws the logged "Invalid typlst2 : %d" / "Invalid
// typbom2 : %d" for a bad nested list type or block kind.
std::vector<OperationBlockStep> PlanOperationBlocks(const RoutingTree& tree);

// ---- Bill-of-material entries on list blocks ------------------------------

struct BomListTargets {
  std::vector<db_address> blocks;    // operation blocks that get the entry's row, in order
  std::vector<std::string> console;  // lines for standard output (unexpected structures)
};
// The operation blocks an entry attached to `from` reaches: itself when it is
// an operation block; below a list block, every route of an alternative list
// (recursively), the first block of a visible group when that is an operation
// block, nothing for a plain group.
BomListTargets WalkBomList(const RoutingTree& tree, const RoutingBlock& from);

// ---- Successors and the process item's bill-of-material rows --------------

struct SuccessionResult {
  std::vector<std::pair<db_address, db_address>> pairs;  // {predecessor, successor} blocks, in row order
  std::vector<db_address> lastBlocks;                    // blocks that get the process item's M_BOMITEM row
  bool producesOwnItem = false;                          // a type-1 component of the process item
};
// `processItem` is the process's item (owner in kSetItemProcesses). Throws the logged
// "BOM upgrade. ..." texts for a bad nested list type or block kind.
SuccessionResult WalkSuccession(const RoutingTree& tree, db_address processItem);

}  // namespace duvodu
