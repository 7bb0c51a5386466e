#include "IdMap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "AtomicFile.h"
#include "ConversionError.h"
#include "Env.h"
#include "ExecPoint.h"
#include "IdMapNodes.h"
#include "LittleEndian.h"
#include "ResumeSet.h"
#include "ResumeFileNames.h"

namespace duvodu {

namespace {

constexpr size_t kHashEntryBytes = 16;

}  // namespace

// The current run's map, with the settings it is made with.
struct IdMapStore {
  idmap::IdMap map;
  int32_t bucketCount = kDefaultIdMapSize;
};

IdMapStore* NewIdMapStore() { return new IdMapStore; }
void DeleteIdMapStore(IdMapStore* store) { delete store; }

namespace {

void StoreEntry(unsigned char* p, const idmap::Node& n) {
  StoreLE32(p, n.address);
  StoreLE32(p + 4, static_cast<uint32_t>(n.value));
  StoreLE32(p + 8, static_cast<uint32_t>(idmap::NodeChunks::IsNull(n) ? SQL_INDICATOR_NULL : SQL_INDICATOR_VALUE));
  StoreLE32(p + 12, static_cast<uint32_t>(n.kind));
}

IdMapEntry LoadEntry(const unsigned char* p) {
  IdMapEntry e;
  e.oldAddress = GetLE32(p);
  e.newId.value = static_cast<int32_t>(GetLE32(p + 4));
  // A file written against Oracle may hold 2-byte indicators (65535).
  e.newId.indicator =
      SQLIsNull(static_cast<int32_t>(GetLE32(p + 8)), SQLDbms::Oracle) ? SQL_INDICATOR_NULL : SQL_INDICATOR_VALUE;
  e.kind = static_cast<int32_t>(GetLE32(p + 12));
  return e;
}

}  // namespace

int32_t IdMapBucketCount(const IdMapStore& ids) { return ids.bucketCount; }
void SetIdMapBucketCount(IdMapStore& ids, int32_t buckets) {
  ids.bucketCount = buckets > 0 ? buckets : kDefaultIdMapSize;
}

void CreateIdMap(IdMapStore& ids) {
  idmap::IdMap& map = ids.map;
  map.SetBuckets(static_cast<uint32_t>(ids.bucketCount));
  map.ownedHeads = idmap::AllocateMapArray<uint32_t>(map.buckets);
  std::fill_n(map.Heads(), map.buckets, idmap::kNone);
  map.heads = map.Heads();
  map.nodes.clear();
  map.pending.clear();
  map.created = true;
  map.changed = false;
}

void DestroyIdMap(IdMapStore& ids) { ids.map.Reset(); }

bool IdMapExists(const IdMapStore& ids) { return ids.map.created; }

void AddPendingId(IdMapStore& ids, db_address oldAddress, const SQLId& newId, IdKind kind) {
  ids.map.pending.Add(IdMapEntry{oldAddress, newId, static_cast<int32_t>(kind)});
}

void AddPendingIds(IdMapStore& ids, const db_address* oldAddresses, const SQLId* newIds, size_t count, IdKind kind) {
  ids.map.pending.AddEach(count, [=](size_t i) {
    return IdMapEntry{oldAddresses[i], newIds[i], static_cast<int32_t>(kind)};
  });
}

void MovePendingIds(IdMapStore& ids) {
  if (!ids.map.created) CreateIdMap(ids);
  if (ids.map.pending.empty()) return;
  auto& pending = ids.map.pending;
  // A step of many rows would otherwise hold its entries twice at the end
  // of the move: each block goes once the entry after it has been placed.
  ids.map.AppendAll(
      pending.size(), [&pending](size_t i) -> const IdMapEntry& { return pending[i]; },
      [&pending](size_t i) {
        if ((i + 1) % idmap::PendingList::kBlock == 0) pending.ReleaseBlock(i / idmap::PendingList::kBlock);
      });
  pending.clear();
  ids.map.changed = true;
}

size_t PendingIdCount(const IdMapStore& ids) { return ids.map.pending.size(); }
size_t IdMapEntryCount(const IdMapStore& ids) { return ids.map.nodes.size(); }

void SetIdMapElementCodeSource(IdMapStore& ids, IdMapElementCodeSource source) { ids.map.codeSource = source; }

namespace {

// Out of the lookup's way: its text and throw would otherwise cost every
// lookup a larger frame.
[[noreturn, gnu::noinline, gnu::cold]] void PrimaryMiss(const idmap::Chains& chains, db_address oldAddress) {
  const char* code = chains.codeSource ? chains.codeSource(oldAddress) : "";
  char text[160];
  std::snprintf(text, sizeof text,
                "Fatal error: internal search for a non-existant database identifier.  %d, %d\nUlv IV Code : ",
                static_cast<int32_t>(oldAddress), -1);
  RaiseConversionError(std::string(text) + (code ? code : ""));
}

}  // namespace

namespace idmap {

SQLId OtherId(const Chains& chains, uint32_t i, const Node& n) {
  SQLId id;
  id.value = n.value;
  id.indicator =
      n.Indicator() == kIndicatorNull ? SQL_INDICATOR_NULL : static_cast<const IdMap&>(chains).nodes.AsideIndicator(i);
  return id;
}

SQLId Missed(const Chains& chains, db_address oldAddress, IdKind kind) {
  if (kind != IdKind::kPrimary) return SQLId();
  PrimaryMiss(chains, oldAddress);
}

}  // namespace idmap

const idmap::Chains& IdMapChainsOf(const IdMapStore& store) { return store.map; }

namespace {

// "hash.bin" in pieces of this many entries, each handed to put(bytes, size)
// as soon as it is full: the file is never held whole.
constexpr size_t kPieceEntries = 4096;

// Whether the eight heads from `h` on are all empty: a map is mostly empty
// buckets (start-up sizes it for the whole old database), and every save
// point passes over all of them.
bool EightEmpty(const uint32_t* h) {
  constexpr uint64_t kTwo = uint64_t(idmap::kNone) << 32 | idmap::kNone;
  uint64_t w[4];
  std::memcpy(w, h, sizeof w);
  return ((w[0] ^ kTwo) | (w[1] ^ kTwo) | (w[2] ^ kTwo) | (w[3] ^ kTwo)) == 0;
}

// The buckets that hold a node, in order, found from the nodes rather than
// the heads: for a map far smaller than its bucket count.
std::vector<uint32_t> UsedBuckets(const idmap::IdMap& map) {
  std::vector<uint32_t> used(map.nodes.size());
  for (uint32_t i = 0; i < used.size(); ++i) used[i] = map.BucketOf(map.nodes.At(i).address);
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  return used;
}

template <class Put>
bool StreamIdMap(const IdMapStore& ids, Put put) {
  const idmap::IdMap& map = ids.map;
  std::unique_ptr<unsigned char[]> piece =
      std::make_unique_for_overwrite<unsigned char[]>(kPieceEntries * kHashEntryBytes);
  size_t held = 0;
  auto store = [&](uint32_t i) {
    StoreEntry(piece.get() + held * kHashEntryBytes, map.nodes.At(i));
    if (++held < kPieceEntries) return true;
    held = 0;
    return put(piece.get(), kPieceEntries * kHashEntryBytes);
  };
  // Each bucket oldest first: the chain runs newest first, so a chain of
  // more than one node is collected and written backwards.
  std::vector<uint32_t> chain;
  auto bucket = [&](uint32_t b) {
    const uint32_t newest = map.heads[b];
    if (map.nodes.At(newest).Older() == idmap::kNone) return store(newest);
    for (uint32_t i = newest; i != idmap::kNone; i = map.nodes.At(i).Older()) chain.push_back(i);
    for (size_t k = chain.size(); k-- > 0;)
      if (!store(chain[k])) return false;
    chain.clear();
    return true;
  };
  // The first node of a bucket a few ahead is fetched early so that the
  // misses overlap.
  constexpr uint32_t kAhead = 16;
  auto fetch = [&](uint32_t b) {
    if (map.heads[b] != idmap::kNone) __builtin_prefetch(&map.nodes.At(map.heads[b]));
  };
  if (uint64_t(map.nodes.size()) * 64 < map.buckets) {
    const std::vector<uint32_t> used = UsedBuckets(map);
    for (size_t k = 0; k < used.size(); ++k) {
      if (k + kAhead < used.size()) fetch(used[k + kAhead]);
      if (!bucket(used[k])) return false;
    }
  } else {
    for (uint32_t b = 0; b < map.buckets; ++b) {
      if ((b & 7) == 0 && b + 8 <= map.buckets && EightEmpty(map.heads + b)) {
        b += 7;
        continue;
      }
      if (b + kAhead < map.buckets) fetch(b + kAhead);
      if (map.heads[b] != idmap::kNone && !bucket(b)) return false;
    }
  }
  return held == 0 || put(piece.get(), held * kHashEntryBytes);
}

}  // namespace

std::vector<unsigned char> SerializeIdMap(const IdMapStore& ids) {
  std::vector<unsigned char> out;
  out.reserve(size_t(ids.map.nodes.size()) * kHashEntryBytes);
  StreamIdMap(ids, [&out](const unsigned char* p, size_t n) {
    out.insert(out.end(), p, p + n);
    return true;
  });
  return out;
}

Status SaveIdMap(IdMapStore& ids) {
  Status saved = WriteResumeFile(ResumeFilePath(resumefiles::kIdMap), [&ids](AtomicFileWriter& w) {
    return StreamIdMap(ids, [&w](const unsigned char* p, size_t n) { return w.Write(p, n); });
  });
  if (saved.IsOk()) ids.map.changed = false;
  return saved;
}

namespace {

// A partial entry means the file was cut short: its ids cannot be trusted.
Status CheckFileSize(uint64_t size) {
  if (size % kHashEntryBytes == 0 && size / kHashEntryBytes < std::numeric_limits<uint32_t>::max()) return Status::Ok();
  return Status::Corruption(resumefiles::kIdMap,
                            std::to_string(size) + " bytes, not whole entries of " + std::to_string(kHashEntryBytes));
}

void AppendFileEntries(IdMapStore& ids, const unsigned char* data, size_t n) {
  ids.map.AppendAll(
      n, [data](size_t i) { return LoadEntry(data + i * kHashEntryBytes); }, [](size_t) {});
}

}  // namespace

Status LoadIdMapBytes(IdMapStore& ids, const unsigned char* data, size_t size) {
  CreateIdMap(ids);  // always starts empty; the bucket count is today's
  if (Status sized = CheckFileSize(size); !sized.IsOk()) return sized;
  AppendFileEntries(ids, data, size / kHashEntryBytes);
  ids.map.changed = false;
  return Status::Ok();
}

Status LoadIdMap(IdMapStore& ids) {
  // Read in pieces: the map alone is what a resume needs to hold.
  bool started = false;
  Status sized;
  const Status read = ReadFileInPieces(
      ResumeEnv(), ResumeFilePath(resumefiles::kIdMap), kPieceEntries * kHashEntryBytes,
      [&ids, &sized, &started](uint64_t size) {
        CreateIdMap(ids);
        started = true;
        sized = CheckFileSize(size);
        return sized.IsOk();
      },
      [&ids](const unsigned char* p, size_t n) { AppendFileEntries(ids, p, n / kHashEntryBytes); });
  if (!read.IsOk()) {
    if (started) CreateIdMap(ids);  // a read that failed part-way keeps none of it
    return read;
  }
  ids.map.changed = false;
  return sized;
}

bool IdMapChanged(const IdMapStore& ids) { return ids.map.changed; }

}  // namespace duvodu
