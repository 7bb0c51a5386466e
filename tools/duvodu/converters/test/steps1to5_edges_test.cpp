// Old databases with one defect each, and an empty one: what steps 1 to 5
// make of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Calendars.h"
#include "OldRecord.h"
#include "Resources.h"
#include "Notes.h"
#include "SQLConnection.h"
#include "SetupClasses.h"
#include "SetupDurations.h"
#include "StepRuns.h"
#include "ConverterFixture.h"

namespace duvodu {

namespace duvodutest {

namespace {

// Most checks here feed a small database to chosen steps and read the error text, the log or the
// console line that the run leaves behind.
class Steps1To5Edges : public ConverterTest {};
DUVODU_ON_BOTH_STANDINS(Steps1To5Edges);

TEST_P(Steps1To5Edges, AnEmptyDatabaseGetsTheDefaultRowsAndSummariesOfNothing) {
  // Step 2 runs without a single old resource, which shows that the default area, department and
  // work center do not depend on finding one.
  ConverterFixture fixture(OldDb::Sample("empty"), {StandIn()});
  const StepOutcome run = RunSteps({2});
  ASSERT_EQ(run.error, kNoError);
  for (const char* table : {"M_AREA", "M_DEPARTMENT", "M_WORKCENTER"})
    EXPECT_EQ(fixture.Target().Count(table), 1) << table;
  EXPECT_EQ(fixture.Target().Count("M_RESOURCE"), 0);
  // Summary lines must appear with a count of 0 and not be dropped when there was nothing to
  // convert.
  for (const char* line :
       {"-            Resource :        0", "-            RscModel :        0", "-         RscDownTime :        0",
        "-             Allowed :        0", "-              Denied :        0"})
    EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.log;
  // Nothing counted: the console line stays at 0 per cent.
  EXPECT_NE(run.console.find("Processing DBRSC (  0%)"), std::string::npos) << run.console;
  // Five backspaces are as long as "  0%)", the part of the console text after the opening
  // bracket. Finding them would mean that the percentage had been redrawn.
  EXPECT_EQ(run.console.find("\b\b\b\b\b"), std::string::npos);
}

// Each step stops at its own defect, so one database carries the defects of
// different steps and every row runs only the steps up to its own.
TEST_P(Steps1To5Edges, ADefectEndsTheRunWithItsText) {
  // The calendar has no section, the resource has type 3 and the class has gradation 3. Rows pick
  // their steps: the resource case runs step 2 alone, so the lost calendar of step 1 does not end
  // it first.
  const OldDb first = OldDb::FromPython("empty",
                                        "db.add('HOR', 'h', cod='CAL-LOST')\n"
                                        "db.add('RSC', 'r', cod='R', typ=3, mdl=0)\n"
                                        "db.add('CLA', 'c', cod='C', grd=3)\n");
  // Here a workshift has no calendar, a resource marked as a model has type -1, and a class reset
  // is linked through set 20008 but not through 20007.
  const OldDb second = OldDb::FromPython("empty",
                                         "db.add('QRT', 'q')\n"
                                         "db.add('RSC', 'm', cod='M', typ=-1, mdl=1)\n"
                                         "db.add('CLA', 'c', cod='C')\n"
                                         "db.add('CPS', 'x', {20008: 'c'})\n");
  // Relation type 4 stops step 2, while the setup without a class stops step 4. Its row runs step
  // 3 first, which has to get through class C without an error.
  const OldDb third = OldDb::FromPython("empty",
                                        "db.add('RSC', 'a', cod='A'); db.add('RSC', 'b', cod='B')\n"
                                        "db.add('RRC', 'x', {20019: 'a', 20020: 'b'}, typ=4)\n"
                                        "db.add('CLA', 'c', cod='C'); db.add('AJS', 's', cod='S-LOST')\n");
  // Type -1 is the other side of the range: with 4 above, both neighbours of the relation types 0
  // to 3 are tried.
  const OldDb fourth = OldDb::FromPython("empty",
                                         "db.add('RSC', 'a', cod='A'); db.add('RSC', 'b', cod='B')\n"
                                         "db.add('RRC', 'x', {20019: 'a', 20020: 'b'}, typ=-1)\n");
  struct Case {
    const char* defect;
    // A reference, because several rows share a database. The four databases are declared before
    // the table and outlive it.
    const OldDb& db;
    std::vector<int32_t> steps;
    const char* text;
  } cases[] = {
      {"calendar in no section",
       first,
       {1},
       "Calendar: record not connected through set 20013 \r\n\r\nUlv_4 elem. code: CAL-LOST"},
      {"resource type 3", first, {2}, "Invalid RscType : 3"},
      {"gradation type 3",
       first,
       {3},
       "Setup class upgrade. Gradation type invalid:  3. Source database may be corrupted."},
      {"workshift of no calendar", second, {1}, "Workshift: record not connected through set 20015"},
      {"model type -1", second, {2}, "Invalid RscModelType : -1"},
      {"class reset with one class", second, {3}, "Class reset: record not connected through set 20007"},
      {"relation type 4", third, {2}, "rrc.typrrc : 4"},
      {"setup of no class",
       third,
       {3, 4},
       "Setup: record not connected through set 20009 \r\n\r\nUlv_4 elem. code: S-LOST"},
      {"relation type -1", fourth, {2}, "rrc.typrrc : -1"},
  };
  for (const Case& c : cases) {
    ConverterFixture fixture(c.db, {StandIn()});
    const StepOutcome run = RunSteps(c.steps);
    // A search and not an equality, so the error may hold more text around the expected part.
    EXPECT_NE(run.error.find(c.text), std::string::npos) << c.defect << ": " << run.error;
  }
}

// The value mappers over record bytes: every known old value and the first
// unknown one on either side.
TEST(Steps1To5Mappers, OldCodesMapOrEndTheRun) {
  // Builds a record that is zero but for one 32-bit value at the given offset, lowest byte first:
  // 3 becomes 03 00 00 00 and -1 becomes FF FF FF FF. The cast to unsigned comes before the shift
  // so that negative values split into plain bytes.
  const auto record = [](int32_t type, size_t offset, int32_t value) {
    std::vector<unsigned char> bytes(offset + 8, 0);
    for (int k = 0; k < 4; ++k) bytes[offset + k] = static_cast<unsigned char>(static_cast<uint32_t>(value) >> (8 * k));
    return OldRecord(type, bytes);
  };
  struct Case {
    const char* mapper;
    // Wraps the mapper with its own record type and offset, so the loop can pass plain numbers.
    // The two resource mappers read the same place, byte 180 of type 10019, and differ in their
    // error text.
    std::function<int32_t(int32_t)> map;
    // Pairs of old and new value. Gradation moves up by one (0 to 1, 2 to 3), while the resource
    // and model types keep their numbers.
    std::vector<std::pair<int32_t, int32_t>> known;
    std::vector<int32_t> unknown;
    const char* text;
  } cases[] = {
      {"gradation",
       [&](int32_t v) { return MapGradationType(record(10011, 96, v)); },
       {{0, 1}, {1, 2}, {2, 3}},
       {-1, 3},
       "Setup class upgrade. Gradation type invalid:  %d. Source database may be corrupted."},
      {"resource type",
       [&](int32_t v) { return MapRscType(record(10019, 180, v)); },
       {{0, 0}, {1, 1}, {2, 2}},
       {-1, 3},
       "Invalid RscType : %d"},
      {"model type",
       [&](int32_t v) { return MapRscModelType(record(10019, 180, v)); },
       {{0, 0}, {1, 1}, {2, 2}},
       {-1, 3},
       "Invalid RscModelType : %d"},
  };
  for (const Case& c : cases) {
    for (const auto& [old, mapped] : c.known) EXPECT_EQ(c.map(old), mapped) << c.mapper << " " << old;
    for (int32_t old : c.unknown) {
      std::string expected = c.text;
      // The text must contain %d, since replacing at a position that was not found would throw.
      // For -1, "Invalid RscType : %d" becomes "Invalid RscType : -1".
      expected.replace(expected.find("%d"), 2, std::to_string(old));
      // An unknown value ends the run instead of returning a number, so the call goes through
      // RunCaptured, which hands back the error text. Here the whole text has to match.
      const StepOutcome run = RunCaptured([&] { c.map(old); });
      EXPECT_EQ(run.error, expected) << c.mapper;
    }
  }
}

}  // namespace
}  // namespace duvodutest

}  // namespace duvodu
