#pragma once
// The id map's storage, private to IdMap.cpp: nodes of 16 bytes in
// fixed chunks, the bucket heads, the pending list, and the arrays they live
// in, mapped from the system.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "ConversionError.h"
#include "IdMap.h"
#include "IdMapChains.h"

namespace duvodu {

namespace idmap {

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
  void Add(const IdMapEntry& e) {
    AddEach(1, [&e](size_t) { return e; });
  }
  // Appends count entries, entry i made by make(i): a block's worth at a
  // time, in the order Add would take them.
  template <class Make>
  void AddEach(size_t count, Make make) {
    for (size_t i = 0; i < count;) {
      if (size_ == blocks_.size() * kBlock) blocks_.push_back(AllocateMapArray<IdMapEntry>(kBlock));
      IdMapEntry* const block = blocks_[size_ / kBlock].get() + size_ % kBlock;
      const size_t n = std::min(count - i, kBlock - size_ % kBlock);
      for (size_t k = 0; k < n; ++k) block[k] = make(i + k);
      size_ += n;
      i += n;
    }
  }
  const IdMapEntry& operator[](size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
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
  void Release() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    size_ = 0;
  }

 private:
  std::vector<MapArray<IdMapEntry>> blocks_;
  size_t size_ = 0;
};

// The nodes in insertion order, in the chunks the chains name: the map grows
// by one chunk at a time, never by copying what it holds, and an entry costs
// 16 bytes and no allocation of its own.
class NodeChunks {
 public:
  explicit NodeChunks(Chains& chains) : chains_(&chains) {}
  NodeChunks(const NodeChunks&) = delete;
  NodeChunks& operator=(const NodeChunks&) = delete;
  uint32_t size() const { return size_; }
  void push_back(const IdMapEntry& e, uint32_t older) {
    if ((size_ & (kChunk - 1)) == 0) {
      chunks_.push_back(AllocateMapArray<Node>(kChunk));
      chains_->bases[chunks_.size() - 1] = chunks_.back().get();
    }
    uint32_t indicator = kIndicatorValue;
    if (e.newId.indicator == SQL_INDICATOR_NULL) {
      indicator = kIndicatorNull;
    } else if (e.newId.indicator != SQL_INDICATOR_VALUE) {
      indicator = kIndicatorAside;
      aside_[size_] = e.newId.indicator;
    }
    chains_->bases[size_ >> kChunkShift][size_ & (kChunk - 1)] =
        Node{e.oldAddress, e.newId.value, e.kind, older | indicator << kLinkBits};
    ++size_;
  }
  const Node& At(uint32_t i) const { return chains_->At(i); }
  int32_t AsideIndicator(uint32_t i) const { return aside_.at(i); }
  // Null as "hash.bin" has it: an indicator kept aside is never the null one.
  static bool IsNull(const Node& n) { return n.Indicator() == kIndicatorNull; }
  void clear() {
    std::fill_n(chains_->bases, chunks_.size(), nullptr);
    chunks_.clear();
    chunks_.shrink_to_fit();
    aside_.clear();
    size_ = 0;
  }

 private:
  Chains* chains_;
  std::vector<MapArray<Node>> chunks_;
  std::unordered_map<uint32_t, int32_t> aside_;
  uint32_t size_ = 0;
};

// The map: the chains a lookup reads, and what owns their arrays.
struct IdMap : Chains {
  bool created = false;
  bool changed = false;
  MapArray<uint32_t> ownedHeads;  // the heads once created
  NodeChunks nodes{*this};
  PendingList pending;

  IdMap() = default;
  IdMap(const IdMap&) = delete;
  IdMap& operator=(const IdMap&) = delete;
  uint32_t* Heads() { return ownedHeads.get(); }
  // Back to a map not yet created, every buffer given back.
  void Reset() {
    nodes.clear();
    pending.Release();
    ownedHeads.reset();
    heads = kNoBuckets;
    buckets = 0;
    bucketMagic = 0;
    created = changed = false;
  }
  // Appends entries count of them, reading entry i with get(i) and calling
  // done(i) once entry i and those before it are no longer needed. The
  // bucket heads are spread over the whole array: they are fetched a few
  // entries ahead so that the misses overlap.
  template <class Get, class Done>
  void AppendAll(size_t count, Get get, Done done) {
    if (nodes.size() + count >= kNone) RaiseConversionError("The id map is full.");
    constexpr size_t kAhead = 16;
    uint32_t* const heads = Heads();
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

}  // namespace idmap

}  // namespace duvodu
