#pragma once
// The shell of one conversion step. Finish() runs the end of every step in
// one fixed order, so that no step saves its execution point before its
// rows are written:
//   flush the notes and every tracked writer; RegisterBatchIds per writer;
//   flush the follow-up updates; CommitStep; the summaries in the order
//   they were added; MovePendingIds; SaveExecPoint (when the step saves).
#include <cstdint>
#include <string>
#include <vector>

#include "OldSchema.h"

class TableWriterBase;
class BatchUpdaterBase;

class ConverterStep {
 public:
  // savePoint 0: the step saves nothing (it is redone with the next one).
  ConverterStep(int32_t skipPoint, int32_t savePoint);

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
  void Finish();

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
  int32_t skipPoint_;
  int32_t savePoint_;
  std::vector<Tracked> writers_;
  std::vector<BatchUpdaterBase*> updaters_;
  std::vector<Summary> summaries_;
};
