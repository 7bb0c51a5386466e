#include "IdHashTable.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

#include "AtomicFile.h"
#include "ExecPoint.h"
#include "KVCOREException.h"
#include "SQLBatch.h"
#include "tdd_records.h"

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
constexpr size_t kHashEntryBytes = 16;

// The pending list: fixed blocks, so a step of millions of rows appends
// without ever copying what it holds; emptying keeps the first block.
class PendingList {
 public:
  static constexpr size_t kBlock = 1 << 16;
  void Add(const IdHashEntry& e) {
    if (size_ == blocks_.size() * kBlock) blocks_.push_back(std::make_unique<IdHashEntry[]>(kBlock));
    blocks_[size_ / kBlock][size_ % kBlock] = e;
    ++size_;
  }
  const IdHashEntry& operator[](size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    if (blocks_.size() > 1) blocks_.resize(1);
    size_ = 0;
  }

 private:
  std::vector<std::unique_ptr<IdHashEntry[]>> blocks_;
  size_t size_ = 0;
};

// One entry and the index of the next older entry of its bucket: buckets are
// chains through one array, so an entry costs 20 bytes and no allocation of
// its own, and a lookup walks newest to oldest by construction.
struct Node {
  IdHashEntry entry;
  uint32_t older;
};
static_assert(sizeof(Node) == 20, "an entry is five 32-bit words");

struct IdMap {
  bool created = false;
  bool changed = false;
  uint32_t buckets = 0;
  std::vector<uint32_t> heads;  // newest node of each bucket
  std::vector<Node> nodes;      // insertion order
  PendingList pending;

  uint64_t bucketMagic = 0;  // a % buckets by two multiplications (Lemire's fastmod)
  void SetBuckets(uint32_t n) {
    buckets = n;
    bucketMagic = UINT64_MAX / n + 1;
  }
  uint32_t BucketOf(db_address a) const {
    return static_cast<uint32_t>((static_cast<unsigned __int128>(bucketMagic * a) * buckets) >> 64);
  }
  // Room for n more nodes, growing geometrically so that many small steps
  // stay linear.
  void Reserve(size_t n) {
    if (nodes.size() + n >= kNone) throw KvException("The id map is full.", true);
    if (nodes.capacity() < nodes.size() + n) nodes.reserve(std::max(nodes.size() + n, nodes.capacity() * 2));
  }
  // Appends entries count of them, reading entry i with get(i). The bucket
  // heads are spread over the whole array: they are fetched a few entries
  // ahead so that the misses overlap.
  template <class Get>
  void AppendAll(size_t count, Get get) {
    Reserve(count);
    constexpr size_t kAhead = 16;
    uint32_t ahead[kAhead];  // buckets of the next entries, already fetched
    for (size_t i = 0; i < count && i < kAhead; ++i) ahead[i] = BucketOf(get(i).oldAddress);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t b = ahead[i % kAhead];
      if (i + kAhead < count) {
        const uint32_t later = BucketOf(get(i + kAhead).oldAddress);
        __builtin_prefetch(&heads[later], 1);
        ahead[i % kAhead] = later;
      }
      nodes.push_back(Node{get(i), heads[b]});
      heads[b] = static_cast<uint32_t>(nodes.size() - 1);
    }
  }
};

IdMap g_map;
int32_t g_bucketCount = kDefaultIdHashSize;
IdMapElementCodeSource g_codeSource = nullptr;

void StoreLE32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

void StoreEntry(unsigned char* p, const IdHashEntry& e) {
  StoreLE32(p, e.oldAddress);
  StoreLE32(p + 4, static_cast<uint32_t>(e.newId.value));
  StoreLE32(p + 8, static_cast<uint32_t>(e.newId.IsNull() ? SQL_INDICATOR_NULL : SQL_INDICATOR_VALUE));
  StoreLE32(p + 12, static_cast<uint32_t>(e.kind));
}

IdHashEntry LoadEntry(const unsigned char* p) {
  IdHashEntry e;
  e.oldAddress = GetLE32(p);
  e.newId.value = static_cast<int32_t>(GetLE32(p + 4));
  // A file written against Oracle may hold 2-byte indicators (65535).
  e.newId.indicator =
      SQLIsNull(static_cast<int32_t>(GetLE32(p + 8)), SQLDbms::Oracle) ? SQL_INDICATOR_NULL : SQL_INDICATOR_VALUE;
  e.kind = static_cast<int32_t>(GetLE32(p + 12));
  return e;
}

void AddRegistered(BatchIdHolder& holder, SQLBatchInsert& insert, bool flag, int32_t kind) {
  insert.Flush(&holder.Ids());
  if (holder.Ids().size() != holder.Addresses().size())
    throw KvException("Batch id holder out of step: " + std::to_string(holder.Ids().size()) + " ids for " +
                          std::to_string(holder.Addresses().size()) + " rows.",
                      true);
  if (flag) {
    for (size_t i = 0; i < holder.Ids().size(); ++i) AddPendingId(holder.Addresses()[i], holder.Ids()[i], kind);
  }
  holder.Clear();
}

}  // namespace

int32_t IdHashBucketCount() { return g_bucketCount; }
void SetIdHashBucketCount(int32_t buckets) { g_bucketCount = buckets > 0 ? buckets : kDefaultIdHashSize; }

int ComputeIdHashSizeFromCounters(int32_t a, int32_t b, int32_t c) {
  const int64_t s = 5 * static_cast<int64_t>(a) + 2 * (static_cast<int64_t>(b) + c);
  const int64_t size = (s / 5000 + 1) * 5000;
  // Negative counters (a damaged record) give the smallest step; the largest stays an int32.
  return static_cast<int>(std::clamp<int64_t>(size, 5000, 2147480000));
}

int ComputeIdHashSize() {
  // The system record, then the counter record, its first member in set 20003.
  unsigned char counters[28] = {};
  if (!tdd_key_first(1000) || tdd_owner_from_current(20003) != 0 || !tdd_find_first(20003) ||
      tdd_getrec(10005, counters, sizeof counters) != 0)
    return ComputeIdHashSizeFromCounters(0, 0, 0);
  return ComputeIdHashSizeFromCounters(static_cast<int32_t>(GetLE32(counters + 12)),
                                       static_cast<int32_t>(GetLE32(counters + 16)),
                                       static_cast<int32_t>(GetLE32(counters + 24)));
}

void CreateIdHashTable() {
  g_map.SetBuckets(static_cast<uint32_t>(g_bucketCount));
  g_map.heads.assign(g_map.buckets, kNone);
  g_map.nodes.clear();
  g_map.pending.clear();
  g_map.created = true;
  g_map.changed = false;
}

void DestroyIdHashTable() {
  g_map = IdMap();  // releases every buffer
}

bool IdHashTableExists() { return g_map.created; }

void AddPendingId(db_address oldAddress, const SQLId& newId, int32_t kind) {
  g_map.pending.Add(IdHashEntry{oldAddress, newId, kind});
}

void RegisterBatchIds(BatchIdHolder& holder, SQLBatchInsert& insert, int32_t kind) {
  AddRegistered(holder, insert, true, kind);
}

void RegisterBatchIdsIf(BatchIdHolder& holder, SQLBatchInsert& insert, bool flag, int32_t kind) {
  AddRegistered(holder, insert, flag, kind);
}

void MovePendingIds() {
  if (!g_map.created) CreateIdHashTable();
  if (g_map.pending.empty()) return;
  const auto& pending = g_map.pending;
  g_map.AppendAll(pending.size(), [&pending](size_t i) -> const IdHashEntry& { return pending[i]; });
  g_map.pending.clear();
  g_map.changed = true;
}

size_t PendingIdCount() { return g_map.pending.size(); }
size_t IdHashEntryCount() { return g_map.nodes.size(); }

void SetIdMapElementCodeSource(IdMapElementCodeSource source) { g_codeSource = source; }

SQLId LookupNewId(db_address oldAddress, int32_t kind) {
  if (g_map.created) {
    for (uint32_t i = g_map.heads[g_map.BucketOf(oldAddress)]; i != kNone;) {
      const Node& n = g_map.nodes[i];
      if (n.entry.oldAddress == oldAddress && n.entry.kind == kind) return n.entry.newId;
      i = n.older;
    }
  }
  if (kind != kIdKindPrimary) return SQLId();
  const char* code = g_codeSource ? g_codeSource(oldAddress) : "";
  char text[160];
  std::snprintf(text, sizeof text,
                "Fatal error: internal search for a non-existant database identifier.  %d, %d\nUlv IV Code : ",
                static_cast<int32_t>(oldAddress), -1);
  throw KvException(new std::runtime_error(std::string(text) + (code ? code : "")), true);
}

std::vector<unsigned char> SerializeIdHashTable() {
  std::vector<unsigned char> out(g_map.nodes.size() * kHashEntryBytes);
  unsigned char* p = out.data();
  // Bucket by bucket, each oldest first: the chain runs newest first, so it
  // is collected and written backwards. The first node of a bucket a few
  // buckets ahead is fetched early so that the misses overlap.
  constexpr uint32_t kAhead = 16;
  std::vector<uint32_t> chain;
  for (uint32_t b = 0; b < g_map.buckets; ++b) {
    if (b + kAhead < g_map.buckets && g_map.heads[b + kAhead] != kNone)
      __builtin_prefetch(&g_map.nodes[g_map.heads[b + kAhead]]);
    for (uint32_t i = g_map.heads[b]; i != kNone; i = g_map.nodes[i].older) chain.push_back(i);
    for (size_t k = chain.size(); k-- > 0; p += kHashEntryBytes) StoreEntry(p, g_map.nodes[chain[k]].entry);
    chain.clear();
  }
  return out;
}

int SaveIdHashTable() {
  const std::vector<unsigned char> bytes = SerializeIdHashTable();
  switch (AtomicWriteFile(ResumeFilePath("hash.bin"), bytes)) {
    case AtomicWriteStatus::Written:
      g_map.changed = false;
      return kIdHashSaved;
    case AtomicWriteStatus::CannotCreate:
      return kIdHashCannotCreate;
    default:
      return kIdHashWriteFailed;
  }
}

int LoadIdHashTableBytes(const unsigned char* data, size_t size) {
  CreateIdHashTable();  // always starts empty; the bucket count is today's
  // A partial entry means the file was cut short: its ids cannot be trusted.
  if (size % kHashEntryBytes != 0) return kIdHashDamaged;
  const size_t n = size / kHashEntryBytes;
  if (n >= kNone) return kIdHashDamaged;
  g_map.AppendAll(n, [data](size_t i) { return LoadEntry(data + i * kHashEntryBytes); });
  g_map.changed = false;
  return kIdHashLoaded;
}

int LoadIdHashTable() {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(ResumeFilePath("hash.bin"), bytes)) return kIdHashCannotOpen;
  return LoadIdHashTableBytes(bytes.data(), bytes.size());
}

bool IdHashTableChanged() { return g_map.changed; }
