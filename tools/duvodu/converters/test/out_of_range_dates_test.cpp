// Old dates outside the target's range in master data: each one reported
// with its own message and converted as 1986-01-01, the row kept, whatever
// other records the messages had to read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Notes.h"
#include "SQLConnection.h"
#include "StepRuns.h"
#include "ConverterFixture.h"

namespace duvodu {

namespace duvodutest {
using TextLines = std::vector<std::string>;

namespace {

// Second line of the two-line date message. The tests append it to the first line and count the
// joined text, so a message that lost its second half would not be counted.
const char* const kDateWasSet = "\nDate was set to Jan 1st 1986 00:00:00";

class OutOfRangeDates : public ConverterTest {};
DUVODU_ON_BOTH_STANDINS(OutOfRangeDates);

// The owner's code of the first message must not move the record the second
// message looks its owner up from.
TEST_P(OutOfRangeDates, EachDateOfADownTimeOutOfRangeHasItsMessageAndTheRowStays) {
  struct Case {
    // Start and end are Python expressions pasted into the script below, so a raw number such as
    // -1 and a call such as od('2049-06-01 00:00') fit the same field.
    const char* start;
    const char* end;
    int startMessages;
    int endMessages;
    // Expected dates without the resource code. The end comes out one second after the old one, so
    // 09:00 gives 09:00:01. The replacement date gets the same second: a bad end is 00:00:01 where
    // a bad start is 00:00:00.
    const char* row;
  } cases[] = {
      {"-1", "od('2024-03-10 09:00')", 1, 0, "1986-01-01 00:00:00|2024-03-10 09:00:01"},
      {"od('2024-03-10 08:00')", "od('2049-06-01 00:00')", 0, 1, "2024-03-10 08:00:00|1986-01-01 00:00:01"},
      {"-1", "od('2049-06-01 00:00')", 1, 1, "1986-01-01 00:00:00|1986-01-01 00:00:01"},
      {"od('2049-06-01 00:00')", "-5", 1, 1, "1986-01-01 00:00:00|1986-01-01 00:00:01"},
  };
  for (const Case& c : cases) {
    const std::string where = std::string(c.start) + " to " + c.end;
    // R1 owns the down time through set 20017. Q2 owns none, so a lookup that slipped to another
    // resource would put the wrong code in the message or in the joined row.
    const OldDb db = OldDb::FromPython("empty", std::string("od = describe.od\n"
                                                            "db.add('RSC', 'r', cod='R1', typ=0, mdl=0)\n"
                                                            "db.add('RSC', 'q', cod='Q2', typ=0, mdl=0)\n"
                                                            "db.add('ART', 'd', {20017: 'r'}, deb=") +
                                                    c.start + ", fin=" + c.end + ")\n");
    ConverterFixture fixture(db, {StandIn()});
    const StepOutcome run = RunSteps({2});
    ASSERT_EQ(run.error, kNoError) << where << "\n" << run.log;
    // A count of 0 matters as much as 1: a valid start beside a bad end must not be reported. The
    // code in the text shows that the owner was found.
    EXPECT_EQ(
        Occurrences(run.log, std::string("\nDate out of range in DBART (startDate) [Resource: R1 ]") + kDateWasSet),
        size_t(c.startMessages))
        << where << "\n"
        << run.log;
    // With both dates bad, this message is the second to need the owner, and it must still name
    // R1.
    EXPECT_EQ(Occurrences(run.log, std::string("\nDate out of range in DBART (endDate) [Resource: R1 ]") + kDateWasSet),
              size_t(c.endMessages))
        << where << "\n"
        << run.log;
    // The join drops a row whose resource is null or unknown, and the comparison covers the whole
    // result. Exactly one down time, still tied to R1, therefore has to be there.
    EXPECT_EQ(Rows(fixture.Target(),
                   "SELECT r.CODE, d.STARTDATE, d.ENDDATE FROM M_RSCDOWNTIME d"
                   " JOIN M_RESOURCE r ON r.RESOURCEID = d.RESOURCEID"),
              (TextLines{std::string("R1|") + c.row}))
        << where;
  }
}

// Creation and modification dates past the target's last date: the message
// and 1986-01-01 in place of a date cut to the target's end. A valid date
// stays as it is beside them.
TEST_P(OutOfRangeDates, ACreationOrModificationDateBeyondTheTargetIsReportedAnd1986) {
  // C1 has a bad creation date, CA a bad modification date and CB both, so either date is tried
  // alone and the two together.
  const OldDb db = OldDb::FromPython("empty",
                                     "od = describe.od\n"
                                     "db.add('SEC', 'sec', cod='A')\n"
                                     "db.add('HOR', 'c1', {20013: 'sec'}, cod='C1', cre=od('2049-03-01 10:00'),"
                                     " mod=od('2024-02-01 10:30'))\n"
                                     "db.add('CLA', 'ca', cod='CA', cre=od('2024-01-15 09:00'),"
                                     " mod=od('2049-03-01 10:00'))\n"
                                     "db.add('CLA', 'cb', cod='CB', cre=od('2049-03-01 10:00'),"
                                     " mod=od('2050-12-31 23:00'))\n");
  ConverterFixture fixture(db, {StandIn()});
  const StepOutcome run = RunSteps({1, 3});
  ASSERT_EQ(run.error, kNoError) << run.log;
  struct Case {
    const char* message;
    // Null where the rows were already compared: the query of the CA case returns CB's row too, so
    // the two CB cases check their messages alone.
    const char* query;
    TextLines rows;
  } cases[] = {
      {"\nDate out of range in DBHOR (creationDate) [C1]",
       "SELECT CODE, CREATIONDATE, MODIFICATIONDATE FROM M_CALENDAR",
       {"C1|1986-01-01 00:00:00|2024-02-01 10:30:00"}},
      {"\nDate out of range in DBCLA (modificationDate) [CA]",
       "SELECT CODE, CREATIONDATE, MODIFICATIONDATE FROM M_SETUPCLASS ORDER BY CODE",
       {"CA|2024-01-15 09:00:00|1986-01-01 00:00:00", "CB|1986-01-01 00:00:00|1986-01-01 00:00:00"}},
      {"\nDate out of range in DBCLA (creationDate) [CB]", nullptr, {}},
      {"\nDate out of range in DBCLA (modificationDate) [CB]", nullptr, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Occurrences(run.log, std::string(c.message) + kDateWasSet), 1u) << c.message << "\n" << run.log;
    if (c.query) {
      EXPECT_EQ(Rows(fixture.Target(), c.query), c.rows) << c.query;
    }
  }
  // One message for C1, one for CA and two for CB make four. A fifth would mean that a valid date
  // was reported as well.
  EXPECT_EQ(Occurrences(run.log, "\nDate out of range in"), 4u) << run.log;
}

}  // namespace
}  // namespace duvodutest

}  // namespace duvodu
