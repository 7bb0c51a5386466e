#pragma once
// duvodu's run: its state in one ConversionRun object, and the program that
// drives it (start-up, the phases in their order, the finish and the
// top-level handlers). main() is RunDuvodu over the product's steps.
//
// The program owns its run and hands it down: the phases and the frame's
// functions take the run they act on, a converter reaches it through its
// StepContext. The resume files of the run are the resume room's while the
// run's owner has them in use (ResumeFilesInUse).
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "RunOptions.h"
#include "AltRoutingList.h"
#include "KeptByAddress.h"
#include "KeptCodes.h"
#include "OrderFactList.h"
#include "Env.h"
#include "ExecPoint.h"
#include "IdMapChains.h"
#include "ItemConv.h"
#include "QuantityUpdate.h"
#include "ResumeSet.h"
#include "ResumeState.h"
#include "SQLValue.h"
#include "SequenceTable.h"
#include "Status.h"
#include "SubAssemblyList.h"
#include "UomTables.h"
#include "WrittenQuantities.h"

namespace duvodu {

struct StepTableRow;
struct NoteWriter;
struct IdMapStore;

class ConversionRun {
 public:
  // The open progress line of a converter.
  struct Progress {
    std::string name;  // the record type of the open progress line
    int64_t processed = 0;
    int32_t counted = 0;
    int32_t lastShown = -1;
    bool summaryPrinted = false;
  };
  // The notes' batched insert (owned: released by ResetNotes before the
  // connection it belongs to closes) and their counter.
  struct Notes {
    NoteWriter* writer = nullptr;
    int32_t* counter = nullptr;
    int32_t brokenTexts = 0;  // texts whose chain ended early
    std::string text;         // the note being converted, its buffer kept from one to the next
  };
  // Where the program is, for the phases and the failure handlers.
  struct Phase {
    int32_t resumePoint = 0;  // the point the phases are chosen by: 0 fresh, the saved point on resume
    bool oldDatabaseOpen = false;
    std::string activity = "starting";  // for the message of a failed allocation
    std::string holder;                 // the run as its locks name it (RunHolderText), made once
  };

  explicit ConversionRun(Env& env = Env::Default());
  // A run over resume files that are not its own (those of the process).
  explicit ConversionRun(ResumeFiles& files);
  ~ConversionRun();
  ConversionRun(const ConversionRun&) = delete;
  ConversionRun& operator=(const ConversionRun&) = delete;

  Env& Files() const { return *env_; }
  // The resume files: the execution point, where they live, what a save writes.
  ResumeFiles& Resume() { return *resume_; }
  Progress& ProgressLine() { return progress_; }
  UomTables& UnitTables() { return units_; }
  Notes& NoteState() { return notes_; }
  Phase& Phases() { return phase_; }
  SequenceTable& Sequences() { return sequences_; }
  ConversionOptions& Options() { return options_; }
  QuantityUpdateState& QuantityUpdate() { return quantities_; }
  // From the transactions' step to the firm allocations' (they run
  // together, or neither does): the FIRMALLOCATIONQTY each transaction row
  // was written with.
  WrittenQuantities& WrittenFirmAllocations() { return writtenFirmAllocations_; }
  // What steps 17 to 23 leave out (converters/hdr/AltRouting.h).
  AltRoutingList& AltRouting() { return altRouting_; }
  // From the line items' step to the MO steps': the code of each line item
  // that owns steps.
  KeptCodes& LineItemCodes() { return lineItemCodes_; }
  // From the line items' step to the MOs' links to their parents' steps:
  // the sub-assembly line items and their parents' processes.
  SubAssemblyList& SubAssemblies() { return subAssemblies_; }
  // From the MO steps' step to the work teams': the block of each MO step
  // that owns work team records (0 for a step in no block).
  KeptByAddress<uint32_t>& MoStepBlocks() { return moStepBlocks_; }
  // From the order headers' step to the line items': each order's code,
  // type and partner.
  OrderFactList& OrderFacts() { return orderFacts_; }
  IdMapStore& IdMapState() { return *idMap_; }
  // The id map's chains, what a lookup walks (LookupNewId).
  const idmap::Chains& IdChains() const { return *idChains_; }

  // The process's clock (OldDates.h's FrameNow: a test may replace it).
  std::time_t Now() const;
  std::time_t PhaseTimer() const { return phaseTimer_; }
  void RestartPhaseTimer() { phaseTimer_ = Now(); }

 private:
  Env* env_;
  ResumeFiles ownResume_;
  ResumeFiles* resume_;  // ownResume_, or the files the run was made over
  Progress progress_;
  UomTables units_;
  Notes notes_;
  Phase phase_;
  SequenceTable sequences_;
  ConversionOptions options_;
  QuantityUpdateState quantities_;
  WrittenQuantities writtenFirmAllocations_;
  AltRoutingList altRouting_;
  KeptCodes lineItemCodes_;
  SubAssemblyList subAssemblies_;
  KeptByAddress<uint32_t> moStepBlocks_;
  OrderFactList orderFacts_;
  std::unique_ptr<IdMapStore, void (*)(IdMapStore*)> idMap_;
  const idmap::Chains* idChains_;
  std::time_t phaseTimer_ = 0;
};

// The resume room's functions (GetExecPoint, ResumeFilePath, the writers
// of the save points) act on the resume files in use: those of the newest
// run whose ResumeFilesInUse lives (the process's own without any).
class ResumeFilesInUse {
 public:
  explicit ResumeFilesInUse(ConversionRun& run);
  ~ResumeFilesInUse();
  ResumeFilesInUse(const ResumeFilesInUse&) = delete;
  ResumeFilesInUse& operator=(const ResumeFilesInUse&) = delete;

 private:
  ResumeFiles* files_;
};

// A fresh run whose resume files are in use while it lives (tests and
// tools: one per test or suite instead of resetting pieces of the state).
class ScopedConversionRun {
 public:
  explicit ScopedConversionRun(Env& env = Env::Default()) : run_(env), inUse_(run_) {}
  ScopedConversionRun(const ScopedConversionRun&) = delete;
  ScopedConversionRun& operator=(const ScopedConversionRun&) = delete;
  ConversionRun& Run() { return run_; }

 private:
  ConversionRun run_;
  ResumeFilesInUse inUse_;
};

// The whole program on env (a test program passes its own); returns the exit
// code of the status its phases ended with.
// The one mapping of a status to an exit code: Ok 0, Failed 1, Aborted 255
// (the old program's -1); a file's error that reached it, 1.
int ExitCodeOf(const Status& status);
int RunDuvodu(int argc, char** argv, std::span<const StepTableRow> steps, Env& env = Env::Default());

}  // namespace duvodu
