// Steps 18 to 23 over one old database holding a case per record: the rows
// each step writes, the id map entries later steps look up, and the log.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

#include "ConversionLog.h"
#include "IdMap.h"
#include "KVCOREException.h"
#include "LineItems.h"
#include "MoSteps.h"
#include "OrderCases.h"
#include "OrderRecords.h"
#include "PartnersAndOrders.h"

namespace duvodu {

namespace duvodutest {

using namespace oldrec;

namespace {

std::string Text(const std::optional<std::string>& v) { return v ? *v : "<null>"; }

}  // namespace

// Steps 18 to 23 once per stand-in over the order cases, their import files
// in a working folder of their own.
struct OrdersConverted {
  explicit OrdersConverted(Flavour flavour)
      : fixture(OldDb::FromPython("empty", std::string(kMasterPython) + kOrdersPython), {flavour}) {
    SeedMasterIds();
    failure = RunOrderSteps();
  }
  ScopedWorkDir work;  // first: the steps write their files there
  ConverterFixture fixture;
  ScopedOutputCapture out;
  std::string failure;
};

class OrderSteps : public ConverterSuite<OrdersConverted> {
 protected:
  void SetUp() override {
    ConverterSuite::SetUp();
    ASSERT_EQ(Suite().failure, kNoError) << Suite().out.log();
  }

  static TestTarget& Target() { return Suite().fixture.Target(); }
  static std::string Value(const std::string& sql) { return Target().QueryValue(sql); }

  static db_address Partner(const std::string& code) {
    return FindOld(kDbcli, [&](const OldRecord& r) { return r.RawText(dbcli::kCodcli, dbcli::kCodcliSize) == code; });
  }
  static db_address Order(const std::string& code) {
    return FindOld(kDbcmd, [&](const OldRecord& r) { return r.RawText(dbcmd::kCodcmd, dbcmd::kCodcmdSize) == code; });
  }
  // The line item of the order with the line number.
  static db_address Line(const std::string& order, int32_t line) {
    const db_address o = Order(order);
    return FindOld(kDbitm,
                   [&](const OldRecord& r) { return r.Addr(dbitm::kCmditm) == o && r.I32(dbitm::kLinitm) == line; });
  }
  static db_address Step(const std::string& order, int32_t line, int32_t number) {
    const db_address item = Line(order, line);
    return FindOld(
        kDbbts, [&](const OldRecord& r) { return r.Addr(dbbts::kItmbts) == item && r.I32(dbbts::kNumbts) == number; });
  }
  static std::string Id(db_address a, IdKind kind) {
    const SQLId id = LookupNewId(a, kind);
    return id.IsNull() ? "<null>" : std::to_string(id.value);
  }
};
DUVODU_ON_BOTH_STANDINS(OrderSteps);

TEST_P(OrderSteps, PartnersBecomeCustomersAndSuppliers) {
  const auto customers = Target().Query("SELECT CODE, NAME, CONTACT, CONTACTTITLE, NOTEID FROM M_CUSTOMER");
  ASSERT_EQ(customers.size(), 1u) << "the reference partner and type 2 and 4 are no customers";
  EXPECT_EQ(Text(customers[0][0]), "X");
  EXPECT_EQ(Text(customers[0][2]), "A. Person");
  EXPECT_EQ(Text(customers[0][3]), std::string(30, 'T'));
  const auto suppliers = Target().Query("SELECT CODE, NOTEID FROM M_SUPPLIER ORDER BY SUPPLIERID");
  ASSERT_EQ(suppliers.size(), 3u);
  EXPECT_EQ(Text(suppliers[0][0]), "X");
  EXPECT_EQ(suppliers[0][1], customers[0][4]) << "one note for both rows of a partner";
  EXPECT_NE(Text(customers[0][4]), "<null>");
  EXPECT_EQ(Text(suppliers[1][0]), "REF-X");
  EXPECT_EQ(Text(suppliers[2][0]), "S");

  struct Kinds {
    const char* code;
    bool customer, supplier, reference;
  } kinds[] = {{"X", true, true, false},
               {"REF-X", false, false, true},
               {"FOUR", false, false, false},
               {"S", false, true, false}};
  for (const Kinds& k : kinds) {
    const db_address p = Partner(k.code);
    EXPECT_EQ(!LookupNewId(p, IdKind{4}).IsNull(), k.customer) << k.code;
    EXPECT_EQ(!LookupNewId(p, IdKind{5}).IsNull(), k.supplier) << k.code;
    EXPECT_EQ(!LookupNewId(p, IdKind{6}).IsNull(), k.reference) << k.code;
  }
  EXPECT_EQ(Value("SELECT COUNT(*) FROM M_NOTE WHERE NOTE LIKE 'never used%'"), "0") << "no row, no note";
  EXPECT_NE(Suite().out.log().find("\t\t-            Customer :        1"), std::string::npos) << Suite().out.log();
  EXPECT_NE(Suite().out.log().find("-            Supplier :        3"), std::string::npos);
}

TEST_P(OrderSteps, AddressesGoToCustomersAndOrdinarySuppliersWhole) {
  const std::string address = [] {
    std::string a;
    for (int i = 0; i < 200; ++i) a += "0123456789";
    return a;
  }();
  EXPECT_EQ(Value("SELECT ADDRESS FROM M_CUSTOMER WHERE CODE = 'X'"), address);
  EXPECT_EQ(Value("SELECT ADDRESS FROM M_SUPPLIER WHERE CODE = 'X'"), address);
  EXPECT_EQ(Value("SELECT ADDRESS FROM M_SUPPLIER WHERE CODE = 'S'"), "Dock 5\n");
  EXPECT_EQ(Value("SELECT ADDRESS FROM M_SUPPLIER WHERE CODE = 'REF-X'"), "<null>") << "kind-6 supplier";
}

TEST_P(OrderSteps, OrderHeadersAndTheirStatusDates) {
  struct Case {
    const char* code;
    const char* table;
    bool header;
    bool statusDate;  // set (given or derived)
  } cases[] = {
      {"A100", "M_COHEADER", true, true},       {"CO-3", "M_COHEADER", true, true},  // status 3: the server's time
      {"CO-17T", "M_COHEADER", true, false},  // a dated type-6 transaction through its step
      {"CO-17N", "M_COHEADER", true, true},   // the line item's own transaction is not looked at
      {"PO-10T", "M_POHEADER", true, false},  // a dated type-4 transaction through its step
      {"PO-4", "M_POHEADER", true, true},       {"PO-REF10", "M_POHEADER", true, true},
      {"PO-REF6", "M_POHEADER", false, false},   // reference partner outside 4, 10, 19
      {"ODD-7", "M_COHEADER", false, false},     // a type no header is made for
      {"CO-EMPTY", "M_COHEADER", false, false},  // no line items
  };
  for (const Case& c : cases) {
    const db_address order = Order(c.code);
    ASSERT_NE(order, 0u) << c.code;
    const std::string id = Id(order, IdKind::kPrimary);  // never the fatal miss
    EXPECT_EQ(id != "<null>", c.header) << c.code;
    if (!c.header) continue;
    const std::string key = std::string(c.table) == "M_COHEADER" ? "COHEADERID" : "POHEADERID";
    const std::string date = Value("SELECT STATUSDATE FROM " + std::string(c.table) + " WHERE " + key + " = " + id);
    EXPECT_EQ(date != "<null>", c.statusDate) << c.code << " " << date;
  }
  EXPECT_EQ(Value("SELECT STATUSDATE FROM M_COHEADER WHERE CODE = 'A100'"), "2024-03-01 08:00:00");
  // The derived date is the server's time of the run: today.
  char today[16];
  const std::time_t now = std::time(nullptr);
  std::tm fields{};
  localtime_r(&now, &fields);
  std::strftime(today, sizeof today, "%Y-%m-%d", &fields);
  EXPECT_EQ(Value("SELECT STATUSDATE FROM M_COHEADER WHERE CODE = 'CO-3'").substr(0, 10), today);
  EXPECT_EQ(Value("SELECT SUPPLIERID FROM M_POHEADER WHERE CODE = 'PO-REF10'"),
            Id(Partner("REF-X"), IdKind::kReferenceSupplier));
  EXPECT_EQ(Value("SELECT CUSTOMERID FROM M_COHEADER WHERE CODE = 'A100'"), Id(Partner("X"), IdKind::kCustomer));
  EXPECT_NE(Suite().out.log().find("ODD-7"), std::string::npos) << "the unmapped type is reported";
}

TEST_P(OrderSteps, EachLineStatusGivesItsRows) {
  struct Case {
    const char* order;
    int32_t line;
    bool coLine, poLine, rcm, mo;
  } cases[] = {
      {"A100", 9, false, false, false, false},   // status 0
      {"A100", 1, false, false, true, false},    // 2: recommendation
      {"PO-4", 2, false, true, false, false},    // 4: purchase order line
      {"A100", 3, true, false, false, true},     // customer order line with MO steps
      {"A100", 4, true, false, false, false},    // customer order line
      {"A100", 5, false, false, false, true},    // line kind 2 with steps: MO only
      {"A100", 7, false, false, false, true},    // sub-assembly
      {"PO-10T", 1, false, true, false, false},  // 10
      {"ODD-7", 1, false, false, true, false},   // the unmapped order's lines go on
      {"ODD-7", 2, false, true, false, false},
  };
  for (const Case& c : cases) {
    const db_address item = Line(c.order, c.line);
    ASSERT_NE(item, 0u) << c.order << " " << c.line;
    EXPECT_EQ(Id(item, IdKind::kCoLineItem) != "<null>", c.coLine) << c.order << " " << c.line;
    EXPECT_EQ(Id(item, IdKind::kPoLineItem) != "<null>", c.poLine) << c.order << " " << c.line;
    EXPECT_EQ(Id(item, IdKind::kPurchaseRcm) != "<null>", c.rcm) << c.order << " " << c.line;
    EXPECT_EQ(Id(item, IdKind::kLineItemMo) != "<null>", c.mo) << c.order << " " << c.line;
  }
  EXPECT_EQ(
      Value("SELECT POHEADERID FROM M_POLINEITEM WHERE POLINEITEMID = " + Id(Line("ODD-7", 2), IdKind::kPoLineItem)),
      "<null>");
  const auto po = Target().Query("SELECT TOTALQTY, RECEIVEDQTY, TORECEIVEQTY FROM M_POLINEITEM WHERE POLINEITEMID = " +
                                 Id(Line("PO-4", 2), IdKind::kPoLineItem));
  ASSERT_EQ(po.size(), 1u);
  EXPECT_EQ(Text(po[0][0]) + "/" + Text(po[0][1]) + "/" + Text(po[0][2]), "10.0/4.0/6.0");
  const auto rcm = Target().Query(
      "SELECT QTY, REQUESTEDDATE, ORDERRELEASEDATE FROM M_PURCHASERCM WHERE "
      "PURCHASERCMID = " +
      Id(Line("A100", 1), IdKind::kPurchaseRcm));
  ASSERT_EQ(rcm.size(), 1u);
  EXPECT_EQ(Text(rcm[0][0]), "7.0");
  EXPECT_EQ(Text(rcm[0][1]), "<null>");
  EXPECT_EQ(Text(rcm[0][2]), "2024-04-01 00:00:01");
}

TEST_P(OrderSteps, CustomerOrderLineWithStepsMakesItsMo) {
  const db_address item = Line("A100", 3);
  const std::string co = Id(item, IdKind::kCoLineItem), mo = Id(item, IdKind::kLineItemMo);
  const auto line =
      Target().Query("SELECT MOID, MTO, NOTEID, TODELIVERQTY FROM M_COLINEITEM WHERE COLINEITEMID = " + co);
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(Text(line[0][0]), mo);
  EXPECT_EQ(Text(line[0][1]), "1");
  EXPECT_EQ(Value("SELECT NOTE FROM M_NOTE WHERE NOTEID = " + Text(line[0][2])), "CO line note\n");
  EXPECT_EQ(Text(line[0][3]), "2.5") << "the first type-5 transaction";
  const auto order = Target().Query("SELECT CODE, COLINEITEMID, NOTEID, PROCESSID FROM M_MO WHERE MOID = " + mo);
  ASSERT_EQ(order.size(), 1u);
  EXPECT_EQ(Text(order[0][0]), "A100-3");
  EXPECT_EQ(Text(order[0][1]), co);
  EXPECT_EQ(Text(order[0][2]), "<null>") << "the note went to the customer order line";
  EXPECT_EQ(Text(order[0][3]), "1");
}

TEST_P(OrderSteps, LineValuesAreTheirOwnNotThePreviousRecords) {
  // la5 has a process and a note, la6 (next in slot order) has neither.
  EXPECT_EQ(Value("SELECT PROCESSID FROM M_MO WHERE MOID = " + Id(Line("A100", 5), IdKind::kLineItemMo)), "1");
  EXPECT_EQ(Value("SELECT PROCESSID FROM M_MO WHERE MOID = " + Id(Line("A100", 6), IdKind::kLineItemMo)), "<null>");
  EXPECT_NE(Value("SELECT NOTEID FROM M_MO WHERE MOID = " + Id(Line("A100", 5), IdKind::kLineItemMo)), "<null>");
  EXPECT_EQ(Value("SELECT NOTEID FROM M_MO WHERE MOID = " + Id(Line("A100", 6), IdKind::kLineItemMo)), "<null>");
  // No unit: the item's stock unit (box, id 2), not NULL.
  EXPECT_EQ(Value("SELECT UOMID FROM M_COLINEITEM WHERE COLINEITEMID = " + Id(Line("A100", 4), IdKind::kCoLineItem)),
            "2");
  EXPECT_EQ(Value("SELECT UOMID FROM M_COLINEITEM WHERE COLINEITEMID = " + Id(Line("A100", 3), IdKind::kCoLineItem)),
            "1");
}

TEST_P(OrderSteps, LongOrderCodeIsCutForTheMoWithALogLine) {
  const std::string code =
      Value("SELECT CODE FROM M_MO WHERE MOID = " + Id(Line(std::string(55, 'L'), 1), IdKind::kLineItemMo));
  EXPECT_EQ(code, std::string(50, 'L'));
  EXPECT_NE(Suite().out.log().find("Text cut to 50 characters in M_MO.CODE"), std::string::npos) << Suite().out.log();
  // Each line names the column and the record by its whole code, then the cut code.
  const std::string whole = std::string(55, 'L') + "-1", cut = std::string(50, 'L');
  for (const std::string column : {"M_MO.CODE of DBITM ", "M_MOSTEP.MOCODE of DBBTS "})
    EXPECT_NE(Suite().out.log().find("\nText cut to 50 characters in " + column + whole + ": " + cut + "\n"),
              std::string::npos)
        << column << "\n"
        << Suite().out.log();
  EXPECT_EQ(
      Value("SELECT MOCODE FROM M_MOSTEP WHERE MOSTEPID = " + Id(Step(std::string(55, 'L'), 1, 10), IdKind::kPrimary)),
      std::string(50, 'L'));
}

TEST_P(OrderSteps, GroupsOfStepsAndTheirMembers) {
  const std::string head = Id(Step("A100", 3, 10), IdKind::kPrimary),
                    member = Id(Step("A100", 3, 20), IdKind::kPrimary),
                    second = Id(Step("A100", 3, 30), IdKind::kPrimary);
  const std::string group = Value("SELECT INDVISMOSTEPID FROM M_MOSTEP WHERE MOSTEPID = " + head);
  ASSERT_NE(group, "<null>");
  EXPECT_EQ(group, Id(Step("A100", 3, 10), IdKind::kStepGroupHead));
  EXPECT_EQ(Value("SELECT MOID FROM M_INDVISMOSTEP WHERE INDVISMOSTEPID = " + group),
            Id(Line("A100", 3), IdKind::kLineItemMo));
  EXPECT_EQ(Value("SELECT INDVISMOSTEPID FROM M_MOSTEP WHERE MOSTEPID = " + member), group);
  EXPECT_EQ(Value("SELECT INDVISMOSTEPID FROM M_MOSTEP WHERE MOSTEPID = " + second), "<null>")
      << "its predecessor heads no group";
  EXPECT_EQ(Value("SELECT MULTIPLIER FROM M_MOSTEP WHERE MOSTEPID = " + member), "0.0") << "3e-11";
  EXPECT_EQ(Value("SELECT MOID FROM M_MOSTEP WHERE MOSTEPID = " + Id(Step("PO-10T", 1, 10), IdKind::kPrimary)),
            "<null>")
      << "a purchase line makes no MO";
  EXPECT_EQ(Value("SELECT SPECIFICOPR FROM M_MOSTEP WHERE MOSTEPID = " + Id(Step("A100", 7, 10), IdKind::kPrimary)),
            "1");
  const auto ids = Target().Query("SELECT OPERATIONBLOCKID, OPERATIONID FROM M_MOSTEP WHERE MOSTEPID = " + member);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(Text(ids[0][0]) + "/" + Text(ids[0][1]), "2/102") << "block b2 and its operation";
}

TEST_P(OrderSteps, SubAssemblyMoIsLinkedToItsParentsStepAndCommitted) {
  // Query reads through its own session: it sees only what was committed.
  EXPECT_EQ(Value("SELECT LINKEDTOMOSTEPID FROM M_MO WHERE MOID = " + Id(Line("A100", 7), IdKind::kLineItemMo)),
            Id(Step("A100", 3, 10), IdKind::kPrimary));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM M_MO WHERE LINKEDTOMOSTEPID IS NOT NULL"), "1");
}

TEST_P(OrderSteps, StepLinks) {
  const auto links = Target().Query("SELECT MOSTEPSUCCID, MOSTEPPREDID, MOID FROM M_MOSTEPSUCCPRED ORDER BY 1");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(Text(links[0][0]), Id(Step("A100", 3, 20), IdKind::kPrimary));
  EXPECT_EQ(Text(links[0][1]), Id(Step("A100", 3, 10), IdKind::kPrimary));
  EXPECT_EQ(Text(links[0][2]), Id(Line("A100", 3), IdKind::kLineItemMo));
  EXPECT_EQ(GetExecPoint(), 17);
}

namespace {

// A group head and six members, each member after the head: the members'
// group must not depend on when the batches of steps and of member updates
// fill. Six members with seven steps leave the last member's row held at
// batch sizes 2 and 3 when the sixth update fills its batch.
class OrderStepsBatches : public ConverterTest {};
DUVODU_ON_BOTH_STANDINS(OrderStepsBatches);

// Steps 18 to 23 over the database at the batch size on the stand-in: the
// text of the exception that ended them (kNoError), the log, and the rows of
// the query after them.
struct StepsRun {
  std::string error;
  std::string log;
  std::vector<std::string> rows;
};
StepsRun RunOrderStepsAt(const OldDb& db, Flavour standIn, int32_t size, const std::string& query) {
  const int32_t saved = BatchSize;
  BatchSize = size;
  ScopedWorkDir work;
  ConverterFixture fixture(db, {standIn});
  SeedMasterIds();
  ScopedOutputCapture out;
  StepsRun run;
  run.error = RunOrderSteps();
  BatchSize = saved;
  run.log = out.log();
  run.rows = Rows(fixture.Target(), query);
  return run;
}

TEST_P(OrderStepsBatches, AGroupsMembersJoinItAtEveryBatchSize) {
  const OldDb db = OldDb::FromPython("empty", std::string(kMasterPython) + R"(
db.add("CLI", "k_g", cod="G", nom="G Ltd", typ=3, **D)
order("o_g", "G1", 0, "k_g", 6)
line("lg", "o_g", 1, 6, proc="p1", knd=0, qty=1.0, tpr=1.0)
step("h", "lg", 10, "b1", 6, HEAD)
for k in range(1, 7):
    step("m%d" % k, "lg", 10 + 10 * k, "b2", 6, MEMBER)
    db.add("BPS", "k%d" % k, {20067: "m%d" % k, 20068: "h"})
)");
  const std::string query =
      "SELECT s.STEPNUMBER, COALESCE(h.STEPNUMBER, 0) FROM M_MOSTEP s"
      " LEFT JOIN M_MOSTEP h ON h.INDVISMOSTEPID = s.INDVISMOSTEPID AND h.STEPNUMBER = 10 ORDER BY s.STEPNUMBER";
  const std::vector<std::string> grouped = {"10|10", "20|10", "30|10", "40|10", "50|10", "60|10", "70|10"};
  for (const int32_t size : {1000, 1, 2, 3}) {
    const StepsRun run = RunOrderStepsAt(db, StandIn(), size, query);
    ASSERT_EQ(run.error, kNoError) << "batch size " << size << "\n" << run.log;
    EXPECT_EQ(run.rows, grouped) << "batch size " << size;
  }
}

// Members whose links name several heads, a head met after its member (m1),
// and predecessors that head no group (p): each member update follows the
// member's links in their order, so the last head among them is its group.
constexpr const char* kGroupLinksPython = R"(
db.add("CLI", "k_g", cod="G", nom="G Ltd", typ=3, **D)
order("o_g", "G1", 0, "k_g", 6)
line("lg", "o_g", 1, 6, proc="p1", knd=0, qty=1.0, tpr=1.0)
step("m1", "lg", 10, "b2", 6, MEMBER)
step("h1", "lg", 20, "b1", 6, HEAD)
step("h2", "lg", 30, "b1", 6, HEAD)
step("m2", "lg", 40, "b2", 6, MEMBER)
step("p", "lg", 50, "b2", 6)
step("m3", "lg", 60, "b2", 6, MEMBER)
db.add("BPS", "k1", {20067: "m1", 20068: "h2"})
db.add("BPS", "k2", {20067: "m1", 20068: "h1"})
db.add("BPS", "k3", {20067: "m2", 20068: "h1"})
db.add("BPS", "k4", {20067: "m2", 20068: "p"})
db.add("BPS", "k5", {20067: "m2", 20068: "h2"})
db.add("BPS", "k6", {20067: "m3", 20068: "p"})
)";

// Each step's number and the number of the head of its group (0: none).
constexpr const char* kGroupOfEachStep =
    "SELECT s.STEPNUMBER, COALESCE(h.STEPNUMBER, 0) FROM M_MOSTEP s"
    " LEFT JOIN M_MOSTEP h ON h.INDVISMOSTEPID = s.INDVISMOSTEPID AND h.STEPNUMBER IN (20, 30)"
    " ORDER BY s.STEPNUMBER";

class StepGroupLinks : public ConverterTest {};
DUVODU_ON_BOTH_STANDINS(StepGroupLinks);

TEST_P(StepGroupLinks, EachMemberJoinsTheGroupsOfItsLinksInTheirOrder) {
  const OldDb db = OldDb::FromPython("empty", std::string(kMasterPython) + kGroupLinksPython);
  const std::vector<std::string> grouped = {"10|20", "20|20", "30|30", "40|30", "50|0", "60|0"};
  for (const int32_t size : {1000, 1}) {
    const StepsRun run = RunOrderStepsAt(db, StandIn(), size, kGroupOfEachStep);
    ASSERT_EQ(run.error, kNoError) << "batch size " << size << "\n" << run.log;
    EXPECT_EQ(run.rows, grouped) << "batch size " << size;
  }
}

// A link without a predecessor ends the step once all steps are converted,
// when the members' joins reach it: the members before it and its own links
// before it have joined, the members after it have not.
TEST_P(StepGroupLinks, ALinkWithoutPredecessorEndsTheStepWhenTheJoinsReachIt) {
  const OldDb db = OldDb::FromPython("empty", std::string(kMasterPython) + kGroupLinksPython + R"(
db.add("BPS", "k0", {20067: "m2"})
step("m4", "lg", 70, "b2", 6, MEMBER)
db.add("BPS", "k7", {20067: "m4", 20068: "h1"})
)");
  const StepsRun run = RunOrderStepsAt(db, StandIn(), 1, kGroupOfEachStep);
  EXPECT_NE(run.error.find("MO step link: record not connected through set 20068"), std::string::npos) << run.error;
  EXPECT_EQ(run.rows, (std::vector<std::string>{"10|20", "20|20", "30|30", "40|30", "50|0", "60|0", "70|0"}));
}

// Sub-assemblies and the steps of their parents. The line items' step of
// the same run keeps what the links need of the line items; a run that
// resumes after it, or a list given up, reads the line items instead. The
// cases tell a wrong kept fact from the right one: a sub-assembly's own
// process differs from its parent's (u1), a parent comes after its
// sub-assembly (u2, lp2), a sub-assembly's item is no component (u3), and a
// parent is a purchase recommendation, whose process the line items' step
// never asks for (u4, lr).
constexpr const char* kSubAssemblyPython = R"(
db.add("PCD", "p2", {20034: "i_a"}, cod="P2", des="Other route", mul=1.0, **D)
db.add("LST", "l2", {20046: "p2"}, typ=0)
db.add("BOM", "b3", {20045: "l2", 20037: "op"}, mul=1.0, typ=0)
db.add("BPC", "cp3", {20042: "b3", 20039: "i_sub"}, qty=1.0, typ=2)
db.add("CLI", "k_s", cod="S", nom="S Ltd", typ=3, **D)
order("o_s", "S1", 0, "k_s", 6)
line("lp1", "o_s", 1, 6, proc="p1", knd=2, qty=1.0, tpr=1.0)
line("u1", "o_s", 11, 6, item="i_sub", proc="p2", parent="lp1", knd=3, qty=1.0, tpr=1.0)
line("u2", "o_s", 12, 6, item="i_sub", proc="p1", parent="lp2", knd=3, qty=1.0, tpr=1.0)
line("lp2", "o_s", 2, 6, proc="p2", knd=2, qty=1.0, tpr=1.0)
line("u3", "o_s", 13, 6, item="i_a", proc="p1", parent="lp1", knd=3, qty=1.0, tpr=1.0)
line("lr", "o_s", 4, 2, proc="p1", qty=1.0)
line("u4", "o_s", 14, 6, item="i_sub", parent="lr", knd=3, qty=1.0, tpr=1.0)
line("u0", "o_s", 15, 0, item="i_sub", parent="lp1", knd=3)
step("sp1", "lp1", 110, "b1", 6)
step("sp2", "lp2", 210, "b3", 6)
step("sr", "lr", 410, "b1", 6)
for rid in ("u1", "u2", "u3", "u4", "u0"):
    step("s" + rid, rid, 10, "b2", 6)
)";

// How the links' step finds the line items: what the line items' step kept,
// all of it or part, or the line items read again.
enum class Kept { kAll, kNothing, kSubAssembliesGivenUp, kProcessesGivenUp };

// Steps 18 to 23, with the kept lists changed as `kept` says before the
// links' step; the text of the exception that ended them.
std::string RunWithKept(Kept kept) {
  return ErrorOf([&] {
    for (const int32_t number : {18, 19, 20, 21}) RunStep(number);
    SubAssemblyList& list = CurrentTestRun().SubAssemblies();
    if (kept == Kept::kNothing) list.Clear();
    // An address below every kept one gives a list up.
    if (kept == Kept::kSubAssembliesGivenUp) list.subAssemblies.Add(1, SubAssemblyOwners{});
    if (kept == Kept::kProcessesGivenUp) list.processes.Add(1, 0);
    RunStep(22);
    RunStep(23);
  });
}

constexpr Kept kEveryKept[] = {Kept::kAll, Kept::kNothing, Kept::kSubAssembliesGivenUp, Kept::kProcessesGivenUp};

class SubAssemblyLinks : public ConverterTest {};
DUVODU_ON_BOTH_STANDINS(SubAssemblyLinks);

TEST_P(SubAssemblyLinks, EachMoIsLinkedToItsParentsStepWhateverWasKept) {
  const OldDb db = OldDb::FromPython("empty", std::string(kMasterPython) + kSubAssemblyPython);
  // The MO's code and the number of the step it is linked to (0: none).
  const std::string query =
      "SELECT m.CODE, COALESCE(s.STEPNUMBER, 0) FROM M_MO m"
      " LEFT JOIN M_MOSTEP s ON s.MOSTEPID = m.LINKEDTOMOSTEPID ORDER BY m.CODE";
  const std::vector<std::string> linked = {"S1-1|0", "S1-11|110", "S1-12|210", "S1-13|0", "S1-14|410", "S1-2|0"};
  for (const Kept kept : kEveryKept) {
    ScopedWorkDir work;
    ConverterFixture fixture(db, {StandIn()});
    SeedMasterIds();
    ScopedOutputCapture out;
    ASSERT_EQ(RunWithKept(kept), kNoError) << int(kept) << "\n" << out.log();
    EXPECT_EQ(Rows(fixture.Target(), query), linked) << int(kept);
    EXPECT_TRUE(CurrentTestRun().SubAssemblies().subAssemblies.Empty()) << "the links' step frees what was kept";
    EXPECT_TRUE(CurrentTestRun().SubAssemblies().processes.Empty());
  }
}

TEST_P(SubAssemblyLinks, AMissingOwnerEndsTheStepAsWhenTheLineItemsAreRead) {
  struct Case {
    const char* name;
    const char* records;
    const char* error;
  } cases[] = {
      {"a sub-assembly without a parent",
       R"(line("u9", "o_s", 19, 6, item="i_sub", proc="p1", knd=3, qty=1.0, tpr=1.0)
step("su9", "u9", 10, "b2", 6)
)",
       "sub-assembly line item: record not connected through set 20062"},
      {"a parent without a process",
       R"(line("lp9", "o_s", 9, 6, knd=2, qty=1.0, tpr=1.0)
line("u9", "o_s", 19, 6, item="i_sub", parent="lp9", knd=3, qty=1.0, tpr=1.0)
step("sp9", "lp9", 910, "b1", 6)
step("su9", "u9", 10, "b2", 6)
)",
       "parent line item: record not connected through set 20061"},
      {"a purchase recommendation parent without a process",
       R"(line("lr9", "o_s", 9, 2, qty=1.0)
line("u9", "o_s", 19, 6, item="i_sub", parent="lr9", knd=3, qty=1.0, tpr=1.0)
step("sr9", "lr9", 910, "b1", 6)
step("su9", "u9", 10, "b2", 6)
)",
       "parent line item: record not connected through set 20061"},
  };
  for (const Case& c : cases) {
    const OldDb db = OldDb::FromPython("empty", std::string(kMasterPython) + kSubAssemblyPython + c.records);
    std::string read;
    for (const Kept kept : {Kept::kNothing, Kept::kAll}) {
      ScopedWorkDir work;
      ConverterFixture fixture(db, {StandIn()});
      SeedMasterIds();
      ScopedOutputCapture out;
      const std::string error = RunWithKept(kept);
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
      if (kept == Kept::kNothing) read = error;
      EXPECT_EQ(error, read) << c.name;
      EXPECT_NE(fixture.Target().QueryValue("SELECT COUNT(*) FROM M_MOSTEP"), "0") << c.name << ": the step before ran";
    }
  }
}

}  // namespace
}  // namespace duvodutest

}  // namespace duvodu
