// Step 13: processes.
#include "Processes.h"

#include <gtest/gtest.h>

#include <string>

#include "ConversionLog.h"
#include "ExecPoint.h"
#include "IdMap.h"
#include "ConverterFixture.h"
#include "OldSchema.h"
#include "StepRuns.h"

namespace duvodu {

namespace duvodutest {

using namespace oldrec;

namespace {

// I1 makes P1 and P2, I2 nothing, I3 makes P3.
const char* const kProcesses = R"(
db.add('PCE', 'i1', cod='I1')
db.add('PCE', 'i2', cod='I2')
db.add('PCE', 'i3', cod='I3')
db.add('PCD', 'p1', {20034: 'i1'}, cod='P1', des='First', cst=80.0, nbo=6, note='Final assembly', cre=1, mod=3601)
db.add('PCD', 'p2', {20034: 'i1'}, cod='P2', nbo=2)
db.add('PCD', 'p3', {20034: 'i3'}, cod='P3', nbo=-1)
)";

// Step 13 once per stand-in over items whose ids are given.
struct ProcessesState {
  explicit ProcessesState(Flavour flavour)
      : fixture(OldDb::FromPython("empty", kProcesses), {flavour, /*constraintsOff=*/true}) {
    int32_t id = 101;
    for (const char* code : {"I1", "I2", "I3"}) {
      Seed(AddressOf(kDbpce, code), id);
      fixture.Target().Execute("INSERT INTO M_ITEM (ITEMID, CODE) VALUES (" + std::to_string(id++) + ", '" + code +
                               "')");
    }
    ScopedOutputCapture capture;
    RunStep(13);
    log = capture.log();
  }
  ConverterFixture fixture;
  std::string log;
};

class ProcessesConverted : public ConverterSuite<ProcessesState> {
 protected:
  static TestTarget& Target() { return Suite().fixture.Target(); }
};
DUVODU_ON_BOTH_STANDINS(ProcessesConverted);

TEST_P(ProcessesConverted, ProcessRows) {
  EXPECT_EQ(Target().Query("SELECT CODE, ITEMID, DESCRIPTION, OPRCOUNT, STDCOST, VALIDATED, MINIMUMQTY, "
                           "MAXIMUMQTY, DEFAULTRANGE, CREATIONDATE, MODIFICATIONDATE FROM M_PROCESS "
                           "WHERE CODE = 'P1'"),
            (std::vector<duvodutest::Row>{{"P1", "101", "First", "6", "80.0", "1", "1.0", "0.0", "0",
                                           "1986-01-01 00:00:00", "1986-01-01 01:00:00"}}));
  EXPECT_EQ(Target().QueryValue("SELECT OPRCOUNT FROM M_PROCESS WHERE CODE = 'P3'"), "-1");
  EXPECT_EQ(Target().QueryValue("SELECT NOTEID FROM M_PROCESS WHERE CODE = 'P3'"), "<null>");
  EXPECT_EQ(
      Target().QueryValue("SELECT N.NOTE FROM M_NOTE N JOIN M_PROCESS P ON P.NOTEID = N.NOTEID WHERE P.CODE = 'P1'"),
      "Final assembly\n");
  const SQLId id = LookupNewId(AddressOf(kDbpcd, "P2"), IdKind::kPrimary);
  EXPECT_EQ(Target().QueryValue("SELECT PROCESSID FROM M_PROCESS WHERE CODE = 'P2'"), std::to_string(id.value));
  EXPECT_NE(Suite().log.find("Process :        3"), std::string::npos) << Suite().log;
  EXPECT_EQ(GetExecPoint(), 11);
}

TEST_P(ProcessesConverted, AnItemGetsItsFirstProcess) {
  EXPECT_EQ(Target().Query("SELECT I.CODE, P.CODE FROM M_ITEM I LEFT JOIN M_PROCESS P "
                           "ON P.PROCESSID = I.PROCESSID ORDER BY I.CODE"),
            (std::vector<duvodutest::Row>{{"I1", "P1"}, {"I2", std::nullopt}, {"I3", "P3"}}));
}

}  // namespace
}  // namespace duvodutest

}  // namespace duvodu
