/*
 * Converts changeover times between setups, then the link rows between setups and resources. Each
 * changeover is routed by two questions: which of its two setups have a NULL primary id, meaning
 * that they stand for their class, and whether a resource is given. Two real setups give duration
 * rows, one gives a setup default and none gives a class default, each default having a form with
 * and one without a resource. Setup, class and resource ids must be registered beforehand.
 * ConvertSetupDurations finishes its step and then calls ConvertResourceSetups.
 */
#include "SetupDurations.h"

#include <string>

#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "StepContext.h"
#include "ConverterWalks.h"
#include "IdMap.h"
#include "OldRecord.h"
#include "OldSchema.h"
#include "Resources.h"
#include "SetupClasses.h"
#include "TableWriter.h"
#include "UniquePairs.h"

namespace duvodu {

using namespace oldrec;

namespace {

struct DurationRow {
  SQLId from;
  SQLId to;
  SQLId resource;
  int32_t duration;
};

// Shared by the M_DEFRSCSETUP writer and the M_SETUP updater. The updater does not bind resource,
// which is NULL for the rows it receives.
struct DefaultRow {
  SQLId setup;
  SQLId resource;
  int32_t from;
  int32_t to;
};

struct RscSetupRow {
  SQLId setup;
  SQLId resource;
  SQLTime followUp;
};

// Both setups stand for their classes, no resource: the class's default.
void UpdateClassDuration(const SQLId& setupClass, int32_t duration) {
  // Executed at once for each changeover, unlike the batched setup defaults. If several
  // changeovers reach the same class without a resource, the last one read stays.
  RowUpdater<> update("M_SETUPCLASS");
  update.Constant("DEFDURATION", duration).Where("M_SETUPCLASS.SETUPCLASSID", setupClass).Execute();
}

// Both setups stand for their classes, with a resource.
void InsertClassResourceDuration(const SQLId& setupClass, const SQLId& resource, int32_t duration) {
  RowInserter<> insert("M_DEFRSCSETUPCLASS");
  insert.Constant("SETUPCLASSID", setupClass).Constant("RESOURCEID", resource).Constant("DEFDURATION", duration);
  insert.Execute();
}

// Used only to name a setup or resource in the text about a date out of range.
std::string StoredCode(db_address address) { return OldRecord::Peek(address).TextFrom(kCode); }

}  // namespace

// The writers and the updater are filled side by side during a single walk of the changeovers,
// since one record can lead to any of the five targets.
void ConvertSetupDurations(StepContext& step) {
  StartProgress(step.Run(), "DBAAC", kDbaac);
  TableWriter<DurationRow> durations("M_SETUPDURATION");
  durations.Id("SETUPFROMID", &DurationRow::from)
      .Id("SETUPTOID", &DurationRow::to)
      .Id("RESOURCEID", &DurationRow::resource)
      .Int("DURATION", &DurationRow::duration);
  TableWriter<DefaultRow> resourceDefaults("M_DEFRSCSETUP");
  resourceDefaults.Id("SETUPID", &DefaultRow::setup)
      .Id("RESOURCEID", &DefaultRow::resource)
      .Int("DEFDURATIONFROM", &DefaultRow::from)
      .Int("DEFDURATIONTO", &DefaultRow::to);
  // These defaults are columns of setup rows that already exist, so they are updates, whereas
  // defaults for a resource are rows of their own.
  BatchUpdater<DefaultRow> setupDefaults("M_SETUP");
  setupDefaults.Int("DEFDURATIONFROM", &DefaultRow::from)
      .Int("DEFDURATIONTO", &DefaultRow::to)
      .WhereId("SETUPID", &DefaultRow::setup);

  int32_t written = 0;
  ForEachRecord(kDbaac, [&](OldRecord& changeover) {
    // The changeover from the second setup to the first (back) and from the
    // first to the second (forth).
    const int32_t back = changeover.I32(dbaac::kBckaac);
    const int32_t forth = changeover.I32(dbaac::kFwdaac);
    const db_address firstAddress = RequiredOwnerAddr(kSetFirstSetupDurations, "Setup changeover");
    const db_address secondAddress = RequiredOwnerAddr(kSetSecondSetupDurations, "Setup changeover");
    // NULL for a setup that stands for its class.
    const SQLId first = step.PrimaryId(firstAddress, "Setup changeover");
    const SQLId second = step.PrimaryId(secondAddress, "Setup changeover");
    const SQLId resource = step.OptionalId(OwnerAddr(kSetResourceDurations), IdKind::kResource);
    // One old record covers both directions. With first 7, second 9, forth 30 and back 20, the
    // rows are 7 to 9 with 30 and 9 to 7 with 20.
    if (!first.IsNull() && !second.IsNull()) {
      durations.Add({first, second, resource, forth}, firstAddress, SQLId());
      ++written;
      // For a changeover from a setup to itself both rows would have the same key, so only the
      // forth value is written.
      if (first.value != second.value) {
        durations.Add({second, first, resource, back}, firstAddress, SQLId());
        ++written;
      }
    } else if (!first.IsNull() || !second.IsNull()) {
      // "From" is always the changeover from the setup towards its class.
      const bool firstIsSetup = !first.IsNull();
      // If the first is setup 7 with forth 30 and back 20, leaving it is the forth direction: from
      // 30, to 20. If the second is setup 9 and the first stands for the class, leaving 9 is the
      // back direction: from 20, to 30.
      const DefaultRow row{firstIsSetup ? first : second, resource, firstIsSetup ? forth : back,
                           firstIsSetup ? back : forth};
      if (resource.IsNull())
        setupDefaults.Add(row);
      else
        resourceDefaults.Add(row, firstAddress, SQLId());
    } else {
      // The primary id is NULL here, so the class comes from the id registered under kSetupClass.
      // It is taken from the first setup, and only forth is stored, as the default has a single
      // duration.
      const SQLId setupClass = step.OptionalId(firstAddress, IdKind::kSetupClass);
      if (resource.IsNull())
        UpdateClassDuration(setupClass, forth);
      else
        InsertClassResourceDuration(setupClass, resource, forth);
    }
    TickProgress(step.Run());
  });
  // The updater and both writers may still hold rows when the walk ends, so all three are flushed
  // before the step finishes.
  setupDefaults.Flush();
  durations.Flush();
  resourceDefaults.Flush();
  // Counts rows of M_SETUPDURATION only; defaults for setups and classes are not included.
  step.AddSummary("SetupDuration", written);
  step.Finish();
  ConvertResourceSetups(step);
}

// Writes at most one row per setup and resource, with the date of the first record that qualifies.
// Records that lead to no row leave the walk's callback early.
void ConvertResourceSetups(StepContext& step) {
  StartProgress(step.Run(), "DBRAC", kDbrac);
  TableWriter<RscSetupRow> rscSetups("M_RSCSETUP");
  rscSetups.Id("SETUPID", &RscSetupRow::setup)
      .Id("RESOURCEID", &RscSetupRow::resource)
      .Time("FOLLOWUPDATE", &RscSetupRow::followUp);
  UniquePairs pairs("M_RSCSETUP");
  ForEachRecord(kDbrac, [&](OldRecord& rscSetup) {
    const db_address setupAddress = RequiredOwnerAddr(kSetSetupResourceSetups, "Resource setup");
    const db_address resourceAddress = OwnerAddr(kSetResourceSetups);
    RscSetupRow row{};
    row.setup = step.PrimaryId(setupAddress, "Resource setup");
    row.resource = step.OptionalId(resourceAddress, IdKind::kResource);
    // A setup standing for its class, or a model: no row.
    if (row.setup.IsNull() || row.resource.IsNull()) return;
    // Checked after the NULL tests, so records that are skipped anyway do not take part in the
    // search for repeats.
    if (!pairs.First(row.setup, row.resource, rscSetup.Address())) return;
    int32_t date = rscSetup.I32(dbrac::kDatrac);
    // The codes are fetched only for a date out of range, which saves two record reads on ordinary
    // rows. The value that comes back replaces the date.
    if (!IsDateInRange(date))
      date = CheckedOldValue(date, "DBRAC (transactiondate) [Setup:" + StoredCode(setupAddress) +
                                       ", Resource:" + StoredCode(resourceAddress) + "]");
    // A date of 0 is converted as 1, and this also holds for a 0 returned by CheckedOldValue.
    row.followUp = ConvertOldDate(date == 0 ? 1 : date);
    rscSetups.Add(row, setupAddress, SQLId());
    TickProgress(step.Run());
  });
  rscSetups.Flush();
  step.AddSummary("RscSetup");
  step.Finish();
}

}  // namespace duvodu
