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

// A key file that holds its header page only. When its header gives out
// no page beyond the root it is a key never used: its root reads as an
// empty node, unless records of its types are stored in it, which the key
// then lost (-910 at its root). A header that counts further pages names
// the first one missing (-939). The file is never touched.
TEST_F(KeysTest, KeyFileWithOnlyItsHeader) {
  struct Case {
    const char* what;
    int next;           // the header's next page never used
    bool records;       // whether the classes and pupils keyed in it live
    int status;         // of key first on the class code and last on the compound key
    const char* place;  // after the folder
  };
  const Case cases[] = {
      {"never used, nothing stored in it", 1, false, 2, nullptr},
      {"root given out, nothing stored in it", 2, false, 2, nullptr},
      {"never used, its records live", 1, true, -910, "/k.key, page 1"},
      {"root given out, its records live", 2, true, -910, "/k.key, page 1"},
      {"pages beyond the root given out", 3, false, -939, "/k.key, page 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    School s;
    if (!c.records) s.classes.slot.clear(), s.pupils.slot.clear();
    s.write(dir.path());
    Bytes header(512, 0);
    put32(header, 0, 0xFFFFFFFFu);
    put32(header, 4, uint32_t(c.next));
    write_file(dir / "k.key", header);
    struct stat before {};
    stat((dir / "k.key").c_str(), &before);
    reports().clear();
    ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
    EXPECT_EQ(trv_key_first(1000, 0), c.status);
    if (c.status < 0) {
      EXPECT_EQ(std::string(trv_error_place()), dir.path() + c.place);
    }
    EXPECT_EQ(trv_key_last(2002, 0), c.status);
    if (c.status == 2) {
      EXPECT_EQ(trv_key_next(1000, 0), 2);  // an empty key stays empty
      EXPECT_TRUE(reports().empty());
    }
    trv_close();
    struct stat after {};
    stat((dir / "k.key").c_str(), &after);
    EXPECT_EQ(after.st_size, 512);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(read_file(dir / "k.key"), header);
  }
}

// An optional key holds only the records whose bit of that key is set:
// an empty one is lost only when such a record lives.
TEST_F(KeysTest, EmptyOptionalKeyIsLostOnlyByRecordsWithItsBit) {
  for (const bool bit : {false, true}) {
    SCOPED_TRACE(bit ? "a record with its bit" : "no record with its bit");
    Dbd dbd;
    dbd.file("o.dat", 'd', 4, 16, 128);
    dbd.file("o.key", 'k', 16, 14, 512);
    dbd.record(0, 6, 6, 0, 0);
    dbd.record(0, 16, 8, 0, 1);
    dbd.field('d', 'i', 4, 0, 1, 0, 8, 1, 1 << 10);  // optional key bit 0: the top bit of slot byte 6
    DataFile data{4, 16, 128, {}};
    for (int slot = 1; slot <= 3; ++slot) {
      Bytes b(16, 0);
      put16(b, 0, 1);
      put32(b, 2, dba(0, slot));
      b[6] = bit && slot == 3 ? 0x80 : 0x7f;  // the other bits belong to no key
      put32(b, 8, uint32_t(slot));
      data.slot[slot] = b;
    }
    write_file(dir / "opt.dbd", dbd.bytes());
    write_file(dir / "o.dat", data.bytes());
    write_file(dir / "o.key", LeafKeyFile{14, 512, {}}.bytes());
    reports().clear();
    ASSERT_EQ(trv_open(db_path("opt").c_str(), "o"), 0);
    EXPECT_EQ(trv_key_first(1000, 0), bit ? -910 : 2);
    if (bit) {
      EXPECT_EQ(std::string(trv_error_place()), dir / "o.key" + ", page 1");
    }
    EXPECT_EQ(reports(), bit ? std::vector<int>{-910} : std::vector<int>{});
    trv_close();
  }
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
