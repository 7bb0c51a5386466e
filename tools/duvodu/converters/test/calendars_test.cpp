#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Calendars.h"
#include "SQLConnection.h"
#include "ConverterWalks.h"
#include "ExecPoint.h"
#include "IdMap.h"
#include "ConverterFixture.h"
#include "StepRuns.h"

namespace duvodu {

namespace duvodutest {

namespace {

// Moments stored out of order and interleaved between workshifts; calendars
// stored out of the order of their codes; a code used twice.
const char* const kCalendars = R"(
od = describe.od
db.add('SEC', 'sec', cod='A')
db.add('SEC', 'sec_neg', cod='\xc8')
db.add('HOR', 'c_odd', {20013: 'sec'}, cod='C-ODD', cre=od('2024-01-15 09:00'), mod=od('2024-02-01 10:30'))
db.add('HOR', 'c_day', {20013: 'sec'}, cod='C-DAY', cre=1, mod=od('2024-07-15 10:30'), note='Day\nshifts')
db.add('HOR', 'c_neg', {20013: 'sec_neg'}, cod='C-NEG', cre=od('2024-01-15 09:00'), mod=od('2024-02-01 10:30'))
db.add('HOR', 'c_twin', {20013: 'sec'}, cod='C-DAY', cre=od('2024-01-15 09:00'), mod=od('2024-02-01 10:30'))
db.add('QRT', 'w_day', {20015: 'c_day'})
db.add('QRT', 'w_neg', {20015: 'c_neg'})
db.add('QRT', 'w_empty', {20015: 'c_odd'})
db.add('QRT', 'w_odd', {20015: 'c_odd'})
db.add('MMT', None, {20014: 'w_day'}, dat=od('2024-07-15 13:00'))
db.add('MMT', None, {20014: 'w_neg'}, dat=od('2024-03-04 10:00'))
db.add('MMT', None, {20014: 'w_day'}, dat=od('2024-07-15 08:00'))
db.add('MMT', None, {20014: 'w_odd'}, dat=od('2024-03-04 14:00'))
db.add('MMT', None, {20014: 'w_day'}, dat=od('2024-07-15 17:00'))
db.add('MMT', None, {20014: 'w_neg'}, dat=-5)
db.add('MMT', None, {20014: 'w_odd'}, dat=od('2024-03-04 08:00'))
db.add('MMT', None, {20014: 'w_day'}, dat=od('2024-07-15 12:00'))
db.add('MMT', None, {20014: 'w_odd'}, dat=od('2024-03-04 12:00'))
)";

// The calendars converted once per stand-in, under Paris time.
struct CalendarsConverted {
  // The zone is set before the run because the step converts dates under it. It belongs to the
  // process, so it stays in force until the suite's teardown.
  explicit CalendarsConverted(Flavour flavour) : fixture(OldDb::FromPython("empty", kCalendars), {flavour}) {
    // The target's unique code index would refuse the second C-DAY; the
    // step converts both where the target allows it.
    fixture.Target().Execute("DROP INDEX CODECALENDAR_A");
    SetZone("Europe/Paris");
    run = Run();
  }
  // Deletes periods before workshifts, workshifts before calendars and calendars before notes, so
  // no row is left pointing at a deleted one on the way.
  void ClearTables() {
    fixture.Target().Connection().Rollback();  // what a failed run left open
    for (const char* table : {"M_PERIOD", "M_WORKSHIFT", "M_CALENDAR", "M_NOTE"})
      fixture.Target().Execute(std::string("DELETE FROM ") + table);
  }
  // Makes the step repeatable. The restart is needed between runs: with a saved point of 1 the
  // step would do nothing, and the zone test looks for calendar id 1 again after each run.
  StepOutcome Run() {
    ClearTables();
    fixture.Restart();
    return RunCaptured(1);
  }
  ConverterFixture fixture;
  StepOutcome run;
};

class Calendars : public ConverterSuite<CalendarsConverted> {
 protected:
  // Puts the process back to UTC after the suite's state is gone, so later tests do not inherit
  // Paris time.
  static void TearDownTestSuite() {
    ConverterSuite::TearDownTestSuite();
    SetZone("UTC");
  }
  static TestTarget& Target() { return Suite().fixture.Target(); }
  static const StepOutcome& Converted() { return Suite().run; }

  // Workshifts (start, end) and periods (start, end) of a calendar's code,
  // in id order.
  static std::vector<std::string> Shifts(const std::string& code) {
    return Rows(Target(),
                "SELECT w.STARTDATE, w.ENDDATE FROM M_WORKSHIFT w JOIN M_CALENDAR c ON c.CALENDARID = w.CALENDARID"
                " WHERE c.CODE = '" +
                    code + "' ORDER BY w.WORKSHIFTID");
  }
  // Unlike the workshifts, periods are ordered by their start and not by id.
  static std::vector<std::string> Periods(const std::string& code) {
    return Rows(Target(),
                "SELECT p.STARTDATE, p.ENDDATE FROM M_PERIOD p JOIN M_WORKSHIFT w ON w.WORKSHIFTID = p.WORKSHIFTID"
                " JOIN M_CALENDAR c ON c.CALENDARID = w.CALENDARID WHERE c.CODE = '" +
                    code + "' ORDER BY p.STARTDATE");
  }
};
DUVODU_ON_BOTH_STANDINS(Calendars);

// An odd count leaves the latest moment alone. {14, 8, 12} sorts to 8, 12, 14: 8 and 12 form a
// period, 14 is lone, and paired is 2 because it counts moments, not pairs.
TEST(CalendarMoments, PairsFormPeriodsAndALoneLastMomentIsLeftOut) {
  struct Case {
    std::vector<int32_t> stored;
    std::vector<int32_t> sorted;
    size_t paired;
    bool lone;
  } cases[] = {
      {{13, 8, 17, 12}, {8, 12, 13, 17}, 4, false},
      {{9, 5}, {5, 9}, 2, false},
      {{14, 8, 12}, {8, 12, 14}, 2, true},
      {{7}, {7}, 0, true},
      {{}, {}, 0, false},
  };
  // The cases are taken by non-const reference because PairMoments sorts the vector it is given;
  // the next check reads that changed vector.
  for (Case& c : cases) {
    const MomentPairs pairs = PairMoments(c.stored);
    EXPECT_EQ(c.stored, c.sorted);
    EXPECT_EQ(pairs.paired, c.paired) << c.sorted.size() << " moments";
    EXPECT_EQ(pairs.lone, c.lone) << c.sorted.size() << " moments";
  }
}

// Stored as 13, 8, 17, 12, the moments give periods 8 to 12 and 13 to 17 and one workshift from 8
// to 17. Ends are written one second after the stored moment, so 17:00 becomes 17:00:01, while
// starts stay as they are.
TEST_P(Calendars, MomentsSortIntoOneWorkshiftAndItsPeriods) {
  ASSERT_EQ(Converted().error, kNoError);
  // Both calendars coded C-DAY are converted; only the first has moments.
  EXPECT_EQ(Shifts("C-DAY"), (std::vector<std::string>{"2024-07-15 08:00:00|2024-07-15 17:00:01"}));
  EXPECT_EQ(Periods("C-DAY"), (std::vector<std::string>{"2024-07-15 08:00:00|2024-07-15 12:00:01",
                                                        "2024-07-15 13:00:00|2024-07-15 17:00:01"}));
  EXPECT_EQ(Target().Count("M_CALENDAR"), 4);
}

// Ids follow the codes, so C-NEG gets 3 and C-ODD gets 4. The section is its letter as a signed
// byte: 'A' gives 65 and 0xC8 gives 200 - 256 = -56.
TEST_P(Calendars, CalendarsFollowTheirCodesAndKeepTheirSectionNoteAndDates) {
  ASSERT_EQ(Converted().error, kNoError);
  // Key order of the codes, not slot order (C-ODD is stored first).
  EXPECT_EQ(Rows(Target(), "SELECT CALENDARID, CODE, SECTION FROM M_CALENDAR ORDER BY CALENDARID"),
            (std::vector<std::string>{"1|C-DAY|65", "2|C-DAY|65", "3|C-NEG|-56", "4|C-ODD|65"}));
  // A single calendar has a note, so the join returns one row. The note comes back with a line
  // break added at its end.
  EXPECT_EQ(Rows(Target(),
                 "SELECT c.CREATIONDATE, c.MODIFICATIONDATE, n.NOTE FROM M_CALENDAR c JOIN M_NOTE n"
                 " ON n.NOTEID = c.NOTEID"),
            (std::vector<std::string>{"1986-01-01 00:00:00|2024-07-15 10:30:00|Day\nshifts\n"}));
  // Every calendar's id is findable under its old address.
  int found = 0;
  // Id and code are queried together, so an address mapped to another calendar's id fails unless
  // the codes are equal. The count after the walk catches a walk that visits too few records.
  ForEachRecord(oldrec::kDbhor, [&](OldRecord& calendar) {
    const SQLId id = LookupNewId(calendar.Address(), IdKind::kPrimary);
    EXPECT_EQ(Target().QueryValue("SELECT COUNT(*) FROM M_CALENDAR WHERE CALENDARID = " + std::to_string(id.value) +
                                  " AND CODE = '" +
                                  calendar.RawText(oldrec::dbhor::kCodhor, oldrec::dbhor::kCodhorSize) + "'"),
              "1");
    ++found;
  });
  EXPECT_EQ(found, 4);
}

// The -5 sorts before 10:00 and so starts both the workshift and its period. The message must
// still appear once, and both rows get the replacement date.
TEST_P(Calendars, ANegativeFirstMomentIsReportedOnceAndStartsIn1986) {
  ASSERT_EQ(Converted().error, kNoError);
  EXPECT_EQ(Occurrences(Converted().log, "Date out of range"), 1u) << Converted().log;
  EXPECT_NE(Converted().log.find("\nDate out of range in DBHOR (startDate) [workshift in calendar:C-NEG]"
                                 "\nDate was set to Jan 1st 1986 00:00:00"),
            std::string::npos)
      << Converted().log;
  EXPECT_EQ(Shifts("C-NEG"), (std::vector<std::string>{"1986-01-01 00:00:00|2024-03-04 10:00:01"}));
  EXPECT_EQ(Periods("C-NEG"), (std::vector<std::string>{"1986-01-01 00:00:00|2024-03-04 10:00:01"}));
}

// C-ODD has one workshift with no moments and one with 8:00, 12:00 and 14:00. The 14:00 has no
// partner, so the workshift ends at 12:00:01 like its period and does not stretch to the lone
// moment.
TEST_P(Calendars, EmptyAndOddWorkshiftsAreReportedAndNeverReadPast) {
  ASSERT_EQ(Converted().error, kNoError);
  EXPECT_NE(Converted().log.find("Workshift without moments left out [workshift in calendar:C-ODD]"), std::string::npos)
      << Converted().log;
  EXPECT_NE(Converted().log.find("Unpaired last moment left out [workshift in calendar:C-ODD]"), std::string::npos);
  // The empty one has no row; the odd one ends at its last paired moment.
  EXPECT_EQ(Shifts("C-ODD"), (std::vector<std::string>{"2024-03-04 08:00:00|2024-03-04 12:00:01"}));
  EXPECT_EQ(Periods("C-ODD"), (std::vector<std::string>{"2024-03-04 08:00:00|2024-03-04 12:00:01"}));
}

// The workshift figure counts records, including the empty one that got no row. The periods are
// those written: two for C-DAY and one each for C-NEG and C-ODD.
TEST_P(Calendars, SummariesCountCalendarsWorkshiftRecordsAndPeriodsWritten) {
  ASSERT_EQ(Converted().error, kNoError);
  for (const char* line :
       {"-            Calendar :        4", "-           WorkShift :        4", "-              Period :        4"})
    EXPECT_NE(Converted().log.find(line), std::string::npos) << line << "\n" << Converted().log;
  EXPECT_EQ(GetExecPoint(), 1);
}

// The dates fall in January and July, so a shift by the zone's winter or summer offset would show.
// The new outcome stays local, so Converted() still gives the first run, and the loop ends in
// Paris time, the zone the suite began with.
TEST_P(Calendars, OldDatesKeepTheirWallClockInEveryZone) {
  for (const char* zone : {"UTC", "Europe/Paris"}) {
    SetZone(zone);
    const StepOutcome again = Suite().Run();
    ASSERT_EQ(again.error, kNoError) << zone;
    EXPECT_EQ(Target().QueryValue("SELECT CREATIONDATE FROM M_CALENDAR WHERE CALENDARID = 1"), "1986-01-01 00:00:00")
        << zone;
    EXPECT_EQ(Shifts("C-DAY"), (std::vector<std::string>{"2024-07-15 08:00:00|2024-07-15 17:00:01"})) << zone;
  }
}

// Sets the point by hand to stand for a finished step 1. The step must then return without a row,
// a log line or console output.
TEST_P(Calendars, ASavedPointOfOneReadsAndWritesNothing) {
  const long long before = Target().Count("M_CALENDAR");
  SetExecPoint(1);
  const StepOutcome skipped = RunCaptured(1);
  EXPECT_EQ(skipped.error, kNoError);
  EXPECT_EQ(skipped.log, "");
  EXPECT_EQ(skipped.console, "");
  EXPECT_EQ(Target().Count("M_CALENDAR"), before);
}

// The tables are emptied before the index is created, because the two C-DAY rows already there
// would make its creation fail. The second clearing rolls back what the failed run left open
// before the index is dropped again. The checks come last, after the shared database is back
// without the index.
TEST_P(Calendars, ARefusedDuplicateCodeEndsTheRunNamingTheCalendar) {
  Suite().ClearTables();
  Target().Execute("CREATE UNIQUE INDEX CODECALENDAR_A ON M_CALENDAR (CODE)");
  const StepOutcome refused = Suite().Run();
  Suite().ClearTables();
  Target().Execute("DROP INDEX CODECALENDAR_A");
  EXPECT_NE(refused.error.find("Ulv_4 elem. code: C-DAY"), std::string::npos) << refused.error;
  // A step that failed must not save its point, or a resume would skip the calendars.
  EXPECT_NE(GetExecPoint(), 1);
}

}  // namespace
}  // namespace duvodutest

}  // namespace duvodu
