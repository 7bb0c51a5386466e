// Steps 21 to 23: MO steps, sub-assembly links and step links.
#include "MoSteps.h"

#include <charconv>
#include <unordered_map>
#include <vector>

#include "AltRouting.h"
#include "CodeMap.h"
#include "ColumnText.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "StepContext.h"
#include "ConverterWalks.h"
#include "IdMap.h"
#include "LineItems.h"
#include "Notes.h"
#include "OldRecord.h"
#include "OrderRecords.h"
#include "RecordDates.h"
#include "TableWriter.h"

namespace duvodu {

using namespace oldrec;

namespace {

const CodeMap<> kMoStepStatus({{5, 7}, {6, 0}, {8, 1}, {9, 2}, {11, 3}, {13, 4}, {14, 5}, {16, 6}},
                              "MOSteps upgrade.  Work order/manufacturing order step status invalid: %d. Source "
                              "database may be corrupted.");

struct StepRow {
  SQLId id;
  SQLId mo;
  SQLId block;
  SQLId operation;
  SQLId group;
  char description[31];
  int32_t stepNumber;
  char moCode[51];
  double multiplier;
  double total;
  double toProcess;
  double processed;
  double rejected;
  double forecastReject;
  int32_t multiplierType;  // always 0
  double inProcessBatch;   // always 0
  SQLTime firstLotEnd;
  SQLTime prevSchStart;
  SQLTime prevSchEnd;
  SQLTime leveledStart;
  SQLTime leveledEnd;
  SQLTime plannedStart;
  SQLTime plannedEnd;
  SQLTime schStart;
  SQLTime schEnd;
  SQLTime status;
  int32_t stepStatus;
  int32_t specificOperation;
  SQLTime created;
  SQLTime modified;
  SQLId note;
};

struct GroupRow {
  SQLId id;
  SQLId mo;
};

struct GroupMemberRow {
  SQLId step;
  SQLId group;
};

struct StepLinkRow {
  SQLId id;
  SQLId successor;
  SQLId predecessor;
  SQLId mo;
};

struct MoLinkRow {
  SQLId mo;
  SQLId step;
};

void BindStep(TableWriter<StepRow>& w) {
  w.Id("MOSTEPID", &StepRow::id)
      .Id("MOID", &StepRow::mo)
      .Id("OPERATIONBLOCKID", &StepRow::block)
      .Id("OPERATIONID", &StepRow::operation)
      .Id("INDVISMOSTEPID", &StepRow::group)
      .Text("DESCRIPTION", &StepRow::description)
      .Int("STEPNUMBER", &StepRow::stepNumber)
      .Text("MOCODE", &StepRow::moCode)
      .Double("MULTIPLIER", &StepRow::multiplier)
      .Double("TOTALQTY", &StepRow::total)
      .Double("TOPROCESSQTY", &StepRow::toProcess)
      .Double("PROCESSEDQTY", &StepRow::processed)
      .Double("REJECTEDQTY", &StepRow::rejected)
      .Double("FORECASTEDREJECT", &StepRow::forecastReject)
      .Int("MULTIPLIERTYPE", &StepRow::multiplierType)
      .Double("INPROCESSBATCHQTY", &StepRow::inProcessBatch)
      .Time("FIRSTLOTENDDATE", &StepRow::firstLotEnd)
      .Time("PREVSCHSTARTDATE", &StepRow::prevSchStart)
      .Time("PREVSCHENDDATE", &StepRow::prevSchEnd)
      .Time("LEVELEDSTARTDATE", &StepRow::leveledStart)
      .Time("LEVELEDENDDATE", &StepRow::leveledEnd)
      .Time("PLANNEDSTARTDATE", &StepRow::plannedStart)
      .Time("PLANNEDENDDATE", &StepRow::plannedEnd)
      .Time("SCHSTARTDATE", &StepRow::schStart)
      .Time("SCHENDDATE", &StepRow::schEnd)
      .Time("STATUSDATE", &StepRow::status)
      .Int("MOSTEPSTATUS", &StepRow::stepStatus)
      .Int("SPECIFICOPR", &StepRow::specificOperation)
      .Time("CREATIONDATE", &StepRow::created)
      .Time("MODIFICATIONDATE", &StepRow::modified)
      .Id("NOTEID", &StepRow::note);
}

// The block id of the step: its block in kSetBlockSteps, else the one of kSetSecondBlockSteps.
SQLId StepBlockId(StepContext& step, db_address block) {
  SQLId id = step.OptionalId(block, IdKind::kOperationBlock);
  if (id.IsNull()) {
    const db_address second = OwnerAddr(kSetSecondBlockSteps);
    if (second != 0) id = step.OptionalId(second, IdKind::kOperationBlock);
  }
  return id;
}

// The ten checked dates of a step, in the order they are reported.
struct StepDate {
  size_t offset;
  const char* field;
};
constexpr StepDate kStepDates[] = {
    {dbbts::kFlebts, "firstLotEndDate"},  {dbbts::kPssbts, "prevSchStartDate"}, {dbbts::kPsebts, "prevSchEndDate"},
    {dbbts::kLvsbts, "leveledStartDate"}, {dbbts::kLvebts, "leveledEndDate"},   {dbbts::kPlsbts, "plannedStartDate"},
    {dbbts::kPlebts, "plannedEndDate"},   {dbbts::kScsbts, "schStartDate"},     {dbbts::kScebts, "schEndDate"},
    {dbbts::kStdbts, "statusDate"},
};

// The step's checked dates, in the order they are reported.
void ConvertStepDates(const OldRecord& rec, const std::string& code, StepRow& row) {
  // The record's name in a log line: "[MOStep:CODE-NUMBER]".
  char number[16];
  const char* const numberEnd = std::to_chars(number, number + sizeof number, row.stepNumber).ptr;
  const std::string_view numberText(number, static_cast<size_t>(numberEnd - number));
  SQLTime* const targets[] = {&row.firstLotEnd,  &row.prevSchStart, &row.prevSchEnd, &row.leveledStart, &row.leveledEnd,
                              &row.plannedStart, &row.plannedEnd,   &row.schStart,   &row.schEnd,       &row.status};
  for (size_t k = 0; k < std::size(kStepDates); ++k) {
    const StepDate& d = kStepDates[k];
    const int32_t old =
        CheckedOldValueIn(rec.I32(d.offset), {"DBBTS (", d.field, ") [MOStep:", code, "-", numberText, "]"});
    // Starts and the status date are instants; ends are the second after.
    const bool isEnd = d.offset == dbbts::kFlebts || d.offset == dbbts::kPsebts || d.offset == dbbts::kLvebts ||
                       d.offset == dbbts::kPlebts || d.offset == dbbts::kScebts;
    *targets[k] = isEnd ? ConvertOldDatePlusOne(old, false) : ConvertOldDate(old);
  }
}

// The group members of the scan, each with the predecessors of its links in
// link order, taken while the scan holds the member: the heads they name may
// come later in the scan, so the members join their groups after it.
class GroupMembers {
 public:
  // Walks the links of the member, the current record (its page is in the
  // pool). A link without a predecessor is held: its error ends the run when
  // the join reaches it, after the whole scan and the members before it, as
  // a run that walks the links after the scan ends. Later members are not
  // walked: the join never reaches them.
  void Add(db_address member, SQLId id) {
    if (held_.link != 0) return;
    ForEachMember(member, kSetSuccessorLinks, [&](OldRecord& link) {
      if (held_.link != 0) return;
      const db_address predecessor = OwnerAddr(kSetPredecessorLinks);
      if (predecessor == 0) {
        held_ = {members_.size(), predecessors_.size(), link.Address()};
        return;
      }
      predecessors_.push_back(predecessor);
    });
    members_.push_back({id, static_cast<uint32_t>(predecessors_.size())});
  }

  // A member whose direct predecessor heads a group joins that group.
  void Join(const std::unordered_map<db_address, SQLId>& headGroups, BatchUpdater<GroupMemberRow>& members) {
    size_t next = 0;
    const auto join = [&](const SQLId& member, db_address predecessor) {
      const auto head = headGroups.find(predecessor);
      if (head != headGroups.end()) members.Add(GroupMemberRow{member, head->second});
    };
    for (size_t k = 0; k < members_.size(); ++k) {
      const Member& member = members_[k];
      const size_t end = held_.link != 0 && held_.member == k ? held_.predecessors : member.predecessorsEnd;
      for (; next < end; ++next) join(member.id, predecessors_[next]);
      if (held_.link != 0 && held_.member == k) {
        MakeCurrent(held_.link);
        join(member.id, RequiredOwnerAddr(kSetPredecessorLinks, "MO step link"));
        break;
      }
    }
    *this = GroupMembers();
  }

 private:
  struct Member {
    SQLId id;
    uint32_t predecessorsEnd;  // in predecessors_
  };
  struct Held {
    size_t member = 0;
    size_t predecessors = 0;  // those of the members before it and of its links before it
    db_address link = 0;
  };
  std::vector<Member> members_;
  std::vector<db_address> predecessors_;
  Held held_;
};

}  // namespace

int32_t MapMoStepStatus(const OldRecord& step) { return kMoStepStatus.Map(step.I32(dbbts::kStabts)); }

void ConvertMoSteps(StepContext& step) {
  step.Run().MoStepBlocks().Clear();
  EnsureAltRoutingList(step.Run().AltRouting());
  StartProgress(step.Run(), "DBBTS", kDbbts);
  int32_t& stepIds = step.Counter("M_MOSTEP");
  int32_t& groupIds = step.Counter("M_INDVISMOSTEP");
  TableWriter<StepRow> steps("M_MOSTEP");
  TableWriter<GroupRow> groups("M_INDVISMOSTEP");
  BindStep(steps);
  groups.Id("INDVISMOSTEPID", &GroupRow::id).Id("MOID", &GroupRow::mo);
  BatchUpdater<GroupMemberRow> members("M_MOSTEP");
  members.Id("INDVISMOSTEPID", &GroupMemberRow::group).WhereId("MOSTEPID", &GroupMemberRow::step);
  step.Track(steps, IdKind::kPrimary);
  step.Track(groups, IdKind::kStepGroupHead);
  step.TrackUpdate(members);
  // Group members with their new ids, and the group of each head: the member
  // updates need them before the step's ids are findable.
  GroupMembers memberSteps;
  std::unordered_map<db_address, SQLId> headGroups;
  int32_t groupCount = 0;

  // A line item's steps mostly follow one another: its code (kept by the
  // line items' step, else read) is taken once for a run of them.
  db_address codeLineItem = 0;
  std::string code;
  ForEachRecord(kDbbts, [&](OldRecord& rec) {
    const db_address address = rec.Address();
    if (ExcludedStep(step.Run().AltRouting(), address)) return;
    StepRow row{};
    const db_address lineItem = RequiredOwnerAddr(kSetLineItemSteps, "MO step");
    row.mo = step.OptionalId(lineItem, IdKind::kLineItemMo);
    row.id = NextIdOf(stepIds);
    const int32_t flags = rec.I32(dbbts::kFlgbts);
    if (flags & kBtsGroupHead) {
      GroupRow group{NextIdOf(groupIds), row.mo};
      row.group = group.id;
      groups.Add(group, address, group.id);
      headGroups[address] = group.id;
      ++groupCount;
    }
    const db_address block = OwnerAddr(kSetBlockSteps);
    // The work teams' step asks the block of a step with work team records
    // for its operation: kept here, the step is not read again there.
    if (HasMembers(kSetStepWorkTeams)) step.Run().MoStepBlocks().Add(address, block);
    row.block = StepBlockId(step, block);
    row.operation = step.OptionalId(block, IdKind::kBlockOperation);
    if (lineItem != codeLineItem) {
      if (!step.Run().LineItemCodes().Find(lineItem, code)) code = FormatMoStepCode(OldRecord::Peek(lineItem));
      codeLineItem = lineItem;
    }
    row.stepNumber = rec.I32(dbbts::kNumbts);
    ConvertStepDates(rec, code, row);
    CopyText(row.description, ColumnText(rec.RawText(dbbts::kDesbts, dbbts::kDesbtsSize), 30, "DESCRIPTION of DBBTS"));
    CopyText(row.moCode, MoCodeForColumn(code, "M_MOSTEP.MOCODE of DBBTS "));
    row.multiplier = SnappedF64(rec, dbbts::kMulbts);
    row.total = SnappedF64(rec, dbbts::kTotbts);
    row.toProcess = SnappedF64(rec, dbbts::kTprbts);
    row.processed = SnappedF64(rec, dbbts::kPrcbts);
    row.rejected = SnappedF64(rec, dbbts::kRejbts);
    row.forecastReject = SnappedF64(rec, dbbts::kFrjbts);
    row.stepStatus = MapMoStepStatus(rec);
    row.specificOperation = (flags & kBtsSpecificOperation) ? 1 : 0;
    row.created = CreationDateOf(rec);
    row.modified = ModificationDateOf(rec);
    row.note = ConvertNote(step.Run(), dbbts::kNotbtsField);
    steps.Add(row, address, row.id);
    step.AddId(address, row.mo, IdKind::kStepMo);
    TickProgress(step.Run());
    // Last: what a damaged link chain reports comes after the step's own checks.
    if (!(flags & kBtsGroupHead) && (flags & kBtsGroupMember)) memberSteps.Add(address, row.id);
  });

  memberSteps.Join(headGroups, members);
  step.Run().LineItemCodes().Clear();  // its last reader

  step.AddSummary("MOStep", -1);
  step.AddSummary("IndvisMOStep", groupCount);
  step.Finish();
}

void LinkMosToMoSteps(StepContext& step) {
  EnsureAltRoutingList(step.Run().AltRouting());
  BatchUpdater<MoLinkRow> links("M_MO");
  links.Id("LINKEDTOMOSTEPID", &MoLinkRow::step).WhereId("MOID", &MoLinkRow::mo);
  step.TrackUpdate(links);

  // Every order's steps of one routing share its blocks: walking a block's
  // steps once per sub-assembly made this step quadratic in the orders. Each
  // block is walked once, its steps kept by line item in the block's order.
  using StepsByLineItem = std::unordered_map<db_address, std::vector<db_address>>;
  std::unordered_map<db_address, StepsByLineItem> blockSteps;
  const auto stepsOf = [&](db_address block, db_address lineItem) -> const std::vector<db_address>* {
    // Not a structured binding: clang 14 (the fuzz preset) cannot capture one in the lambda below.
    const auto emplaced = blockSteps.try_emplace(block);
    const auto at = emplaced.first;
    if (emplaced.second) {
      ForEachMember(block, kSetBlockSteps, [&](OldRecord& moStep) {
        if (!ExcludedStep(step.Run().AltRouting(), moStep.Address()))
          at->second[OwnerAddr(kSetLineItemSteps)].push_back(moStep.Address());
      });
    }
    const auto found = at->second.find(lineItem);
    return found == at->second.end() ? nullptr : &found->second;
  };

  // A sub-assembly's MO is linked to the steps of its parent that use its
  // item as a phantom component of the parent's process.
  SubAssemblyList& kept = step.Run().SubAssemblies();
  const auto linkToParentSteps = [&](const SQLId& mo, db_address item, db_address parent) {
    const uint32_t* keptProcess = kept.processes.Find(parent);
    const db_address process = keptProcess && *keptProcess != 0
                                   ? *keptProcess
                                   : RequiredOwnerOf(parent, kSetProcessLineItems, "parent line item");
    ForEachMember(process, kSetProcessLists, [&](OldRecord& list) {
      ForEachMember(list.Address(), kSetListBlocks, [&](OldRecord& block) {
        ForEachMember(block.Address(), kSetBlockComponents, [&](OldRecord& component) {
          if (component.I32(dbbpc::kTypbpc) != typbpc::kPhantom || OwnerAddr(kSetItemComponents) != item) return;
          if (const auto* steps = stepsOf(block.Address(), parent)) {
            for (const db_address moStep : *steps) links.Add(MoLinkRow{mo, step.PrimaryId(moStep, "MO step")});
          }
        });
      });
    });
  };

  if (kept.subAssemblies.Complete()) {
    // The line items' step of this run met every line item: its
    // sub-assemblies are walked in the same order, without the line items.
    kept.subAssemblies.ForEach([&](db_address lineItem, const SubAssemblyOwners& owners) {
      if (FindAltRoutingLineItem(step.Run().AltRouting(), lineItem)) return;
      const SQLId mo = step.OptionalId(lineItem, IdKind::kLineItemMo);
      if (mo.IsNull()) return;  // no MO was made: nothing to link
      if (owners.parent != 0) {
        linkToParentSteps(mo, owners.item, owners.parent);
        return;
      }
      // Nothing kept of its owners, or no parent: asked as the walk below asks.
      const db_address item = OwnerOf(lineItem, kSetItemLineItems);
      linkToParentSteps(mo, item, RequiredOwnerOf(lineItem, kSetParentLineItem, "sub-assembly line item"));
    });
  } else {
    ForEachRecord(kDbitm, [&](OldRecord& rec) {
      if (rec.I32(dbitm::kKnditm) != knditm::kSubAssembly ||
          FindAltRoutingLineItem(step.Run().AltRouting(), rec.Address()))
        return;
      const SQLId mo = step.OptionalId(rec.Address(), IdKind::kLineItemMo);
      if (mo.IsNull()) return;  // no MO was made: nothing to link
      const db_address item = OwnerAddr(kSetItemLineItems);
      linkToParentSteps(mo, item, RequiredOwnerAddr(kSetParentLineItem, "sub-assembly line item"));
    });
  }
  kept.Clear();  // their last reader
  step.Finish();
}

void ConvertMoStepSuccPreds(StepContext& step) {
  EnsureAltRoutingList(step.Run().AltRouting());
  StartProgress(step.Run(), "DBBPS", kDbbps);
  int32_t& linkIds = step.Counter("M_MOSTEPSUCCPRED");
  TableWriter<StepLinkRow> links("M_MOSTEPSUCCPRED");
  links.Id("MOSTEPSUCCPREDID", &StepLinkRow::id)
      .Id("MOSTEPSUCCID", &StepLinkRow::successor)
      .Id("MOSTEPPREDID", &StepLinkRow::predecessor)
      .Id("MOID", &StepLinkRow::mo);
  step.TrackIf(links, false, IdKind::kPrimary);

  ForEachRecord(kDbbps, [&](OldRecord& rec) {
    const db_address predecessor = RequiredOwnerAddr(kSetPredecessorLinks, "MO step link");
    const db_address successor = RequiredOwnerAddr(kSetSuccessorLinks, "MO step link");
    // Either end excluded: the other end's step has no row to link to.
    if (ExcludedStep(step.Run().AltRouting(), predecessor) || ExcludedStep(step.Run().AltRouting(), successor)) return;
    StepLinkRow row{};
    row.predecessor = step.PrimaryId(predecessor, "MO step");
    row.successor = step.PrimaryId(successor, "MO step");
    row.mo = step.OptionalId(successor, IdKind::kStepMo);
    row.id = NextIdOf(linkIds);
    links.Add(row, rec.Address(), row.id);
    TickProgress(step.Run());
  });

  step.Finish();
}

}  // namespace duvodu
