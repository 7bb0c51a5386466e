// The slot-order scan over a file of many pages: pages read ahead in runs
// into the scan's window, and the slot checked last served again to the
// record read only while its buffer holds its page.
#include <unistd.h>

#include <cstring>

#include <filesystem>

#include "engine_state.h"
#include "fixture.h"

using namespace fixture;

namespace {

// 70 pages of records: page 1 is read alone, pages 2-65 in one run (the
// window's 64 pages), pages 66-70 in the next.
constexpr int SLOTS = 4, SLOT_SIZE = 16, PAGE = 128, RECORDS = 280;

// One data file of two record types that hold a 4-byte number: 100 + the
// slot. `type` gives each slot's type.
DataFile numbers(
    int records, int (*type)(int slot) = [](int) { return 0; }, int page = PAGE) {
  DataFile data{SLOTS, SLOT_SIZE, page, {}};
  for (int s = 1; s <= records; ++s) {
    Bytes slot(SLOT_SIZE, 0);
    put16(slot, 0, type(s));
    put32(slot, 2, dba(0, s));
    put32(slot, 6, uint32_t(100 + s));
    data.slot[s] = slot;
  }
  return data;
}

void write_numbers(const std::string& dir, const std::string& name, const DataFile& data, int page = PAGE) {
  Dbd d;
  d.file(name + ".dat", 'd', SLOTS, SLOT_SIZE, page);
  d.record(0, SLOT_SIZE, 6, 0, 1);
  d.record(0, SLOT_SIZE, 6, 1, 1);
  d.field('n', 'l', 4, 0, 0, 0, 6, 0);
  d.field('n', 'l', 4, 0, 0, 0, 6, 1);
  write_file(dir + "/" + name + ".dat", data.bytes());
  write_file(dir + "/" + name + ".dbd", d.bytes());
}

class ScanTest : public EngineTest {
 protected:
  // The numbers the scan reads, and the status it ends with.
  std::pair<std::vector<int32_t>, int> scan(int db = 0, int type = 10000) {
    std::vector<int32_t> seen;
    int st = trv_record_first(type, db);
    for (; st == 0; st = trv_record_next(db)) {
      int32_t v = 0;
      if (trv_read_field((type - 10000) * 1000, &v, sizeof v, db) != 0 || record_number(db) != v) return {seen, -1};
      seen.push_back(v);
    }
    return {seen, st};
  }
  // The number through trv_read_record, -1 if it fails.
  static int32_t record_number(int db) {
    uint8_t data[SLOT_SIZE] = {};
    if (trv_read_record(data, sizeof data, db) != 0) return -1;
    int32_t v = 0;
    std::memcpy(&v, data, sizeof v);
    return v;
  }
  // Opens database 0 ("a/one", the numbers) beside database 1 ("b/two",
  // `second`), both of the same layout; trv_open's status.
  int open_two_databases(const DataFile& second) {
    mkdir((dir / "a").c_str(), 0777);
    mkdir((dir / "b").c_str(), 0777);
    write_numbers(dir / "a", "one", numbers(RECORDS));
    write_numbers(dir / "b", "two", second);
    return trv_open(((dir / "a/one") + ";" + (dir / "b/two")).c_str(), "o");
  }
  static std::vector<int32_t> expected(int from, int to) {
    std::vector<int32_t> v;
    for (int s = from; s <= to; ++s) v.push_back(100 + s);
    return v;
  }
};

// Damage anywhere in a run of pages read together is found at its slot; a
// short last page is not part of a run and is still read.
TEST_F(ScanTest, EveryPageOfARunIsChecked) {
  struct Case {
    const char* what;
    int bad_slot;        // 0: none; its self-address names another slot
    size_t cut;          // bytes cut from the end of the file
    int last_seen, end;  // the last record read and the scan's end
  };
  const Case cases[] = {
      {"whole file", 0, 0, RECORDS, 2},
      {"last page short", 0, PAGE - 4 - SLOT_SIZE * SLOTS, RECORDS, 2},
      {"damage in the first page of a run", 5, 0, 4, -6},
      {"damage deep in a run", 123, 0, 122, -6},
      {"damage in the last page of a run", 259, 0, 258, -6},
      {"damage in the first page of the next run", 261, 0, 260, -6},
      {"damage in the last page", RECORDS, 0, RECORDS - 1, -6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataFile data = numbers(RECORDS);
    if (c.bad_slot) put32(data.slot[c.bad_slot], 2, dba(0, c.bad_slot + 1));
    write_numbers(dir.path(), "n", data);
    if (c.cut) {
      ASSERT_EQ(truncate((dir / "n.dat").c_str(), off_t(data.bytes().size() - c.cut)), 0);
    }
    ASSERT_EQ(trv_open(db_path("n").c_str(), "o"), 0);
    const auto [seen, end] = scan();
    EXPECT_EQ(seen, expected(1, c.last_seen));
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(reports(), c.end < 0 ? std::vector<int>{-6} : std::vector<int>{});
    trv_close();
    reports().clear();
  }
}

// What a slot in the middle of a run holds decides, as in any read of it:
// a record of the scan's type (locked or not) is read, another type of
// the file and a free slot are passed over once their checks hold, and a
// slot that fails them ends the scan.
TEST_F(ScanTest, EverySlotOfARunIsChecked) {
  constexpr int AT = 123;
  struct Case {
    const char* what;
    int id;         // the slot's type word
    int self;       // the address it names, as a slot number
    bool seen, ok;  // whether the scan reads it, and goes on past it
  };
  const Case cases[] = {
      {"locked record of the scan's type", 0x4000, AT, true, true},
      {"record of the file's other type", 1, AT, false, true},
      {"free slot", -1, AT + 1, false, true},
      {"type not of the database", 9, AT, false, false},
      {"other type naming another slot", 1, AT + 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataFile data = numbers(RECORDS);
    put16(data.slot[AT], 0, c.id);
    put32(data.slot[AT], 2, dba(0, c.self));
    write_numbers(dir.path(), "n", data);
    ASSERT_EQ(trv_open(db_path("n").c_str(), "o"), 0);
    std::vector<int32_t> want = expected(1, c.ok ? RECORDS : AT - 1);
    if (c.ok && !c.seen) want.erase(want.begin() + (AT - 1));
    const auto [seen, end] = scan();
    EXPECT_EQ(seen, want);
    EXPECT_EQ(end, c.ok ? 2 : -6);
    trv_close();
    reports().clear();
  }
}

// A scan that finds no further record reads the file's later runs into the
// window that held its last record: that record is still read from its own
// page, and the scan reads the same again from the start.
TEST_F(ScanTest, WindowReadAgainIsNotServedStale) {
  // Type 0 in slots 5 and 6 only (page 2, the first run's first page).
  write_numbers(dir.path(), "n", numbers(RECORDS, [](int s) { return s == 5 || s == 6 ? 0 : 1; }));
  ASSERT_EQ(trv_open(db_path("n").c_str(), "o"), 0);
  ASSERT_EQ(trv_record_first(10000, 0), 0);
  ASSERT_EQ(trv_record_next(0), 0);
  EXPECT_EQ(trv_record_next(0), 2);  // on through pages 7-70: the window is read again
  EXPECT_EQ(record_number(0), 106);
  int32_t v = 0;
  EXPECT_EQ(trv_read_field(0, &v, sizeof v, 0), 0);
  EXPECT_EQ(v, 106);
  EXPECT_EQ(scan(), std::make_pair(std::vector<int32_t>{105, 106}, 2));
  std::vector<int32_t> others = expected(1, RECORDS);
  others.erase(others.begin() + 4, others.begin() + 6);
  EXPECT_EQ(scan(0, 10001), std::make_pair(others, 2));
  EXPECT_TRUE(reports().empty());
}

// A walk that follows a scan through the same file (a member's owner, a
// record found by address) takes the pages the scan's window holds from
// there: the file is read once.
TEST_F(ScanTest, PageInTheScansWindowIsNotReadAgain) {
  // Pages of 4 KiB: page 1 comes alone with the pages of its 64 KiB
  // block (up to 15), the window holds pages 2-65.
  constexpr int BIG = 4096;
  const auto first_type = [](int) { return 0; };
  write_numbers(dir.path(), "n", numbers(RECORDS, first_type, BIG), BIG);
  const Bytes file = read_file(dir / "n.dat");
  ASSERT_EQ(trv_open(db_path("n").c_str(), "o"), 0);
  ASSERT_EQ(trv_record_first(10000, 0), 0);
  for (int s = 1; s < 5; ++s) ASSERT_EQ(trv_record_next(0), 0);  // slot 5, page 2
  const uint64_t before = trv::engine().bytes_read;
  EXPECT_GE(before, uint64_t(64 * BIG));
  for (const int32_t page : {40, 2, 65}) {
    SCOPED_TRACE(page);
    trv::PageBuffer* got = nullptr;
    ASSERT_EQ(trv::get_page(0, page, &got), 0);
    ASSERT_GE(got->data.size(), size_t(BIG));
    EXPECT_TRUE(std::equal(got->data.begin(), got->data.begin() + BIG, file.begin() + page * BIG));
  }
  // A record by address in the window reads as the scan's own.
  const db_address deep = dba(0, 200);  // page 50
  ASSERT_EQ(trv_set_current(&deep, 0), 0);
  EXPECT_EQ(record_number(0), 300);
  EXPECT_EQ(trv::engine().bytes_read, before);
  EXPECT_TRUE(reports().empty());
}

// The slot a scan checked is given again only while its buffer still holds
// its page, in the same database.
TEST_F(ScanTest, CheckedSlotIsNotServedStale) {
  write_numbers(dir.path(), "n", numbers(RECORDS));
  std::filesystem::resize_file(dir / "n.dat", (1064 + 1) * PAGE);  // pages of zeros up to 1064
  ASSERT_EQ(trv_open(db_path("n").c_str(), "o"), 0);
  ASSERT_EQ(trv_record_first(10000, 0), 0);
  for (int p = 0; p < 64; ++p) {  // every buffer taken by other pages
    trv::PageBuffer* page = nullptr;
    ASSERT_EQ(trv::get_page(0, 1000 + p, &page), 0);
  }
  EXPECT_EQ(record_number(0), 101);
  // Nor a slot checked a little earlier (a record's neighbour, its owner),
  // once its buffer was taken: slot 1 is one of the last few checked, and
  // its page gave way to pages of zeros.
  const db_address one = dba(0, 1), two = dba(0, 2);
  ASSERT_EQ(trv_set_current(&one, 0), 0);
  ASSERT_EQ(trv_set_current(&two, 0), 0);
  for (int p = 0; p < 64; ++p) {
    trv::PageBuffer* page = nullptr;
    ASSERT_EQ(trv::get_page(0, 1000 + p, &page), 0);
  }
  ASSERT_EQ(trv_set_current(&one, 0), 0);
  EXPECT_EQ(record_number(0), 101);
  // Nor a record the scan found in its window, once the window moved on.
  ASSERT_EQ(trv_record_first(10000, 0), 0);
  for (int s = 1; s < 10; ++s) ASSERT_EQ(trv_record_next(0), 0);
  const db_address ten = dba(0, 10);  // page 3, the window's second buffer
  ASSERT_EQ(current(), ten);
  ASSERT_EQ(trv_set_current(&one, 0), 0);
  ASSERT_EQ(trv_set_current(&ten, 0), 0);
  EXPECT_EQ(record_number(0), 110);
  ASSERT_EQ(trv_set_current(&one, 0), 0);
  for (int s = 10; s < 270; ++s) ASSERT_EQ(trv_record_next(0), 0);  // the scan goes on to slot 270
  ASSERT_EQ(current(), dba(0, 270));  // page 68: the next window, whose second buffer holds page 67
  ASSERT_EQ(trv_set_current(&ten, 0), 0);
  EXPECT_EQ(record_number(0), 110);
  trv_close();

  // Two databases with the same layout: the same address in the other one
  // is its own record.
  DataFile other = numbers(RECORDS);
  put32(other.slot[1], 6, 7);
  ASSERT_EQ(open_two_databases(other), 0);
  ASSERT_EQ(trv_record_first(10000, 0), 0);
  EXPECT_EQ(record_number(0), 101);
  ASSERT_EQ(trv_record_first(10000, 1), 0);
  EXPECT_EQ(record_number(1), 7);
  trv_close();

  // A reopened database whose slot was damaged meanwhile is checked again.
  DataFile damaged = numbers(RECORDS);
  put32(damaged.slot[1], 2, dba(0, 2));
  write_numbers(dir / "a", "one", damaged);
  ASSERT_EQ(trv_open((dir / "a/one").c_str(), "o"), 0);
  const db_address first = dba(0, 1);
  EXPECT_EQ(trv_set_current(&first, 0), -6);
  EXPECT_TRUE(reports() == std::vector<int>{-6});
}

// A step or a read that takes the quick road after a clock sweep passed the
// slot's page buffer or its file's descriptor counts them as used again, as
// any other use of the slot does.
TEST_F(ScanTest, SweptPageAndFileCountAsUsedAgain) {
  write_numbers(dir.path(), "n", numbers(RECORDS));
  std::filesystem::resize_file(dir / "n.dat", (2000 + 1) * PAGE);  // pages of zeros up to 2000
  ASSERT_EQ(trv_open(db_path("n").c_str(), "o"), 0);
  for (int p = 0; p < 3; ++p) {  // so that the clock's full turn ends before page 1's buffer
    trv::PageBuffer* page = nullptr;
    ASSERT_EQ(trv::get_page(0, 900 + p, &page), 0);
  }
  ASSERT_EQ(trv_record_first(10000, 0), 0);  // page 1, read alone into the pool
  trv::Engine& e = trv::engine();
  trv::PageBuffer* held = e.pool.checked.buffer;
  ASSERT_TRUE(held != nullptr);
  // Pages not yet read until the clock clears the held page's bit without
  // taking its buffer.
  int32_t other = 1000;
  auto sweep_past = [&] {
    for (int p = 0; p < 200; ++p) {
      trv::PageBuffer* page = nullptr;
      // Every other page: a page after the last one read would bring its
      // next pages with it.
      if (trv::get_page(0, other, &page) != 0) return false;
      other += 2;
      if (e.pool.checked.buffer != held) return false;
      if (!held->referenced) return true;
    }
    return false;
  };
  ASSERT_TRUE(sweep_past());
  EXPECT_EQ(record_number(0), 101);
  EXPECT_TRUE(held->referenced);
  ASSERT_TRUE(sweep_past());
  ASSERT_EQ(trv_record_next(0), 0);  // slot 2, in the same page
  EXPECT_TRUE(held->referenced);
  EXPECT_EQ(record_number(0), 102);
  trv_close();

  // Two databases, one data file each: the sweep clears both files' bits
  // and closes the first one, the other one's slot stays checked.
  ASSERT_EQ(open_two_databases(numbers(RECORDS)), 0);
  ASSERT_EQ(trv_record_first(10000, 0), 0);
  ASSERT_EQ(trv_record_first(10000, 1), 0);
  const int fd = e.files[1].fd;
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(trv::close_lru_file());
  ASSERT_EQ(e.files[1].fd, fd);
  ASSERT_FALSE(e.descriptors[size_t(fd)].referenced);
  EXPECT_EQ(record_number(1), 101);
  EXPECT_TRUE(e.descriptors[size_t(fd)].referenced);
  EXPECT_TRUE(reports().empty());
}

// A call in another database between two steps of a scan: the next step in
// the selected database (-1) is the scan's, and the other database keeps its
// own current record.
TEST_F(ScanTest, StepAfterAnotherDatabaseKeepsEachCurrency) {
  DataFile other = numbers(RECORDS);
  put32(other.slot[1], 6, 7);
  ASSERT_EQ(open_two_databases(other), 0);
  ASSERT_EQ(trv_record_first(10000, 1), 0);
  ASSERT_EQ(trv_record_first(10000, 0), 0);  // both databases on the same address
  db_address at = 0;
  ASSERT_EQ(trv_current_dba(&at, 1), 0);  // database 1 becomes the current one
  EXPECT_EQ(at, dba(0, 1));
  ASSERT_EQ(trv_record_next(-1), 0);  // database 0's scan
  EXPECT_EQ(record_number(-1), 102);
  ASSERT_EQ(trv_current_dba(&at, 1), 0);
  EXPECT_EQ(at, dba(0, 1));
  EXPECT_EQ(record_number(1), 7);
  ASSERT_EQ(trv_current_dba(&at, 0), 0);
  EXPECT_EQ(at, dba(0, 2));
  EXPECT_TRUE(reports().empty());
}

}  // namespace

// What counting the records of a type leaves: the status (0 for a count)
// and the count, the current record, the errors reported, the status of
// the next scan step.
struct Counted {
  int status = 0;
  int32_t count = 0;
  db_address current = 0;
  std::vector<int> reports;
  int next = 0;
  bool operator==(const Counted&) const = default;
};

// Slot layouts: a free slot every seventh, a locked record every fifth; the
// file's other type every fourth slot.
int free_and_locked(int s) {
  if (s % 7 == 0) return -1;
  return s % 5 == 0 ? 0x4001 : 0;
}
int every_fourth_other(int s) { return s % 4 == 0 ? 1 : 0; }

class CountTest : public ScanTest {
 protected:
  // The count as a reader takes it without the census: a scan to its end.
  Counted by_scan(int type) {
    reports().clear();
    Counted c;
    for (c.status = trv_record_first(type, 0); c.status == 0; c.status = trv_record_next(0)) ++c.count;
    if (c.status == TRV_NOT_FOUND) c.status = 0;  // the scan's end
    return finish(c);
  }
  Counted by_census(int type) {
    reports().clear();
    Counted c;
    c.status = trv_record_count(type, &c.count, 0);
    return finish(c);
  }
  Counted finish(Counted c) {
    c.current = current();
    c.reports = reports();
    c.next = trv_record_next(0);
    return c;
  }
};

// Over a sound file the census counts each type as its scan does and leaves
// the currency and the scan where the scan leaves them; over a file a scan
// of some type of it stops short in, it answers nothing, reports nothing and
// moves nothing, and the scan that takes its place reports as ever.
TEST_F(CountTest, CensusCountsAsTheScanOrLeavesTheFileToIt) {
  struct Case {
    const char* what;
    int (*type)(int slot);
    int bad_slot;  // 0: none; its self-address names another slot
    int id;        // with bad_slot 0 and id not 0: slot 123's type word
    bool cut;      // the file's last page cut off: its header promises more
  };
  const Case cases[] = {
      {"one type", [](int) { return 0; }, 0, 0, false},
      {"two types mixed", [](int s) { return s % 3 == 0 ? 1 : 0; }, 0, 0, false},
      {"the other type only at the end", [](int s) { return s > RECORDS - 2 ? 1 : 0; }, 0, 0, false},
      {"free and locked slots", free_and_locked, 0, 0, false},
      {"damage to a record of the first type", [](int s) { return s % 3 == 0 ? 1 : 0; }, 100, 0, false},
      {"damage to a record of the other type", [](int s) { return s % 3 == 0 ? 1 : 0; }, 99, 0, false},
      {"a type not of the database", [](int) { return 0; }, 0, 9, false},
      {"a file cut short", [](int s) { return s % 3 == 0 ? 1 : 0; }, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataFile data = numbers(RECORDS, c.type);
    for (int s = 1; s <= RECORDS; ++s)  // a free slot names the next one of the delete chain
      if (c.type(s) < 0) put32(data.slot[s], 2, dba(0, s < RECORDS ? s + 1 : 0));
    if (c.bad_slot) put32(data.slot[c.bad_slot], 2, dba(0, c.bad_slot + 1));
    if (c.id) put16(data.slot[123], 0, c.id);
    write_numbers(dir.path(), "n", data);
    if (c.cut) {
      ASSERT_EQ(truncate((dir / "n.dat").c_str(), off_t(data.bytes().size() - PAGE)), 0);
    }
    const bool damaged = c.bad_slot || c.id || c.cut;
    for (const int type : {10000, 10001}) {
      SCOPED_TRACE(type);
      ASSERT_EQ(trv_open(db_path("n").c_str(), "o"), 0);
      const Counted scanned = by_scan(type);
      trv_close();
      ASSERT_EQ(trv_open(db_path("n").c_str(), "o"), 0);
      const Counted counted = by_census(type);
      if (damaged) {
        EXPECT_EQ(counted, (Counted{TRV_NOT_FOUND, 0, 0, {}, TRV_ERR_NO_SCAN}));
        const Counted fallback = by_scan(type);
        EXPECT_EQ(fallback, scanned);
        EXPECT_FALSE(fallback.reports.empty());
      } else {
        EXPECT_EQ(counted, scanned);
        EXPECT_EQ(counted.status, 0);
      }
      trv_close();
    }
  }
}

// One pass over a file counts every type it keeps, and a scan that ran to its
// end answers its type's count: neither reads the file again.
TEST_F(CountTest, CountsReadTheFileOnce) {
  // Pages of 4 KiB: the scan's window is read past the block cache.
  constexpr int BIG = 4096;
  write_numbers(dir.path(), "n", numbers(RECORDS, every_fourth_other, BIG), BIG);
  ASSERT_EQ(trv_open(db_path("n").c_str(), "o"), 0);
  const Counted all = by_scan(10000);
  const uint64_t scanned = trv::engine().bytes_read;
  EXPECT_EQ(by_census(10000), all);
  EXPECT_EQ(trv::engine().bytes_read, scanned);
  // The other type is not known from that scan: its census reads the file.
  const Counted others = by_census(10001);
  EXPECT_EQ(others.count, RECORDS / 4);
  const uint64_t census = trv::engine().bytes_read;
  EXPECT_GT(census, scanned);
  trv_close();
  // After a reopen the census of the other type serves the first one too.
  ASSERT_EQ(trv_open(db_path("n").c_str(), "o"), 0);
  const uint64_t opened = trv::engine().bytes_read;
  EXPECT_EQ(by_census(10001), others);
  const uint64_t once = trv::engine().bytes_read;
  EXPECT_EQ(by_census(10000), all);
  EXPECT_EQ(trv::engine().bytes_read, once);
  EXPECT_GT(once, opened);
  EXPECT_TRUE(reports().empty());
}
