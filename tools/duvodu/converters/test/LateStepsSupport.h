#pragma once
// What the tests of steps 24 to 27 add to the converter fixture: the unit
// tables that steps 6 and 7 would have left, and a step's console and log
// output captured from the start of the suite.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ConversionLog.h"
#include "ConverterFixture.h"
#include "ExecPoint.h"
#include "IdMap.h"
#include "ItemConv.h"
#include "KvErrorOf.h"
#include "StepRuns.h"
#include "UomTable.h"

namespace duvodu {

namespace duvodutest {

using TableRows = std::vector<Row>;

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
  ASSERT_EQ(ReadItemConvFile(duvodutest::CurrentTestRun().UnitTables()), Status::Ok());
}

// A late step's suite: the fixture over its database and the output of
// what ran since.
struct LateStepRun {
  LateStepRun(OldDb db, Flavour flavour) : fixture(std::move(db), {flavour}) {}
  // Runs the product's step of the number; an exception becomes a test
  // failure with its text.
  static void Run(int32_t step) {
    EXPECT_EQ(ErrorOf([step] { RunStep(step); }), kNoError);
  }
  const std::string& Log() const { return output.log(); }
  const std::string& Console() const { return output.console(); }
  TableRows Query(const std::string& sql) const { return fixture.Target().Query(sql); }

  ConverterFixture fixture;
  ScopedOutputCapture output;
};

// A suite over a late step's run made once per stand-in (State derives from
// LateStepRun); its tests query the target.
template <class State>
class LateStepSuite : public ConverterSuite<State> {
 protected:
  static TableRows Query(const std::string& sql) { return ConverterSuite<State>::Suite().Query(sql); }
};

}  // namespace duvodutest

}  // namespace duvodu
