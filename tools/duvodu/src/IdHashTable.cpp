#include "IdHashTable.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "AtomicFile.h"
#include "ExecPoint.h"
#include "KVCOREException.h"
#include "SQLBatch.h"
#include "tdd_records.h"

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
constexpr size_t kEntryBytes = 16;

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
  std::vector<IdHashEntry> pending;

  uint32_t BucketOf(db_address a) const { return a % buckets; }
  void Append(const IdHashEntry& e) {
    if (nodes.size() >= kNone) throw KvException("The id map is full.", true);
    const uint32_t b = BucketOf(e.oldAddress);
    nodes.push_back(Node{e, heads[b]});
    heads[b] = static_cast<uint32_t>(nodes.size() - 1);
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
  e.newId.indicator = SQLIsNull(static_cast<int32_t>(GetLE32(p + 8)), SQLDbms::Oracle) ? SQL_INDICATOR_NULL
                                                                                        : SQL_INDICATOR_VALUE;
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
  g_map.buckets = static_cast<uint32_t>(g_bucketCount);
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
  g_map.pending.push_back(IdHashEntry{oldAddress, newId, kind});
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
  g_map.nodes.reserve(g_map.nodes.size() + g_map.pending.size());
  for (const IdHashEntry& e : g_map.pending) g_map.Append(e);
  g_map.pending.clear();  // keeps its storage for the next step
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
  std::snprintf(text, sizeof text, "Fatal error: internal search for a non-existant database identifier.  %d, %d\nUlv IV Code : ",
                static_cast<int32_t>(oldAddress), -1);
  throw KvException(new std::runtime_error(std::string(text) + (code ? code : "")), true);
}

std::vector<unsigned char> SerializeIdHashTable() {
  const size_t n = g_map.nodes.size();
  std::vector<unsigned char> out(n * kEntryBytes);
  if (n == 0) return out;
  // Bucket order, each bucket oldest first: a counting sort of the nodes
  // (insertion order is kept within a bucket).
  std::vector<uint32_t> start(g_map.buckets + 1, 0);
  for (const Node& node : g_map.nodes) ++start[g_map.BucketOf(node.entry.oldAddress) + 1];
  for (uint32_t b = 0; b < g_map.buckets; ++b) start[b + 1] += start[b];
  for (const Node& node : g_map.nodes)
    StoreEntry(out.data() + static_cast<size_t>(start[g_map.BucketOf(node.entry.oldAddress)]++) * kEntryBytes,
               node.entry);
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

int LoadIdHashTable() {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(ResumeFilePath("hash.bin"), bytes)) return kIdHashCannotOpen;
  CreateIdHashTable();  // always starts empty; the bucket count is today's
  // A partial entry means the file was cut short: its ids cannot be trusted.
  if (bytes.size() % kEntryBytes != 0) return kIdHashDamaged;
  const size_t n = bytes.size() / kEntryBytes;
  if (n >= kNone) return kIdHashDamaged;
  g_map.nodes.reserve(n);
  for (size_t i = 0; i < n; ++i) g_map.Append(LoadEntry(bytes.data() + i * kEntryBytes));
  g_map.changed = false;
  return kIdHashLoaded;
}

bool IdHashTableChanged() { return g_map.changed; }
