// Step 13: processes.
#include "Processes.h"

#include <gtest/gtest.h>

#include <string>

#include "ConversionLog.h"
#include "ExecPoint.h"
#include "IdHashTable.h"
#include "MasterDataSuite.h"
#include "OldSchema.h"
#include "StepRuns.h"

using duvodutest::MasterDataSuite;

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

class ProcessesConverted : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    suite_ = new MasterDataSuite(kProcesses);
    int32_t id = 101;
    for (const char* code : {"I1", "I2", "I3"}) {
      MasterDataSuite::Seed(MasterDataSuite::AddressOf(kDbpce, code), id);
      suite_->Target().Execute("INSERT INTO M_ITEM (ITEMID, CODE) VALUES (" + std::to_string(id++) + ", '" + code +
                               "')");
    }
    ScopedOutputCapture capture;
    RunStep(13);
    log_ = new std::string(capture.log());
  }
  static void TearDownTestSuite() {
    delete suite_;
    delete log_;
  }
  static MasterDataSuite* suite_;
  static std::string* log_;
};
MasterDataSuite* ProcessesConverted::suite_ = nullptr;
std::string* ProcessesConverted::log_ = nullptr;

TEST_F(ProcessesConverted, ProcessRows) {
  EXPECT_EQ(suite_->Target().Query("SELECT CODE, ITEMID, DESCRIPTION, OPRCOUNT, STDCOST, VALIDATED, MINIMUMQTY, "
                                   "MAXIMUMQTY, DEFAULTRANGE, CREATIONDATE, MODIFICATIONDATE FROM M_PROCESS "
                                   "WHERE CODE = 'P1'"),
            (std::vector<duvodutest::Row>{{"P1", "101", "First", "6", "80.0", "1", "1.0", "0.0", "0",
                                           "1986-01-01 00:00:00", "1986-01-01 01:00:00"}}));
  EXPECT_EQ(suite_->Target().QueryValue("SELECT OPRCOUNT FROM M_PROCESS WHERE CODE = 'P3'"), "-1");
  EXPECT_EQ(suite_->Target().QueryValue("SELECT NOTEID FROM M_PROCESS WHERE CODE = 'P3'"), "<null>");
  EXPECT_EQ(suite_->Target().QueryValue(
                "SELECT N.NOTE FROM M_NOTE N JOIN M_PROCESS P ON P.NOTEID = N.NOTEID WHERE P.CODE = 'P1'"),
            "Final assembly\n");
  const SQLId id = LookupNewId(MasterDataSuite::AddressOf(kDbpcd, "P2"), IdKind::kPrimary);
  EXPECT_EQ(suite_->Target().QueryValue("SELECT PROCESSID FROM M_PROCESS WHERE CODE = 'P2'"), std::to_string(id.value));
  EXPECT_NE(log_->find("Process :        3"), std::string::npos) << *log_;
  EXPECT_EQ(GetExecPoint(), 11);
}

TEST_F(ProcessesConverted, AnItemGetsItsFirstProcess) {
  EXPECT_EQ(suite_->Target().Query("SELECT I.CODE, P.CODE FROM M_ITEM I LEFT JOIN M_PROCESS P "
                                   "ON P.PROCESSID = I.PROCESSID ORDER BY I.CODE"),
            (std::vector<duvodutest::Row>{{"I1", "P1"}, {"I2", std::nullopt}, {"I3", "P3"}}));
}

}  // namespace
