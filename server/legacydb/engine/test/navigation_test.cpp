// Record scans, reads, set moves and currency over the school database.
#include "engine_state.h"
#include "fixture.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace fixture;

namespace {

class NavigationTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    school.write(dir.path());
    ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
  }
  // Reopens on a changed school and makes class red the owner of set 0.
  void reopen_at_red(const School& changed) {
    trv_close();
    changed.write(dir.path());
    ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
    const db_address red = dba(0, 1);
    ASSERT_EQ(trv_set_current(&red, 0), 0);
    ASSERT_EQ(trv_owner_from_current(20000, 0), 0);
  }
  std::vector<db_address> scan(int type) {
    std::vector<db_address> out;
    for (int st = trv_record_first(type, 0); st == 0; st = trv_record_next(0)) out.push_back(current());
    return out;
  }
  School school;
};

TEST_F(NavigationTest, AddressesAndSlotPlacement) {
  db_address d = 0;
  trv_encode_dba(1, 3, &d);
  int file = 0;
  int32_t slot = 0;
  trv_decode_dba(d, &file, &slot);
  EXPECT_EQ(file, 1);
  EXPECT_EQ(slot, 3);
  // Slot 5 with 4 slots per page is the first slot of page 2.
  uint8_t* p = nullptr;
  ASSERT_EQ(trv::read_slot(dba(0, 5), &p), 0);
  trv::PageBuffer* page = nullptr;
  ASSERT_EQ(trv::get_page(0, 2, &page), 0);
  EXPECT_EQ(p, page->data.data() + 4);
  ASSERT_EQ(trv::read_slot(dba(0, 2), &p), 0);
  ASSERT_EQ(trv::get_page(0, 1, &page), 0);
  EXPECT_EQ(p, page->data.data() + 4 + 40);
}

TEST_F(NavigationTest, AddressChecks) {
  EXPECT_EQ(trv_check_dba(dba(0, 5)), 0);
  EXPECT_EQ(trv_check_dba(dba(0, 6)), -6);  // the file's next slot
  EXPECT_EQ(trv_check_dba(dba(0, 0)), -6);
  EXPECT_EQ(trv_check_dba(dba(2, 1)), -6);  // a key file
  EXPECT_EQ(trv_check_dba(dba(9, 1)), -6);  // no such file
  const db_address bad = dba(9, 1);
  EXPECT_EQ(trv_set_current(&bad, 0), -6);
  EXPECT_EQ(trv_member_from_dba(20000, &bad, 0), -6);
}

TEST_F(NavigationTest, RecordScanSkipsDeletedAndKeepsLockedRecords) {
  EXPECT_EQ(scan(10001), (std::vector<db_address>{dba(0, 1), dba(0, 2), dba(0, 4), dba(0, 5)}));
  EXPECT_EQ(scan(10002), (std::vector<db_address>{dba(1, 1), dba(1, 2), dba(1, 3), dba(1, 4)}));
  const db_address locked = dba(0, 4);
  ASSERT_EQ(trv_set_current(&locked, 0), 0);
  int type = 0;
  EXPECT_EQ(trv_current_type(&type, 0), 0);
  EXPECT_EQ(type, 10001);
  EXPECT_EQ(trv_record_first(10003, 0), -3);
}

TEST_F(NavigationTest, EmptyTypeKeepsTheEarlierScan) {
  EXPECT_EQ(trv_record_next(0), -46);
  ASSERT_EQ(trv_record_first(10001, 0), 0);
  EXPECT_EQ(trv_record_first(10000, 0), 2);
  EXPECT_EQ(trv_record_next(0), 0);
  EXPECT_EQ(current(), dba(0, 2));
}

TEST_F(NavigationTest, ReadingRecordsAndFields) {
  const db_address bob = dba(1, 2);
  ASSERT_EQ(trv_set_current(&bob, 0), 0);
  uint8_t rec[10];
  EXPECT_EQ(trv_read_record(rec, 9, 0), -49);
  ASSERT_EQ(trv_read_record(rec, sizeof rec, 0), 0);
  EXPECT_EQ(std::memcmp(rec, "bob\0\0\0\0\0\x0b\0", 10), 0);
  char name[8];
  ASSERT_EQ(trv_read_field(2000, name, sizeof name, 0), 0);
  EXPECT_STREQ(name, "bob");
  uint8_t key[12];
  ASSERT_EQ(trv_read_field(2002, key, sizeof key, 0), 0);
  EXPECT_EQ(Bytes(key, key + 12), School::age_name(11, "bob"));
  EXPECT_EQ(trv_read_field(1000, name, sizeof name, 0), -5);  // a class field
  EXPECT_EQ(trv_read_field(2003, name, sizeof name, 0), -5);  // no such field
}

TEST_F(NavigationTest, DeletedSlot) {
  const db_address gone = dba(0, 3);
  EXPECT_EQ(trv_set_current(&gone, 0), 6);
  EXPECT_EQ(current(), 0u);
  db_address d = 1;
  EXPECT_EQ(trv_current_dba(&d, 0), -7);
  EXPECT_EQ(trv_set_current(nullptr, 0), 0);
  uint8_t rec[12];
  EXPECT_EQ(trv_read_record(rec, sizeof rec, 0), -7);
}

TEST_F(NavigationTest, MemberScanEndsAndStartsAgain) {
  const db_address red = dba(0, 1);
  ASSERT_EQ(trv_set_current(&red, 0), 0);
  ASSERT_EQ(trv_owner_from_current(20000, 0), 0);
  ASSERT_EQ(trv_find_first(20000, 0), 0);
  EXPECT_EQ(current(), dba(1, 1));
  ASSERT_EQ(trv_find_next(20000, 0), 0);
  EXPECT_EQ(current(), dba(1, 2));
  EXPECT_EQ(trv_find_next(20000, 0), 1);
  EXPECT_EQ(current(), dba(1, 2));
  db_address m = 1;
  EXPECT_EQ(trv_member_dba(20000, &m, 0), -9);
  EXPECT_EQ(m, 0u);
  EXPECT_EQ(trv_find_next(20000, 0), 0);
  EXPECT_EQ(current(), dba(1, 1));
  ASSERT_EQ(trv_find_owner(20000, 0), 0);
  EXPECT_EQ(current(), red);
  EXPECT_TRUE(reports().empty());
}

TEST_F(NavigationTest, EmptyOccurrenceAndUnconnectedMember) {
  const db_address green = dba(0, 4), dan = dba(1, 4);
  ASSERT_EQ(trv_set_current(&green, 0), 0);
  EXPECT_EQ(trv_has_members(20000, 0), 1);
  ASSERT_EQ(trv_owner_from_current(20000, 0), 0);
  EXPECT_EQ(trv_find_first(20000, 0), 1);
  EXPECT_EQ(current(), green);
  ASSERT_EQ(trv_set_current(&dan, 0), 0);
  EXPECT_EQ(trv_is_connected(20000, 0), 1);
  EXPECT_EQ(trv_find_owner(20000, 0), -16);
  EXPECT_EQ(trv_member_from_current(20000, 0), -16);
  EXPECT_EQ(trv_has_members(20000, 0), -18);
}

TEST_F(NavigationTest, CurrencyMovesBetweenSets) {
  const db_address red = dba(0, 1), cid = dba(1, 3);
  // Different owner types: nothing changes.
  ASSERT_EQ(trv_set_current(&red, 0), 0);
  ASSERT_EQ(trv_owner_from_current(20000, 0), 0);
  EXPECT_EQ(trv_owner_from_owner(20001, 20000, 0), -18);
  db_address o = 0;
  EXPECT_EQ(trv_owner_dba(20001, &o, 0), -8);
  EXPECT_EQ(trv_owner_from_owner(20000, 20000, 0), 0);
  EXPECT_EQ(trv_member_from_dba(20000, &cid, 0), 0);
  EXPECT_EQ(trv_owner_dba(20000, &o, 0), 0);
  EXPECT_EQ(o, dba(0, 2));  // the member's owner became the owner currency
  EXPECT_EQ(trv_current_from_member(20000, 0), 0);
  EXPECT_EQ(current(), cid);
  EXPECT_EQ(trv_owner_from_member(20001, 20000, 0), 0);  // a pupil owns set 1
  EXPECT_EQ(trv_owner_from_member(20000, 20000, 0), -18);
  EXPECT_EQ(trv_member_from_owner(20000, 20001, 0), 0);
  EXPECT_EQ(trv_current_from_owner(20000, 0), 0);
  EXPECT_EQ(current(), dba(0, 2));
  EXPECT_EQ(trv_current_from_owner(20002, 0), -2);
  EXPECT_EQ(trv_find_first(20001, 0), 1);  // cid owns no member of set 1
  EXPECT_EQ(trv_free_locks(), 0);
}

TEST_F(NavigationTest, ChainAddressesAreCheckedAgain) {
  School s;
  s.add_pupil(2, "bob", 11, dba(0, 1), dba(1, 1), dba(7, 1));  // next member in no file
  reopen_at_red(s);
  ASSERT_EQ(trv_find_first(20000, 0), 0);
  const db_address before = current();
  // bob's own slot is refused for its link: he never becomes currency.
  EXPECT_EQ(trv_find_next(20000, 0), -6);
  EXPECT_EQ(current(), before);
}

// A chain back to an earlier member ends at the first step whose member
// does not name the one before it as its prior.
TEST_F(NavigationTest, CyclicChainEnds) {
  School s;
  s.add_pupil(2, "bob", 11, dba(0, 1), dba(1, 1), dba(1, 1));  // back to ann
  reopen_at_red(s);
  int st = trv_find_first(20000, 0), steps = 0;
  while (st == 0 && steps < 100) st = trv_find_next(20000, 0), ++steps;
  EXPECT_EQ(st, -19);
  EXPECT_EQ(steps, 2);
}

TEST_F(NavigationTest, NumberChecks) {
  EXPECT_EQ(trv_find_first(19999, 0), -2);
  EXPECT_EQ(trv_find_first(20002, 0), -2);
  EXPECT_EQ(trv_find_first(20000, 0), -8);
  EXPECT_EQ(trv_current_from_member(20000, 0), -9);
  EXPECT_EQ(trv_record_first(9999, 0), -3);
  EXPECT_EQ(trv_read_field(3000, nullptr, 0, 0), -5);
  EXPECT_EQ(trv_record_first(10001, 1), -4);
  trv_close();
  EXPECT_EQ(trv_record_first(10001, 0), -1);
  EXPECT_EQ(trv_free_locks(), -1);
}

// A chain that points at a slot claiming a type of another file is
// refused before any of that type's offsets is used on the slot.
TEST_F(NavigationTest, SlotOfATypeKeptElsewhere) {
  School s;
  s.pupils.slot[2][0] = 1;  // bob's slot claims to be a class
  reopen_at_red(s);
  ASSERT_EQ(trv_find_first(20000, 0), 0);
  EXPECT_EQ(trv_find_next(20000, 0), -6);
  EXPECT_EQ(trv_record_first(10002, 0), 0);
  EXPECT_EQ(trv_record_next(0), -6);
}

// Damaged set links: every owner, member, prior and next link leads to a
// live record of the type the set allows, agreeing with its neighbours and
// its owner's count and last member; a walk over a damaged one stops with
// the status and the place of the record that holds the bad link, instead
// of ending the set early or handing back a record of another type.
TEST_F(NavigationTest, DamagedSetLinks) {
  enum Walk { MembersOfRed, OwnerOfAnn, OwnerOfBob, ScanClasses };
  struct Case {
    const char* name;
    void (*damage)(School&);
    Walk walk;
    int status;
    const char* place;  // after the folder
  };
  const Case cases[] = {
      {"owner of its own type", [](School& s) { put32(s.pupils.slot[1], 6, dba(1, 3)); }, OwnerOfAnn, -18,
       "/b.dat, record [1:1]"},
      {"owner of a type of no set", [](School& s) { put32(s.pupils.slot[1], 6, dba(0, 3)); }, OwnerOfAnn, -18,
       "/b.dat, record [1:1]"},
      {"owner that does not list it", [](School& s) { put32(s.pupils.slot[2], 6, dba(0, 2)); }, OwnerOfBob, -19,
       "/b.dat, record [1:2]"},
      {"next member deleted", [](School& s) { put16(s.pupils.slot[2], 0, ~2), put32(s.pupils.slot[2], 2, 0); },
       MembersOfRed, -19, "/b.dat, record [1:1]"},
      {"next member of the owner's type", [](School& s) { put32(s.pupils.slot[1], 14, dba(0, 2)); }, MembersOfRed, -19,
       "/b.dat, record [1:1]"},
      {"next member in no file", [](School& s) { put32(s.pupils.slot[1], 14, dba(7, 1)); }, MembersOfRed, -6,
       "/b.dat, record [1:1] (its link to record [7:1])"},
      {"next member of another occurrence", [](School& s) { put32(s.pupils.slot[1], 14, dba(1, 3)); }, MembersOfRed,
       -19, "/b.dat, record [1:3]"},
      {"first member not first", [](School& s) { put32(s.classes.slot[1], 10, dba(1, 2)); }, MembersOfRed, -19,
       "/b.dat, record [1:2]"},
      {"chain cut before the last member", [](School& s) { put32(s.pupils.slot[1], 14, 0); }, MembersOfRed, -19,
       "/b.dat, record [1:1]"},
      {"count beyond the chain", [](School& s) { put32(s.classes.slot[1], 6, 3); }, MembersOfRed, -19,
       "/b.dat, record [1:2]"},
      {"no first member, a count", [](School& s) { put32(s.classes.slot[1], 10, 0); }, MembersOfRed, -18,
       "/a.dat, record [0:1]"},
      {"live record marked deleted", [](School& s) { put16(s.classes.slot[2], 0, ~1); }, ScanClasses, -6,
       "/a.dat, record [0:2]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    School s;
    c.damage(s);
    reopen_at_red(s);
    reports().clear();
    int st = 0;
    db_address before = 0;
    if (c.walk == MembersOfRed) {
      int steps = 0;
      for (st = trv_find_first(20000, 0); st == 0 && steps < 10; st = trv_find_next(20000, 0)) ++steps;
    } else if (c.walk == ScanClasses) {
      int steps = 0;
      for (st = trv_record_first(10001, 0); st == 0 && steps < 10; st = trv_record_next(0)) ++steps;
    } else {
      const db_address pupil = dba(1, c.walk == OwnerOfAnn ? 1 : 2);
      ASSERT_EQ(trv_set_current(&pupil, 0), 0);
      st = trv_find_owner(20000, 0);
      before = pupil;
    }
    EXPECT_EQ(st, c.status);
    EXPECT_EQ(reports().empty() ? 0 : reports().back(), c.status);
    EXPECT_EQ(std::string(trv_error_place()), dir.path() + c.place);
    if (before != 0) {
      EXPECT_EQ(current(), before);  // the bad owner did not become currency
    }
  }
}

// A file that cannot be opened is named with the system's reason: once an
// error hook has run, errno no longer tells it.
TEST_F(NavigationTest, FileThatCannotBeOpenedIsNamedWithTheReason) {
  static std::string text;
  trv_set_error_hook([](int32_t code, const char* t) {
    reports().push_back(code);
    text = t;
  });
  School s;
  reopen_at_red(s);
  trv_close();
  ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
  ASSERT_EQ(std::remove((dir.path() + "/b.dat").c_str()), 0);
  const db_address ann = dba(1, 1);
  EXPECT_EQ(trv_set_current(&ann, 0), -905);
  EXPECT_EQ(text, "error opening file\n" + dir.path() + "/b.dat: No such file or directory");
}

// An owner whose set pointer names a member in a file where none of the
// set's member types lives is damage as soon as the owner is read: a reader
// that scans the members' own file would otherwise find none and say nothing.
TEST_F(NavigationTest, FirstMemberInAFileOfNoMemberTypeIsRefusedWithItsOwner) {
  School s;
  put32(s.classes.slot[2], 10, dba(0, 1));  // the second class's first member: the first class
  reopen_at_red(s);
  int st = 0, steps = 0;
  for (st = trv_record_first(10001, 0); st == 0 && steps < 10; st = trv_record_next(0)) ++steps;
  EXPECT_EQ(st, -6);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(std::string(trv_error_place()),
            dir.path() + "/a.dat, record [0:2] (its link to " + dir.path() + "/a.dat, record [0:1])");
}

// An owner found once is not taken on trust for the next member that names
// it: each member must still be where the owner's set pointer has it, in
// this open and after a reopen on changed files.
TEST_F(NavigationTest, OwnerFoundAgainIsCheckedForEachMember) {
  const db_address ann = dba(1, 1), bob = dba(1, 2), cid = dba(1, 3);
  School s;
  put32(s.pupils.slot[3], 6, dba(0, 1));  // cid names red, which does not list it
  reopen_at_red(s);
  for (db_address pupil : {ann, bob}) {
    ASSERT_EQ(trv_set_current(&pupil, 0), 0);
    ASSERT_EQ(trv_find_owner(20000, 0), 0);
  }
  ASSERT_EQ(trv_set_current(&cid, 0), 0);
  EXPECT_EQ(trv_find_owner(20000, 0), -18);
  EXPECT_EQ(std::string(trv_error_place()), dir.path() + "/a.dat, record [0:1]");
  EXPECT_EQ(current(), cid);

  School later;
  put32(later.classes.slot[1], 10, bob);  // red's first member is bob now
  reopen_at_red(later);
  ASSERT_EQ(trv_set_current(&ann, 0), 0);
  EXPECT_EQ(trv_find_owner(20000, 0), -18);
  EXPECT_EQ(current(), ann);
}

// A scan keeps what it read of each owner for the owner lookups after it
// (every class is found by another road of the scan: its first record, the
// next slot, a slot after a deleted one, a slot of the next page); a member
// is still checked against the first member its owner names.
TEST_F(NavigationTest, OwnersKeptFromAScanCheckEachMember) {
  const db_address red = dba(0, 1), blue = dba(0, 2), ann = dba(1, 1), bob = dba(1, 2), cid = dba(1, 3);
  const std::vector<db_address> classes = {red, blue, dba(0, 4), dba(0, 5)};
  reopen_at_red(school);
  ASSERT_EQ(scan(10001), classes);
  for (auto [pupil, owner] : {std::pair{ann, red}, {bob, red}, {cid, blue}}) {
    ASSERT_EQ(trv_set_current(&pupil, 0), 0);
    EXPECT_EQ(trv_find_owner(20000, 0), 0);
    EXPECT_EQ(current(), owner);
  }

  // What was kept may be given back: the owners are checked again.
  trv_release_kept();
  for (auto [pupil, owner] : {std::pair{cid, blue}, {bob, red}}) {
    ASSERT_EQ(trv_set_current(&pupil, 0), 0);
    EXPECT_EQ(trv_find_owner(20000, 0), 0);
    EXPECT_EQ(current(), owner);
  }

  School s;
  put32(s.pupils.slot[3], 6, red);  // cid names red, which does not list it
  reopen_at_red(s);
  ASSERT_EQ(scan(10001), classes);
  ASSERT_EQ(trv_set_current(&cid, 0), 0);
  EXPECT_EQ(trv_find_owner(20000, 0), -18);
  EXPECT_EQ(std::string(trv_error_place()), dir.path() + "/a.dat, record [0:1]");
  EXPECT_EQ(current(), cid);
  EXPECT_EQ(reports().empty() ? 0 : reports().back(), -18);
}

// A set whose member types lie in two files: what is kept of an owner
// holds slots of one file only, so an owner whose first member lies in the
// other is read again at each lookup, by either road (a scan, a lookup).
//   owners (o.dat): 1 first m:2, 2 first n:1
//   m.dat: 1 names owner 2, which does not list it; 2 first of owner 1
//   n.dat: 1 first of owner 2
TEST_F(NavigationTest, OwnersWhoseFirstMembersLieInAnotherFile) {
  Dbd dbd;
  dbd.file("o.dat", 'd', 4, 30, 256);
  dbd.file("m.dat", 'd', 4, 30, 256);
  dbd.file("n.dat", 'd', 4, 30, 256);
  dbd.record(0, 6, 6, 0, 0);
  dbd.record(0, 18, 18, 0, 0);
  dbd.record(1, 18, 18, 0, 0);
  dbd.record(2, 18, 18, 0, 0);
  dbd.set('l', 1, 6, 0, 2);
  dbd.member(2, 6);
  dbd.member(3, 6);
  auto rec = [](int type, uint32_t self, uint32_t a, uint32_t b, uint32_t c) {
    Bytes s(30, 0);
    put16(s, 0, type);
    put32(s, 2, self);
    put32(s, 6, a);
    put32(s, 10, b);
    put32(s, 14, c);
    return s;
  };
  const db_address o1 = dba(0, 1), o2 = dba(0, 2), stray = dba(1, 1), m2 = dba(1, 2), n1 = dba(2, 1);
  DataFile owners{4, 30, 256, {}}, m{4, 30, 256, {}}, n{4, 30, 256, {}};
  owners.slot[1] = rec(1, o1, 1, m2, m2);
  owners.slot[2] = rec(1, o2, 1, n1, n1);
  m.slot[1] = rec(2, stray, o2, 0, 0);
  m.slot[2] = rec(2, m2, o1, 0, 0);
  n.slot[1] = rec(3, n1, o2, 0, 0);
  trv_close();
  write_file(dir / "spread.dbd", dbd.bytes());
  write_file(dir / "o.dat", owners.bytes());
  write_file(dir / "m.dat", m.bytes());
  write_file(dir / "n.dat", n.bytes());
  ASSERT_EQ(trv_open(db_path("spread").c_str(), "o"), 0);

  auto lookups = [&](const std::vector<std::pair<db_address, db_address>>& cases) {
    for (auto [member, owner] : cases) {
      SCOPED_TRACE(member);
      ASSERT_EQ(trv_set_current(&member, 0), 0);
      EXPECT_EQ(trv_find_owner(20000, 0), owner == 0 ? TRV_ERR_NOT_OWNER : 0);
      EXPECT_EQ(current(), owner == 0 ? member : owner);
    }
  };
  ASSERT_EQ(scan(10001), (std::vector<db_address>{o1, o2}));
  lookups({{m2, o1}, {n1, o2}, {stray, 0}, {n1, o2}, {stray, 0}});
  // Without a scan the first lookup decides the file kept: n.dat now.
  trv_release_kept();
  lookups({{n1, o2}, {m2, o1}, {stray, 0}, {m2, o1}, {n1, o2}});
}

// The sound school walks as before: the checks refuse nothing a sound
// database holds (both occurrences, the owners of every connected pupil).
TEST_F(NavigationTest, SoundLinksPass) {
  reopen_at_red(school);
  std::vector<db_address> members;
  int st = trv_find_first(20000, 0);
  for (; st == 0; st = trv_find_next(20000, 0)) members.push_back(current());
  EXPECT_EQ(st, 1);
  EXPECT_EQ(members, (std::vector<db_address>{dba(1, 1), dba(1, 2)}));
  for (int slot : {1, 2, 3}) {
    const db_address pupil = dba(1, slot);
    ASSERT_EQ(trv_set_current(&pupil, 0), 0);
    EXPECT_EQ(trv_find_owner(20000, 0), 0);
    EXPECT_EQ(current(), dba(0, slot == 3 ? 2 : 1));
  }
  EXPECT_TRUE(reports().empty());
}

}  // namespace
