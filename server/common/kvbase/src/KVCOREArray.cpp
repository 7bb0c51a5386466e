/*
 * Implements growable arrays of raw bytes. An array does not store its element size, so the calls
 * that take a size must be given the one its elements were added with. A chunk of 0 marks an array
 * that is not initialised, and KVVECADD refuses elements until KVVECINI or KVVECCLR has run.
 * Additions go through Grow, which enlarges the block by chunk elements at a time. Sorting and
 * searching work on the elements directly or through a separate array of int32 positions.
 */
#include "KVCOREArray.h"

#include "KVCOREAlloc.h"
#include "KVCOREArraySupport.h"
#include "KVCOREError.h"
#include "KVCOREUtil.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The list of arrays that KVVECCLR initialised.
KVVEC g_cleared;

unsigned char* At(const KVVEC* v, std::int32_t i, std::size_t size) { return v->items + std::size_t(i) * size; }

// Zero is replaced because a stored chunk of 0 marks an array as not initialised; a negative chunk
// also gets 10, but with a warning.
std::int32_t ChunkOf(std::int32_t chunk) {
  if (chunk < 0) {
    KvGetWarningHandler()("CHUNK:%d", chunk);
    return 10;
  }
  if (chunk == 0) return 10;
  return chunk > KVVEC_MAX_CHUNK ? KVVEC_MAX_CHUNK : chunk;
}

// Makes room for one more element; false when the array cannot take it.
bool Grow(KVVEC* v, std::size_t size) {
  if (v->capacity > 0 && v->length < v->capacity) return true;
  // Written as a subtraction so that the test itself cannot overflow: capacity + chunk could pass
  // INT32_MAX.
  if (v->capacity > INT32_MAX - v->chunk) {
    KvGetErrorHandler()("VECSIZE CAP:%d CHK:%d", v->capacity, v->chunk);
    return false;
  }
  std::int32_t capacity = v->capacity + v->chunk;
  std::size_t bytes;
  if (!KvArrayBytes(capacity, size, &bytes)) return false;
  v->items = static_cast<unsigned char*>(KvRealloc(v->items, bytes));
  v->capacity = capacity;
  return true;
}

}  // namespace

bool KvArrayBytes(std::int64_t count, std::size_t size, std::size_t* bytes) {
  // The sign is tested before the cast, which would turn -1 into the largest size_t.
  if (count < 0 || __builtin_mul_overflow(static_cast<std::size_t>(count), size, bytes)) {
    KvGetErrorHandler()("ARRAY SIZE N:%lld SIZE:%zu", static_cast<long long>(count), size);
    return false;
  }
  return true;
}

// The result alone does not tell a hit from a miss, so a caller has to compare again. In {10, 20,
// 30, 40} the key 25 probes positions 1, 2 and 2 and returns 2, while 15 probes 1 and 0 and
// returns 0: a missing key may belong before or after the returned position.
std::int32_t KvBinarySearch(const unsigned char* items, std::int32_t length, const KVVEC* index, const void* key,
                            KvCompare compare, std::size_t size) {
  std::int32_t lo = 0, hi = length - 1;
  if (hi < 0) return -1;
  for (;;) {
    std::int32_t mid = lo + (hi - lo) / 2;
    std::int32_t at = mid;
    // With an index, mid is a place in the index and the element is reached through it; the caller
    // gets the place in the index back.
    if (index) std::memcpy(&at, index->items + std::size_t(mid) * sizeof(std::int32_t), sizeof at);
    int c = compare(key, items + std::size_t(at) * size);
    if (c == 0 || lo >= hi) return mid;
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
}

void KvIndexSort(const unsigned char* items, std::int32_t length, KVVEC* index, int (*test)(const void*, const void*),
                 bool positive, std::size_t size) {
  // KVVECINI drops a block that index already holds without freeing it, so index must come in
  // owning nothing.
  KVVECINI(index, length);
  for (std::int32_t i = 0; i < length; ++i) KVVECADD(index, &i, sizeof i);
  auto* idx = reinterpret_cast<std::int32_t*>(index->items);
  for (std::int32_t n = length; n > 1; --n) {
    bool swapped = false;
    for (std::int32_t i = 1; i < n; ++i) {
      int r = test(items + std::size_t(idx[i - 1]) * size, items + std::size_t(idx[i]) * size);
      if (positive ? r > 0 : r != 0) {
        std::int32_t t = idx[i - 1];
        idx[i - 1] = idx[i];
        idx[i] = t;
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

KVVEC* KVVECINI(KVVEC* v, std::int32_t chunk) {
  v->chunk = ChunkOf(chunk);
  v->cursor = v->length = v->capacity = 0;
  v->items = nullptr;
  return v;
}

void KVVECFRE(KVVEC* v) {
  if (v->chunk == 0) return;
  KvFree(v->items);
  KVVECINI(v, v->chunk);
}

void KVVECFRA(KVVEC* v) {
  if (v->chunk == 0) return;
  for (v->cursor = 0; v->cursor < v->length; ++v->cursor) {
    void* p;
    std::memcpy(&p, At(v, v->cursor, sizeof p), sizeof p);
    KvFree(p);
  }
  KVVECFRE(v);
}

// Returns the new length; an unchanged length is the sign of failure. The element must not lie
// inside v, since Grow may move the block before the copy.
std::int32_t KVVECADD(KVVEC* v, const void* element, std::size_t size) {
  if (v->chunk == 0) {
    KvGetErrorHandler()("CHKNUL");
    return v->length;
  }
  if (!Grow(v, size)) return v->length;
  std::memcpy(At(v, v->length, size), element, size);
  return ++v->length;
}

void KVVECFIT(KVVEC* v, std::size_t size) {
  if (!v->items) return;
  if (v->length == 0) {
    KVVECFRE(v);
    return;
  }
  v->items = static_cast<unsigned char*>(KvRealloc(v->items, std::size_t(v->length) * size));
  v->capacity = v->length;
}

void KVVECTRC(KVVEC* v, std::int32_t length) {
  if (length < 0 || length > v->length) {
    KvGetErrorHandler()("VECTRC L:%d LEN:%d", length, v->length);
    return;
  }
  v->length = length;
}

void KVVECQST(KVVEC* v, KvCompare compare, std::size_t size) {
  if (v->length >= 2) std::qsort(v->items, std::size_t(v->length), size, compare);
}

std::int32_t KVVECBSR(const KVVEC* v, const KVVEC* index, const void* key, KvCompare compare, std::size_t size) {
  return KvBinarySearch(v->items, v->length, index, key, compare, size);
}

void KVVECDEL(KVVEC* v, std::int32_t i, std::int32_t n, std::size_t size) {
  if (i < 0 || n < 0 || std::int64_t(i) + n > v->length) {
    KvGetErrorHandler()("VECDEL I:%d N:%d LEN:%d", i, n, v->length);
    return;
  }
  if (std::size_t tail = std::size_t(v->length - i - n) * size) std::memmove(At(v, i, size), At(v, i + n, size), tail);
  v->length -= n;
  // Keeps a running loop over cursor right after the removal. Deleting 3 elements at 2 turns
  // cursor 7 into 4, and cursor 3 into 1, so that the loop's ++cursor lands on the element that
  // moved to 2.
  if (v->cursor >= i + n)
    v->cursor -= n;
  else if (v->cursor >= i)
    v->cursor = i - 1;
}

// The first call initialises v and records its address for KvFreeClearedArrays, so v must live
// until then; later calls only set the length to 0 and keep the block.
void KVVECCLR(KVVEC* v, std::int32_t chunk) {
  if (v->chunk != 0) {
    v->length = 0;
    return;
  }
  KVVECINI(v, chunk);
  if (g_cleared.chunk == 0) KVVECINI(&g_cleared, 20);
  KVVECADD(&g_cleared, &v, sizeof v);
}

void KvFreeClearedArrays() {
  if (g_cleared.chunk == 0) return;
  for (std::int32_t i = g_cleared.length - 1; i >= 0; --i) {
    KVVEC* v;
    std::memcpy(&v, At(&g_cleared, i, sizeof v), sizeof v);
    if (v->chunk == 0) continue;
    if (v->chunk < 0) KvGetWarningHandler()("CHUNK:%d", v->chunk);
    KvFree(v->items);
    *v = KVVEC{};
  }
  KVVECFRE(&g_cleared);
}

std::int32_t KVVECIDX(const KVVEC* v, std::int32_t i) {
  if (i < 0 || i >= v->length) KvGetErrorHandler()("IDXINV:%d", i);
  return i;
}

void KVVECMOV(KVVEC* v, const void* element, std::int32_t i, std::size_t size) {
  if (i < 0 || i >= v->length) {
    KvGetErrorHandler()("VECMOV <%d> L=<%d>", i, v->length);
    return;
  }
  std::memcpy(At(v, i, size), element, size);
}

std::int32_t KVVECINS(KVVEC* v, const void* element, std::int32_t i, std::size_t size) {
  if (i < 0 || i > v->length) {
    KvGetErrorHandler()("KVVECINS : IDX:%d LVC:%d", i, v->length);
    return v->length;
  }
  if (i == v->length) return KVVECADD(v, element, size);
  if (!Grow(v, size)) return v->length;
  std::memmove(At(v, i + 1, size), At(v, i, size), std::size_t(v->length - i) * size);
  std::memcpy(At(v, i, size), element, size);
  return ++v->length;
}

void KVVECSRT(const KVVEC* v, KVVEC* index, KvAfter after, std::size_t size) {
  KvIndexSort(v->items, v->length, index, after, false, size);
}

void KVVECORD(KVVEC* v, KvAfter after, std::size_t size) {
  if (v->length < 2) return;
  KVVEC index{};
  KVVECSRT(v, &index, after, size);
  // Allocated for the full capacity, not the length, because capacity is left as it was and later
  // additions rely on it.
  auto* items = static_cast<unsigned char*>(KvAlloc(std::size_t(v->capacity) * size));
  const auto* idx = reinterpret_cast<const std::int32_t*>(index.items);
  for (std::int32_t i = 0; i < v->length; ++i) std::memcpy(items + std::size_t(i) * size, At(v, idx[i], size), size);
  KvFree(v->items);
  v->items = items;
  KVVECFRE(&index);
}

void KVVECCPY(KVVEC* target, const KVVEC* source, std::size_t size) {
  std::size_t bytes;
  if (!KvArrayBytes(source->capacity, size, &bytes)) return;
  *target = *source;
  target->items = nullptr;
  if (bytes) {
    target->items = static_cast<unsigned char*>(KvAlloc(bytes));
    std::memcpy(target->items, source->items, bytes);
  }
}

void KVVECASG(KVVEC* target, const KVVEC* source, std::size_t size) {
  if (target->chunk == 0) {
    KVVECCPY(target, source, size);
    return;
  }
  std::size_t bytes;
  if (!KvArrayBytes(source->capacity, size, &bytes)) return;
  // The source must be another array, because its items are read after this free.
  KvFree(target->items);
  target->items = nullptr;
  target->cursor = 0;
  target->length = source->length;
  target->capacity = source->capacity;
  if (bytes) {
    target->items = static_cast<unsigned char*>(KvAlloc(bytes));
    std::memcpy(target->items, source->items, bytes);
  }
}

void KVVECDUP(KVVEC* target, KVVEC* source) {
  KVVECINI(target, source->chunk);
  for (source->cursor = 0; source->cursor < source->length; ++source->cursor) {
    const char* text;
    std::memcpy(&text, At(source, source->cursor, sizeof text), sizeof text);
    char* copy = KvStrDup(text);
    KVVECADD(target, &copy, sizeof copy);
  }
}

// Hands over the block without copying: list and v then share it, so just one of them may free it.
void KVLSTTOV(KVLST* list, KVVEC* v) {
  KvFree(v->items);
  v->items = list->items;
  v->length = v->capacity = list->length;
}

void KVVECTOL(KVVEC* v, KVLST* list, std::size_t size) {
  KvFree(list->items);
  // Fitting can move or free the block, so it must come before the pointer is handed to the list.
  KVVECFIT(v, size);
  list->length = v->length;
  list->items = v->items;
}
