// Step 20 takes each order's code and type from what step 19 kept of it, and
// reads the order when nothing is kept (a run resumed after step 19): the
// rows and the log are the same either way. A line item's code comes from
// the order its own field names, its kind of header from the order that owns
// it in the set; in a damaged database the two differ.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "ConversionRun.h"
#include "OrderCases.h"
#include "OrderFactList.h"

namespace duvodu {

namespace duvodutest {

using namespace oldrec;

namespace {

// Line 1 of customer order E-1 names purchase order Q-9 in its order field;
// Q-9 has no line items of its own, so step 19 makes no header of it. Line 2
// is a plain line of E-1, line 1 of R-3 a line of an order of type 3, line 1
// of P-5 a line of the reference partner's order, which makes no header
// either but an MO the scheduler may change.
const char* kBody = R"(
db.add('CLI', 'k', cod='K', typ=3, **D)
db.add('CLI', 'k_ref', cod='REF-X', typ=3, **D)
order('o', 'E-1', 0, 'k', 6, od('2024-03-01 08:00'))
order('q', 'Q-9', 1, 'k', 4, od('2024-03-01 08:00'))
order('r', 'R-3', 3, 'k', 6, od('2024-03-01 08:00'))
order('p', 'P-5', 0, 'k_ref', 6, od('2024-03-01 08:00'))
line('li1', 'o', 1, 6, proc='p1', knd=0, qty=1.0)
line('li2', 'o', 2, 6, proc='p1', knd=0, qty=1.0)
line('li3', 'r', 1, 6, proc='p1', knd=0, qty=1.0)
line('li4', 'p', 1, 6, proc='p1', knd=0, qty=1.0)
for rid in ('li1', 'li2', 'li3', 'li4'):
    step('s_' + rid, rid, 10, 'b1', 6)

_described = db.description
def _named_elsewhere():
    d = _described()
    q = db.addresses()['q']
    for r in d['data']:
        if r['id'] == 'li1':
            r['values']['cmd'] = q
    return d
db.description = _named_elsewhere
)";

struct Converted {
  std::string failure;
  std::vector<Row> coLines, mos, steps;
  std::string log;
};

// Steps 18 to 23; with `keep` false what step 19 kept is dropped before step
// 20, as in a run resumed there.
Converted Convert(Flavour flavour, bool keep) {
  ScopedWorkDir work;
  ConverterFixture fixture(OldDb::FromPython("empty", std::string(kMasterPython) + kBody), {flavour});
  SeedMasterIds();
  ScopedOutputCapture out;
  Converted c;
  c.failure = ErrorOf([&] {
    RunStep(18);
    RunStep(19);
    OrderFactList& kept = CurrentTestRun().OrderFacts();
    std::string code;
    const db_address q =
        FindOld(kDbcmd, [](const OldRecord& r) { return r.RawText(dbcmd::kCodcmd, dbcmd::kCodcmdSize) == "Q-9"; });
    ASSERT_TRUE(kept.FindCode(q, code)) << "an order without a header is kept too";
    if (!keep) kept.Clear();
    RunStep(20);
    RunStep(21);
    RunStep(22);
    RunStep(23);
  });
  TestTarget& target = fixture.Target();
  c.coLines = target.Query("SELECT COLINEITEMID, COHEADERID, LINENUMBER FROM M_COLINEITEM ORDER BY COLINEITEMID");
  c.mos = target.Query("SELECT MOID, CODE, MODIFIABLEBYRCM FROM M_MO ORDER BY MOID");
  c.steps = target.Query("SELECT MOSTEPID, MOCODE FROM M_MOSTEP ORDER BY MOSTEPID");
  // A step's summary names the seconds it took.
  c.log = std::regex_replace(out.log(), std::regex(R"(\(\d+ secs\))"), "(_ secs)");
  return c;
}

std::vector<std::string> Column(const std::vector<Row>& rows, size_t column) {
  std::vector<std::string> values;
  for (const Row& row : rows) values.push_back(row[column] ? *row[column] : "<null>");
  return values;
}

}  // namespace

class KeptOrderFacts : public ConverterTest {};
DUVODU_ON_BOTH_STANDINS(KeptOrderFacts);

TEST_P(KeptOrderFacts, LineItemsReadTheSameWhetherTheOrdersWereKeptOrNot) {
  const Converted kept = Convert(StandIn(), true);
  const Converted read = Convert(StandIn(), false);
  for (const Converted* c : {&kept, &read}) {
    SCOPED_TRACE(c == &kept ? "kept" : "read");
    ASSERT_EQ(c->failure, kNoError) << c->log;
    // The code from the order named, the customer line from the owner.
    EXPECT_EQ(Column(c->mos, 1), (std::vector<std::string>{"Q-9-1", "E-1-2", "R-3-1", "P-5-1"}));
    EXPECT_EQ(Column(c->mos, 2), (std::vector<std::string>{"0", "0", "0", "1"}));
    EXPECT_EQ(Column(c->coLines, 2), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(c->log.find("under a purchase order"), std::string::npos) << c->log;
    EXPECT_NE(c->log.find("\nLine item R-3-1: its order is of type 3, which makes no header.\n"), std::string::npos)
        << c->log;
  }
  EXPECT_EQ(kept.coLines, read.coLines);
  EXPECT_EQ(kept.mos, read.mos);
  EXPECT_EQ(kept.steps, read.steps);
  EXPECT_EQ(kept.log, read.log);
}

}  // namespace duvodutest

}  // namespace duvodu
