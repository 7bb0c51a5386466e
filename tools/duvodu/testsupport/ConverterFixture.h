#pragma once
// The converter tests' one fixture: a fresh run over an old database and a
// target of either stand-in, as the run stands before its first step (target
// table list, every counter at 1, an empty id map, execution point
// 0, no alternate-routing list, resume files in a folder of its own). What a
// family of tests adds (records, ids of earlier steps) goes on top of it.
//
// ConverterTest runs a suite on both stand-ins: derive the suite from it,
// write TEST_P, and name it once with DUVODU_ON_BOTH_STANDINS(Suite).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ConversionRun.h"
#include "FaultInjectionEnv.h"
#include "KvErrorOf.h"
#include "OldDb.h"
#include "OldRecord.h"
#include "OldSchema.h"
#include "TestRun.h"
#include "TestTarget.h"

namespace duvodu {

namespace duvodutest {

using Flavour = TestTarget::Flavour;

// "SqlServer" or "Oracle": for messages and test names.
std::string StandInName(Flavour flavour);

// What a converter fixture is made with.
struct ConverterSetup {
  Flavour flavour = Flavour::SqlServer;
  // As the run does before its steps (steps that write children before
  // their notes are flushed need it).
  bool constraintsOff = false;
};

class ConverterFixture {
 public:
  using Setup = ConverterSetup;

  // Over a database the test keeps for as long as the fixture lives.
  explicit ConverterFixture(const OldDb& db, Setup setup = {});
  // Over a database of its own.
  explicit ConverterFixture(OldDb&& db, Setup setup = {});
  ~ConverterFixture();
  ConverterFixture(const ConverterFixture&) = delete;
  ConverterFixture& operator=(const ConverterFixture&) = delete;

  // The run the converters act on (current while the fixture lives).
  ConversionRun& Run() { return run_->Run(); }
  FaultInjectionEnv& Files() { return run_->Files(); }
  TestTarget& Target() { return *target_; }
  const TestTarget& Target() const { return *target_; }
  Flavour GetFlavour() const { return setup_.flavour; }
  const std::string& ResumeFolder() const { return resumeFolder_; }

  // A fresh run in place of this one over the same database and target
  // (what the target holds stays; the counters start at 1 again).
  void Restart();

 private:
  ConverterFixture(const OldDb* db, std::unique_ptr<OldDb> owned, Setup setup);
  void Start();
  void End();

  Setup setup_;
  std::unique_ptr<OldDb> ownedDb_;
  std::unique_ptr<OldDb::OpenDatabase> open_;
  std::unique_ptr<TestTarget> target_;
  std::unique_ptr<TestRun> run_;  // after the target: its notes end before the connection
  std::string resumeFolder_;
};

// A step run with its output captured: the log and console texts, and the
// text of the error that ended the run (kNoError when none did).
struct StepOutcome {
  std::string log;
  std::string console;
  std::string error;
};
StepOutcome RunCaptured(const std::function<void()>& step);
// The product's step of the number through the step engine, captured.
StepOutcome RunCaptured(int32_t step);
// The steps in order up to the first that fails: the logs and console texts
// of all, the error of the last that ran.
StepOutcome RunSteps(const std::vector<int32_t>& steps);

// A suite on one stand-in; DUVODU_ON_BOTH_STANDINS makes one of each.
class ConverterTest : public ::testing::TestWithParam<Flavour> {
 protected:
  static Flavour StandIn() { return GetParam(); }
};

// "SqlServer" or "Oracle" where a test prints its parameter.
void PrintTo(Flavour flavour, std::ostream* out);

// The suite once per stand-in, as "SqlServer/Suite.Test/SqlServer" and
// "Oracle/Suite.Test/Oracle": each its own test suite, so that what a suite
// sets up once serves the tests of one stand-in.
#define DUVODU_ON_BOTH_STANDINS(Suite)                                                                      \
  INSTANTIATE_TEST_SUITE_P(SqlServer, Suite, ::testing::Values(::duvodu::duvodutest::Flavour::SqlServer),   \
                           [](const auto& info) { return ::duvodu::duvodutest::StandInName(info.param); }); \
  INSTANTIATE_TEST_SUITE_P(Oracle, Suite, ::testing::Values(::duvodu::duvodutest::Flavour::Oracle),         \
                           [](const auto& info) { return ::duvodu::duvodutest::StandInName(info.param); })

// A suite whose tests share what it sets up once per stand-in: a State made
// from the stand-in (State(Flavour)) by the first test of each stand-in, made
// again when the stand-in changes, and ended by TearDownTestSuite (a suite
// that has its own calls this one). One target per process at a time, so the
// other stand-in's State ends first.
template <class State>
class ConverterSuite : public ConverterTest {
 protected:
  void SetUp() override {
    if (!state_ || flavour_ != StandIn()) {
      state_.reset();
      state_ = std::make_unique<State>(StandIn());
      flavour_ = StandIn();
    }
  }
  static void TearDownTestSuite() { state_.reset(); }
  static State& Suite() { return *state_; }

 private:
  static inline std::unique_ptr<State> state_;
  static inline Flavour flavour_ = Flavour::SqlServer;
};

// Old records and the ids earlier steps gave them.

// The records of a type in slot order.
std::vector<db_address> Addresses(int32_t recordType);
// The n-th record (from 0) of the type in slot order; throws when there is none.
db_address NthRecord(int32_t recordType, int n);
// The first record of the type the predicate accepts; 0 when none.
db_address FindOld(int32_t recordType, const std::function<bool(const OldRecord&)>& accept);
// The record of a type whose code (bytes 8-58) is `code`; throws when none.
db_address AddressOf(int32_t recordType, const std::string& code);
// Gives the record the id of the kind, pending until MovePendingIds.
void SeedId(db_address address, int32_t id, IdKind kind = IdKind::kPrimary);
// As SeedId, findable at once.
void Seed(db_address address, int32_t id, IdKind kind = IdKind::kPrimary);
// Ids first, first + 1, ... of the kind for every record of the type in slot
// order, pending; returns the id after the last.
int32_t SeedIds(int32_t recordType, IdKind kind = IdKind::kPrimary, int32_t first = 1);

// The bytes of an old record of `size` bytes, filled field by field.
class RecordBytes {
 public:
  RecordBytes(int32_t recordType, size_t size) : type_(recordType), bytes_(size, 0) {}
  RecordBytes& I32(size_t offset, int32_t value) {
    std::memcpy(&bytes_[offset], &value, sizeof value);
    return *this;
  }
  OldRecord Record() const { return OldRecord(type_, bytes_); }

 private:
  int32_t type_;
  std::vector<unsigned char> bytes_;
};

// Reading what a step wrote.

// The first column of every row, NULL as "<null>".
std::vector<std::string> Column(const TestTarget& target, const std::string& sql);
// Each row's columns joined by "|", NULL as "<null>".
std::vector<std::string> Rows(const TestTarget& target, const std::string& sql);
size_t Occurrences(const std::string& text, const std::string& part);

// Sets TZ and tells the C library.
void SetZone(const char* zone);

}  // namespace duvodutest

}  // namespace duvodu
