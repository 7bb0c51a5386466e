/*
 * Converts DBRSC records into resources and resource models, then fills in what depends on their
 * new ids: locations, down times, allowed and denied relations, and the models' sequences.
 * ConvertResources drives it all and finishes its own step before calling the four follow-ups.
 * Resources and models register their ids under different kinds, so looking up a model as a
 * resource gives a NULL id; several follow-ups rely on that. Owner lookups take no record and
 * answer for the one the current walk stands on, so they belong inside that walk.
 */
#include "Resources.h"

#include <algorithm>
#include <functional>
#include <string>

#include "CodeMap.h"
#include "ColumnText.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "StepContext.h"
#include "ConverterWalks.h"
#include "IdMap.h"
#include "Notes.h"
#include "OldRecord.h"
#include "OldSchema.h"
#include "RecordDates.h"
#include "TableWriter.h"
#include "UniquePairs.h"

namespace duvodu {

using namespace oldrec;

namespace {

// Limits in characters, without the terminator; the row buffers add one for it.
constexpr size_t kNameChars = 30;
constexpr size_t kLocationChars = 2000;

const char* const kDefaultDescription = "Created by conversion program";

// The two maps hold the same values and differ in the message for a type that has no entry.
const CodeMap<int32_t> kRscTypes({{0, 0}, {1, 1}, {2, 2}}, "Invalid RscType : %d");
const CodeMap<int32_t> kRscModelTypes({{0, 0}, {1, 1}, {2, 2}}, "Invalid RscModelType : %d");

// Old types 0 and 1 both map to None, which ConvertAllowedDenied writes to neither table. The same
// DBRRC records still count for ConvertRscSequences, which does not look at the type.
enum class Relation { None, Denied, Allowed };
const CodeMap<Relation> kRelations(
    {{0, Relation::None}, {1, Relation::None}, {2, Relation::Denied}, {3, Relation::Allowed}}, "rrc.typrrc : %d");

// The one test that splits DBRSC into the two tables. The follow-ups use it too, so they agree
// with the first pass on which records are models.
bool IsModel(const OldRecord& resource) { return resource.I32(dbrsc::kMdlrsc) != 0; }

// The columns a resource and a model row share (a model's name is its
// DESCRIPTION).
struct CommonRow {
  char code[kCodeChars + 1];
  char name[kNameChars + 1];
  SQLTime created;
  SQLTime modified;
  SQLId note;
  double lossWeight;
  double setupWeight;
  double gradationWeight;
};

struct ResourceRow : CommonRow {
  SQLId id;
  SQLId calendar;
  double cost;
  int32_t experience;
  int32_t type;
  int32_t dynamicBuffer;
  int32_t minCap;
  int32_t maxCap;
  double ratio;
};

struct ModelRow : CommonRow {
  SQLId id;
  int32_t type;
};

// A member of the shared part as a member of the row type.
template <class Row, class T>
T Row::*Of(T CommonRow::*member) {
  // A pointer to a base member converts implicitly to one of the derived row, but template
  // deduction doesn't apply that conversion. Naming the row type here lets the writer's bind
  // methods accept the shared members.
  return member;
}

struct DownTimeRow {
  SQLId resource;
  SQLTime start;
  SQLTime end;
};

// Serves both M_ALLOWED and M_DENIED; the direction matters, so A to B and B to A are different
// pairs.
struct PairRow {
  SQLId from;
  SQLId to;
};

struct SequenceRow {
  SQLId model;
  SQLId resource;
  int32_t number;
};

struct LocationRow {
  SQLId id;
  char location[kLocationChars + 1];
};

// Fills the part that resources and models share, for the record the walk stands on, since
// ConvertNote is given a field but no record. The raw code goes into the messages so that a text
// problem can be traced to its resource.
void FillCommon(StepContext& step, CommonRow& row, const OldRecord& rsc) {
  const std::string code = rsc.RawText(kCode, kCodeSize);
  CopyText(row.code, ColumnText(code, kCodeChars, ("CODE of DBRSC " + code).c_str()));
  CopyText(row.name,
           ColumnText(rsc.RawText(dbrsc::kNomrsc, dbrsc::kNomrscSize), kNameChars, ("NAME of DBRSC " + code).c_str()));
  row.created = CreationDateOf(rsc);
  row.modified = ModificationDateOf(rsc);
  row.note = ConvertNote(step.Run(), dbrsc::kNotrscField);
  row.lossWeight = rsc.F64(dbrsc::kLwtrsc);
  row.setupWeight = rsc.F64(dbrsc::kSwtrsc);
  row.gradationWeight = rsc.F64(dbrsc::kGwtrsc);
  SnapToZero(row.lossWeight);
  SnapToZero(row.setupWeight);
  SnapToZero(row.gradationWeight);
}

// The name column is a parameter because resources store the name in NAME and models in
// DESCRIPTION.
template <class Row>
void BindCommon(TableWriter<Row>& writer, const char* nameColumn) {
  writer.Text("CODE", Of<Row>(&CommonRow::code))
      .Text(nameColumn, Of<Row>(&CommonRow::name))
      .Double("LOSSWEIGHT", Of<Row>(&CommonRow::lossWeight))
      .Double("SETUPWEIGHT", Of<Row>(&CommonRow::setupWeight))
      .Double("GRADATIONWEIGHT", Of<Row>(&CommonRow::gradationWeight))
      .Time("CREATIONDATE", Of<Row>(&CommonRow::created))
      .Time("MODIFICATIONDATE", Of<Row>(&CommonRow::modified))
      .Id("NOTEID", Of<Row>(&CommonRow::note));
}

// One default row, every value a literal; its id from the table's counter.
SQLId InsertDefaultRow(StepContext& step, const std::string& table, const char* idColumn, const char* code,
                       const std::function<void(RowInserter<>&)>& more) {
  const SQLId id = NextIdOf(step.Counter(table));
  RowInserter<> insert(table);
  insert.Constant(idColumn, id)
      .Constant("CODE", code)
      .Null("NOTEID")
      .Constant("DESCRIPTION", kDefaultDescription)
      .Now("CREATIONDATE")
      .Now("MODIFICATIONDATE");
  // The caller adds the columns its table alone has, such as the parent's id, before the row is
  // inserted.
  more(insert);
  insert.Execute();
  return id;
}

// The area, department and work center every resource is placed under.
SQLId InsertDefaultRows(StepContext& step) {
  // The order follows the references: the department needs the area's id, and the work center
  // needs the department's.
  const SQLId area = InsertDefaultRow(step, "M_AREA", "AREAID", "DEFAULT-AREA", [](RowInserter<>&) {});
  const SQLId department = InsertDefaultRow(step, "M_DEPARTMENT", "DEPARTMENTID", "DEFAULT-DEPARTMENT",
                                            [&](RowInserter<>& insert) { insert.Constant("AREAID", area); });
  return InsertDefaultRow(step, "M_WORKCENTER", "WORKCENTERID", "DEFAULT-WORK-CENTER", [&](RowInserter<>& insert) {
    insert.Constant("DEPARTMENTID", department).Null("SCHANALYSTID").Constant("CAPACITY", 0);
  });
}

// The resource's code as stored, for the date messages of its down times.
std::string OwnerCode() {
  // Works only during the walk over down times, as the owner is that of the current one.
  const db_address owner = RequiredOwnerAddr(kSetResourceDownTimes, "Down time");
  return OldRecord::Peek(owner).RawText(kCode, kCodeSize);
}

int32_t CheckedDownTime(int32_t value, const char* field) {
  // Values in range return at once, so the owner's code is read only when a message may need it.
  if (IsDateInRange(value)) return value;
  return CheckedOldValue(value, std::string("DBART (") + field + ") [Resource: " + OwnerCode() + " ]");
}

}  // namespace

// Resources and models keep their type in the same old field; the caller picks the function that
// matches IsModel.
int32_t MapRscType(const OldRecord& resource) { return kRscTypes.Map(resource.I32(dbrsc::kTyprsc)); }
int32_t MapRscModelType(const OldRecord& resource) { return kRscModelTypes.Map(resource.I32(dbrsc::kTyprsc)); }

void ConvertResources(StepContext& step) {
  StartProgress(step.Run(), "DBRSC", kDbrsc);
  int32_t& resourceCounter = step.Counter("M_RESOURCE");
  int32_t& modelCounter = step.Counter("M_RSCMODEL");
  // The work center has to exist before the writer is set up, because its id is bound as a
  // constant for all resource rows.
  const SQLId workCenter = InsertDefaultRows(step);

  TableWriter<ResourceRow> resources("M_RESOURCE");
  resources.Id("RESOURCEID", &ResourceRow::id)
      .Id("CALENDARID", &ResourceRow::calendar)
      .Double("HOURLYSTDCOST", &ResourceRow::cost)
      .Int("EXPERIENCE", &ResourceRow::experience)
      .Int("RSCTYPE", &ResourceRow::type)
      .Int("DYNAMICBUFFER", &ResourceRow::dynamicBuffer)
      .Int("BATCHINGMINCAP", &ResourceRow::minCap)
      .Int("BATCHINGMAXCAP", &ResourceRow::maxCap)
      .Double("SETUPPRODRATIO", &ResourceRow::ratio);
  BindCommon(resources, "NAME");
  // LOCATION starts as NULL and is filled later by ConvertResourceLocation, for resources that
  // have a text.
  resources.Constant("WORKCENTERID", workCenter).Null("LOCATION");
  for (const char* column : {"TOOLUSE", "TOOLMAXUSE", "TOOLREWORK"}) resources.Constant(column, 0);
  for (const char* column : {"TOOLSCHCONSTRAINT", "TOOLACTIVE"}) resources.Constant(column, 1);

  TableWriter<ModelRow> models("M_RSCMODEL");
  models.Id("RSCMODELID", &ModelRow::id).Int("RSCMODELTYPE", &ModelRow::type);
  BindCommon(models, "DESCRIPTION");
  models.Constant("DYNAMICBUFFER", 0).Constant("TOOLSCHCONSTRAINT", 0);

  // Separate kinds let later lookups tell a model from a resource by the old address alone.
  step.Track(models, IdKind::kRscModel);
  step.Track(resources, IdKind::kResource);
  int32_t resourceCount = 0, modelCount = 0;
  ForEachRecord(kDbrsc, [&](OldRecord& rsc) {
    if (IsModel(rsc)) {
      ModelRow row{};
      FillCommon(step, row, rsc);
      row.type = MapRscModelType(rsc);
      row.id = NextIdOf(modelCounter);
      models.Add(row, rsc.Address(), row.id);
      ++modelCount;
    } else {
      ResourceRow row{};
      FillCommon(step, row, rsc);
      row.calendar = step.OwnerId(kSetCalendarResources);
      row.cost = rsc.F64(dbrsc::kCstrsc);
      // Negative experience is raised to 0, so -3 becomes 0 and 5 stays 5.
      row.experience = std::max(rsc.I32(dbrsc::kExprsc), 0);
      row.type = MapRscType(rsc);
      row.dynamicBuffer = rsc.I32(dbrsc::kDynrsc);
      // The minimum batch capacity is at least 1, so a stored 0 becomes 1. The maximum is taken as
      // stored.
      row.minCap = std::max(rsc.I32(dbrsc::kBmnrsc), 1);
      row.maxCap = rsc.I32(dbrsc::kBmxrsc);
      row.ratio = rsc.F64(dbrsc::kSprrsc);
      row.id = NextIdOf(resourceCounter);
      resources.Add(row, rsc.Address(), row.id);
      ++resourceCount;
    }
    TickProgress(step.Run());
  });
  step.AddSummary("Resource", resourceCount);
  step.AddSummary("RscModel", modelCount);
  step.Finish();

  // The follow-ups look the new resource and model ids up.
  ConvertResourceLocation(step);
  ConvertRscDownTimes(step);
  ConvertAllowedDenied(step);
  ConvertRscSequences(step);
}

// Updates resource rows one at a time with their location text. The rows must already be written
// and their ids registered. Models are skipped, and a resource with an empty text keeps its NULL.
void ConvertResourceLocation(StepContext& step) {
  RowUpdater<LocationRow> update("M_RESOURCE");
  update.Text("LOCATION", &LocationRow::location).Where("M_RESOURCE.RESOURCEID", &LocationRow::id);
  ForEachRecord(kDbrsc, [&](OldRecord& rsc) {
    if (IsModel(rsc)) return;
    LocationRow row{};
    // The size passed is that of the whole buffer, 2001 bytes, including the terminator.
    ReadNoteText(step.Run(), dbrsc::kLocrscField, row.location, sizeof row.location);
    if (row.location[0] == '\0') return;
    row.id = step.OptionalId(rsc.Address(), IdKind::kResource);
    update.Execute(row);
  });
}

// Writes one M_RSCDOWNTIME row per DBART record, those owned by models included.
void ConvertRscDownTimes(StepContext& step) {
  StartProgress(step.Run(), "DBART", kDbart);
  TableWriter<DownTimeRow> downTimes("M_RSCDOWNTIME");
  downTimes.Id("RESOURCEID", &DownTimeRow::resource)
      .Time("STARTDATE", &DownTimeRow::start)
      .Time("ENDDATE", &DownTimeRow::end);
  downTimes.Null("NOTEID");
  ForEachRecord(kDbart, [&](OldRecord& downTime) {
    DownTimeRow row{};
    // A model's down time keeps its NULL resource.
    row.resource = step.OptionalId(OwnerAddr(kSetResourceDownTimes), IdKind::kResource);
    row.start = ConvertOldDate(CheckedDownTime(downTime.I32(dbart::kDebart), "startDate"));
    // The end date goes through the plus-one conversion while the start date does not; keep the
    // two different.
    row.end = ConvertOldDatePlusOne(CheckedDownTime(downTime.I32(dbart::kFinart), "endDate"), false);
    // The table has no id column bound, so an empty id is passed.
    downTimes.Add(row, downTime.Address(), SQLId());
    TickProgress(step.Run());
  });
  downTimes.Flush();
  step.AddSummary("RscDownTime");
  step.Finish();
}

// Splits DBRRC relations by type into two tables, dropping a pair that its table already has. A
// repeated pair is not counted in the summary either.
void ConvertAllowedDenied(StepContext& step) {
  StartProgress(step.Run(), "DBRRC", kDbrrc);
  TableWriter<PairRow> allowed("M_ALLOWED");
  allowed.Id("ALLOWEDFROMRSCID", &PairRow::from).Id("ALLOWEDTORSCID", &PairRow::to);
  TableWriter<PairRow> denied("M_DENIED");
  denied.Id("DENIEDFROMRSCID", &PairRow::from).Id("DENIEDTORSCID", &PairRow::to);
  // Each table has its own set of pairs, so the same two resources may stand once in M_ALLOWED and
  // once in M_DENIED.
  UniquePairs allowedPairs("M_ALLOWED"), deniedPairs("M_DENIED");
  int32_t allowedCount = 0, deniedCount = 0;
  ForEachRecord(kDbrrc, [&](OldRecord& relation) {
    const Relation kind = kRelations.Map(relation.I32(dbrrc::kTyprrc));
    if (kind != Relation::None) {
      // A model on either side gives a NULL id, which the row keeps.
      PairRow row{};
      row.from = step.OptionalId(OwnerAddr(kSetRelationsFrom), IdKind::kResource);
      row.to = step.OptionalId(OwnerAddr(kSetRelationsTo), IdKind::kResource);
      const bool isAllowed = kind == Relation::Allowed;
      if ((isAllowed ? allowedPairs : deniedPairs).First(row.from, row.to, relation.Address())) {
        (isAllowed ? allowed : denied).Add(row, relation.Address(), SQLId());
        ++(isAllowed ? allowedCount : deniedCount);
      }
    }
    TickProgress(step.Run());
  });
  allowed.Flush();
  denied.Flush();
  step.AddSummary("Allowed", allowedCount);
  step.AddSummary("Denied", deniedCount);
  step.Finish();
}

// Numbers the relations that start from a model, in the order of the set. Plain resources are
// skipped, as their relations are handled by ConvertAllowedDenied.
void ConvertRscSequences(StepContext& step) {
  TableWriter<SequenceRow> sequences("M_RSCSEQUENCE");
  sequences.Id("RSCMODELID", &SequenceRow::model)
      .Id("RESOURCEID", &SequenceRow::resource)
      .Int("SEQUENCENUMBER", &SequenceRow::number);
  UniquePairs pairs("M_RSCSEQUENCE");
  ForEachRecord(kDbrsc, [&](OldRecord& rsc) {
    if (!IsModel(rsc)) return;
    const SQLId model = step.OptionalId(rsc.Address(), IdKind::kRscModel);
    // Numbering starts again at 1 for each model.
    int32_t number = 0;
    ForEachMember(rsc.Address(), kSetRelationsFrom, [&](OldRecord& relation) {
      SequenceRow row{};
      row.model = model;
      row.resource = step.OptionalId(OwnerAddr(kSetRelationsTo), IdKind::kResource);
      // Duplicates are dropped before the number is raised, which leaves no gaps: members leading
      // to A, B, A and C give A 1, B 2 and C 3.
      if (!pairs.First(row.resource, row.model, relation.Address())) return;
      row.number = ++number;
      sequences.Add(row, rsc.Address(), SQLId());
    });
  });
  sequences.Flush();
  step.Finish();
}

}  // namespace duvodu
