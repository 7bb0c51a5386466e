// Reads a process's routing from the old database into a RoutingTree.
#include "RoutingTree.h"

#include <deque>

#include "ColumnText.h"
#include "ConverterIds.h"
#include "ConverterWalks.h"
#include "OldRecord.h"
#include "OldSchema.h"

namespace duvodu {

using namespace oldrec;

namespace {

// Lists are read breadth first from a queue, each once, so a list that
// contains itself does not make the reader loop.
class RoutingReader {
 public:
  explicit RoutingReader(RoutingTree& tree) : tree_(tree) {}

  // Returns the position of a list in tree_.lists, appending an entry that holds only its address
  // when the list is new. A known list is not queued again, so callers can store the index right
  // away, even though the list's type and blocks are filled in later by ReadQueued.
  int Enqueue(db_address list) {
    int index = tree_.FindList(list);
    if (index >= 0) return index;
    RoutingList entry;
    entry.address = list;
    tree_.lists.push_back(entry);
    index = static_cast<int>(tree_.lists.size()) - 1;
    queue_.push_back(index);
    return index;
  }

  // ReadList can append to the queue through ReadBlock, so the loop tests for an empty queue on
  // every turn instead of taking a count beforehand.
  void ReadQueued() {
    while (!queue_.empty()) {
      int index = queue_.front();
      queue_.pop_front();
      ReadList(index);
    }
  }

  RoutingBlock ReadBlock(const OldRecord& bom) {
    RoutingBlock block;
    block.address = bom.Address();
    block.multiplier = bom.F64(dbbom::kMulbom);
    block.rejectMultiplier = bom.F64(dbbom::kRjmbom);
    block.rejectConstant = bom.F64(dbbom::kRjcbom);
    block.multiplierType = bom.I32(dbbom::kMtpbom);
    block.kind = bom.I32(dbbom::kTypbom);
    block.operation = bom.Owner(kSetOperationBlocks);
    db_address nested = block.kind == 2 ? bom.Owner(kSetListBlock) : 0;
    ForEachMember(block.address, kSetBlockComponents, [&](OldRecord& bpc) {
      RoutingComponent component;
      component.address = bpc.Address();
      component.type = bpc.I32(dbbpc::kTypbpc);
      // OwnerAddr is told only the set, not the record, so it has to be called while the walk
      // stands on this component.
      component.item = OwnerAddr(kSetItemComponents);
      block.components.push_back(component);
    });
    if (block.operation != 0) {
      const OldRecord opn = OldRecord::Peek(block.operation);
      if (opn.Type() == kDbopn) {
        block.operationRejectMultiplier = opn.F64(dbopn::kRjmopn);
        block.operationRejectConstant = opn.F64(dbopn::kRjcopn);
      }
    }
    // Only the index is stored here. The nested list may still be unread, so its contents can be
    // relied on only after ReadQueued returns.
    if (nested != 0) block.nested = Enqueue(nested);
    return block;
  }

 private:
  void ReadList(int index) {
    const db_address address = tree_.lists[index].address;
    const OldRecord lst = OldRecord::Peek(address);
    // Blocks and successors are gathered in locals because ReadBlock can enqueue new lists, and
    // growing tree_.lists would leave a reference to this entry dangling.
    std::vector<RoutingBlock> blocks;
    std::vector<db_address> successors;
    ForEachMember(address, kSetListBlocks, [&](OldRecord& bom) { blocks.push_back(ReadBlock(bom)); });
    ForEachMember(address, kSetLinksFromList, [&](OldRecord&) {
      db_address to = OwnerAddr(kSetLinksToList);
      if (to != 0) successors.push_back(to);
    });
    RoutingList& list = tree_.lists[index];  // Enqueue may have moved it
    list.type = lst.I32(dblst::kTyplst);
    list.blocks = std::move(blocks);
    list.successors = std::move(successors);
  }

  RoutingTree& tree_;
  std::deque<int> queue_;
};

std::string ProcessCode(const OldRecord& pcd) {
  return ColumnText(pcd.RawText(dbpcd::kCodpcd, dbpcd::kCodpcdSize), 50);
}

}  // namespace

RoutingTree LoadRoutingTree(db_address process) {
  RoutingTree tree;
  tree.process = process;
  tree.processCode = ProcessCode(OldRecord::Peek(process));
  RoutingReader reader(tree);
  std::vector<db_address> lists;
  ForEachMember(process, kSetProcessLists, [&](OldRecord& lst) { lists.push_back(lst.Address()); });
  // processLists keeps the order of the process's set. Lists reached only through a list block are
  // added to tree.lists by ReadQueued, but never to processLists.
  for (db_address list : lists) tree.processLists.push_back(reader.Enqueue(list));
  reader.ReadQueued();
  return tree;
}

// Loads only what can be reached from one block: the block goes into tree.root and processLists
// stays empty, so walks that start from processLists find nothing in such a tree. An address of
// another record type leaves root as constructed.
RoutingTree LoadBlockRouting(db_address block) {
  RoutingTree tree;
  RoutingReader reader(tree);
  const OldRecord bom = OldRecord::Peek(block);
  if (bom.Type() == kDbbom) tree.root = reader.ReadBlock(bom);
  // The process, for the depth guard's message: every list of a process is
  // in its set of lists.
  if (db_address list = OwnerOf(block, kSetListBlocks)) {
    if (db_address process = OwnerOf(list, kSetProcessLists)) {
      const OldRecord pcd = OldRecord::Peek(process);
      if (pcd.Type() == kDbpcd) {
        tree.process = process;
        tree.processCode = ProcessCode(pcd);
      }
    }
  }
  reader.ReadQueued();
  return tree;
}

}  // namespace duvodu
