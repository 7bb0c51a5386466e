// Key scans over a key file shared by three keys, and over a key file that
// holds nothing but its header page.
#include "engine_state.h"
#include "fixture.h"

#include <sys/stat.h>

using namespace fixture;

namespace {

class KeysTest : public EngineTest {
 protected:
  void open(const School& s = School()) {
    s.write(dir.path());
    ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
  }
  std::vector<db_address> walk(int field, bool forward) {
    std::vector<db_address> out;
    int st = forward ? trv_key_first(field, 0) : trv_key_last(field, 0);
    while (st == 0) {
      out.push_back(current());
      st = forward ? trv_key_next(field, 0) : trv_key_prev(field, 0);
    }
    EXPECT_EQ(st, 2);
    return out;
  }
};

TEST_F(KeysTest, EachKeyWalksOnlyItsOwnRun) {
  open();
  EXPECT_EQ(walk(1000, true), (std::vector<db_address>{dba(0, 2), dba(0, 4), dba(0, 5), dba(0, 1)}));
  EXPECT_EQ(walk(2000, true), (std::vector<db_address>{dba(1, 1), dba(1, 2), dba(1, 3), dba(1, 4)}));
  EXPECT_EQ(walk(2002, true), (std::vector<db_address>{dba(1, 1), dba(1, 3), dba(1, 2), dba(1, 4)}));
  EXPECT_EQ(walk(2000, false), (std::vector<db_address>{dba(1, 4), dba(1, 3), dba(1, 2), dba(1, 1)}));
  EXPECT_EQ(walk(1000, false), (std::vector<db_address>{dba(0, 1), dba(0, 5), dba(0, 4), dba(0, 2)}));
}

TEST_F(KeysTest, EndsAndRestarts) {
  open();
  ASSERT_EQ(trv_key_last(2000, 0), 0);
  EXPECT_EQ(trv_key_next(2000, 0), 2);  // key 2's entries follow in the file
  EXPECT_EQ(current(), dba(1, 4));      // unchanged by a failed step
  EXPECT_EQ(trv_key_next(2000, 0), 0);  // after the end: first again
  EXPECT_EQ(current(), dba(1, 1));
  EXPECT_EQ(trv_key_prev(2000, 0), 2);
  EXPECT_EQ(trv_key_prev(2000, 0), 0);  // after the start: last again
  EXPECT_EQ(current(), dba(1, 4));
  // Next and previous turn around in the middle.
  ASSERT_EQ(trv_key_first(1000, 0), 0);
  ASSERT_EQ(trv_key_next(1000, 0), 0);
  ASSERT_EQ(trv_key_next(1000, 0), 0);
  ASSERT_EQ(trv_key_prev(1000, 0), 0);
  EXPECT_EQ(current(), dba(0, 4));
}

TEST_F(KeysTest, NotAKey) {
  open();
  EXPECT_EQ(trv_key_first(1001, 0), -17);
  EXPECT_EQ(trv_key_first(1002, 0), -5);
}

TEST_F(KeysTest, SingleEntry) {
  School s;
  s.keys.entries.erase(s.keys.entries.begin() + 1, s.keys.entries.begin() + 4);
  open(s);
  ASSERT_EQ(trv_key_first(1000, 0), 0);
  EXPECT_EQ(current(), dba(0, 2));
  EXPECT_EQ(trv_key_next(1000, 0), 2);
  ASSERT_EQ(trv_key_last(1000, 0), 0);
  EXPECT_EQ(current(), dba(0, 2));
  EXPECT_EQ(trv_key_prev(1000, 0), 2);
}

// A file with only its header page was cut short: its root lies beyond
// the end, and the read-only open cannot extend the file (-939, naming the
// key file and the page); the file is not touched.
TEST_F(KeysTest, KeyFileWithOnlyItsHeader) {
  School s;
  s.write(dir.path());
  Bytes header(512, 0);
  put32(header, 0, 0xFFFFFFFFu);
  put32(header, 4, 1);
  write_file(dir / "k.key", header);
  struct stat before {};
  stat((dir / "k.key").c_str(), &before);
  ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
  EXPECT_EQ(trv_key_first(1000, 0), -939);
  EXPECT_EQ(std::string(trv_error_place()), dir / "k.key" + ", page 1");
  EXPECT_EQ(trv_key_last(2002, 0), -939);
  trv_close();
  struct stat after {};
  stat((dir / "k.key").c_str(), &after);
  EXPECT_EQ(after.st_size, 512);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(read_file(dir / "k.key"), header);
}

// Damaged nodes: a count above the node's capacity, a child that is not a
// page of the tree.
TEST_F(KeysTest, DamagedNodesAreRefused) {
  struct Case {
    const char* what;
    void (*spoil)(Bytes&);
  };
  const Case cases[] = {
      {"count above capacity", [](Bytes& k) { put16(k, 512 + 4, 17); }},
      {"negative count", [](Bytes& k) { put16(k, 512 + 4, -1); }},
      {"child in the header page", [](Bytes& k) { put32(k, 512 + 6, 0); }},
      {"child past the file", [](Bytes& k) { put32(k, 512 + 6, 2); }},
      {"child is the root", [](Bytes& k) { put32(k, 512 + 6, 1); }},
  };
  for (const Case& c : cases) {
    School s;
    s.write(dir.path());
    Bytes k = s.keys.bytes();
    c.spoil(k);
    if (std::string(c.what) == "child is the root") {
      put32(k, 4, 3);
      k.resize(k.size() + 512);  // the third page the header now promises
    }
    write_file(dir / "k.key", k);
    ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
    EXPECT_EQ(trv_key_first(1000, 0), -910) << c.what;
    trv_close();
  }
}

TEST_F(KeysTest, CaseBlindCountryTable) {
  write_file(dir / "torvel.ctb", {'i', 'g', 'n', 'o', 'r', 'e', 'c', 'a', 's', 'e', '\r', '\n'});
  School s;
  s.add_class(1, "RED", 5, 2, dba(1, 1), dba(1, 2));
  s.keys.entries.clear();
  s.keys.add(0, text("blue", 8), dba(0, 2));
  s.keys.add(0, text("Green", 8), dba(0, 4));
  s.keys.add(0, text("pink", 8), dba(0, 5));
  s.keys.add(0, text("RED", 8), dba(0, 1));
  open(s);
  EXPECT_EQ(walk(1000, true), (std::vector<db_address>{dba(0, 2), dba(0, 4), dba(0, 5), dba(0, 1)}));
  // Next after first searches again by value: only the collation finds it.
  EXPECT_EQ(walk(1000, false), (std::vector<db_address>{dba(0, 1), dba(0, 5), dba(0, 4), dba(0, 2)}));
}

}  // namespace
