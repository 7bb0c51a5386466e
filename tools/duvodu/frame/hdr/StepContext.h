#pragma once
// The shell of one conversion step, made by the step engine from the step's
// row and handed to its converter. Finish() ends a part of the step in one
// fixed order:
//   flush the notes and every tracked writer; RegisterBatchIds per writer;
//   flush the follow-up updates; CommitStep; the summaries in the order
//   they were added; MovePendingIds.
// A step of several parts calls it once per part. The engine saves the
// row's save point after the converter returned (Close), so that no step
// saves its execution point before its rows are written.
#include <cstdint>
#include <string>
#include <vector>

#include "OldAddress.h"
#include "OldSchema.h"
#include "SQLValue.h"

namespace duvodu {

class TableWriterBase;
class BatchUpdaterBase;
struct StepTableRow;
class ConversionRun;

class StepContext {
 public:
  StepContext(const StepTableRow& row, ConversionRun& run);

  // The run the step belongs to: its id map, counters, tables and options.
  ConversionRun& Run() const { return *run_; }
  // The run's next-id counter of a target table (ConverterIds.h's Counter).
  int32_t& Counter(const std::string& table) const;
  // ConverterIds.h's lookups in the run's id map.
  SQLId PrimaryId(db_address address, const char* what = "record") const;
  SQLId OptionalId(db_address address, IdKind kind) const;
  SQLId OwnerId(int32_t set) const;

  // False when the execution point is at or above the skip point (a step
  // with skip point kAlwaysRuns always runs).
  bool ShouldRun() const;
  // The writer's rows become id-map entries of the kind at Finish.
  void Track(TableWriterBase& writer, IdKind kind);
  // As Track; the ids are registered only when the flag is set.
  void TrackIf(TableWriterBase& writer, bool registerIds, IdKind kind);
  // A follow-up update, flushed after the inserts.
  void TrackUpdate(BatchUpdaterBase& updater);
  // A summary line; count -1 is the count of the last StartProgress, taken now.
  void AddSummary(const char* label, int32_t count = -1);
  // Flushes the writer and makes its ids findable at once, for the rest of
  // the step (a tracked writer's ids become findable only at Finish).
  void RegisterNow(TableWriterBase& writer, IdKind kind);
  // An id-map entry the converter makes itself (a second kind for a row, or
  // an old record without a row); findable after the next Finish.
  void AddId(db_address oldAddress, const SQLId& newId, IdKind kind);
  // Ends the current part; the row's summary comes first, at the first call.
  void Finish();
  // The engine's end of a step that ran: with a save point, the notes, the
  // commit and the ids a last part left unfinished, then the save.
  void Close();

 private:
  struct Tracked {
    TableWriterBase* writer;
    bool registerIds;
    IdKind kind;
  };
  struct Summary {
    std::string label;
    int32_t count;
  };
  ConversionRun* run_;
  int32_t skipPoint_;
  int32_t savePoint_;
  const char* rowSummary_;
  std::vector<Tracked> writers_;
  std::vector<BatchUpdaterBase*> updaters_;
  std::vector<Summary> summaries_;
};

}  // namespace duvodu
