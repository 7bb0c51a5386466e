#pragma once
// What a lookup of the id map reads: the bucket heads and the nodes they
// chain. Defined here so that the lookup is inlined into its callers: a call
// per lookup kept fewer of a loop's lookups (one or two cache misses each)
// overlapping. The rest of the map lives with its code in IdMap.cpp.
#include <cstdint>

#include "OldAddress.h"
#include "OldSchema.h"
#include "SQLValue.h"

namespace duvodu {

namespace idmap {

// A node is 16 bytes, never split over two cache lines: the address, the
// id's value and the kind, and one word that holds the index of the next
// older node of its bucket (buckets are chains through the nodes, so a
// lookup walks newest to oldest by construction) with the id's indicator in
// its top two bits.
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

// The nodes live in chunks of a fixed size that never move (2 MiB of nodes
// each); a node's index names its chunk and its place in it.
constexpr uint32_t kChunkShift = 17;
constexpr uint32_t kChunk = 1u << kChunkShift;
constexpr uint32_t kMaxChunks = (kNone + kChunk - 1) >> kChunkShift;

// The heads a lookup reads before the map exists: one empty bucket (with no
// buckets BucketOf gives 0), so that a lookup need not test for the map.
inline constexpr uint32_t kNoBuckets[1] = {kNone};

struct Chains {
  const uint32_t* heads = kNoBuckets;  // newest node of each bucket
  uint32_t buckets = 0;
  uint64_t bucketMagic = 0;  // a % buckets by two multiplications (Lemire's fastmod)
  Node* bases[kMaxChunks] = {};
  // The element code of a record for the fatal miss text; null: none.
  const char* (*codeSource)(db_address) = nullptr;

  void SetBuckets(uint32_t n) {
    buckets = n;
    bucketMagic = UINT64_MAX / n + 1;
  }
  uint32_t BucketOf(db_address a) const {
    return static_cast<uint32_t>((static_cast<unsigned __int128>(bucketMagic * a) * buckets) >> 64);
  }
  const Node& At(uint32_t i) const { return bases[i >> kChunkShift][i & (kChunk - 1)]; }
};

// Out of the lookup's way, so that it keeps no frame of its own: an id whose
// indicator is not a value's, and a miss (fatal for the primary kind).
[[gnu::noinline]] SQLId OtherId(const Chains& chains, uint32_t i, const Node& n);
[[gnu::noinline, gnu::cold]] SQLId Missed(const Chains& chains, db_address oldAddress, IdKind kind);

// The id of the newest node with this address and kind.
inline SQLId Find(const Chains& chains, db_address oldAddress, IdKind kind) {
  for (uint32_t i = chains.heads[chains.BucketOf(oldAddress)]; i != kNone;) {
    const Node& n = chains.At(i);
    if (n.address == oldAddress && n.kind == static_cast<int32_t>(kind)) [[likely]] {
      if (n.Indicator() != kIndicatorValue) return OtherId(chains, i, n);
      SQLId id;
      id.value = n.value;
      id.indicator = SQL_INDICATOR_VALUE;
      return id;
    }
    i = n.Older();
  }
  return Missed(chains, oldAddress, kind);
}

}  // namespace idmap

}  // namespace duvodu
