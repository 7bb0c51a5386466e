/*
 * Converts setup classes, the resets between them and the setups that belong to them. Classes go
 * first, because resets and setups look up their new ids; ConvertSetupClasses finishes its own
 * step and then starts the resets itself. A setup with the same code as its class gets no row: it
 * is registered with a NULL primary id and with the class's id under kSetupClass, and later
 * conversions tell it apart by that NULL. The number of setups written per class is collected
 * along the way and stored in the class rows at the end.
 */
#include "SetupClasses.h"

#include <string>
#include <utility>
#include <vector>

#include "CodeMap.h"
#include "ColumnText.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "StepContext.h"
#include "ConverterWalks.h"
#include "IdMap.h"
#include "KVCOREString.h"
#include "Notes.h"
#include "OldRecord.h"
#include "OldSchema.h"
#include "RecordDates.h"
#include "TableWriter.h"
#include "UniquePairs.h"

namespace duvodu {

using namespace oldrec;

namespace {

// Old codes 0, 1 and 2 become 1, 2 and 3. Any other value has no mapping and is covered by the
// message.
const CodeMap<int32_t> kGradationTypes(
    {{0, 1}, {1, 2}, {2, 3}}, "Setup class upgrade. Gradation type invalid:  %d. Source database may be corrupted.");

// The code buffer has one character more than the column's kCodeChars, for the terminator.
struct ClassRow {
  SQLId id;
  char code[kCodeChars + 1];
  double setupWeight;
  double gradationWeight;
  int32_t gradationType;
  int32_t schSetup;
  SQLTime created;
  SQLTime modified;
  SQLId note;
};

struct ResetRow {
  SQLId affects;
  SQLId affectedBy;
};

struct SetupRow {
  SQLId id;
  SQLId setupClass;
  char code[kCodeChars + 1];
  int32_t gradationLevel;
  SQLTime created;
  SQLTime modified;
  SQLId note;
};

// Serves both as the tally in StateCounts and as the row of the batch update, where setupClass
// selects the class to change.
struct StateCountRow {
  SQLId setupClass;
  int32_t count;
};

// Setups per class, in the order each class is first met.
class StateCounts {
 public:
  // Searches the rows already met, so the cost grows with the number of classes. A class without
  // written setups never gets a row here and keeps the count it was inserted with.
  void Count(const SQLId& setupClass) {
    for (StateCountRow& row : rows_)
      if (row.setupClass.value == setupClass.value) {
        ++row.count;
        return;
      }
    rows_.push_back({setupClass, 1});
  }
  const std::vector<StateCountRow>& Rows() const { return rows_; }

 private:
  std::vector<StateCountRow> rows_;
};

// The raw code is appended to the label so that the text names the record concerned. The joined
// string is a temporary that lives until ColumnText returns, which is long enough for the c_str()
// pointer.
std::string CodeColumnText(const std::string& raw, const char* what) {
  return ColumnText(raw, kCodeChars, (std::string(what) + raw).c_str());
}

}  // namespace

int32_t MapGradationType(const OldRecord& setupClass) { return kGradationTypes.Map(setupClass.I32(dbcla::kGrdcla)); }

void ConvertSetupClasses(StepContext& step) {
  StartProgress(step.Run(), "DBCLA", kDbcla);
  int32_t& counter = step.Counter("M_SETUPCLASS");
  TableWriter<ClassRow> classes("M_SETUPCLASS");
  classes.Id("SETUPCLASSID", &ClassRow::id)
      .Text("CODE", &ClassRow::code)
      .Double("SETUPWEIGHT", &ClassRow::setupWeight)
      .Double("GRADATIONWEIGHT", &ClassRow::gradationWeight)
      .Int("GRADATIONTYPE", &ClassRow::gradationType)
      .Int("SCHSETUP", &ClassRow::schSetup)
      .Time("CREATIONDATE", &ClassRow::created)
      .Time("MODIFICATIONDATE", &ClassRow::modified)
      .Id("NOTEID", &ClassRow::note);
  classes.Null("DEFDURATION").Null("RESETDURATION");
  // The first element is spelled out as std::pair because the element type of the braced list is
  // deduced from it; the bare braces after it could not supply one. STATECOUNT starts at 0 and is
  // corrected by ConvertSetups for classes that have setups.
  for (const auto& [column, value] : {std::pair{"STATECOUNT", 0},
                                      {"MCHUSED", 1},
                                      {"MCHSTATE", 1},
                                      {"TOOLUSED", 1},
                                      {"TOOLSTATE", 0},
                                      {"EMPUSED", 1},
                                      {"SEQUENCENUMBER", 0}})
    classes.Constant(column, value);
  step.Track(classes, IdKind::kPrimary);

  ForEachRecord(kDbcla, [&](OldRecord& setupClass) {
    ClassRow row{};
    row.created = CreationDateOf(setupClass);
    row.modified = ModificationDateOf(setupClass);
    row.gradationType = MapGradationType(setupClass);
    // ConvertNote is given a field but no record, so it belongs inside the walk, while this class
    // is the record being visited.
    row.note = ConvertNote(step.Run(), dbcla::kNotclaField);
    CopyText(row.code, CodeColumnText(setupClass.RawText(dbcla::kCodcla, dbcla::kCodclaSize), "CODE of DBCLA "));
    row.id = NextIdOf(counter);
    row.setupWeight = setupClass.F64(dbcla::kSwtcla);
    row.gradationWeight = setupClass.F64(dbcla::kGwtcla);
    SnapToZero(row.setupWeight);
    SnapToZero(row.gradationWeight);
    row.schSetup = setupClass.I32(dbcla::kSchcla);
    classes.Add(row, setupClass.Address(), row.id);
    TickProgress(step.Run());
  });
  step.AddSummary("SetupClass");
  // The resets look both their classes up: committed and findable first.
  step.Finish();
  ConvertClassResets(step);
}

// Needs the class ids registered by ConvertSetupClasses. Both owners are required, since a reset
// means nothing without its two classes.
void ConvertClassResets(StepContext& step) {
  StartProgress(step.Run(), "DBCPS", kDbcps);
  TableWriter<ResetRow> resets("M_CLASSRESET");
  resets.Id("AFFECTEDBYID", &ResetRow::affectedBy).Id("AFFECTSID", &ResetRow::affects);
  UniquePairs pairs("M_CLASSRESET");
  ForEachRecord(kDbcps, [&](OldRecord& reset) {
    ResetRow row{};
    row.affects = step.PrimaryId(RequiredOwnerAddr(kSetResettingClassPairs, "Class reset"), "Class reset");
    row.affectedBy = step.PrimaryId(RequiredOwnerAddr(kSetResetClassPairs, "Class reset"), "Class reset");
    // The pair is checked in a fixed order, so a reset from class 3 to 5 and one from 5 to 3 are
    // different pairs. Reset rows have no id of their own, hence the empty SQLId.
    if (pairs.First(row.affectedBy, row.affects, reset.Address())) resets.Add(row, reset.Address(), SQLId());
    TickProgress(step.Run());
  });
  resets.Flush();
  step.AddSummary("ClassReset");
  step.Finish();
}

// Writes a row for each setup that differs from its class and registers ids for all of them. The
// classes must already be converted, both for the foreign key and for the count update at the end.
void ConvertSetups(StepContext& step) {
  int32_t& counter = step.Counter("M_SETUP");
  TableWriter<SetupRow> setups("M_SETUP");
  setups.Id("SETUPID", &SetupRow::id)
      .Id("SETUPCLASSID", &SetupRow::setupClass)
      .Text("CODE", &SetupRow::code)
      .Int("GRADATIONLEVEL", &SetupRow::gradationLevel)
      .Time("CREATIONDATE", &SetupRow::created)
      .Time("MODIFICATIONDATE", &SetupRow::modified)
      .Id("NOTEID", &SetupRow::note);
  setups.Null("DEFDURATIONFROM").Null("DEFDURATIONTO");
  step.Track(setups, IdKind::kPrimary);

  StateCounts counts;
  int32_t written = 0;
  ForEachRecord(kDbajs, [&](OldRecord& setup) {
    const db_address classAddress = RequiredOwnerAddr(kSetClassSetups, "Setup");
    const OldRecord setupClass = OldRecord::Peek(classAddress);
    const SQLId classId = step.PrimaryId(classAddress, "Setup");
    const SQLId id = NextIdOf(counter);  // used up by a setup standing for its class too
    const std::string code = setup.RawText(dbajs::kCodajs, dbajs::kCodajsSize);
    // The raw codes are compared, before CodeColumnText prepares them for the column. A match
    // takes the first branch: no row is added, and the id already drawn leaves a gap in SETUPID.
    if (KvStrICmp(code.c_str(), setupClass.RawText(dbcla::kCodcla, dbcla::kCodclaSize).c_str()) == 0) {
      // The NULL primary id is deliberate: the duration conversion tests for it to see that a
      // setup stands for its class. The class id goes under a separate kind so that it can still
      // be found.
      step.AddId(setup.Address(), SQLId(), IdKind::kPrimary);
      step.AddId(setup.Address(), classId, IdKind::kSetupClass);
    } else {
      SetupRow row{};
      row.id = id;
      row.setupClass = classId;
      row.note = ConvertNote(step.Run(), dbajs::kNotajsField);
      row.gradationLevel = setup.I16(dbajs::kLvlajs);
      // Both dates are read from the class record, not from the setup.
      row.created = CreationDateOf(setupClass);
      row.modified = ModificationDateOf(setupClass);
      CopyText(row.code, CodeColumnText(code, "CODE of DBAJS "));
      setups.Add(row, setup.Address(), row.id);
      // Registered in this branch too, so the class can be looked up from any setup, whether it
      // has a row or not.
      step.AddId(setup.Address(), classId, IdKind::kSetupClass);
      ++written;
      counts.Count(classId);
    }
    TickProgress(step.Run());
  });

  // Overwrites the STATECOUNT of 0 given at insertion. A class with three setups, one of which
  // shares its code, ends up with 2.
  BatchUpdater<StateCountRow> stateCounts("M_SETUPCLASS");
  stateCounts.Int("STATECOUNT", &StateCountRow::count).WhereId("SETUPCLASSID", &StateCountRow::setupClass);
  for (const StateCountRow& row : counts.Rows()) stateCounts.Add(row);
  step.TrackUpdate(stateCounts);
  // The count is passed explicitly because setups that stand for their class were read but not
  // written.
  step.AddSummary("Setup", written);
  step.Finish();
}

}  // namespace duvodu
