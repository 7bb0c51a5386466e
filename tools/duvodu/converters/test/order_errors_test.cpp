// Coded values outside their mappings end the run with the step's text.
#include <gtest/gtest.h>

#include <string>

#include "KvErrorOf.h"
#include "LineItems.h"
#include "MoSteps.h"
#include "OrderCases.h"
#include "PartnersAndOrders.h"
#include "StepRuns.h"

namespace duvodu {

namespace duvodutest {

namespace {

// One partner and one order whose single line item has a step; each case
// changes one coded value.
std::string Body(const std::string& orderType, const std::string& orderStatus, const std::string& lineStatus,
                 const std::string& lineKind, const std::string& stepStatus) {
  // The codes are pasted into the Python text as they are, so each must be a valid number there.
  // The partner is of both kinds, which lets the same body serve customer and purchase orders.
  return std::string(kMasterPython) + "db.add('CLI', 'k', cod='K', typ=3, **D)\n" + "order('o', 'E-1', " + orderType +
         ", 'k', " + orderStatus + ", od('2024-03-01 08:00'))\n" + "line('l', 'o', 1, " + lineStatus +
         ", proc='p1', knd=" + lineKind + ", qty=1.0)\n" + "step('s', 'l', 10, 'b1', " + stepStatus + ")\n";
}

}  // namespace

class OrderErrors : public ConverterTest {};
DUVODU_ON_BOTH_STANDINS(OrderErrors);

TEST_P(OrderErrors, CodedValuesOutsideTheirMappingsEndTheRun) {
  // Which statuses are valid depends on the order type: 4 fails for the customer order in the
  // first case, though purchase orders may have it. The fourth case uses order type 2, whose line
  // makes only an MO, so its status 3 is refused by the MO mapping.
  const struct {
    std::string python;
    std::string expected;
  } cases[] = {
      {Body("0", "4", "6", "0", "6"),
       "COLineItem or POLineItem upgrade. Invalid status: 4. Source database may be corrupted."},
      {Body("1", "3", "4", "0", "6"),
       "COLineItem or POLineItem upgrade. Invalid status: 3. Source database may be corrupted."},
      {Body("0", "6", "1", "0", "6"),
       "COLineItem upgrade.  COLineItemStatus is invalid: 1. Source database may be corrupted."},
      {Body("2", "6", "3", "0", "6"), "MO: E-1-1. MO status invalid 3. Source database may be corrupted."},
      {Body("0", "6", "6", "0", "7"),
       "MOSteps upgrade.  Work order/manufacturing order step status invalid: 7. Source database may be "
       "corrupted."},
  };
  for (const auto& c : cases) {
    // Each case converts a new database, since a failed run leaves its steps half done.
    ConverterFixture fixture(OldDb::FromPython("empty", c.python), {StandIn()});
    SeedMasterIds();
    ScopedOutputCapture out;
    // The first step that throws skips the rest, and its text is returned; the message alone tells
    // which one it was.
    const std::string failure = ErrorOf([] {
      RunStep(18);
      RunStep(19);
      RunStep(20);
      RunStep(21);
    });
    EXPECT_NE(failure.find(c.expected), std::string::npos) << failure;
  }
}
}  // namespace duvodutest

}  // namespace duvodu
