// The facades' reads of other old records than the current one: each leaves
// the current record current, so no converter keeps it by hand.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ConverterIds.h"
#include "ConverterWalks.h"
#include "ElementCodes.h"
#include "KvErrorOf.h"
#include "OldDb.h"
#include "OldRecord.h"
#include "OldSchema.h"
#include "Progress.h"
#include "Notes.h"

namespace duvodu {

using duvodutest::OldDb;
using namespace oldrec;

namespace {

// The nth record of the type in slot order (0 the first).
db_address NthOf(int32_t recordType, int n = 0) {
  // Stays 0 when there are n or fewer records of the type, so callers check for 0 before using the
  // address.
  db_address found = 0;
  ForEachRecord(recordType, [&](OldRecord& r) {
    // The walk has no early end: n falls by one for each record, matches at 0 once and is negative
    // from then on, so later records cannot replace the one found.
    if (n-- == 0) found = r.Address();
  });
  return found;
}

TEST(CurrentRecord, EveryReadOfAnotherRecordLeavesTheCurrentOne) {
  const OldDb db = OldDb::Sample("happy");
  // Keeps the database open for the whole test, since each read below goes through it.
  auto open = db.Open();
  const db_address step = NthOf(kDbbts);
  const db_address otherStep = NthOf(kDbbts, 3);
  const db_address downTime = NthOf(kDbart);
  const db_address transaction = NthOf(kDbtrn);
  // A 0 here would mean that the sample lacks the record, and the cases would then fail for a
  // reason that has nothing to do with the current record.
  ASSERT_NE(step, 0u);
  ASSERT_NE(otherStep, 0u);
  ASSERT_NE(downTime, 0u);
  ASSERT_NE(transaction, 0u);
  MakeCurrent(step);
  const OldRecord stepRecord = OldRecord::ReadCurrent(kDbbts);
  // The line item is taken from the step itself, so the OwnerAddr case, which names no record and
  // works on the current one, has a known answer.
  const db_address lineItem = stepRecord.Owner(kSetLineItemSteps);
  ASSERT_NE(lineItem, 0u);

  // Each case reads some other record in its own way. Most check their result as well, so that a
  // read that does nothing does not pass for one that leaves the current record alone.
  struct Case {
    const char* read;
    std::function<void()> run;
  } cases[] = {
      {"Peek", [&] { EXPECT_EQ(OldRecord::Peek(lineItem).Type(), kDbitm); }},
      {"Owner", [&] { EXPECT_EQ(OldRecord::Peek(downTime).Owner(kSetResourceDownTimes) != 0, true); }},
      {"RequiredOwner", [&] { OldRecord::Peek(downTime).RequiredOwner(kSetResourceDownTimes, "Down time"); }},
      {"OwnerOf", [&] { OwnerOf(lineItem, kSetProcessLineItems); }},
      {"OwnerAddr", [&] { EXPECT_EQ(OwnerAddr(kSetLineItemSteps), lineItem); }},
      {"ElementCode", [&] { EXPECT_FALSE(OldRecord::Peek(transaction).ElementCode().empty()); }},
      {"GetElementCode of an unknown address", [&] { EXPECT_EQ(GetElementCode(0), nullptr); }},
      {"FirstByKey", [&] { EXPECT_NE(FirstByKey(dbsys::kIdtsysField), 0u); }},
      {"ForEachMember",
       [&] { ForEachMember(lineItem, kSetLineItemTransactions, [&](OldRecord&) { OldRecord::Peek(downTime); }); }},
      {"ForEachRecord", [&] { ForEachRecord(kDbart, [](OldRecord&) {}); }},
      {"ForEachRecordByKey", [&] { ForEachRecordByKey(dbsys::kIdtsysField, kDbsys, [](OldRecord&) {}); }},
      {"NoteLinesOf",
       [&] { EXPECT_EQ(NoteLinesOf(duvodutest::CurrentTestRun(), otherStep, dbbts::kNotbtsField).size(), 1u); }},
      {"CountRecords", [&] { EXPECT_GT(CountRecords(kDbart), 0); }},
  };
  for (const Case& c : cases) {
    // Set again before each case, so that one read that moves the current record fails under its
    // own name and does not spoil the cases after it.
    MakeCurrent(step);
    c.run();
    EXPECT_EQ(CurrentAddress(), step) << c.read;
  }
  // A walk from an owner the database does not hold ends the run.
  EXPECT_NE(
      ErrorOf([] { ForEachMember(0, kSetLineItemSteps, [](OldRecord&) {}); }).find("Unable to make the old record"),
      std::string::npos);
}

}  // namespace

}  // namespace duvodu
