// Small old databases built byte by byte for the engine's unit tests, in
// short temporary folders (the engine limits paths to 48 characters).
#pragma once

#include "trv_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fixture {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, size_t at, int v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
inline void put32(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
inline void put_text(Bytes& b, size_t at, const std::string& s) {
  if (b.size() < at + s.size()) b.resize(at + s.size());
  for (size_t i = 0; i < s.size(); ++i) b[at + i] = uint8_t(s[i]);
}
inline uint32_t dba(int file, int slot) { return (uint32_t(file) << 24) | uint32_t(slot); }

struct Dbd {
  int page_size = 512;
  std::vector<Bytes> t[7];  // files, records, fields, sets, members, sorts, keys
  Bytes version = {'V', '3', '.', '0', '0', 0x1A};

  void file(const std::string& name, char type, int slots, int slot_size, int page, int flags = 0) {
    Bytes e(60);
    put_text(e, 0, name);
    put16(e, 48, -1);
    e[50] = 'c';
    e[51] = uint8_t(type);
    put16(e, 52, slots);
    put16(e, 54, slot_size);
    put16(e, 56, page);
    put16(e, 58, flags);
    t[0].push_back(e);
  }
  static Bytes shorts(std::initializer_list<int> v) {
    Bytes e;
    size_t at = 0;
    for (int x : v) put16(e, at, x), at += 2;
    return e;
  }
  void record(int file, int slot_len, int data_ofs, int first, int count, int flags = 0) {
    t[1].push_back(shorts({file, slot_len, data_ofs, first, count, flags}));
  }
  void field(char kind, char type, int len, int d0, int key_file, int key_no, int offset, int rec, int flags = 0,
             int d1 = 0) {
    Bytes e = shorts({0, len, d0, d1, 0, key_file, key_no, offset, rec, flags});
    e[0] = uint8_t(kind);
    e[1] = uint8_t(type);
    t[2].push_back(e);
  }
  void set(char order, int owner, int ptr, int first_member, int count, int flags = 0) {
    t[3].push_back(shorts({order, owner, ptr, first_member, count, flags}));
  }
  void member(int rec, int ptr) { t[4].push_back(shorts({rec, ptr, 0, 0})); }
  void key(int compound, int component, int offset) { t[6].push_back(shorts({compound, component, offset, 'a'})); }

  Bytes bytes() const {
    Bytes b = version;
    put16(b, 6, page_size);
    for (int i = 0; i < 7; ++i) put16(b, 8 + 2 * size_t(i), int(t[i].size()));
    for (const auto& table : t)
      for (const Bytes& e : table) b.insert(b.end(), e.begin(), e.end());
    return b;
  }
};

struct DataFile {
  int slots, slot_size, page;
  std::map<int, Bytes> slot;  // slot number -> slot bytes
  int next() const { return slot.empty() ? 1 : slot.rbegin()->first + 1; }
  Bytes bytes() const {
    const size_t pages = size_t((next() - 2) / slots + 2);
    Bytes b(pages * size_t(page), 0);
    put32(b, 4, uint32_t(next()));
    for (const auto& [s, bytes] : slot) {
      const size_t at = size_t((s - 1) / slots + 1) * size_t(page) + 4 + size_t((s - 1) % slots) * size_t(slot_size);
      std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
    }
    return b;
  }
};

// A key file whose whole tree is its root leaf: entries in key order.
struct LeafKeyFile {
  int entry_size, page;
  std::vector<Bytes> entries;  // key number, value, address: the entry without its child
  void add(int key_no, const Bytes& value, uint32_t address) {
    Bytes e;
    put32(e, 0, 0xFFFFFFFFu);
    put16(e, 4, key_no);
    e.insert(e.end(), value.begin(), value.end());
    put32(e, e.size(), address);
    e.resize(size_t(entry_size), 0);
    entries.push_back(e);
  }
  Bytes bytes() const {
    Bytes b(size_t(page) * 2, 0);
    put32(b, 0, 0xFFFFFFFFu);
    put32(b, 4, 2);
    size_t at = size_t(page);
    put32(b, at, 1000000000u);
    put16(b, at + 4, int(entries.size()));
    at += 6;
    for (const Bytes& e : entries) std::copy(e.begin(), e.end(), b.begin() + long(at)), at += e.size();
    put32(b, at, 0xFFFFFFFFu);
    return b;
  }
};

inline void write_file(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
}
inline Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline Bytes text(const std::string& s, size_t len) {
  Bytes b(len, 0);
  put_text(b, 0, s);
  return b;
}

// A short temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/teXXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf " + path_).c_str()); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The school database: classes (record 1, data file 0) own their pupils
// (record 2, data file 1) through set 0; set 1 is owned by pupils and has
// no member type. Key file 2 holds three keys: class name (0, unique),
// pupil name (1) and the compound (age, name) with a gap (2).
//   class slots: 1 red, 2 blue, 3 deleted, 4 green (lock bit), 5 pink (page 2)
//   pupils: 1 ann 10 red, 2 bob 11 red, 3 cid 10 blue, 4 dan 12 no class
struct School {
  Dbd dbd;
  DataFile classes{4, 40, 256, {}};
  DataFile pupils{4, 40, 256, {}};
  LeafKeyFile keys{22, 512, {}};

  School() {
    dbd.file("a.dat", 'd', 4, 40, 256);
    dbd.file("b.dat", 'd', 4, 40, 256);
    dbd.file("k.key", 'k', 16, 22, 512);
    dbd.record(0, 6, 6, 0, 0);
    dbd.record(0, 30, 18, 0, 2);
    dbd.record(1, 40, 30, 2, 3);
    dbd.field('u', 'c', 8, 8, 2, 0, 18, 1);
    dbd.field('n', 'i', 4, 0, 0, 0, 26, 1);
    dbd.field('d', 'c', 8, 8, 2, 1, 30, 2);
    dbd.field('n', 's', 2, 0, 0, 0, 38, 2);
    dbd.field('d', 'k', 12, 0, 2, 2, 0, 2);
    dbd.key(4, 3, 0);
    dbd.key(4, 2, 4);
    dbd.set('l', 1, 6, 0, 1);
    dbd.set('f', 2, 18, 1, 0);
    dbd.member(2, 6);
    add_class(1, "red", 5, 2, dba(1, 1), dba(1, 2));
    add_class(2, "blue", -3, 1, dba(1, 3), dba(1, 3));
    Bytes gone(40, 0);
    put16(gone, 0, ~1);
    classes.slot[3] = gone;
    add_class(4, "green", 7, 0, 0, 0, 0x4000);
    add_class(5, "pink", 9, 0, 0, 0);
    add_pupil(1, "ann", 10, dba(0, 1), 0, dba(1, 2));
    add_pupil(2, "bob", 11, dba(0, 1), dba(1, 1), 0);
    add_pupil(3, "cid", 10, dba(0, 2), 0, 0);
    add_pupil(4, "dan", 12, 0, 0, 0);
    keys.add(0, text("blue", 8), dba(0, 2));
    keys.add(0, text("green", 8), dba(0, 4));
    keys.add(0, text("pink", 8), dba(0, 5));
    keys.add(0, text("red", 8), dba(0, 1));
    for (auto [name, slot] : {std::pair{"ann", 1}, {"bob", 2}, {"cid", 3}, {"dan", 4}})
      keys.add(1, text(name, 8), dba(1, slot));
    keys.add(2, age_name(10, "ann"), dba(1, 1));
    keys.add(2, age_name(10, "cid"), dba(1, 3));
    keys.add(2, age_name(11, "bob"), dba(1, 2));
    keys.add(2, age_name(12, "dan"), dba(1, 4));
  }
  static Bytes age_name(int age, const std::string& name) {
    Bytes b(12, 0);
    put16(b, 0, age);
    put_text(b, 4, name);
    return b;
  }
  void add_class(int slot, const std::string& name, int code, int count, uint32_t first, uint32_t last, int lock = 0) {
    Bytes s(40, 0);
    put16(s, 0, 1 | lock);
    put32(s, 2, dba(0, slot));
    put32(s, 6, uint32_t(count));
    put32(s, 10, first);
    put32(s, 14, last);
    put_text(s, 18, name);
    put32(s, 26, uint32_t(code));
    classes.slot[slot] = s;
  }
  void add_pupil(int slot, const std::string& name, int age, uint32_t owner, uint32_t prev, uint32_t next) {
    Bytes s(40, 0);
    put16(s, 0, 2);
    put32(s, 2, dba(1, slot));
    put32(s, 6, owner);
    put32(s, 10, prev);
    put32(s, 14, next);
    put_text(s, 30, name);
    put16(s, 38, age);
    pupils.slot[slot] = s;
  }
  void write(const std::string& dir, const std::string& name = "school") const {
    write_file(dir + "/" + name + ".dbd", dbd.bytes());
    write_file(dir + "/a.dat", classes.bytes());
    write_file(dir + "/b.dat", pupils.bytes());
    write_file(dir + "/k.key", keys.bytes());
  }
};

// Every engine test starts from a fresh process state with the activity
// file and the country table in its own folder.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trv_reset_for_tests();
    for (const char* v : {"DBDPATH", "DBFPATH", "DBUSERID", "DBLOG", "LOCKMGR", "SYNCFILES", "DBTMP"}) unsetenv(v);
    setenv("DBTAF", (dir.path() + "/").c_str(), 1);
    setenv("CTBPATH", (dir.path() + "/").c_str(), 1);
    reports().clear();
    trv_set_error_hook([](int32_t code, const char*) { reports().push_back(code); });
    trv_lock_comm(4);
  }
  void TearDown() override { trv_reset_for_tests(); }
  static std::vector<int>& reports() {
    static std::vector<int> r;
    return r;
  }
  std::string db_path(const std::string& name = "school") const { return dir / name; }
  static db_address current() {
    db_address d = 0;
    trv_current_dba(&d, 0);
    return d;
  }
  int taf_users() const {
    Bytes b = read_file(dir / "torvel.taf");
    return b.size() < 4 ? -1 : int16_t(b[2] | (b[3] << 8));
  }
  TempDir dir;
};

}  // namespace fixture
