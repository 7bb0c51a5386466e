// The canonical dump of a target: the same rows under another numbering
// compare equal; a changed value, a reference to another row, a dangling
// reference are found; the run's current dates are left out.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "TargetSnapshot.h"
#include "TestTarget.h"

namespace duvodu {

using duvodutest::DanglingReferences;
using duvodutest::SnapshotOptions;
using duvodutest::TargetSnapshot;
using duvodutest::TestTarget;

namespace {

// The text has the form of the dates Fill inserts. An offset of -3600 gives a run one hour older,
// which the snapshot must still read as the current time.
std::string LocalNowText(int offsetSeconds = 0) {
  const std::time_t t = std::time(nullptr) + offsetSeconds;
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Two calendars with their notes and work shifts, a period each, and an item
// and its process naming each other; ids from `id` (a numbering).
void Fill(const TestTarget& target, const std::function<int(int)>& id, const std::string& now,
          const std::string& dayNote = "Day\\n") {
  auto exec = [&](const std::string& sql) { target.Execute(sql); };
  // Note 2 goes in before note 1, and likewise the calendars below, so the order of insertion
  // differs from the order of the plain ids.
  exec("INSERT INTO M_NOTE (NOTEID, NOTE, NOTELENGTH) VALUES (" + std::to_string(id(2)) + ", 'Night', 5)");
  exec("INSERT INTO M_NOTE (NOTEID, NOTE, NOTELENGTH) VALUES (" + std::to_string(id(1)) + ", '" + dayNote + "', 4)");
  for (int c : {2, 1})
    exec("INSERT INTO M_CALENDAR (CALENDARID, NOTEID, CODE, CREATIONDATE, MODIFICATIONDATE, SECTION) VALUES (" +
         std::to_string(id(c)) + ", " + std::to_string(id(c)) + ", 'CAL" + std::to_string(c) +
         "', '2024-01-15 09:00:00', '" + now + "', 65)");
  // Three shifts, two of them alike but for their calendar.
  const int shifts[][2] = {{1, 1}, {2, 1}, {3, 2}};
  // With Plain the shifts get the ids 11, 12 and 13, with Renumbered 103, 96 and 89. Shifts 2 and
  // 3 have the same dates, so only the calendar each refers to tells them apart in a dump without
  // ids.
  for (const auto& [shift, calendar] : shifts) {
    const std::string day = shift == 1 ? "04" : "05";
    exec("INSERT INTO M_WORKSHIFT (WORKSHIFTID, CALENDARID, STARTDATE, ENDDATE) VALUES (" +
         std::to_string(id(shift) + 10) + ", " + std::to_string(id(calendar)) + ", '2024-03-" + day +
         " 08:00:00', '2024-03-" + day + " 17:00:01')");
    // A period is given no id of its own; the shift it names and its dates are what identifies it.
    exec("INSERT INTO M_PERIOD (WORKSHIFTID, STARTDATE, ENDDATE) VALUES (" + std::to_string(id(shift) + 10) +
         ", '2024-03-" + day + " 08:00:00', '2024-03-" + day + " 12:00:01')");
  }
  // The item names process id(2) + 20 (22 with Plain, 106 with Renumbered) and the process names
  // the item back. Such a cycle means that a row cannot be described by spelling out its
  // references without end.
  exec("INSERT INTO M_ITEM (ITEMID, CODE, ONHANDQTY, PROCESSID) VALUES (" + std::to_string(id(1)) +
       ", 'I-BIKE', 2.5, " + std::to_string(id(2) + 20) + ")");
  exec("INSERT INTO M_PROCESS (PROCESSID, ITEMID, CODE) VALUES (" + std::to_string(id(2) + 20) + ", " +
       std::to_string(id(1)) + ", 'P-BIKE')");
}

int Plain(int n) { return n; }
// Turns the order round as well as changing the numbers: 1, 2, 3 become 93, 86, 79. A dump that
// sorted by id would list the rows in another order and fail the comparison.
int Renumbered(int n) { return 100 - 7 * n; }

struct Made {
  TargetSnapshot snapshot;
  std::vector<std::string> dangling;
};

// Both results are read while the target still lives and are returned as values, so a Made can be
// compared after its target has ended. The options reach the snapshot alone, not the search for
// dangling references.
Made Make(TestTarget::Flavour flavour, const std::function<void(const TestTarget&)>& fill,
          const SnapshotOptions& options = {}) {
  TestTarget target(flavour);
  fill(target);
  return {TargetSnapshot::Read(target.MainFile(), options), DanglingReferences(target.MainFile())};
}

// The base is built once for a suite, as filling a target is repeated work, and tests must only
// read it. SnapshotChange inherits this set-up, so googletest builds a base anew for that suite
// and the shared pointer is overwritten after the earlier delete.
class Snapshot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    base_ = new Made(Make(TestTarget::Flavour::SqlServer, [](const TestTarget& t) { Fill(t, Plain, LocalNowText()); }));
  }
  static void TearDownTestSuite() { delete base_; }
  static Made* base_;
};
Made* Snapshot::base_ = nullptr;

// The 12 extra lines are the rows of Fill: 2 notes, 2 calendars, 3 shifts, 3 periods, 1 item and 1
// process.
TEST_F(Snapshot, OtherNumberingAndOtherCurrentTimeGiveTheSameSnapshot) {
  const Made renumbered =
      Make(TestTarget::Flavour::SqlServer, [](const TestTarget& t) { Fill(t, Renumbered, LocalNowText(-3600)); });
  EXPECT_EQ(base_->snapshot.Diff(renumbered.snapshot), "");
  EXPECT_TRUE(base_->snapshot == renumbered.snapshot);
  // Beside the rows a fresh target holds (system parameters and the like).
  EXPECT_EQ(base_->snapshot.Lines().size(), TargetSnapshot::Read(TestTarget().MainFile()).Lines().size() + 12);
  EXPECT_TRUE(base_->dangling.empty());
  // The lines name the rows a reference leads to, not its number.
  EXPECT_NE(base_->snapshot.Text().find("\tCREATIONDATE=2024-01-15 09:00:00\t"), std::string::npos)
      << base_->snapshot.Text();
  EXPECT_NE(base_->snapshot.Text().find("MODIFICATIONDATE=now"), std::string::npos);
  // A reference is written with an arrow, as in "CALENDARID->", so a column name followed by "="
  // would mean that a raw id got into the text and that two numberings could not compare equal.
  for (const char* number : {"NOTEID=", "CALENDARID=", "WORKSHIFTID=", "ITEMID=", "PROCESSID="})
    EXPECT_EQ(base_->snapshot.Text().find(number), std::string::npos) << number;
}

// Each change differs from the base in one place only.
struct Change {
  // Also becomes the last part of the test's name, so it must be unique and hold only letters,
  // digits and underscores.
  const char* name;
  const char* sql;
  const char* diffNames;  // a text the diff holds
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

class SnapshotChange : public Snapshot, public ::testing::WithParamInterface<Change> {};

// The statement runs after a full Fill with plain ids, which is why the statements below can name
// rows by literal ids such as shift 11.
TEST_P(SnapshotChange, IsFound) {
  const Change change = GetParam();
  const Made changed = Make(TestTarget::Flavour::SqlServer, [&](const TestTarget& t) {
    Fill(t, Plain, LocalNowText());
    t.Execute(change.sql);
  });
  const std::string diff = base_->snapshot.Diff(changed.snapshot);
  EXPECT_NE(diff, "");
  EXPECT_NE(diff.find(change.diffNames), std::string::npos) << diff;
  EXPECT_FALSE(base_->snapshot == changed.snapshot);
}

// The signs in the diff are seen from the base: "+" marks a row only the changed target has, "-" a
// row only the base has. The quantity case moves 2.5 by 0.0000001, so numbers must not be rounded
// to a few digits in the dump.
INSTANTIATE_TEST_SUITE_P(
    Changes, SnapshotChange,
    ::testing::Values(
        Change{"NoteText", "UPDATE M_NOTE SET NOTE = 'Night!' WHERE NOTEID = 2", "M_NOTE"},
        // A referenced row's change shows in the rows naming it too.
        Change{"ReferencedRowOfNoNaturalKey", "UPDATE M_NOTE SET NOTELENGTH = 6 WHERE NOTEID = 1", "M_CALENDAR"},
        Change{"ShiftMovedToTheOtherCalendar", "UPDATE M_WORKSHIFT SET CALENDARID = 2 WHERE WORKSHIFTID = 11",
               "M_WORKSHIFT"},
        Change{"PeriodMovedToAnotherShift", "UPDATE M_PERIOD SET WORKSHIFTID = 12 WHERE WORKSHIFTID = 11", "M_PERIOD"},
        Change{"OldDate", "UPDATE M_CALENDAR SET CREATIONDATE = '2024-01-15 09:00:01' WHERE CALENDARID = 1",
               "CREATIONDATE"},
        Change{"Quantity", "UPDATE M_ITEM SET ONHANDQTY = 2.5000001", "M_ITEM"},
        Change{"ExtraRow", "INSERT INTO M_PERIOD (WORKSHIFTID, STARTDATE) VALUES (13, '2024-03-05 08:00:00')",
               "+ M_PERIOD"},
        Change{"DroppedRow", "DELETE FROM M_PERIOD WHERE WORKSHIFTID = 13", "- M_PERIOD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Snapshot, DanglingReferencesAreNamedAndNullIsAllowed) {
  const Made dangling = Make(TestTarget::Flavour::SqlServer, [](const TestTarget& t) {
    Fill(t, Plain, LocalNowText());
    t.Execute("UPDATE M_CALENDAR SET NOTEID = NULL WHERE CALENDARID = 2");
    t.Execute("UPDATE M_WORKSHIFT SET CALENDARID = 9 WHERE WORKSHIFTID = 13");
  });
  // Comparing the whole vector also proves that calendar 2, whose note is now NULL, is not listed.
  EXPECT_EQ(dangling.dangling, std::vector<std::string>{"M_WORKSHIFT.CALENDARID=9: no M_CALENDAR.CALENDARID"});
  // A reference that leads nowhere has no row to describe it, so the snapshot keeps its raw number
  // behind a question mark.
  EXPECT_NE(base_->snapshot.Diff(dangling.snapshot).find("CALENDARID->?M_CALENDAR:9"), std::string::npos)
      << base_->snapshot.Diff(dangling.snapshot);
}

TEST_F(Snapshot, OracleEmptyTextEqualsNullWhenTold) {
  auto fill = [](const TestTarget& t) {
    Fill(t, Plain, LocalNowText());
    t.Execute("UPDATE M_ITEM SET DESCRIPTION = ''");
  };
  // Oracle stores an empty text as NULL while SQL Server keeps it, so the same load differs
  // between the two unless both snapshots are read with the option set.
  const Made sqlServer = Make(TestTarget::Flavour::SqlServer, fill, SnapshotOptions{true});
  const Made oracle = Make(TestTarget::Flavour::Oracle, fill, SnapshotOptions{true});
  EXPECT_EQ(sqlServer.snapshot.Diff(oracle.snapshot), "");
  // With the default options the empty text stays distinct from the base, where Fill never sets
  // DESCRIPTION.
  const Made strict = Make(TestTarget::Flavour::SqlServer, fill);
  EXPECT_NE(strict.snapshot.Diff(base_->snapshot), "");
  EXPECT_NE(strict.snapshot.Diff(base_->snapshot).find("DESCRIPTION=''"), std::string::npos);
}

TEST_F(Snapshot, DiffIsCutAtItsLimit) {
  const Made changed = Make(TestTarget::Flavour::SqlServer, [](const TestTarget& t) {
    Fill(t, Plain, LocalNowText());
    t.Execute("DELETE FROM M_PERIOD");
  });
  // Deleting all three periods makes three differences. With a limit of 2 the diff has two of them
  // and a closing line that counts the one left out, hence three line ends.
  const std::string diff = base_->snapshot.Diff(changed.snapshot, 2);
  EXPECT_EQ(std::count(diff.begin(), diff.end(), '\n'), 3) << diff;
  EXPECT_NE(diff.find("... 1 more\n"), std::string::npos) << diff;
}

}  // namespace

}  // namespace duvodu
