// Steps 11 and 12: DBCMP -> M_RSCMODELLIST, DBAJR -> M_RSCMODELSETUPRSP.
#include "RscModelLists.h"

#include <algorithm>
#include <string>

#include "CodeMap.h"
#include "ConversionLog.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "StepContext.h"
#include "ConverterWalks.h"
#include "IdMap.h"
#include "OldRecord.h"
#include "OldSchema.h"
#include "SeenPairs.h"
#include "TableWriter.h"

namespace duvodu {

using namespace oldrec;

namespace {

// Each code maps to itself, so the table serves to catch values outside 0 to 2, not to translate.
const CodeMap<> kWorkTypes({{0, 0}, {1, 1}, {2, 2}}, "Invalid WorkType : %d");

struct ListRow {
  SQLId listId, modelId, resourceId, teamId;
  int32_t required, following, workType;
};

struct RspRow {
  SQLId setupClassId, listId;
  int32_t state, used;
};

// Kind 1 keeps no responsibility, kind 0 only those with state 0, kind 2 only those with state 1,
// and other kinds keep all. The state is the converted one, not the value in the old record.
bool KeptByKind(int32_t resourceKind, int32_t state) {
  switch (resourceKind) {
    case 1:
      return false;
    case 0:
      return state == 0;
    case 2:
      return state == 1;
    default:
      return true;
  }
}

}  // namespace

int32_t MapWorkType(const OldRecord& entry) { return kWorkTypes.Map(entry.I32(dbcmp::kWrkcmp)); }

// Plans the rows of one list entry. With classes 10, 20, 30, a kind that keeps everything and one
// responsibility for 10 with state 1, the rows are (10, state 1, used 1), then (20, 0, 0) and (30,
// 0, 0). An entry that names none of the classes gets no completion rows.
std::vector<SetupRspRow> PlanSetupRsps(const std::vector<SQLId>& classes, int32_t resourceKind,
                                       const std::vector<SetupResponsibility>& responsibilities,
                                       std::vector<SetupResponsibility>* repeats) {
  std::vector<SetupRspRow> rows;
  std::vector<SQLId> left = classes;
  SeenPairs written;
  for (const SetupResponsibility& r : responsibilities) {
    auto named =
        std::find_if(left.begin(), left.end(), [&](const SQLId& c) { return c.value == r.setupClassId.value; });
    // Done before the kind is tested, so a class whose responsibility is dropped still counts as
    // named: it gets no completion row, while the unnamed classes do.
    if (named != left.end()) left.erase(named);
    if (!KeptByKind(resourceKind, r.state)) continue;
    // Only the class matters for a repeat, hence the constant second value. The first kept
    // responsibility of a class wins, and one dropped by its kind does not block a later one.
    if (!written.Insert(r.setupClassId.value, 0)) {
      if (repeats) repeats->push_back(r);
      continue;
    }
    rows.push_back({r.setupClassId, r.state, 1, r.address});
  }
  if (!left.empty() && left.size() < classes.size())
    for (const SQLId& c : left) rows.push_back({c, 0, 0, 0});
  return rows;
}

void ConvertRscModelLists(StepContext& step) {
  int32_t& counter = step.Counter("M_RSCMODELLIST");
  TableWriter<ListRow> lists("M_RSCMODELLIST");
  lists.Id("RSCMODELLISTID", &ListRow::listId)
      .Id("RSCMODELID", &ListRow::modelId)
      .Id("RESOURCEID", &ListRow::resourceId)
      .Id("QUALIFIEDTEAMID", &ListRow::teamId)
      .Int("REQUIREDQTY", &ListRow::required)
      .Int("FOLLOWINGRSC", &ListRow::following)
      .Int("WORKTYPE", &ListRow::workType);
  // One moment for every row, taken when the statement is built.
  lists.Now("CREATIONDATE").Now("MODIFICATIONDATE");
  // ConvertRscModelSetupRsps finds the entries' new ids through this registration, so this step
  // has to come first.
  step.Track(lists, IdKind::kPrimary);

  ForEachRecord(kDbcmp, [&](OldRecord& entry) {
    ListRow row{};
    const db_address owner = OwnerAddr(kSetResourceEntries);
    // The owner may be a model or a resource, so the same address is looked up under both kinds,
    // and either lookup may come back without an id.
    row.modelId = step.OptionalId(owner, IdKind::kRscModel);
    row.resourceId = step.OptionalId(owner, IdKind::kResource);
    row.teamId = step.PrimaryId(OwnerAddr(kSetTeamEntries), "work team of a resource-model list entry");
    row.workType = MapWorkType(entry);
    row.required = entry.I16(dbcmp::kQtycmp);
    row.following = entry.I32(dbcmp::kFlwcmp);
    row.listId = NextIdOf(counter);
    lists.Add(row, entry.Address(), row.listId);
    TickProgress(step.Run());
  });

  step.Finish();
}

void ConvertRscModelSetupRsps(StepContext& step) {
  TableWriter<RspRow> rsps("M_RSCMODELSETUPRSP");
  rsps.Id("SETUPCLASSID", &RspRow::setupClassId)
      .Id("RSCMODELLISTID", &RspRow::listId)
      .Int("STATE", &RspRow::state)
      .Int("USED", &RspRow::used);

  // Read once before the entries, since PlanSetupRsps needs the full list for each of them. Its
  // order is also the order of the completion rows.
  std::vector<SQLId> classes;
  ForEachRecord(kDbcla,
                [&](OldRecord& setupClass) { classes.push_back(step.PrimaryId(setupClass.Address(), "setup class")); });

  ForEachRecord(kDbcmp, [&](OldRecord& entry) {
    const SQLId listId = step.PrimaryId(entry.Address(), "resource-model list entry");
    std::vector<SetupResponsibility> named;
    ForEachMember(entry.Address(), kSetEntryResponsibilities, [&](OldRecord& rsp) {
      SetupResponsibility r;
      r.setupClassId = step.PrimaryId(OwnerAddr(kSetClassResponsibilities), "setup class of a setup responsibility");
      // The sense is turned round: an old value of 0 becomes state 1 and anything else becomes 0.
      // KeptByKind is written for the turned value.
      r.state = rsp.I32(dbajr::kRspajr) == 0 ? 1 : 0;
      r.address = rsp.Address();
      named.push_back(r);
    });
    std::vector<SetupResponsibility> repeats;
    for (const SetupRspRow& planned : PlanSetupRsps(classes, entry.I32(dbcmp::kTypcmp), named, &repeats)) {
      RspRow row{planned.setupClassId, listId, planned.state, planned.used};
      // A completion row is named by its entry in a row error.
      rsps.Add(row, planned.address != 0 ? planned.address : entry.Address(), SQLId());
      // Completion rows have address 0 and no old record behind them, so they do not advance the
      // progress.
      if (planned.address != 0) TickProgress(step.Run());
    }
    // The repeats of an entry are reported after its rows have been added, and leaving them out
    // does not stop the conversion.
    for (const SetupResponsibility& r : repeats)
      LogMessage("Setup responsibility %s repeats setup class %d of resource-model list entry %d: left out\n",
                 AddressText(r.address).c_str(), r.setupClassId.value, listId.value);
  });

  // The rows have no ids to register: flushed here, before the commit.
  rsps.Flush();
  step.Finish();
}

}  // namespace duvodu
