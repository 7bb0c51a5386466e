// What the file headers count bounds what the engine reads: every set link
// of a record it reads names a slot below its file's "next", and a file
// too short for the slots or pages its header counts is refused where the
// first one is missing, never read as zeros.
#include "engine_state.h"
#include "fixture.h"

#include <functional>
#include <string>
#include <unistd.h>

using namespace fixture;

namespace {

class HeadersTest : public EngineTest {
 protected:
  // Reads that meet a record; each returns the first status that is not 0.
  static int scan(int type) {
    int st = trv_record_first(type, 0);
    for (int steps = 0; st == 0 && steps < 10; ++steps) st = trv_record_next(0);
    return st == TRV_NOT_FOUND ? 0 : st;
  }
  static int read_at(db_address at) {
    const int st = trv_set_current(&at, 0);
    if (st != 0) return st;
    uint8_t data[64];
    return trv_read_record(data, sizeof data, 0);
  }
};

// The classes' file a.dat holds slots 1-5, the pupils' b.dat slots 1-4:
// each case puts one link out of those, or lowers a header below the slots
// that links still name; the read that meets the record refuses it.
TEST_F(HeadersTest, LinksNameSlotsBelowTheirFilesNext) {
  struct Case {
    const char* what;
    std::function<void(School&)> damage;
    std::function<int()> read;
    const char* place;  // after the folder: the record, then the start of its link
    const char* link;   // the link's file and address, after the folder
  };
  const Case cases[] = {
      {"an owner's first member past the end", [](School& s) { put32(s.classes.slot[1], 10, dba(1, 5)); },
       [] { return scan(10001); }, "/a.dat, record [0:1] (its link to ", "b.dat, record [1:5])"},
      {"an owner's last member far past the end", [](School& s) { put32(s.classes.slot[2], 14, dba(1, 900)); },
       [] { return scan(10001); }, "/a.dat, record [0:2] (its link to ", "b.dat, record [1:900])"},
      {"a member's owner past the end", [](School& s) { put32(s.pupils.slot[1], 6, dba(0, 6)); },
       [] { return read_at(dba(1, 1)); }, "/b.dat, record [1:1] (its link to ", "a.dat, record [0:6])"},
      {"a member's prior in slot 0", [](School& s) { put32(s.pupils.slot[2], 10, dba(1, 0)); },
       [] { return read_at(dba(1, 2)); }, "/b.dat, record [1:2] (its link to ", "b.dat, record [1:0])"},
      {"a member's next met by a scan's quick step", [](School& s) { put32(s.pupils.slot[2], 14, dba(1, 7)); },
       [] { return scan(10002); }, "/b.dat, record [1:2] (its link to ", "b.dat, record [1:7])"},
      {"a link into the key file", [](School& s) { put32(s.pupils.slot[3], 14, dba(2, 1)); },
       [] { return scan(10002); }, "/b.dat, record [1:3] (its link to ", "k.key, record [2:1])"},
      {"the members' header lowered below its listed slots",
       [](School& s) { s.pupils.slot.erase(3), s.pupils.slot.erase(4); }, [] { return scan(10001); },
       "/a.dat, record [0:2] (its link to ", "b.dat, record [1:3])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    School s;
    c.damage(s);
    s.write(dir.path());
    reports().clear();
    ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
    EXPECT_EQ(c.read(), -6);
    EXPECT_EQ(reports(), std::vector<int>{-6});
    EXPECT_EQ(std::string(trv_error_place()), dir.path() + c.place + dir.path() + "/" + c.link);
    trv_close();
  }
  // The school as written reads whole.
  School().write(dir.path());
  reports().clear();
  ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
  EXPECT_EQ(scan(10001), 0);
  EXPECT_EQ(scan(10002), 0);
  EXPECT_EQ(read_at(dba(1, 4)), 0);
  EXPECT_TRUE(reports().empty());
}

// Files cut short of what their headers count: the first slot or page
// that is not whole is named; a data file's page may end after its last
// slot.
TEST_F(HeadersTest, FilesShorterThanTheirHeadersCount) {
  // b.dat: page 0, then slots 1-4 of 40 bytes at 260 .. 420 of page 1.
  // k.key: page 0 and the root, 512 bytes each.
  struct Case {
    const char* what;
    const char* file;
    off_t size;
    int status;
    const char* place;  // after the folder, "" when the reads succeed
  };
  const Case cases[] = {
      {"a data file cut inside its last slot", "b.dat", 419, -914, "/b.dat, record [1:4]"},
      {"a data file cut inside an earlier slot", "b.dat", 300, -914, "/b.dat, record [1:2]"},
      {"a data file cut before its first page", "b.dat", 256, -914, "/b.dat, record [1:1]"},
      {"a data file cut after its last slot", "b.dat", 420, 0, ""},
      {"a key file cut inside its root", "k.key", 1000, -939, "/k.key, page 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    School().write(dir.path());
    ASSERT_EQ(truncate((dir / c.file).c_str(), c.size), 0);
    reports().clear();
    ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
    const int st = std::string(c.file) == "k.key" ? trv_key_first(1000, 0) : read_at(dba(1, 1));
    EXPECT_EQ(st, c.status);
    if (c.status < 0) {
      EXPECT_EQ(reports(), std::vector<int>{c.status});
      EXPECT_EQ(std::string(trv_error_place()), dir.path() + c.place);
    } else {
      EXPECT_EQ(scan(10002), 0);
      EXPECT_TRUE(reports().empty());
    }
    trv_close();
  }
}

}  // namespace
