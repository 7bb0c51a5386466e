// The validation phase over small old databases: each check's finding named,
// and a clean database passing with nothing but the phase's two texts.
#include <gtest/gtest.h>

#include "ConversionLog.h"
#include "OldDb.h"
#include "Validation.h"

namespace duvodu {

namespace {

using duvodutest::OldDb;

// One database holding a case of every check.
const char kFindings[] = R"(
for rid, cod in (('r1', 'ABC'), ('r2', 'abc '), ('r3', 'XYZ')):
    db.add('RSC', rid, cod=cod, typ=0, mdl=0)
for rid, cod, typ in (('p1', 'ABC', 0), ('p2', 'abc ', 0), ('p3', 'I-BUY', 1), ('p4', 'I-MAKE', 0)):
    db.add('PCE', rid, cod=cod, typ=typ)
db.add('UCL', 'uc', cod='MASS')
db.add('USY', 'us', {20023: 'uc'}, cod='METRIC', mul=1.0)
db.add('UNT', 'u1', {20024: 'us'}, cod='kg', mul=1.0)
db.add('UNT', 'u2', {20024: 'us'}, cod='g', mul=0.001)
db.add('UNT', 'u3', {20024: 'us'}, cod='KG', mul=1.0)
db.add('OPN', 'o1', cod='OP-A', typ=0)
db.add('OPN', 'o2', cod='OP-COND', typ=3)
db.add('GRS', 't1', cod='T-1')
db.add('GRS', 't2', cod='T-2')
db.add('OGC', 'q1', {20049: 'o1', 20048: 't1'})
db.add('OGC', 'q2', {20049: 'o1', 20048: 't2'})
db.add('OGC', 'q3', {20049: 'o1', 20048: 't1'})
db.add('PCD', 'pr', {20034: 'p4'}, cod='P-1')
db.add('LST', 'l1', {20046: 'pr'}, typ=0)
db.add('BOM', 'b1', {20045: 'l1', 20037: 'o1'}, mul=1.0, typ=0)
db.add('BPC', 'c1', {20042: 'b1', 20039: 'p3'}, qty=1.0, typ=2)
db.add('BPC', 'c2', {20042: 'b1', 20039: 'p4'}, qty=1.0, typ=2)
db.add('BPC', 'c3', {20042: 'b1', 20039: 'p3'}, qty=1.0, typ=0)
def resets(pairs):
    for a, b in pairs:
        db.add('CPS', None, {20008: a, 20007: b})
db.add('CLA', 'ca', cod='A')
db.add('CLA', 'cb', cod='B')
resets([('ca', 'cb'), ('cb', 'ca')])
for prefix, n in (('CH', 102), ('CK', 101)):
    for i in range(n):
        db.add('CLA', '%s%03d' % (prefix, i), cod='%s%03d' % (prefix, i))
    resets([('%s%03d' % (prefix, i), '%s%03d' % (prefix, i + 1)) for i in range(n - 1)])
for level in range(40):
    for k in 'ab':
        db.add('CLA', 'L%02d%s' % (level, k), cod='L%02d%s' % (level, k))
resets([('L%02d%s' % (level, k), 'L%02d%s' % (level + 1, j))
        for level in range(39) for k in 'ab' for j in 'ab'])
)";

// The database is generated once for the suite by running the Python body; a test opens it for
// itself.
class Validation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { findings_ = new OldDb(OldDb::FromPython("empty", kFindings)); }
  static void TearDownTestSuite() { delete findings_; }
  static OldDb* findings_;
};
OldDb* Validation::findings_ = nullptr;

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The codes ABC and "abc " must clash, so case and the trailing space do not count. Operation o1
// has the teams t1, t2, t1, which a comparison of neighbours alone would miss. Of the three bill
// entries only c1 is wrong: c2 has the same type but its part is not purchased, and c3 has the
// purchased part under another type.
TEST_F(Validation, EveryFindingIsReported) {
  auto open = findings_->Open();
  ScopedOutputCapture output;
  EXPECT_EQ(ValidateSourceDatabase(), Status::Failed());
  const std::string& text = output.console();
  // A count of 0 asserts that the text is absent. Counts of 1 matter as well, since a finding
  // repeated for each row of a pair would fail.
  struct Finding {
    std::string text;
    // Chains of resets are judged by length from their first class: CH000 heads 102 classes and is
    // reported, CH001 heads the remaining 101 and is not, nor is CK with 101. The lattice is 40
    // levels deep, well below that, but each class leads to both of the next level, so about 2^39
    // paths leave a top class. A check that walked every path would not end in useful time.
    size_t times;
  } findings[] = {
      {"Error: Duplicate resource code abc. Assign a different code to the resource.\nIn ULVAR 4.23, codes were "
       "case-sensitive. In Kalvex Vudurorir 6.1, codes are not case-sensitive.\n",
       1},
      {"Error: Conditional operation. Assign a different operation type to the operation OP-COND.Conditional "
       "operations are not supported in Kalvex Vudurorir 6.1.\n",
       1},
      {"Error:  Several units of measurement have the same code, kg. Kalvex Vudurorir 6.1 is not case-sensitive.", 1},
      {"Error:  Duplicate part code. Assign a new code to part: abc\n", 1},
      {"Error : Please resolve this recursive class reset : A\n", 1},
      {"Error : Please resolve this recursive class reset : B\n", 1},
      {"Error : Please resolve this recursive class reset : CH000\n", 1},  // 102 classes
      {"recursive class reset : CH001", 0},
      {"recursive class reset : CK", 0},                                          // 101 classes
      {"recursive class reset : L", 0},                                           // the lattice
      {"Error: Duplicate Qualified Team in operation: OP-A WorkTeam: T-1\n", 1},  // not neighbours
      {"Error: A purchased item (raw material) cannot have a bill of material entry of type Phantom.\n\tPart "
       "I-BUY, BOM for operation: OP-A process: P-1\n",
       1},
      {"Part I-MAKE", 0},
  };
  for (const Finding& f : findings) EXPECT_EQ(Occurrences(text, f.text), f.times) << f.text << "\n--\n" << text;
  // A reverse search that may only match at position 0 asks whether the text starts with this
  // part.
  EXPECT_EQ(text.rfind("Validation phase...", 0), 0u);
  // The phase writes its closing text even when it has found errors, so "Done" alone does not tell
  // success; the status does.
  EXPECT_EQ(text.substr(text.size() - 5), "Done\n");
}

// For the clean sample the whole console text is compared, so one unexpected warning fails it. For
// the other a part is enough, as the message goes on after the code.
TEST_F(Validation, SamplesCleanAndWithAResourceCodeOfOtherCase) {
  struct Case {
    const char* sample;
    bool ok;
    std::string console;  // the whole text when ok, else a part
  } cases[] = {
      {"happy", true, "Validation phase...Done\n"},
      {"bad-duprsccase", false, "Error: Duplicate resource code r-mill. "},
  };
  for (const Case& c : cases) {
    const OldDb db = OldDb::Sample(c.sample);
    // Declared after the database it opens and before the capture, so that in each round the
    // capture ends first, then the opening, then the database. The next sample starts with an
    // empty capture.
    auto open = db.Open();
    ScopedOutputCapture output;
    EXPECT_EQ(ValidateSourceDatabase(), c.ok ? Status::Ok() : Status::Failed()) << c.sample;
    if (c.ok) {
      EXPECT_EQ(output.console(), c.console) << c.sample;
    } else {
      EXPECT_NE(output.console().find(c.console), std::string::npos) << c.sample << "\n" << output.console();
    }
  }
}

}  // namespace

}  // namespace duvodu
