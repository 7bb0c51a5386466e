/*
 * Gathers the output of one conversion step and brings it to the database in a fixed order. The
 * step registers its writers, updaters and summaries here, and Finish flushes them, registers the
 * new ids, commits and prints the summaries. Close then saves the step's execution point if it has
 * one. Writers and updaters are held as plain pointers, so they must stay alive until Finish has
 * cleared the lists.
 */
#include "StepContext.h"

#include "ConversionRun.h"
#include "ConverterFacades.h"
#include "ConverterIds.h"
#include "IdLookups.h"
#include "ConverterFrame.h"
#include "ExecPoint.h"
#include "IdMap.h"
#include "KillHook.h"
#include "Notes.h"
#include "StepTableRow.h"
#include "TableWriter.h"
#include "SavePoints.h"

namespace duvodu {

StepContext::StepContext(const StepTableRow& row, ConversionRun& run)
    : run_(&run), skipPoint_(row.skipPoint), savePoint_(row.savePoint), rowSummary_(row.summary) {}

int32_t& StepContext::Counter(const std::string& table) const { return duvodu::Counter(run_->Sequences(), table); }

SQLId StepContext::PrimaryId(db_address address, const char* what) const {
  return duvodu::PrimaryId(run_->IdChains(), address, what);
}
SQLId StepContext::OptionalId(db_address address, IdKind kind) const {
  return duvodu::OptionalId(run_->IdChains(), address, kind);
}
SQLId StepContext::OwnerId(int32_t set) const { return duvodu::OwnerId(run_->IdChains(), set); }

// The skip point is the first execution point at which the step counts as done: with 7 it runs at
// point 6 and is skipped at 7.
bool StepContext::ShouldRun() const { return skipPoint_ == kAlwaysRuns || GetExecPoint() < skipPoint_; }

void StepContext::Track(TableWriterBase& writer, IdKind kind) { writers_.push_back({&writer, true, kind}); }

void StepContext::TrackIf(TableWriterBase& writer, bool registerIds, IdKind kind) {
  writers_.push_back({&writer, registerIds, kind});
}

void StepContext::TrackUpdate(BatchUpdaterBase& updater) {
  // The hook below captures this context, so it must not be called after the context is gone.
  updaters_.push_back(&updater);
  // The step's updates may name rows the step inserts.
  updater.WritesFirst([this] {
    for (Tracked& t : writers_) t.writer->Flush();
  });
}

void StepContext::AddSummary(const char* label, int32_t count) {
  // A count of -1 stands for the progress count, taken at this call and not when Finish prints it.
  summaries_.push_back({label, count == -1 ? ProgressCount(*run_) : count});
}

// Flushes one writer and moves its ids into the map in the middle of a step, for ids that are
// needed before Finish. It moves everything pending, so ids given to AddId so far go along.
void StepContext::RegisterNow(TableWriterBase& writer, IdKind kind) {
  writer.Flush();
  RegisterBatchIds(run_->IdMapState(), writer.Holder(), writer.Insert(), kind);
  MovePendingIds(run_->IdMapState());
}

void StepContext::AddId(db_address oldAddress, const SQLId& newId, IdKind kind) {
  AddPendingId(run_->IdMapState(), oldAddress, newId, kind);
}

void StepContext::Finish() {
  // The table row's summary goes ahead of those the step added. Clearing the pointer keeps a
  // second Finish from printing it again.
  if (rowSummary_) {
    summaries_.insert(summaries_.begin(), {rowSummary_, ProgressCount(*run_)});
    rowSummary_ = nullptr;
  }
  FlushNotes(*run_);
  for (Tracked& t : writers_) t.writer->Flush();
  // Writers without registration only needed their flush: their rows may
  // carry no ids at all.
  for (Tracked& t : writers_) {
    if (t.registerIds)
      RegisterBatchIds(run_->IdMapState(), t.writer->Holder(), t.writer->Insert(), t.kind);
    else
      t.writer->Holder().Clear();
  }
  for (BatchUpdaterBase* u : updaters_) u->Flush();
  // The commit comes before MovePendingIds, so an exception from it leaves the ids still pending
  // out of the map.
  CommitStep();
  KillPoint("step:" + std::to_string(KillStep()) + ":after-commit");
  for (const Summary& s : summaries_) PrintConverterSummary(*run_, s.label.c_str(), s.count);
  MovePendingIds(run_->IdMapState());
  writers_.clear();
  updaters_.clear();
  summaries_.clear();
}

void StepContext::Close() {
  // A save point of 0 or less means the step saves none. Otherwise notes and ids that came after
  // Finish are brought in first, because the save writes out the id map as it stands.
  if (savePoint_ <= 0) return;
  FlushNotes(*run_);
  CommitStep();
  MovePendingIds(run_->IdMapState());
  SaveStepPoint(*run_, savePoint_);
}

}  // namespace duvodu
