/*
 * Sets up and tears down the surroundings in which the converter tests run steps, and reads back
 * what the steps wrote. The constructors open the old database and the target once; Start and End
 * then make and drop the run and its resume folder, so Restart can repeat those two alone. The
 * free functions work on whichever run and old database are current: they walk old records, seed
 * ids, capture a step's output and turn query results into text.
 */
#include "ConverterFixture.h"

#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <stdexcept>
#include <utility>

#include "AltRouting.h"
#include "ColumnText.h"
#include "ConversionLog.h"
#include "ConverterWalks.h"
#include "ElementCodes.h"
#include "ExecPoint.h"
#include "IdMap.h"
#include "SequenceTable.h"
#include "StepRuns.h"
#include "TargetTables.h"
#include "tdd_records.h"

namespace duvodu {

namespace duvodutest {

std::string StandInName(Flavour flavour) { return flavour == Flavour::Oracle ? "Oracle" : "SqlServer"; }

void PrintTo(Flavour flavour, std::ostream* out) { *out << StandInName(flavour); }

ConverterFixture::ConverterFixture(const OldDb& db, Setup setup) : ConverterFixture(&db, nullptr, setup) {}

ConverterFixture::ConverterFixture(OldDb&& db, Setup setup)
    : ConverterFixture(nullptr, std::make_unique<OldDb>(std::move(db)), setup) {}

// Exactly one of db and owned is set by the two public constructors. The database opens from
// ownedDb_, since owned has been moved from by then.
ConverterFixture::ConverterFixture(const OldDb* db, std::unique_ptr<OldDb> owned, Setup setup)
    : setup_(setup), ownedDb_(std::move(owned)) {
  open_ = (db ? *db : *ownedDb_).Open();
  target_ = std::make_unique<TestTarget>(setup_.flavour);
  Start();
}

ConverterFixture::~ConverterFixture() { End(); }

void ConverterFixture::Restart() {
  End();
  Start();
}

// The run is made before the id map and the counters are touched, because they are reached through
// it. The table list is built before InitSequenceTable, which takes it.
void ConverterFixture::Start() {
  // mkdtemp writes the unique name over the X's in place, so this has to be a writable array.
  char folder[] = "/tmp/cfXXXXXX";
  if (mkdtemp(folder) == nullptr) throw std::runtime_error("no resume folder");
  resumeFolder_ = folder;
  run_ = std::make_unique<TestRun>();
  SetResumeFileDir(resumeFolder_ + "/");
  SetResumeMessageSink(LogText);
  SetIdMapElementCodeSource(Run().IdMapState(), GetElementCode);
  BuildTargetTableList();
  if (setup_.constraintsOff) DisableConstraints();
  InitSequenceTable(Run(), TargetTableList());
  CreateIdMap(Run().IdMapState());
}

void ConverterFixture::End() {
  run_.reset();  // its notes' statement ends before the target's connection
  // With an error code, remove_all reports file errors instead of throwing them, which matters
  // because the destructor comes through here.
  std::error_code ignored;
  std::filesystem::remove_all(resumeFolder_, ignored);
}

StepOutcome RunCaptured(const std::function<void()>& step) {
  StepOutcome out;
  ScopedOutputCapture capture;
  out.error = ErrorOf(step);
  out.log = capture.log();
  out.console = capture.console();
  return out;
}

StepOutcome RunCaptured(int32_t step) {
  return RunCaptured([step] { RunStep(step); });
}

StepOutcome RunSteps(const std::vector<int32_t>& steps) {
  StepOutcome out;
  for (const int32_t step : steps) {
    const StepOutcome one = RunCaptured(step);
    out.log += one.log;
    out.console += one.console;
    out.error = one.error;
    if (out.error != kNoError) break;
  }
  return out;
}

std::vector<db_address> Addresses(int32_t recordType) {
  std::vector<db_address> out;
  ForEachRecord(recordType, [&](OldRecord& r) { out.push_back(r.Address()); });
  return out;
}

db_address NthRecord(int32_t recordType, int n) {
  bool ok = tdd_rec_first(recordType);
  for (int i = 0; ok && i < n; ++i) ok = tdd_rec_next();
  if (!ok) throw std::runtime_error("no record " + std::to_string(n) + " of type " + std::to_string(recordType));
  return tdd_current_dba();
}

db_address FindOld(int32_t recordType, const std::function<bool(const OldRecord&)>& accept) {
  db_address found = 0;
  ForEachRecord(recordType, [&](OldRecord& r) {
    // The walk goes on to the last record; the test for 0 keeps the first match from being
    // replaced.
    if (found == 0 && accept(r)) found = r.Address();
  });
  return found;
}

db_address AddressOf(int32_t recordType, const std::string& code) {
  const db_address found = FindOld(
      recordType, [&](const OldRecord& r) { return RightTrim(r.RawText(oldrec::kCode, oldrec::kCodeSize)) == code; });
  if (found == 0) throw std::runtime_error("no record coded " + code);
  return found;
}

void SeedId(db_address address, int32_t id, IdKind kind) { AddPendingId(address, SQLId(id), kind); }

void Seed(db_address address, int32_t id, IdKind kind) {
  SeedId(address, id, kind);
  MovePendingIds();
}

int32_t SeedIds(int32_t recordType, IdKind kind, int32_t first) {
  // With first at 5, three records get 5, 6 and 7, and 8 is returned for the next call.
  for (const db_address address : Addresses(recordType)) SeedId(address, first++, kind);
  return first;
}

std::vector<std::string> Column(const TestTarget& target, const std::string& sql) {
  std::vector<std::string> out;
  for (const auto& row : target.Query(sql)) out.push_back(row.empty() || !row[0] ? "<null>" : *row[0]);
  return out;
}

std::vector<std::string> Rows(const TestTarget& target, const std::string& sql) {
  std::vector<std::string> out;
  for (const auto& row : target.Query(sql)) {
    std::string line;
    // A row of 7, NULL and x becomes 7|<null>|x.
    for (size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + (row[i] ? *row[i] : std::string("<null>"));
    out.push_back(line);
  }
  return out;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  // Matches do not overlap: "aa" is counted twice in "aaaa". The part must not be empty, since the
  // search advances by its length.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

void SetZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

}  // namespace duvodutest

}  // namespace duvodu
