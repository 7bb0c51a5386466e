// One old database with a defect for each step, and the text that ends it.
#include <gtest/gtest.h>

#include "FirmAllocations.h"
#include "KvErrorOf.h"
#include "LateStepsSupport.h"
#include "OrderRecords.h"
#include "StepRuns.h"
#include "Transactions.h"
#include "WorkTeamHistory.h"

namespace duvodu {

namespace duvodutest {

using namespace oldrec;

namespace {

// A step with a work team record of kind 2 in status 2, and two
// transactions, the second of type 15, with an allocation between them.
const char* const kDefects = R"(
db.add('PCE', 'i1', cod='I-1')
db.add('CMD', 'o1', cod='CO-1', typ=0, sta=6)
db.add('ITM', 'it1', {20059: 'o1'}, lin=1, des='LINE-1')
db.add('OPN', 'op1', cod='OP-1', typ=0)
db.add('BOM', 'b1', {20037: 'op1'})
db.add('BTS', 's1', {20063: 'it1', 20064: 'b1'}, num=10)
db.add('EBT', 'w1', {20074: 's1'}, knd=2, sta=2)
db.add('TRN', 't1', {20028: 'i1'}, typ=1)
db.add('TRN', 't2', {20028: 'i1'}, typ=15)
db.add('TTC', 'a1', {20033: 't1', 20032: 't2'}, qty=1.0, frm=1)
)";

struct ErrorCase {
  const char* name;
  int32_t step;
  const char* expected;
};

class LateStepErrors : public ConverterTest {};
DUVODU_ON_BOTH_STANDINS(LateStepErrors);

TEST_P(LateStepErrors, EachDefectEndsItsStepNamingIt) {
  LateStepRun suite(OldDb::FromPython("empty", kDefects), StandIn());
  SeedIds(kDbpce);
  SeedIds(kDbbts);
  MovePendingIds();
  SeedItemUnits(1);
  // The transactions' ids stay pending when their step fails, so the
  // allocation finds none.
  const ErrorCase cases[] = {
      {"team status of a record that writes no row", 24,
       "HstWorkTeam upgrade. TeamStatus invalid: 2. Source database may be corrupted."},
      {"transaction type", 25, "Invalid TransactionType : 15"},
      {"allocation of a transaction never converted", 26,
       "Fatal error: internal search for a non-existant database identifier."},
  };
  for (const ErrorCase& c : cases) {
    const std::string error = ErrorOf([&] { RunStep(c.step); });
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
}  // namespace duvodutest

}  // namespace duvodu
