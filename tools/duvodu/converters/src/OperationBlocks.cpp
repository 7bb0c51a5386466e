// Step 14: operation blocks, their operations, alternative routes and visible
// groups, from the routing tree of each process.
#include "OperationBlocks.h"

#include <cstdio>
#include <string>
#include <vector>

#include "CodeMap.h"
#include "ColumnText.h"
#include "ConversionError.h"
#include "ConversionLog.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "StepContext.h"
#include "ConverterWalks.h"
#include "IdMap.h"
#include "Notes.h"
#include "OldSchema.h"
#include "RoutingTree.h"
#include "TableWriter.h"

namespace duvodu {

using namespace oldrec;

namespace {

// Converts the routing tree of each process into operation blocks with their operations,
// alternative groups and routes, and visible groups. The tree is turned into a flat plan, and
// ProcessWriter carries out the plan's steps in order, keeping the new id of each group or route
// under its plan position. Later steps refer to earlier ones by that position, so a group must
// come before its routes, and both before the blocks that name them. Blocks and their operations
// go through two table writers shared by the whole step, while groups and routes are inserted one
// row at a time.
struct BlockRow {
  SQLId id;
  SQLId process;
  SQLId visibleGroup;
  SQLId route;
  SQLId note;
  char code[12];
  double multiplier;
  int32_t multiplierType;
};

struct BlockOperationRow {
  SQLId operation;
  SQLId block;
  double rejectMultiplier;
  double rejectConstant;
  int32_t useOprRejects;
};

struct AltGroupRow {
  SQLId id;
  char code[51];
};

struct AltRouteRow {
  SQLId id;
  int32_t number;
};

struct VisibleGroupRow {
  SQLId id;
};

// One instance serves the whole step, so ids and block codes run on from one process to the next.
// The id members are references to the step's own counters, so the StepContext must outlive this
// object.
class BlockWriters {
 public:
  explicit BlockWriters(StepContext& step)
      : blockIds(step.Counter("M_OPERATIONBLOCK")),
        groupIds(step.Counter("M_ALTBLOCKGROUP")),
        routeIds(step.Counter("M_ALTBLOCKROUTE")),
        visibleGroupIds(step.Counter("M_INDVISOPRBLK")),
        blocks_("M_OPERATIONBLOCK"),
        operations_("M_OPRBLKOPR") {
    blocks_.Id("OPERATIONBLOCKID", &BlockRow::id)
        .Id("PROCESSID", &BlockRow::process)
        .Id("INDVISOPRBLKID", &BlockRow::visibleGroup)
        .Id("ALTBLOCKROUTEID", &BlockRow::route)
        .Id("NOTEID", &BlockRow::note)
        .Text("CODE", &BlockRow::code)
        .Double("MULTIPLIER", &BlockRow::multiplier)
        .Int("MULTIPLIERTYPE", &BlockRow::multiplierType)
        .Null("XPOS")
        .Null("YPOS")
        .Now("CREATIONDATE")
        .Now("MODIFICATIONDATE")
        .Constant("DUPLICATEOPR", 0);
    // A block gets a single operation row here, which is why the priority can be a constant.
    operations_.Id("OPERATIONID", &BlockOperationRow::operation)
        .Id("OPERATIONBLOCKID", &BlockOperationRow::block)
        .Double("REJECTMULTIPLIER", &BlockOperationRow::rejectMultiplier)
        .Double("REJECTCONSTANT", &BlockOperationRow::rejectConstant)
        .Int("USEOPRREJECTS", &BlockOperationRow::useOprRejects)
        .Constant("PRIORITY", 1);
  }

  TableWriter<BlockRow>& Blocks() { return blocks_; }
  TableWriter<BlockOperationRow>& Operations() { return operations_; }

  int32_t& blockIds;
  int32_t& groupIds;
  int32_t& routeIds;
  int32_t& visibleGroupIds;
  int32_t codes = 0;  // the blocks' codes, "1", "2", ... across the processes of the step

 private:
  TableWriter<BlockRow> blocks_;
  TableWriter<BlockOperationRow> operations_;
};

// The rows of one process, written in the order of its plan.
class ProcessWriter {
 public:
  // Holds references to the tree and the writers, so both must outlive it. The process must
  // already have a primary id, and its multiplier must have been checked for 0, because WriteBlock
  // divides by it.
  ProcessWriter(StepContext& shell, BlockWriters& writers, const OldRecord& process, const RoutingTree& tree)
      : shell_(shell), writers_(writers), tree_(tree), processId_(shell.PrimaryId(process.Address(), "process")) {
    multiplier_ = process.F64(dbpcd::kMulpcd);
  }

  // Returns the operation blocks written.
  int32_t Write(const std::vector<OperationBlockStep>& plan) {
    int32_t written = 0;
    // One slot for each plan step. Slots of blocks and references stay empty, since no later step
    // looks them up. With the plan group, route, block, the route reads slot 0 and the block reads
    // slot 1.
    ids_.assign(plan.size(), SQLId());
    for (size_t i = 0; i < plan.size(); ++i) {
      const OperationBlockStep& step = plan[i];
      switch (step.kind) {
        case OperationBlockStep::kAltGroup:
          ids_[i] = InsertAltGroup(tree_.lists[step.list].address);
          break;
        case OperationBlockStep::kAltRoute:
          // The group's slot is read without the check for a negative index that IdOfStep makes: a
          // route step must name a group step before it.
          ids_[i] = InsertAltRoute(ids_[step.group], step.routeNumber);
          break;
        case OperationBlockStep::kVisibleGroup:
          ids_[i] = InsertVisibleGroup();
          break;
        case OperationBlockStep::kOperationBlock:
          WriteBlock(step);
          ++written;
          break;
        case OperationBlockStep::kOperationReference:
          // A reference writes no row and is not counted. It only registers the operation under
          // the block's address, so that a later lookup by that address finds it.
          shell_.AddId(step.block->address, OperationId(*step.block), IdKind::kBlockOperation);
          break;
      }
    }
    return written;
  }

 private:
  SQLId OperationId(const RoutingBlock& block) const {
    return shell_.PrimaryId(block.operation, "operation of an operation block");
  }

  // A negative index means that the block belongs to no such group or route, and gives an empty id
  // for the column.
  SQLId IdOfStep(int index) const { return index < 0 ? SQLId() : ids_[index]; }

  void WriteBlock(const OperationBlockStep& step) {
    const RoutingBlock& block = *step.block;
    SQLId operation = OperationId(block);
    BlockRow row{};
    // The counter is raised first, so the first code is "1". The longest int32_t, -2147483648, has
    // 11 characters and fills the 12 bytes exactly with its terminator.
    std::snprintf(row.code, sizeof row.code, "%d", ++writers_.codes);
    row.multiplierType = MapMultiplierType(block.multiplierType);
    row.note = ConvertNoteOf(shell_.Run(), block.address, dbbom::kNotbomField);
    // Stored relative to the process: a block multiplier of 6 under a process multiplier of 2
    // becomes 3.
    row.multiplier = block.multiplier / multiplier_;
    row.process = processId_;
    row.visibleGroup = IdOfStep(step.visibleGroup);
    row.route = IdOfStep(step.route);
    row.id = NextIdOf(writers_.blockIds);
    writers_.Blocks().Add(row, block.address, row.id);

    BlockOperationRow link{};
    link.operation = operation;
    link.block = row.id;
    link.rejectMultiplier = step.rejectMultiplier;
    link.rejectConstant = step.rejectConstant;
    link.useOprRejects = step.useOprRejects;
    // The operation row has no id of its own: it is added under the block's address and id, so the
    // block's id must have been drawn before.
    writers_.Operations().Add(link, block.address, row.id);
    // The MO steps find their operation through this entry, by the address of their block.
    shell_.AddId(block.address, operation, IdKind::kBlockOperation);
  }

  SQLId InsertAltGroup(db_address list) {
    std::string joined;
    // The note lines are joined with nothing between them: "AB" and "CD" give the code "ABCD".
    for (const std::string& line : NoteLinesOf(shell_.Run(), list, dblst::kNomlstField)) joined += line;
    const std::string where = "M_ALTBLOCKGROUP.CODE of a DBLST of process " + tree_.processCode;
    AltGroupRow row{};
    // The limit of 50 characters leaves the last byte of the code for its terminator.
    CopyText(row.code, ColumnText(joined, sizeof row.code - 1, where.c_str()));
    row.id = NextIdOf(writers_.groupIds);
    RowInserter<AltGroupRow> insert("M_ALTBLOCKGROUP");
    insert.Id("ALTBLOCKGROUPID", &AltGroupRow::id)
        .Text("CODE", &AltGroupRow::code)
        .Constant("ISPERMANENT", 0)
        .Constant("PROCESSID", processId_)
        .Execute(row);
    return row.id;
  }

  SQLId InsertAltRoute(const SQLId& group, int32_t number) {
    const AltRouteRow row{NextIdOf(writers_.routeIds), number};
    RowInserter<AltRouteRow> insert("M_ALTBLOCKROUTE");
    insert.Id("ALTBLOCKROUTEID", &AltRouteRow::id)
        .Constant("ALTBLOCKGROUPID", group)
        .Int("ALTROUTENUMBER", &AltRouteRow::number)
        .Constant("DEFAULTROUTE", number == 1 ? 1 : 0)
        .Execute(row);
    return row.id;
  }

  SQLId InsertVisibleGroup() {
    const VisibleGroupRow row{NextIdOf(writers_.visibleGroupIds)};
    RowInserter<VisibleGroupRow> insert("M_INDVISOPRBLK");
    insert.Id("INDVISOPRBLKID", &VisibleGroupRow::id).Constant("PROCESSID", processId_).Execute(row);
    return row.id;
  }

  StepContext& shell_;
  BlockWriters& writers_;
  const RoutingTree& tree_;
  SQLId processId_;
  double multiplier_ = 1.0;
  std::vector<SQLId> ids_;
};

// A multiplier of 0 cannot divide the blocks' multipliers.
void AnnounceProcessMultiplier(const std::string& code, double multiplier) {
  if (multiplier == 0.0) {
    RaiseConversionError("The multiplier of process " + code +
                         " is 0: the multipliers of its operations cannot be divided by it.");
  }
  // Dividing by 1 changes nothing, so only other multipliers are announced in the log.
  if (multiplier != 1.0)
    LogMessage("The multiplier of process %s: %f will be used as a divisor for the multiplier of its operations.\n",
               code.c_str(), multiplier);
}

}  // namespace

int32_t MapMultiplierType(int32_t oldType) {
  // Just 0 and 1 are listed, and both keep their value. The map is built on the first call and
  // kept for later ones.
  static const CodeMap<> kMultiplierTypes({{0, 0}, {1, 1}}, "Invalid MultiplierType : %d");
  return kMultiplierTypes.Map(oldType);
}

void ConvertOperationBlocks(StepContext& step) {
  BlockWriters writers(step);
  step.Track(writers.Blocks(), IdKind::kOperationBlock);
  step.TrackIf(writers.Operations(), false, IdKind::kOperationBlock);
  int32_t blocks = 0;
  ForEachRecord(kDbpcd, [&](OldRecord& process) {
    RoutingTree tree = LoadRoutingTree(process.Address());
    // The check comes after the tree is loaded, which supplies the process code for its messages,
    // and before any row of the process is written.
    AnnounceProcessMultiplier(tree.processCode, process.F64(dbpcd::kMulpcd));
    // A new writer for each process, since the plan positions, the process id and the divisor are
    // valid for that process alone.
    ProcessWriter writer(step, writers, process, tree);
    blocks += writer.Write(PlanOperationBlocks(tree));
    TickProgress(step.Run());
  });
  step.AddSummary("OperationBlock", blocks);
  step.Finish();
}

}  // namespace duvodu
