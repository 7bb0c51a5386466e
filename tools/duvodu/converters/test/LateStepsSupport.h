#pragma once
// What the tests of steps 24 to 27 share: one generated old database and one
// target per suite, the id map seeded with the owner ids a step looks up, and
// the step's console and log output.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AltRouting.h"
#include "ConversionLog.h"
#include "ExecPoint.h"
#include "TestRun.h"
#include "IdHashTable.h"
#include "ItemConv.h"
#include "KvErrorOf.h"
#include "Notes.h"
#include "OldDb.h"
#include "SequenceTable.h"
#include "StepRuns.h"
#include "TargetTables.h"
#include "TestTarget.h"
#include "UomTable.h"
#include "tdd_records.h"

namespace latesteps {

using duvodutest::OldDb;
using duvodutest::TestTarget;
using TableRows = std::vector<duvodutest::Row>;

// The address of the n-th record (from 0) of the type in slot order.
inline db_address NthRecord(int32_t recordType, int n) {
  bool ok = tdd_rec_first(recordType);
  for (int i = 0; ok && i < n; ++i) ok = tdd_rec_next();
  if (!ok) throw std::runtime_error("no record " + std::to_string(n) + " of type " + std::to_string(recordType));
  return tdd_current_dba();
}

inline void SeedId(db_address address, int32_t id, IdKind kind = IdKind::kPrimary) {
  AddPendingId(address, SQLId(id), kind);
}

// Every record of the type gets first, first + 1, ... in slot order.
inline void SeedSlotIds(int32_t recordType, IdKind kind = IdKind::kPrimary, int32_t first = 1) {
  int32_t id = first;
  for (bool ok = tdd_rec_first(recordType); ok; ok = tdd_rec_next()) SeedId(tdd_current_dba(), id++, kind);
}

// Items 1..count, each with unit 1 (of class 1) as its stock unit.
inline void SeedItemUnits(int32_t count) {
  ClearUomTable(duvodutest::CurrentTestRun().UnitTables());
  AddUomTableEntry(duvodutest::CurrentTestRun().UnitTables(), SQLId(1), SQLId(1), 1.0, 1.0);
  SortUomTable(duvodutest::CurrentTestRun().UnitTables());
  std::vector<ItemConvEntry> list;
  for (int32_t i = 1; i <= count; ++i) {
    ItemConvEntry e;
    e.itemId = SQLId(i);
    e.stockUomId = SQLId(1);
    e.oldUomId = SQLId(1);
    e.factor = 1.0;
    list.push_back(e);
  }
  const auto bytes = EncodeItemConvFile(list);
  const std::string path = ResumeFilePath("itemconv.bin");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  ASSERT_EQ(ReadItemConvFile(duvodutest::CurrentTestRun().UnitTables()), FileResult::Read);
}

// One suite's old database, target, resume folder and captured output.
struct Suite {
  duvodutest::TestRun run;  // first: what the suite sets is its
  std::unique_ptr<OldDb> db;
  std::unique_ptr<OldDb::OpenDatabase> open;
  std::unique_ptr<TestTarget> target;
  std::unique_ptr<ScopedOutputCapture> output;
  std::string resumeDir;

  explicit Suite(OldDb generated, TestTarget::Flavour flavour = TestTarget::Flavour::SqlServer)
      : db(std::make_unique<OldDb>(std::move(generated))) {
    char dir[] = "/tmp/lsXXXXXX";
    if (!mkdtemp(dir)) throw std::runtime_error("no temporary folder");
    resumeDir = dir;
    SetResumeFileDir(resumeDir + "/");
    open = db->Open();
    target = std::make_unique<TestTarget>(flavour);
    BuildTargetTableList();
    InitSequenceTable(duvodutest::CurrentTestRun(), TargetTableList());
    CreateIdHashTable();
    ResetAltRoutingList(duvodutest::CurrentTestRun().AltRouting());
    output = std::make_unique<ScopedOutputCapture>();
  }
  ~Suite() {
    output.reset();
    ResetAltRoutingList(duvodutest::CurrentTestRun().AltRouting());
    // The notes' statement ends before the connection it was made on.
    ResetNotes(duvodutest::CurrentTestRun());
    target.reset();
    open.reset();
    db.reset();
    std::error_code ignored;
    std::filesystem::remove_all(resumeDir, ignored);
  }
  // Runs the product's step of the number; an exception becomes a test
  // failure with its text.
  static void Run(int32_t step) {
    EXPECT_EQ(ErrorOf([step] { RunStep(step); }), kNoError);
  }
  const std::string& Log() const { return output->log(); }
  const std::string& Console() const { return output->console(); }
};

// A suite over one Suite: SetUpTestSuite of the test class makes suite_.
template <class Test>
class LateStepTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    delete suite_;
    suite_ = nullptr;
  }
  static TableRows Query(const std::string& sql) { return suite_->target->Query(sql); }
  static inline Suite* suite_ = nullptr;
};

}  // namespace latesteps
