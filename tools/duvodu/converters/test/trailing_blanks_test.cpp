// Texts from the old database's text chains end without blanks on either
// target: the SQL Server session drops trailing blanks, Oracle keeps them,
// so the conversion stores none and both hold the same text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConverterFixture.h"

namespace duvodu {

namespace duvodutest {
using TextLines = std::vector<std::string>;

namespace {

// A last line of 78 characters or more is wrapped: nothing follows its
// blanks in the joined text. A short last line ends with its line end.
const std::string kWrapped = std::string(75, 'w') + "   ";
const std::string kPadded = "Bay 4" + std::string(80, ' ');

class TrailingBlanks : public ConverterTest {};
DUVODU_ON_BOTH_STANDINS(TrailingBlanks);

TEST_P(TrailingBlanks, TextsAreStoredAlikeOnBothTargets) {
  const OldDb db = OldDb::FromPython("empty",
                                     "db.add('SEC', 'sec', cod='A')\n"
                                     "db.add('HOR', 'c1', {20013: 'sec'}, cod='C1', note='" +
                                         kWrapped +
                                         "')\n"
                                         "db.add('HOR', 'c2', {20013: 'sec'}, cod='C2',"
                                         " note='x' * 1995 + ' ' * 10 + 'y' * 500)\n"
                                         "db.add('RSC', 'r1', cod='R1', typ=0, mdl=0, note='Short   \\n" +
                                         kWrapped + "', loc='Hall 2\\n" + kPadded + "')\n");
  struct Case {
    const char* what;
    const char* query;
    TextLines rows;
  } cases[] = {
      {"calendar note",
       "SELECT n.NOTE, n.NOTELENGTH FROM M_NOTE n JOIN M_CALENDAR c ON c.NOTEID = n.NOTEID WHERE c.CODE = 'C1'",
       {std::string(75, 'w') + "|75"}},
      // The cut at 2000 characters leaves five blanks at the end; NOTELENGTH
      // is the length before the cut.
      {"cut calendar note",
       "SELECT n.NOTE, n.NOTELENGTH FROM M_NOTE n JOIN M_CALENDAR c ON c.NOTEID = n.NOTEID WHERE c.CODE = 'C2'",
       {std::string(1995, 'x') + "|2505"}},
      {"resource note",
       "SELECT n.NOTE, n.NOTELENGTH FROM M_NOTE n JOIN M_RESOURCE r ON r.NOTEID = n.NOTEID",
       {"Short   \n" + std::string(75, 'w') + "|84"}},
      {"resource location", "SELECT LOCATION FROM M_RESOURCE", {"Hall 2\nBay 4"}},
  };
  ConverterFixture fixture(db, {StandIn()});
  for (const int32_t step : {1, 2}) {
    const StepOutcome run = RunCaptured(step);
    ASSERT_EQ(run.error, kNoError) << run.log;
  }
  for (const Case& c : cases) EXPECT_EQ(Rows(fixture.Target(), c.query), c.rows) << c.what;
}

}  // namespace
}  // namespace duvodutest

}  // namespace duvodu
