// The id map: newest entry wins per (address, kind), kinds are independent,
// pending entries are invisible until moved, and "hash.bin" round-trips in
// its byte layout whatever the bucket count.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <vector>

#include "AtomicFile.h"
#include "TestRun.h"
#include "IdMap.h"
#include "KVCOREException.h"
#include "OldDb.h"
#include "ResumeFolder.h"

namespace duvodu {

using duvodutest::HashRecord;
using duvodutest::ResumeFolder;

namespace {

class IdMap : public ::testing::Test {
 protected:
  void SetUp() override {
    SetIdMapBucketCount(10);
    CreateIdMap();
  }
  static int32_t Id(db_address a, IdKind kind) { return LookupNewId(a, kind).value; }
  duvodutest::TestRun run_;  // first: the folder is its
  ResumeFolder folder_;
};

TEST_F(IdMap, LaterEntryWinsKindsAreIndependentAndSaveReloadsWithOtherBucketCount) {
  // 3 and 13 share bucket 3 of 10; 7 is alone in bucket 7.
  AddPendingId(13, SQLId(100), IdKind::kPrimary);
  AddPendingId(3, SQLId(200), IdKind::kPrimary);
  AddPendingId(13, SQLId(101), IdKind::kPrimary);  // hides 100
  AddPendingId(13, SQLId(300), IdKind{2});
  AddPendingId(7, SQLId(), IdKind{5});              // a null id
  AddPendingId(0xFFFFFFF0, SQLId(400), IdKind{3});  // bucket 0
  MovePendingIds();
  const auto check = [] {
    EXPECT_EQ(Id(13, IdKind::kPrimary), 101);
    EXPECT_EQ(Id(13, IdKind{2}), 300);
    EXPECT_EQ(Id(3, IdKind::kPrimary), 200);
    EXPECT_TRUE(LookupNewId(7, IdKind{5}).IsNull());
    EXPECT_TRUE(LookupNewId(3, IdKind{2}).IsNull());  // another kind misses quietly
    EXPECT_EQ(Id(0xFFFFFFF0, IdKind{3}), 400);
  };
  check();
  ASSERT_EQ(SaveIdMap(), Status::Ok());
  // Bucket 0, bucket 3 oldest first, then bucket 7.
  const std::string expected = HashRecord(0xFFFFFFF0, 400, 0, 3) + HashRecord(13, 100, 0, -1) +
                               HashRecord(3, 200, 0, -1) + HashRecord(13, 101, 0, -1) + HashRecord(13, 300, 0, 2) +
                               HashRecord(7, -1, -1, 5);
  EXPECT_EQ(folder_.Read("hash.bin"), expected);

  DestroyIdMap();
  SetIdMapBucketCount(4);
  ASSERT_EQ(LoadIdMap(), Status::Ok());
  check();
  EXPECT_EQ(IdMapEntryCount(), 6u);
  EXPECT_FALSE(IdMapChanged());
}

// One address holding a row of every kind: each lookup finds its own kind's
// id, also after a save and a reload, and "hash.bin" keeps each kind's value.
TEST_F(IdMap, EveryKindOfOneRecordAnswersOnlyItsOwnLookup) {
  constexpr db_address kRecord = 0x02000011;
  const auto idOf = [](IdKind kind) { return 1000 + static_cast<int32_t>(kind); };
  for (IdKind kind : kIdKinds) AddPendingId(kRecord, SQLId(idOf(kind)), kind);
  MovePendingIds();
  const auto check = [&] {
    for (IdKind kind : kIdKinds) EXPECT_EQ(Id(kRecord, kind), idOf(kind)) << static_cast<int32_t>(kind);
  };
  check();
  ASSERT_EQ(SaveIdMap(), Status::Ok());
  std::string expected;
  for (IdKind kind : kIdKinds) expected += HashRecord(kRecord, idOf(kind), 0, static_cast<int32_t>(kind));
  EXPECT_TRUE(folder_.Read("hash.bin") == expected);
  DestroyIdMap();
  ASSERT_EQ(LoadIdMap(), Status::Ok());
  check();
}

TEST_F(IdMap, PendingEntriesAreNotFoundAndAPrimaryMissIsFatalWithTheElementCode) {
  SetIdMapElementCodeSource([](db_address) { return "DBHOR C1"; });
  AddPendingId(0x01000005, SQLId(9), IdKind::kPrimary);
  EXPECT_TRUE(LookupNewId(0x01000005, IdKind{4}).IsNull());
  try {
    LookupNewId(0x01000005, IdKind::kPrimary);
    FAIL() << "a primary miss must throw";
  } catch (const KvException& e) {
    EXPECT_STREQ(e.what(),
                 "Fatal error: internal search for a non-existant database identifier.  16777221, -1\n"
                 "Ulv IV Code : DBHOR C1");
  }
  EXPECT_EQ(SaveIdMap(), Status::Ok());
  EXPECT_EQ(folder_.Read("hash.bin"), "");  // pending entries are not saved
  MovePendingIds();
  EXPECT_EQ(Id(0x01000005, IdKind::kPrimary), 9);
  EXPECT_EQ(PendingIdCount(), 0u);
}

TEST_F(IdMap, ReloadReplacesEntriesAndReadsOracleIndicators) {
  AddPendingId(1, SQLId(1), IdKind::kPrimary);
  MovePendingIds();
  folder_.Write("hash.bin", HashRecord(2, 7, 65535, -1) + HashRecord(3, 8, 0, -1));
  ASSERT_EQ(LoadIdMap(), Status::Ok());
  EXPECT_TRUE(LookupNewId(1, IdKind{4}).IsNull());
  EXPECT_TRUE(LookupNewId(2, IdKind::kPrimary).IsNull());
  EXPECT_EQ(Id(3, IdKind::kPrimary), 8);
}

// Steps large enough to cross the map's block and chunk boundaries (the
// pending list's blocks, the node chunks, the pieces "hash.bin" is written
// and read in): the same newest-first answers and the same bytes as a map
// held whole, with the first step's entries hidden by the second's.
TEST_F(IdMap, StepsOfManyBlocksGiveTheSameAnswersAndBytes) {
  constexpr uint32_t kBuckets = 1009, kFirst = 150000, kSecond = 70000;
  DestroyIdMap();
  SetIdMapBucketCount(kBuckets);
  CreateIdMap();
  std::map<uint32_t, std::string> buckets;  // the file's bytes of each bucket, oldest first
  std::map<db_address, int32_t> newest;
  // One check over all addresses (an assertion per entry would cost more than the map).
  const auto ExpectNewest = [](const std::map<db_address, int32_t>& want) {
    size_t wrong = 0;
    db_address first = 0;
    for (const auto& [a, id] : want)
      if (LookupNewId(a, IdKind::kPrimary).value != id && wrong++ == 0) first = a;
    EXPECT_EQ(wrong, 0u) << "first wrong address " << first;
  };
  const auto add = [&](db_address a, int32_t id) {
    AddPendingId(a, SQLId(id), IdKind::kPrimary);
    buckets[a % kBuckets] += HashRecord(a, id, 0, -1);
    newest[a] = id;
  };
  for (uint32_t i = 0; i < kFirst; ++i) add(0x01000000u + i * 7, static_cast<int32_t>(i));
  MovePendingIds();
  // The second step reuses the first's addresses in another order.
  for (uint32_t i = 0; i < kSecond; ++i) add(0x01000000u + ((i * 13) % kFirst) * 7, static_cast<int32_t>(1000000 + i));
  EXPECT_EQ(IdMapEntryCount(), kFirst);  // not before its move
  MovePendingIds();
  EXPECT_EQ(PendingIdCount(), 0u);
  EXPECT_EQ(IdMapEntryCount(), kFirst + kSecond);
  ExpectNewest(newest);

  std::string expected;
  for (const auto& [b, bytes] : buckets) expected += bytes;
  ASSERT_EQ(SaveIdMap(), Status::Ok());
  const std::string saved = folder_.Read("hash.bin");
  ASSERT_EQ(saved.size(), expected.size());
  EXPECT_TRUE(saved == expected);
  const std::vector<unsigned char> image = SerializeIdMap();
  EXPECT_TRUE(std::string(image.begin(), image.end()) == expected);

  // A write that fails part-way leaves the saved file as it was.
  AddPendingId(5, SQLId(5), IdKind::kPrimary);
  MovePendingIds();
  run_.Files().FailWritesTo("hash.bin");
  EXPECT_EQ(SaveIdMap(), Status::IOError(folder_.Path("hash.bin.tmp"), duvodutest::FaultInjectionEnv::kFullDisk));
  run_.Files().FailWritesTo("");
  EXPECT_TRUE(folder_.Read("hash.bin") == expected);

  DestroyIdMap();
  SetIdMapBucketCount(97);
  ASSERT_EQ(LoadIdMap(), Status::Ok());
  EXPECT_EQ(IdMapEntryCount(), kFirst + kSecond);
  ExpectNewest(newest);
  EXPECT_TRUE(LookupNewId(5, IdKind{0}).IsNull());

  // A file of many pieces with a stray tail is damaged as a whole: nothing of it is kept.
  folder_.Write("hash.bin", expected + "1234");
  EXPECT_EQ(LoadIdMap(),
            Status::Corruption("hash.bin", std::to_string(expected.size() + 4) + " bytes, not whole entries of 16"));
  EXPECT_EQ(IdMapEntryCount(), 0u);
}

// Entries added a batch at a time are the entries added one by one: the
// same answers and the same bytes, with batches that fill a pending block,
// start one and reach over two block ends, between single entries.
TEST_F(IdMap, BatchesOfPendingEntriesAreTheirEntriesOneByOne) {
  constexpr size_t kBatches[] = {1, 65534, 3, 140000, 0, 7};
  std::vector<db_address> addresses;
  std::vector<SQLId> ids;
  for (size_t i = 0; i < 65534 + 3 + 140000 + 7 + 1; ++i) {
    addresses.push_back(static_cast<db_address>(0x02000000u + (i * 11) % 150000 * 3));
    ids.push_back(i % 5 == 0 ? SQLId() : SQLId(static_cast<int32_t>(i)));
  }
  const auto fill = [&](bool batched) {
    DestroyIdMap();
    SetIdMapBucketCount(1009);
    CreateIdMap();
    size_t at = 0;
    for (const size_t n : kBatches) {
      AddPendingId(0x7000u + static_cast<db_address>(at), SQLId(static_cast<int32_t>(at)), IdKind{2});
      if (batched) {
        AddPendingIds(addresses.data() + at, ids.data() + at, n, IdKind::kPrimary);
      } else {
        for (size_t k = at; k < at + n; ++k) AddPendingId(addresses[k], ids[k], IdKind::kPrimary);
      }
      at += n;
    }
    EXPECT_EQ(PendingIdCount(), at + std::size(kBatches));
    MovePendingIds();
    return SerializeIdMap();
  };
  const std::vector<unsigned char> oneByOne = fill(false);
  const std::vector<unsigned char> batched = fill(true);
  ASSERT_EQ(batched.size(), oneByOne.size());
  EXPECT_TRUE(batched == oneByOne);
}

// The bytes follow the buckets whether the map is a few entries among
// millions of buckets (as at the first save points of a large conversion),
// runs of empty buckets between full ones, or chains in every bucket; the
// first and last buckets and shared buckets included.
TEST_F(IdMap, SavedBytesFollowTheBucketsHoweverFullTheMapIs) {
  for (const uint32_t n : {1000003u, 101u, 13u}) {
    SCOPED_TRACE(n);
    DestroyIdMap();
    SetIdMapBucketCount(static_cast<int32_t>(n));
    CreateIdMap();
    std::map<uint32_t, std::string> buckets;
    int32_t id = 0;
    for (const db_address a : {n - 1, 0u, 2 * n - 1, 7u, 8u, 9u, 7 + 3 * n, 4 * n + 900, 0xFFFFFFFFu, n - 1}) {
      AddPendingId(a, SQLId(++id), IdKind::kPrimary);
      buckets[a % n] += HashRecord(a, id, 0, -1);
      if (id == 5) MovePendingIds();  // two steps: the later one's entries come after in their buckets
    }
    MovePendingIds();
    std::string expected;
    for (const auto& [b, bytes] : buckets) expected += bytes;
    ASSERT_EQ(SaveIdMap(), Status::Ok());
    EXPECT_TRUE(folder_.Read("hash.bin") == expected);
  }
}

// An id keeps the indicator it was given (a driver may report a length),
// while "hash.bin" records only null or not; with no map every lookup misses.
TEST_F(IdMap, IdsKeepTheirIndicatorsAndWithoutAMapNothingIsFound) {
  SQLId length(7);
  length.indicator = 4;
  SQLId nullWithValue(8);
  nullWithValue.indicator = SQL_INDICATOR_NULL;
  AddPendingId(1, length, IdKind::kPrimary);
  AddPendingId(2, nullWithValue, IdKind::kPrimary);
  AddPendingId(3, SQLId(9), IdKind::kPrimary);
  MovePendingIds();
  struct Case {
    db_address address;
    int32_t value, indicator;
  };
  for (const Case& c : {Case{1, 7, 4}, Case{2, 8, SQL_INDICATOR_NULL}, Case{3, 9, SQL_INDICATOR_VALUE}}) {
    const SQLId id = LookupNewId(c.address, IdKind::kPrimary);
    EXPECT_EQ(id.value, c.value) << c.address;
    EXPECT_EQ(id.indicator, c.indicator) << c.address;
  }
  ASSERT_EQ(SaveIdMap(), Status::Ok());
  EXPECT_EQ(folder_.Read("hash.bin"), HashRecord(1, 7, 0, -1) + HashRecord(2, 8, -1, -1) + HashRecord(3, 9, 0, -1));

  DestroyIdMap();
  EXPECT_TRUE(LookupNewId(1, IdKind::kWorkTeamHistory).IsNull());
  EXPECT_THROW(LookupNewId(1, IdKind::kPrimary), KvException);
}

TEST(IdMapSizing, BucketCountFromCountersAndTheOldDatabase) {
  struct Case {
    int32_t a, b, c;
    int expected;
  };
  const Case cases[] = {
      {0, 0, 0, 5000},
      {999, 0, 0, 5000},  // s below 5000
      {1000, 0, 0, 10000},
      {10000, 2500, 2500, 65000},
      {2147483647, 2147483647, 2147483647, 2147480000},  // no 32-bit overflow
      {-50, 0, 0, 5000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComputeIdMapSizeFromCounters(c.a, c.b, c.c), c.expected) << c.a << "," << c.b << "," << c.c;
}

}  // namespace

namespace {

TEST(IdMapSizing, ComputedFromTheCounterRecordOfTheOldDatabase) {
  // a = rcd (offset 12), b = itm (16), c = trn (24): 5a + 2(b + c) = 60000.
  const auto db = duvodutest::OldDb::FromPython("empty", "db.set('cnt', rcd=10000, itm=2500, trn=2500, cmd=999999)");
  auto open = db.Open();
  EXPECT_EQ(ComputeIdMapSize(), 65000);
}

}  // namespace

}  // namespace duvodu
