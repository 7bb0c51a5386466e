// Step 20 on line items whose order is not of their own kind: a header id of
// the other kind names an unrelated header of the line's table, and an order
// of no known type makes none.
#include <gtest/gtest.h>

#include <string>

#include "OrderCases.h"

namespace duvodu {

namespace duvodutest {

namespace {

// One partner of both kinds, one order of the type and status, one line item
// of the status and line kind; with a step when `step`.
std::string Body(int orderType, int orderStatus, int lineStatus, int lineKind, bool step) {
  std::string body = std::string(kMasterPython) + "db.add('CLI', 'k', cod='K', typ=3, **D)\n" + "order('o', 'E-1', " +
                     std::to_string(orderType) + ", 'k', " + std::to_string(orderStatus) +
                     ", od('2024-03-01 08:00'))\n" + "line('l', 'o', 1, " + std::to_string(lineStatus) +
                     ", proc='p1', knd=" + std::to_string(lineKind) + ", qty=1.0)\n";
  if (step) body += "step('s', 'l', 10, 'b1', 6)\n";
  return body;
}

}  // namespace

class LineItemOrders : public ConverterTest {};
DUVODU_ON_BOTH_STANDINS(LineItemOrders);

TEST_P(LineItemOrders, LinesUnderAnOrderOfTheOtherKindOrOfNoKindAreNamed) {
  const struct {
    const char* name;
    int orderType, orderStatus, lineStatus, lineKind;
    bool step;
    int coLines, poLines, mos;
    const char* log;  // nullptr: no line about the order
  } cases[] = {
      {"customer order line", 0, 6, 6, 0, true, 1, 0, 1, nullptr},
      {"purchase order line", 1, 4, 4, 0, false, 0, 1, 0, nullptr},
      {"line of an order of type 2", 2, 6, 6, 0, true, 0, 0, 1, nullptr},
      {"kind 0 under a purchase order", 1, 4, 6, 0, false, 0, 0, 0,
       "\nLine item E-1-1: a customer order line under a purchase order: no row.\n"},
      {"kind 0 with steps under a purchase order", 1, 10, 6, 0, true, 0, 0, 0,
       "\nLine item E-1-1: a customer order line under a purchase order: no row.\n"},
      {"purchase line under a customer order", 0, 6, 4, 0, false, 0, 0, 0,
       "\nLine item E-1-1: a purchase order line under a customer order: no row.\n"},
      {"kind 2 under a purchase order makes its MO", 1, 4, 6, 2, true, 0, 0, 1, nullptr},
      {"line of a type-3 order", 3, 6, 6, 0, true, 0, 0, 1,
       "\nLine item E-1-1: its order is of type 3, which makes no header.\n"},
      {"purchase line of a type-3 order", 3, 6, 4, 0, false, 0, 1, 0,
       "\nLine item E-1-1: its order is of type 3, which makes no header.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedWorkDir work;
    ConverterFixture fixture(
        OldDb::FromPython("empty", Body(c.orderType, c.orderStatus, c.lineStatus, c.lineKind, c.step)), {StandIn()});
    SeedMasterIds();
    ScopedOutputCapture out;
    const std::string failure = RunOrderSteps();
    ASSERT_EQ(failure, kNoError) << out.log();
    auto count = [&](const char* table) {
      return std::stoi(fixture.Target().QueryValue(std::string("SELECT COUNT(*) FROM ") + table));
    };
    EXPECT_EQ(count("M_COLINEITEM"), c.coLines);
    EXPECT_EQ(count("M_POLINEITEM"), c.poLines);
    EXPECT_EQ(count("M_MO"), c.mos);
    if (c.log) {
      EXPECT_NE(out.log().find(c.log), std::string::npos) << out.log();
    } else {
      EXPECT_EQ(out.log().find("\nLine item E-1-1: "), std::string::npos) << out.log();
    }
  }
}
}  // namespace duvodutest

}  // namespace duvodu
