#include "IdHashTable.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <unordered_map>

#include "AtomicFile.h"
#include "ConversionError.h"
#include "ConversionRun.h"
#include "Env.h"
#include "ExecPoint.h"

namespace {

constexpr size_t kHashEntryBytes = 16;

// The map's large arrays are mapped from the system directly, so that each
// goes back to it the moment it is freed (a pending block released during a
// move is not left in the heap beside the nodes that replace it). They are
// read at random, one miss per lookup: an array of 2 MiB or more is aligned
// to 2 MiB and asked for as huge pages, so that a lookup's address
// translation stays in the processor's cache (with 4 KiB pages every lookup
// of a large map walked the page tables as well).
constexpr size_t kHugePage = size_t(1) << 21;

class ArrayUnmap {
 public:
  ArrayUnmap() = default;
  explicit ArrayUnmap(size_t bytes) : bytes_(bytes) {}
  void operator()(void* p) const {
    if (p) ::munmap(p, bytes_);
  }

 private:
  size_t bytes_ = 0;
};
template <class T>
using MapArray = std::unique_ptr<T[], ArrayUnmap>;

template <class T>
MapArray<T> AllocateMapArray(size_t n) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t bytes = std::max<size_t>(n * sizeof(T), 1);
  const bool huge = bytes >= kHugePage;
  const size_t unit = huge ? kHugePage : page;
  const size_t rounded = (bytes + unit - 1) / unit * unit;
  // A huge-page array is mapped one huge page larger and cut to its aligned part.
  const size_t mapped = huge ? rounded + kHugePage : rounded;
  void* m = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  auto* base = static_cast<unsigned char*>(m);
  if (huge) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(base);
    const size_t head = (kHugePage - at % kHugePage) % kHugePage;
    if (head > 0) ::munmap(base, head);
    if (kHugePage - head > 0) ::munmap(base + head + rounded, kHugePage - head);
    base += head;
    ::madvise(base, rounded, MADV_HUGEPAGE);  // a hint: without huge pages the map works as well
  }
  return MapArray<T>(reinterpret_cast<T*>(base), ArrayUnmap(rounded));
}

// The pending list: fixed blocks, so a step of millions of rows appends
// without ever copying what it holds. Emptying keeps the first block; a move
// gives each further block back as soon as it has been read.
class PendingList {
 public:
  static constexpr size_t kBlock = 1 << 16;
  void Add(const IdHashEntry& e) {
    if (size_ == blocks_.size() * kBlock) blocks_.push_back(AllocateMapArray<IdHashEntry>(kBlock));
    blocks_[size_ / kBlock][size_ % kBlock] = e;
    ++size_;
  }
  const IdHashEntry& operator[](size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Block b (never the first) will not be read again.
  void ReleaseBlock(size_t b) {
    if (b > 0 && b < blocks_.size()) blocks_[b].reset();
  }
  void clear() {
    if (blocks_.size() > 1) blocks_.resize(1);
    size_ = 0;
  }

 private:
  std::vector<MapArray<IdHashEntry>> blocks_;
  size_t size_ = 0;
};

// The nodes in insertion order, in chunks of a fixed size that never move:
// the map grows by one chunk at a time, never by copying what it holds. A
// node is 16 bytes, never split over two cache lines: the address, the id's
// value and the kind, and one word that holds the index of the next older
// node of its bucket (buckets are chains through the nodes, so a lookup
// walks newest to oldest by construction) with the id's indicator in its top
// two bits. A lookup thus misses once per node it visits, and an entry costs
// 16 bytes and no allocation of its own.
constexpr uint32_t kLinkBits = 30;
constexpr uint32_t kLinkMask = (1u << kLinkBits) - 1;
constexpr uint32_t kNone = kLinkMask;  // no node: the end of a chain, an empty bucket
// The indicator's two bits: the two an id normally has, or another value
// (a driver's length, say), kept aside by node index.
constexpr uint32_t kIndicatorValue = 0, kIndicatorNull = 1, kIndicatorAside = 2;

struct Node {
  db_address address;
  int32_t value;
  int32_t kind;
  uint32_t link;  // older node's index, indicator bits above it
  uint32_t Older() const { return link & kLinkMask; }
  uint32_t Indicator() const { return link >> kLinkBits; }
};
static_assert(sizeof(Node) == 16);

class NodeChunks {
 public:
  static constexpr uint32_t kShift = 17;  // 2 MiB of nodes a chunk
  static constexpr uint32_t kChunk = 1u << kShift;
  const Node& At(uint32_t i) const { return bases_[i >> kShift][i & (kChunk - 1)]; }
  uint32_t size() const { return size_; }
  void push_back(const IdHashEntry& e, uint32_t older) {
    if ((size_ & (kChunk - 1)) == 0) {
      chunks_.push_back(AllocateMapArray<Node>(kChunk));
      bases_.push_back(chunks_.back().get());
    }
    uint32_t indicator = kIndicatorValue;
    if (e.newId.indicator == SQL_INDICATOR_NULL) {
      indicator = kIndicatorNull;
    } else if (e.newId.indicator != SQL_INDICATOR_VALUE) {
      indicator = kIndicatorAside;
      aside_[size_] = e.newId.indicator;
    }
    bases_.back()[size_ & (kChunk - 1)] = Node{e.oldAddress, e.newId.value, e.kind, older | indicator << kLinkBits};
    ++size_;
  }
  SQLId IdOf(uint32_t i, const Node& n) const {
    if (n.Indicator() != kIndicatorValue) return OtherId(i, n);
    SQLId id;
    id.value = n.value;
    id.indicator = SQL_INDICATOR_VALUE;
    return id;
  }
  [[gnu::noinline]] SQLId OtherId(uint32_t i, const Node& n) const {
    SQLId id;
    id.value = n.value;
    id.indicator = n.Indicator() == kIndicatorNull ? SQL_INDICATOR_NULL : aside_.at(i);
    return id;
  }
  // Null as "hash.bin" has it: an indicator kept aside is never the null one.
  static bool IsNull(const Node& n) { return n.Indicator() == kIndicatorNull; }
  void clear() {
    bases_.clear();
    bases_.shrink_to_fit();
    chunks_.clear();
    chunks_.shrink_to_fit();
    aside_.clear();
    size_ = 0;
  }

 private:
  std::vector<Node*> bases_;  // of the chunks, read by every lookup
  std::vector<MapArray<Node>> chunks_;
  std::unordered_map<uint32_t, int32_t> aside_;
  uint32_t size_ = 0;
};

// The heads a lookup reads before the map exists: one empty bucket (with no
// buckets BucketOf gives 0), so that a lookup need not test for the map.
constexpr uint32_t kNoBuckets[1] = {kNone};

struct IdMap {
  bool created = false;
  bool changed = false;
  uint32_t buckets = 0;
  MapArray<uint32_t> heads;                  // newest node of each bucket
  const uint32_t* lookupHeads = kNoBuckets;  // heads once created
  NodeChunks nodes;
  PendingList pending;

  uint64_t bucketMagic = 0;  // a % buckets by two multiplications (Lemire's fastmod)
  void SetBuckets(uint32_t n) {
    buckets = n;
    bucketMagic = UINT64_MAX / n + 1;
  }
  uint32_t BucketOf(db_address a) const {
    return static_cast<uint32_t>((static_cast<unsigned __int128>(bucketMagic * a) * buckets) >> 64);
  }
  // Appends entries count of them, reading entry i with get(i) and calling
  // done(i) once entry i and those before it are no longer needed. The
  // bucket heads are spread over the whole array: they are fetched a few
  // entries ahead so that the misses overlap.
  template <class Get, class Done>
  void AppendAll(size_t count, Get get, Done done) {
    if (nodes.size() + count >= kNone) RaiseConversionError("The id map is full.");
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
      nodes.push_back(get(i), heads[b]);
      heads[b] = nodes.size() - 1;
      done(i);
    }
  }
};

}  // namespace

// The current run's map, with the settings it is made with.
struct IdMapStore {
  IdMap map;
  int32_t bucketCount = kDefaultIdHashSize;
  IdMapElementCodeSource codeSource = nullptr;
};

IdMapStore* NewIdMapStore() { return new IdMapStore; }
void DeleteIdMapStore(IdMapStore* store) { delete store; }

namespace {

IdMapStore& Store() { return ConversionRun::Current().IdMapState(); }
IdMap& Map() { return Store().map; }

void StoreLE32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

void StoreEntry(unsigned char* p, const Node& n) {
  StoreLE32(p, n.address);
  StoreLE32(p + 4, static_cast<uint32_t>(n.value));
  StoreLE32(p + 8, static_cast<uint32_t>(NodeChunks::IsNull(n) ? SQL_INDICATOR_NULL : SQL_INDICATOR_VALUE));
  StoreLE32(p + 12, static_cast<uint32_t>(n.kind));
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

}  // namespace

int32_t IdHashBucketCount() { return Store().bucketCount; }
void SetIdHashBucketCount(int32_t buckets) { Store().bucketCount = buckets > 0 ? buckets : kDefaultIdHashSize; }

void CreateIdHashTable() {
  IdMap& map = Map();
  map.SetBuckets(static_cast<uint32_t>(Store().bucketCount));
  map.heads = AllocateMapArray<uint32_t>(map.buckets);
  std::fill_n(map.heads.get(), map.buckets, kNone);
  map.lookupHeads = map.heads.get();
  map.nodes.clear();
  map.pending.clear();
  map.created = true;
  map.changed = false;
}

void DestroyIdHashTable() {
  Map() = IdMap();  // releases every buffer
}

bool IdHashTableExists() { return Map().created; }

void AddPendingId(db_address oldAddress, const SQLId& newId, IdKind kind) {
  Map().pending.Add(IdHashEntry{oldAddress, newId, static_cast<int32_t>(kind)});
}

void MovePendingIds() {
  if (!Map().created) CreateIdHashTable();
  if (Map().pending.empty()) return;
  auto& pending = Map().pending;
  // A step of many rows would otherwise hold its entries twice at the end
  // of the move: each block goes once the entry after it has been placed.
  Map().AppendAll(
      pending.size(), [&pending](size_t i) -> const IdHashEntry& { return pending[i]; },
      [&pending](size_t i) {
        if ((i + 1) % PendingList::kBlock == 0) pending.ReleaseBlock(i / PendingList::kBlock);
      });
  pending.clear();
  Map().changed = true;
}

size_t PendingIdCount() { return Map().pending.size(); }
size_t IdHashEntryCount() { return Map().nodes.size(); }

void SetIdMapElementCodeSource(IdMapElementCodeSource source) { Store().codeSource = source; }

namespace {

// Out of the lookup's way: its text and throw would otherwise cost every
// lookup a larger frame.
[[noreturn, gnu::noinline, gnu::cold]] void PrimaryMiss(db_address oldAddress) {
  const char* code = Store().codeSource ? Store().codeSource(oldAddress) : "";
  char text[160];
  std::snprintf(text, sizeof text,
                "Fatal error: internal search for a non-existant database identifier.  %d, %d\nUlv IV Code : ",
                static_cast<int32_t>(oldAddress), -1);
  RaiseConversionError(std::string(text) + (code ? code : ""));
}

[[gnu::noinline, gnu::cold]] SQLId Missed(db_address oldAddress, IdKind kind) {
  if (kind != IdKind::kPrimary) return SQLId();
  PrimaryMiss(oldAddress);
}

}  // namespace

SQLId LookupNewId(db_address oldAddress, IdKind kind) {
  // Kept small: a lookup is one or two cache misses, and the fewer
  // instructions around them, the more lookups of a caller's loop overlap.
  const IdMap& map = Map();
  for (uint32_t i = map.lookupHeads[map.BucketOf(oldAddress)]; i != kNone;) {
    const Node& n = map.nodes.At(i);
    if (n.address == oldAddress && n.kind == static_cast<int32_t>(kind)) [[likely]]
      return map.nodes.IdOf(i, n);
    i = n.Older();
  }
  return Missed(oldAddress, kind);  // a jump: the lookup keeps no frame of its own
}

namespace {

// "hash.bin" in pieces of this many entries, each handed to put(bytes, size)
// as soon as it is full: the file is never held whole.
constexpr size_t kPieceEntries = 4096;

template <class Put>
bool StreamIdHashTable(Put put) {
  IdMap& map = Map();
  std::unique_ptr<unsigned char[]> piece =
      std::make_unique_for_overwrite<unsigned char[]>(kPieceEntries * kHashEntryBytes);
  size_t held = 0;
  // Bucket by bucket, each oldest first: the chain runs newest first, so it
  // is collected and written backwards. The first node of a bucket a few
  // buckets ahead is fetched early so that the misses overlap.
  constexpr uint32_t kAhead = 16;
  std::vector<uint32_t> chain;
  for (uint32_t b = 0; b < map.buckets; ++b) {
    if (b + kAhead < map.buckets && map.heads[b + kAhead] != kNone)
      __builtin_prefetch(&map.nodes.At(map.heads[b + kAhead]));
    for (uint32_t i = map.heads[b]; i != kNone; i = map.nodes.At(i).Older()) chain.push_back(i);
    for (size_t k = chain.size(); k-- > 0;) {
      StoreEntry(piece.get() + held * kHashEntryBytes, map.nodes.At(chain[k]));
      if (++held == kPieceEntries) {
        if (!put(piece.get(), held * kHashEntryBytes)) return false;
        held = 0;
      }
    }
    chain.clear();
  }
  return held == 0 || put(piece.get(), held * kHashEntryBytes);
}

}  // namespace

std::vector<unsigned char> SerializeIdHashTable() {
  std::vector<unsigned char> out;
  out.reserve(size_t(Map().nodes.size()) * kHashEntryBytes);
  StreamIdHashTable([&out](const unsigned char* p, size_t n) {
    out.insert(out.end(), p, p + n);
    return true;
  });
  return out;
}

FileResult SaveIdHashTable() {
  const FileResult result = AtomicWriteFileFrom(ResumeEnv(), ResumeFilePath("hash.bin"), [](AtomicFileWriter& w) {
    return StreamIdHashTable([&w](const unsigned char* p, size_t n) { return w.Write(p, n); });
  });
  if (result == FileResult::Written) Map().changed = false;
  return result;
}

namespace {

// A partial entry means the file was cut short: its ids cannot be trusted.
bool DamagedSize(uint64_t size) {
  return size % kHashEntryBytes != 0 || size / kHashEntryBytes >= std::numeric_limits<uint32_t>::max();
}

void AppendFileEntries(const unsigned char* data, size_t n) {
  Map().AppendAll(
      n, [data](size_t i) { return LoadEntry(data + i * kHashEntryBytes); }, [](size_t) {});
}

}  // namespace

FileResult LoadIdHashTableBytes(const unsigned char* data, size_t size) {
  CreateIdHashTable();  // always starts empty; the bucket count is today's
  if (DamagedSize(size)) return FileResult::Refused;
  AppendFileEntries(data, size / kHashEntryBytes);
  Map().changed = false;
  return FileResult::Read;
}

FileResult LoadIdHashTable() {
  // Read in pieces: the map alone is what a resume needs to hold.
  bool damaged = false, started = false;
  const bool read = ReadFileInPieces(
      ResumeEnv(), ResumeFilePath("hash.bin"), kPieceEntries * kHashEntryBytes,
      [&damaged, &started](uint64_t size) {
        CreateIdHashTable();
        started = true;
        damaged = DamagedSize(size);
        return !damaged;
      },
      [](const unsigned char* p, size_t n) { AppendFileEntries(p, n / kHashEntryBytes); });
  if (!read) {
    if (started) CreateIdHashTable();  // a read that failed part-way keeps none of it
    return FileResult::CannotOpen;
  }
  Map().changed = false;
  return damaged ? FileResult::Refused : FileResult::Read;
}

bool IdHashTableChanged() { return Map().changed; }
