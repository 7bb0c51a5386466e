// The rules of steps 24 to 26 that need no database: the work-team table,
// the coded fields and the firm allocation recount.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FirmAllocations.h"
#include "KvErrorOf.h"
#include "OldRecord.h"
#include "Transactions.h"
#include "WorkTeamHistory.h"

namespace duvodu {

namespace {

// An entry from the work-team history, with the assignment flag off; its date decides against
// other history entries.
WorkTeamEntry History(int32_t resource, int32_t step, int32_t date) {
  return {SQLId(resource), SQLId(step), date, false};
}
// An entry for a current assignment, with the flag on; it outranks history whatever the dates.
WorkTeamEntry Assignment(int32_t resource, int32_t step, int32_t date) {
  return {SQLId(resource), SQLId(step), date, true};
}

// One update of the table: the entries before it, the entry offered, and the operation type the
// callback returns if it is asked.
struct TableCase {
  const char* name;
  std::vector<WorkTeamEntry> before;
  WorkTeamEntry entry;
  int32_t operationType;
  // {resource, step, date} per entry after the update.
  std::vector<std::vector<int32_t>> after;
};

// History gives way to a strictly later history date or to an assignment, and an assignment never
// gives way. A second assignment is added beside the first only for operation type 4 at the same
// date. In the split-entry case the scan passes the assignment of step 10 and then replaces the
// history of step 30, which leaves two entries, not three.
TEST(WorkTeamTable, FirstEntryOfTheResourceDecides) {
  const std::vector<TableCase> cases = {
      {"new resource appended", {History(1, 10, 100)}, History(2, 20, 50), 0, {{1, 10, 100}, {2, 20, 50}}},
      {"later history date wins", {History(1, 10, 100)}, History(1, 20, 200), 0, {{1, 20, 200}}},
      {"earlier history date loses", {History(1, 10, 100)}, History(1, 20, 50), 0, {{1, 10, 100}}},
      {"equal history date keeps the first", {History(1, 10, 100)}, History(1, 20, 100), 0, {{1, 10, 100}}},
      {"assignment replaces history whatever the date", {History(1, 10, 100)}, Assignment(1, 20, 5), 0, {{1, 20, 5}}},
      {"history never moves an assignment", {Assignment(1, 10, 100)}, History(1, 20, 900), 4, {{1, 10, 100}}},
      {"second assignment of a plain operation loses",
       {Assignment(1, 10, 100)},
       Assignment(1, 20, 100),
       0,
       {{1, 10, 100}}},
      {"split operation at another moment loses", {Assignment(1, 10, 100)}, Assignment(1, 20, 101), 4, {{1, 10, 100}}},
      {"split operation at the same moment goes beside",
       {Assignment(1, 10, 100)},
       Assignment(1, 20, 100),
       4,
       {{1, 10, 100}, {1, 20, 100}}},
      {"the scan goes on past a split entry",
       {Assignment(1, 10, 100), History(1, 30, 50)},
       Assignment(1, 20, 100),
       4,
       {{1, 10, 100}, {1, 20, 100}}},
      {"only the low 32 bits name the resource", {History(7, 10, 100)}, History(7, 20, 200), 0, {{7, 20, 200}}},
  };
  for (const TableCase& c : cases) {
    std::vector<WorkTeamEntry> table = c.before;
    int asked = 0;
    // The type is handed over as a callback so that it is fetched only when the rule needs it; the
    // counter shows whether it was.
    UpdateWorkTeamEntries(table, c.entry, [&] {
      ++asked;
      return c.operationType;
    });
    std::vector<std::vector<int32_t>> got;
    // The assignment flag is not compared, so a case tells its entries apart by step and date
    // alone.
    for (const WorkTeamEntry& e : table) got.push_back({e.resourceId.value, e.moStepId.value, e.date});
    EXPECT_EQ(got, c.after) << c.name;
    // The operation is read only for a second assignment.
    if (!c.entry.assignment || !c.before.front().assignment) {
      // Looking at the first entry is enough: each case has at least one, and none puts an
      // assignment after a history entry.
      EXPECT_EQ(asked, 0) << c.name;
    }
  }
}

// Builds a zero-filled record with 32-bit words at the given byte offsets, in the host's byte
// order. The copy is not bounds-checked, so an offset plus 4 must not exceed the size.
OldRecord Record(int32_t type, size_t size, std::vector<std::pair<size_t, int32_t>> words) {
  std::vector<unsigned char> bytes(size, 0);
  for (const auto& [offset, value] : words) std::memcpy(bytes.data() + offset, &value, sizeof value);
  return OldRecord(type, bytes);
}

TEST(LateStepCodes, TeamStatusAndTransactionTypeMapOrEndTheRun) {
  EXPECT_EQ(MapTeamStatus(Record(10049, 60, {{44, 0}})), 0);
  EXPECT_EQ(MapTeamStatus(Record(10049, 60, {{44, 1}})), 1);
  EXPECT_NE(ErrorOf([] {
              MapTeamStatus(Record(10049, 60, {{44, 2}}));
            }).find("HstWorkTeam upgrade. TeamStatus invalid: 2. Source database may be corrupted."),
            std::string::npos);

  // Indexed by the old type less one: old types 7 and 8 both read 5, from places 6 and 7.
  const int32_t expected[] = {0, 0, 1, 2, 3, 4, 5, 5, 6, 6, 7, 7, 8, 8};
  for (int32_t old = 1; old <= 14; ++old)
    EXPECT_EQ(MapTransactionType(Record(10029, 88, {{56, old}})), expected[old - 1]) << old;
  // 0 and 15 lie just outside the range 1 to 14.
  for (int32_t bad : {0, 15, -1})
    EXPECT_NE(ErrorOf([&] {
                MapTransactionType(Record(10029, 88, {{56, bad}}));
              }).find("Invalid TransactionType : " + std::to_string(bad)),
              std::string::npos);
}

TEST(LateStepCodes, ConsumptionTypeOnlyForTypesSevenAndEight) {
  struct Case {
    int32_t type, consumption, expected;
  };
  // Consumption values 0 to 2 pass through for types 7 and 8; another value, or another type,
  // gives -1 instead of ending the run.
  const Case cases[] = {{7, 0, 0}, {7, 1, 1}, {8, 2, 2}, {7, 3, -1}, {8, -1, -1}, {6, 1, -1}, {9, 1, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(TransactionConsumptionType(Record(10029, 88, {{56, c.type}, {44, c.consumption}})), c.expected)
        << c.type << "/" << c.consumption;
}

TEST(FirmAllocationSums, EveryTransactionOnceWithItsFirmQuantities) {
  // Transaction 3 consumes 2 and 3 and produces 4 (all firm); 5 only in a
  // temporary allocation; 9 in a firm-flag-2 one.
  std::vector<AllocationEntry> list = {{SQLId(3), 2.0, 1}, {SQLId(8), 2.0, 1}, {SQLId(5), 7.0, 0}, {SQLId(3), 7.0, 0},
                                       {SQLId(3), 3.0, 1}, {SQLId(9), 1.0, 2}, {SQLId(3), 4.0, 1}, {SQLId(8), 3.0, 1}};
  // The input is in no order, yet the sums come out by ascending id. Transaction 3 gets 2 + 3 + 4
  // = 9, without its temporary 7, and 8 gets 2 + 3 = 5. Transactions 5 and 9 have no quantity with
  // flag 1 but still appear, with 0.
  const auto sums = FirmAllocationSums(list);
  std::vector<std::pair<int32_t, double>> got;
  for (const auto& [id, sum] : sums) got.push_back({id.value, sum});
  const std::vector<std::pair<int32_t, double>> expected = {{3, 9.0}, {5, 0.0}, {8, 5.0}, {9, 0.0}};
  EXPECT_EQ(got, expected);
  std::vector<AllocationEntry> empty;
  EXPECT_TRUE(FirmAllocationSums(empty).empty());
}

}  // namespace

}  // namespace duvodu
