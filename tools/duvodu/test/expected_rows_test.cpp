// The comparison of a target with a rows file: each kind of difference is
// found and named, the wildcards and the run's dates are taken as the file
// says.
#include <gtest/gtest.h>

#include <ctime>

#include "ExpectedRows.h"
#include "TestTarget.h"

namespace duvodu {

using duvodutest::CompareExpectedRows;
using duvodutest::TestTarget;

namespace {

// The local time in the form the target stores dates. The row is written just before it is
// compared, so it can stand for the word now in the rows file.
std::string LocalNow() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// The doubled backslashes leave \\n and \\xE4 as escapes for the comparison to decode. An empty
// cell stands for an empty text, NULL for a null and * for any value; CRE and MOD are the run's
// two dates.
const char* const kRows =
    "# notes and calendars\n"
    "table M_NOTE\n"
    "NOTEID | NOTE | NOTELENGTH\n"
    "1 | Day\\n | 4\n"
    "2 | Fr\\xE4se | 5\n"
    "table M_CALENDAR\n"
    "CALENDARID | CODE | NOTEID | SECTION | CREATIONDATE | MODIFICATIONDATE\n"
    "1 | CAL-DAY | 1 | 65 | CRE | now\n"
    "2 | | NULL | 6 | * | MOD\n"
    "table M_BOMITEM\n"
    "BOMITEMID | QTY\n"
    "1 | 6.5\n";

class ExpectedRowsCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    target_ = std::make_unique<TestTarget>();
    target_->Execute("INSERT INTO M_NOTE (NOTEID, NOTE, NOTELENGTH) VALUES (1, 'Day\n', 4)");
    // The s after \\xE4 ends the escape. A digit or a letter from a to f in its place would be
    // read as part of the number.
    target_->Execute("INSERT INTO M_NOTE (NOTEID, NOTE, NOTELENGTH) VALUES (2, 'Fr\xE4se', 5)");
    target_->Execute(
        "INSERT INTO M_CALENDAR (CALENDARID, CODE, NOTEID, SECTION, CREATIONDATE, MODIFICATIONDATE) VALUES "
        "(1, 'CAL-DAY', 1, 65, '2024-01-15 09:00:00', '" +
        LocalNow() + "')");
    // The creation date is neither of the run's dates, so the row agrees only because the file has
    // * there.
    target_->Execute(
        "INSERT INTO M_CALENDAR (CALENDARID, CODE, NOTEID, SECTION, CREATIONDATE, MODIFICATIONDATE) VALUES "
        "(2, '', NULL, 6, '1999-09-09 09:09:09', '2024-02-01 10:30:00')");
    // A double agrees with the file's figure within rounding.
    target_->Execute("INSERT INTO M_BOMITEM (BOMITEMID, QTY) VALUES (1, 6.5000000000001)");
  }
  std::vector<std::string> Compare(const std::string& rows, bool othersEmpty = true) {
    return CompareExpectedRows(rows, target_->MainFile(), othersEmpty);
  }
  std::unique_ptr<TestTarget> target_;
};

TEST_F(ExpectedRowsCheck, TheRowsTheFileStatesAgree) { EXPECT_EQ(Compare(kRows), std::vector<std::string>{}); }

TEST_F(ExpectedRowsCheck, EachDifferenceIsNamed) {
  struct Case {
    const char* from;
    const char* to;
    const char* difference;
  };
  const Case cases[] = {
      {"1 | CAL-DAY | 1 | 65 | CRE | now", "1 | CAL-DAY | 2 | 65 | CRE | now",
       "M_CALENDAR row CALENDARID=1: NOTEID is 1, expected 2;"},
      {"1 | CAL-DAY | 1 | 65 | CRE | now", "1 | CAL-DAY | 1 | 65 | MOD | now",
       "M_CALENDAR row CALENDARID=1: CREATIONDATE is 2024-01-15 09:00:00, expected MOD;"},
      {"2 | | NULL | 6 | * | MOD", "2 | | NULL | 6 | * | now",
       "M_CALENDAR row CALENDARID=2: MODIFICATIONDATE is 2024-02-01 10:30:00, expected now;"},
      {"2 | Fr\\xE4se | 5", "2 | Frase | 5", "M_NOTE row NOTEID=2: NOTE is Fr\xE4se, expected Frase;"},
      {"2 | | NULL | 6 | * | MOD", "3 | | NULL | 6 | * | MOD", "M_CALENDAR: missing row 3 |"},
      {"2 | Fr\\xE4se | 5\n", "", "M_NOTE: unexpected row 2 | Fr\xE4se | 5"},
      {"1 | Day\\n | 4", "1 | Day\\n", "rows file line 4: 2 cells under a header of 3"},
      {"table M_CALENDAR\n", "table M_CALENDAR\nCALENDARID | NOSUCH\n1 | 2\ntable M_AREA\n", "M_CALENDAR: "},
  };
  for (const Case& c : cases) {
    std::string rows = kRows;
    // The text to change must occur in kRows: otherwise find gives npos and replace throws. Keep
    // the cases in step with the rows above.
    rows.replace(rows.find(c.from), std::string(c.from).size(), c.to);
    const std::vector<std::string> differences = Compare(rows);
    std::string all;
    for (const std::string& d : differences) all += d + "\n";
    // Looks for the expected text among all differences, since one change can cause several: with
    // key 2 turned into 3, row 3 is missing and row 2 is unexpected.
    EXPECT_NE(all.find(c.difference), std::string::npos) << c.to << "\n" << all;
  }
}

TEST_F(ExpectedRowsCheck, APartialTableLeavesTheOtherRowsAndTablesAlone) {
  const std::string rows = "table M_NOTE partial\nNOTEID | NOTELENGTH\n2 | 5\n";
  // Note 1 and the column NOTE are not named, and neither counts as a difference in a partial
  // table.
  EXPECT_EQ(Compare(rows, false), std::vector<std::string>{});
  // Unnamed tables the conversion fills must be empty unless told otherwise.
  EXPECT_EQ(Compare(rows), (std::vector<std::string>{"M_BOMITEM: 1 rows, the rows file names none",
                                                     "M_CALENDAR: 2 rows, the rows file names none"}));
  // Partial does not mean lenient: the rows that are named are still compared cell by cell.
  EXPECT_EQ(Compare("table M_NOTE partial\nNOTEID | NOTELENGTH\n2 | 6\n", false),
            std::vector<std::string>{"M_NOTE row NOTEID=2: NOTELENGTH is 5, expected 6;"});
}

}  // namespace

}  // namespace duvodu
