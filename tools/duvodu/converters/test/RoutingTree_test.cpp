// The routing walks over hand-built trees: no old database needed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "KvErrorOf.h"
#include "RoutingTree.h"

namespace duvodu {

namespace {

using Pairs = std::vector<std::pair<db_address, db_address>>;
using Addresses = std::vector<db_address>;

// Builds a tree by list index; block addresses are given by the test so the
// expectations read as letters (A = 'A', ...).
class TreeBuilder {
 public:
  TreeBuilder() {
    tree_.processCode = "P-TEST";
    tree_.process = 9000;
  }

  int List(int32_t type, bool ofProcess = true) {
    RoutingList list;
    list.address = 5000 + static_cast<db_address>(tree_.lists.size());
    list.type = type;
    tree_.lists.push_back(list);
    int index = static_cast<int>(tree_.lists.size()) - 1;
    if (ofProcess) tree_.processLists.push_back(index);
    return index;
  }
  RoutingBlock& Op(int list, db_address address) {
    RoutingBlock block;
    block.address = address;
    block.kind = 0;
    block.operation = 7000;
    block.operationRejectMultiplier = 0.02;
    block.operationRejectConstant = 0.5;
    tree_.lists[list].blocks.push_back(block);
    return tree_.lists[list].blocks.back();
  }
  RoutingBlock& Nest(int list, db_address address, int nested) {
    RoutingBlock block;
    block.address = address;
    block.kind = 2;
    block.nested = nested;
    tree_.lists[list].blocks.push_back(block);
    return tree_.lists[list].blocks.back();
  }
  // A top-level list holding one list block for a new nested list of `type`.
  int Nested(int32_t type, db_address listBlock = 900) {
    int top = List(0);
    int nested = List(type, false);
    Nest(top, listBlock, nested);
    return nested;
  }
  void Link(int from, int to) { tree_.lists[from].successors.push_back(tree_.lists[to].address); }
  RoutingTree& Tree() { return tree_; }

 private:
  RoutingTree tree_;
};

constexpr db_address kItem = 4242;

// ---- Successors --------------------------------------------------------------

TEST(RoutingSuccession, SequentialListChainsItsBlocksAndTheLastGetsTheItemRow) {
  TreeBuilder b;
  int seq = b.Nested(3);
  b.Op(seq, 'A');
  b.Op(seq, 'B');
  b.Op(seq, 'C');
  SuccessionResult r = WalkSuccession(b.Tree(), kItem);
  EXPECT_EQ(r.pairs, (Pairs{{'A', 'B'}, {'B', 'C'}}));
  EXPECT_EQ(r.lastBlocks, Addresses{'C'});
  EXPECT_FALSE(r.producesOwnItem);
}

TEST(RoutingSuccession, ParallelGroupThenBlockJoinsEveryTail) {
  TreeBuilder b;
  int seq = b.Nested(3);
  int par = b.List(4, false);
  b.Nest(seq, 901, par);
  b.Op(par, 'A');
  b.Op(par, 'B');
  b.Op(seq, 'C');
  SuccessionResult r = WalkSuccession(b.Tree(), kItem);
  EXPECT_EQ(r.pairs, (Pairs{{'A', 'C'}, {'B', 'C'}}));
  EXPECT_EQ(r.lastBlocks, Addresses{'C'});
}

TEST(RoutingSuccession, LinkedTopLevelListsPairEveryTailWithEveryHead) {
  TreeBuilder b;
  int first = b.List(0);
  int par1 = b.List(2, false);
  b.Nest(first, 900, par1);
  b.Op(par1, 'A');
  b.Op(par1, 'B');
  b.Op(first, 'X');  // not the first block: its entry is not linked
  int second = b.List(1);
  int par2 = b.List(4, false);
  b.Nest(second, 901, par2);
  b.Op(par2, 'C');
  b.Op(par2, 'D');
  b.Link(first, second);
  SuccessionResult r = WalkSuccession(b.Tree(), kItem);
  EXPECT_EQ(r.pairs, (Pairs{{'A', 'C'}, {'A', 'D'}, {'B', 'C'}, {'B', 'D'}}));
  // A and B have successors; X, C and D are last, C and D plain: X first.
  EXPECT_EQ(r.lastBlocks, Addresses{'X'});
}

TEST(RoutingSuccession, LinksToListsWithoutEntriesAreSkipped) {
  TreeBuilder b;
  int first = b.List(0);
  b.Op(first, 'A');
  int empty = b.List(0);
  int references = b.List(6);
  b.Op(references, 'R');
  int empty2 = b.List(1);
  b.Link(first, empty);
  b.Link(first, references);
  b.Link(empty2, first);
  b.Tree().lists[first].successors.push_back(12345);  // a list of no process
  SuccessionResult r = WalkSuccession(b.Tree(), kItem);
  EXPECT_TRUE(r.pairs.empty());
  EXPECT_EQ(r.lastBlocks, Addresses{'A'});
}

TEST(RoutingSuccession, TypeOneComponentOfTheProcessItemSuppressesTheRow) {
  struct Case {
    int32_t type;
    db_address item;
    bool produces;
  };
  for (Case c : {Case{1, kItem, true}, Case{2, kItem, false}, Case{1, kItem + 1, false}}) {
    TreeBuilder b;
    int seq = b.Nested(3);
    b.Op(seq, 'A');
    b.Op(seq, 'B').components.push_back({77, c.type, c.item});
    SuccessionResult r = WalkSuccession(b.Tree(), kItem);
    EXPECT_EQ(r.producesOwnItem, c.produces) << c.type << " " << c.item;
    EXPECT_EQ(r.lastBlocks, c.produces ? Addresses{} : Addresses{'B'});
  }
}

TEST(RoutingSuccession, OnlyTheFirstPlainLastBlockButEveryAlternativeOneGetsARow) {
  TreeBuilder b;
  int top = b.List(0);
  b.Op(top, 'A');
  b.Op(top, 'B');
  int alt = b.List(2, false);
  b.Nest(top, 900, alt);
  b.Op(alt, 'C');
  b.Op(alt, 'D');
  SuccessionResult r = WalkSuccession(b.Tree(), kItem);
  EXPECT_TRUE(r.pairs.empty());
  EXPECT_EQ(r.lastBlocks, (Addresses{'A', 'C', 'D'}));
}

TEST(RoutingSuccession, InnerAlternativeListRestoresTheOuterAlternativeState) {
  // alt{ alt{A, B}, C }: C still lies in the outer alternative list, so all
  // three are alternative last blocks.
  TreeBuilder b;
  int outer = b.Nested(2);
  int inner = b.List(2, false);
  b.Nest(outer, 901, inner);
  b.Op(inner, 'A');
  b.Op(inner, 'B');
  b.Op(outer, 'C');
  b.Op(b.List(0), 'Z');  // a plain last block, after them in block order
  SuccessionResult r = WalkSuccession(b.Tree(), kItem);
  EXPECT_EQ(r.lastBlocks, (Addresses{'A', 'B', 'C', 'Z'}));
}

TEST(RoutingSuccession, EmptyNestedListChainsNothingThroughIt) {
  TreeBuilder b;
  int seq = b.Nested(3);
  b.Op(seq, 'A');
  b.Nest(seq, 901, b.List(5, false));  // empty visible group
  b.Op(seq, 'C');
  SuccessionResult r = WalkSuccession(b.Tree(), kItem);
  EXPECT_TRUE(r.pairs.empty());
  EXPECT_EQ(r.lastBlocks, Addresses{'A'});
}

TEST(RoutingSuccession, BadTypesAndCyclesEndTheWalk) {
  {
    TreeBuilder b;
    b.Op(b.Nested(7), 'A');
    EXPECT_EQ(ErrorOf([&] { WalkSuccession(b.Tree(), kItem); }),
              "BOM upgrade. typlst is invalid: 7. Source database may be corrupted.");
  }
  {
    TreeBuilder b;
    b.Op(b.Nested(3), 'A').kind = 1;
    EXPECT_EQ(ErrorOf([&] { WalkSuccession(b.Tree(), kItem); }),
              "BOM upgrade. BOM type invalid: 1. Source database may be corrupted");
  }
  {
    TreeBuilder b;
    int seq = b.Nested(3);
    b.Nest(seq, 901, seq);  // the list contains itself
    std::string error = ErrorOf([&] { WalkSuccession(b.Tree(), kItem); });
    EXPECT_NE(error.find("P-TEST"), std::string::npos) << error;
    EXPECT_EQ(ErrorOf([&] { PlanOperationBlocks(b.Tree()); }), error);
  }
}

// ---- Operation blocks -----------------------------------------------------------

TEST(RoutingOperationBlocks, RejectRule) {
  struct Case {
    double inheritedM, inheritedC, blockM, blockC;
    RejectValues expected;
  };
  const Case cases[] = {
      {-1, -1, -1, 0.1, {0.02, 0.5, 1}},  // block pair incomplete: the operation's
      {-1, -1, 0.05, 0.1, {0.05, 0.1, 0}},
      {0.2, -1, 0.05, 0.1, {0.2, -1, 0}},  // inherited from the list block wins
      {-1, 0, -1, -1, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    RoutingBlock block;
    block.rejectMultiplier = c.blockM;
    block.rejectConstant = c.blockC;
    block.operationRejectMultiplier = 0.02;
    block.operationRejectConstant = 0.5;
    RejectValues r = ApplyRejectRule(c.inheritedM, c.inheritedC, block);
    EXPECT_EQ(r.multiplier, c.expected.multiplier);
    EXPECT_EQ(r.constant, c.expected.constant);
    EXPECT_EQ(r.useOprRejects, c.expected.useOprRejects);
  }
}

TEST(RoutingOperationBlocks, AlternativeRoutesAndABlockAfterANestedList) {
  // top: alt{ A, seq{ alt{B, C}, D }, E } with the outer list block's
  // reject pair (0.2, -1) handed to its routes.
  TreeBuilder b;
  int top = b.List(0);
  int alt = b.List(2, false);
  b.Nest(top, 900, alt).rejectMultiplier = 0.2;
  b.Op(alt, 'A');
  int seq = b.List(3, false);
  b.Nest(alt, 901, seq);
  int inner = b.List(2, false);
  b.Nest(seq, 902, inner);
  b.Op(inner, 'B');
  b.Op(inner, 'C');
  b.Op(seq, 'D');
  b.Op(alt, 'E');
  std::vector<OperationBlockStep> steps = PlanOperationBlocks(b.Tree());

  using K = OperationBlockStep;
  std::vector<K::Kind> kinds;
  for (const K& s : steps) kinds.push_back(s.kind);
  ASSERT_EQ(kinds, (std::vector<K::Kind>{K::kAltGroup, K::kAltRoute, K::kOperationBlock, K::kAltRoute, K::kAltGroup,
                                         K::kAltRoute, K::kOperationBlock, K::kAltRoute, K::kOperationBlock,
                                         K::kOperationBlock, K::kAltRoute, K::kOperationBlock}));
  EXPECT_EQ(steps[0].list, alt);
  // Outer routes numbered 1, 2, 3 in group 0; inner 1, 2 in group 4.
  EXPECT_EQ((std::vector<int>{steps[1].routeNumber, steps[3].routeNumber, steps[10].routeNumber}),
            (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(steps[3].group, 0);
  EXPECT_EQ((std::vector<int>{steps[5].routeNumber, steps[7].routeNumber, steps[5].group}),
            (std::vector<int>{1, 2, 4}));
  // Each block's route, D keeping the enclosing route 2 after the inner list.
  EXPECT_EQ(steps[2].block->address, 'A');
  EXPECT_EQ(steps[2].route, 1);
  EXPECT_EQ(steps[6].route, 5);
  EXPECT_EQ(steps[8].route, 7);
  EXPECT_EQ(steps[9].block->address, 'D');
  EXPECT_EQ(steps[9].route, 3);
  EXPECT_EQ(steps[11].route, 10);
  // Route blocks inherit the list block's pair; D, in a plain group, does not.
  EXPECT_EQ(steps[2].rejectMultiplier, 0.2);
  EXPECT_EQ(steps[2].useOprRejects, 0);
  EXPECT_EQ(steps[9].useOprRejects, 1);
  EXPECT_EQ(steps[9].rejectMultiplier, 0.02);
}

TEST(RoutingOperationBlocks, VisibleGroupReferencesAndIgnoredLists) {
  TreeBuilder b;
  int vis = b.Nested(5);
  b.Op(vis, 'A');
  int inner = b.List(5, false);
  b.Nest(vis, 901, inner);
  b.Op(inner, 'B');
  b.Op(vis, 'C');
  b.Op(b.List(6), 'R');
  b.Op(b.List(7), 'I');  // top-level list of an unknown type: ignored
  b.Op(b.List(3), 'N');  // a nested list seen in the process's set: not walked on its own
  std::vector<OperationBlockStep> steps = PlanOperationBlocks(b.Tree());
  ASSERT_EQ(steps.size(), 6u);
  EXPECT_EQ(steps[0].kind, OperationBlockStep::kVisibleGroup);
  EXPECT_EQ(steps[1].visibleGroup, 0);
  EXPECT_EQ(steps[3].block->address, 'B');
  EXPECT_EQ(steps[3].visibleGroup, 2);
  EXPECT_EQ(steps[4].block->address, 'C');
  EXPECT_EQ(steps[4].visibleGroup, 0);
  EXPECT_EQ(steps[5].kind, OperationBlockStep::kOperationReference);
  EXPECT_EQ(steps[5].block->address, 'R');
}

TEST(RoutingOperationBlocks, BadNestedTypesEndThePlan) {
  struct Case {
    int32_t listType, blockKind;
    const char* error;
  };
  for (Case c :
       {Case{7, 0, "Invalid typlst2 : 7"}, Case{0, 0, "Invalid typlst2 : 0"}, Case{3, 1, "Invalid typbom2 : 1"}}) {
    TreeBuilder b;
    b.Op(b.Nested(c.listType), 'A').kind = c.blockKind;
    EXPECT_EQ(ErrorOf([&] { PlanOperationBlocks(b.Tree()); }), c.error);
  }
}

// ---- Bill-of-material entries on list blocks ---------------------------------------

TEST(RoutingBomList, TargetsByListType) {
  struct Case {
    int32_t type;
    Addresses blocks;
    std::vector<std::string> console;
  };
  const Case cases[] = {
      {2, {'A', 'B'}, {}},  // every route's operation block
      {5, {'A'}, {}},       // a visible group: its first block
      {3, {}, {}},         {4, {}, {}}, {1, {}, {"Invalide list type"}}, {6, {}, {"Invalide list type"}},
  };
  for (const Case& c : cases) {
    TreeBuilder b;
    int list = b.Nested(c.type);
    b.Op(list, 'A');
    b.Op(list, 'B');
    const RoutingBlock& from = b.Tree().lists[0].blocks[0];
    BomListTargets t = WalkBomList(b.Tree(), from);
    EXPECT_EQ(t.blocks, c.blocks) << c.type;
    EXPECT_EQ(t.console, c.console) << c.type;
  }
}

TEST(RoutingBomList, AlternativesRecurseAndOddBlocksOnlyWriteToTheConsole) {
  TreeBuilder b;
  int alt = b.Nested(2);
  int inner = b.List(2, false);
  b.Nest(alt, 901, inner);
  b.Op(inner, 'A');
  b.Op(inner, 'B');
  b.Op(alt, 'C').kind = 1;
  int vis = b.List(5, false);
  b.Nest(alt, 902, vis);
  b.Nest(vis, 903, inner);  // first block of the group is a list block: nothing
  b.Op(alt, 'D');
  BomListTargets t = WalkBomList(b.Tree(), b.Tree().lists[0].blocks[0]);
  EXPECT_EQ(t.blocks, (Addresses{'A', 'B', 'D'}));
  EXPECT_EQ(t.console, std::vector<std::string>{"invalid bomlist type"});
}

}  // namespace

}  // namespace duvodu
