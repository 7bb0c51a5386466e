/*
 * Elements live as raw bytes in one block, and callers pass the element size to each operation
 * that needs it, so it must stay the same for a given list. Growing and shrinking go through
 * Resize, which keeps the block exactly as long as the list; with no spare capacity, each single
 * add reallocates. Bad indexes and counts go to the installed error handler, and as that handler
 * may return, the functions that change a list then leave it untouched.
 */
#include "KVCOREArray.h"

#include "KVCOREAlloc.h"
#include "KVCOREArraySupport.h"
#include "KVCOREError.h"

#include <cstdlib>
#include <cstring>

namespace {

// Widening i before the product keeps the offset out of 32-bit arithmetic; i must not be negative.
unsigned char* At(const KVLST* l, std::int32_t i, std::size_t size) { return l->items + std::size_t(i) * size; }

// Storage of exactly n elements (none for 0); false when n × size overflows.
bool Resize(KVLST* l, std::int32_t n, std::size_t size) {
  std::size_t bytes;
  if (!KvArrayBytes(n, size, &bytes)) return false;
  l->items = static_cast<unsigned char*>(KvRealloc(l->items, bytes));
  l->length = n;
  return true;
}

}  // namespace

// Overwrites items without freeing them, so the list must not own storage yet.
void KVLSTINI(KVLST* l, std::int32_t n, std::size_t size) {
  if (n < 0) {
    KvGetErrorHandler()("KVLSTINI : LVC:%d", n);
    return;
  }
  std::size_t bytes;
  if (!KvArrayBytes(n, size, &bytes)) return;
  l->length = n;
  l->items = static_cast<unsigned char*>(KvAlloc(bytes));
}

void KVLSTFRE(KVLST* l) {
  KvFree(l->items);
  l->items = nullptr;
  l->length = 0;
}

// Hands i back unchanged even after a report; it is never clamped.
std::int32_t KVLSTVLI(const KVLST* l, std::int32_t i) {
  if (i < 0 || i >= l->length) KvGetErrorHandler()("KVLSTVLI : IDXINV:%d", i);
  return i;
}

void KVLSTSET(KVLST* l, const void* element, std::int32_t i, std::size_t size) {
  if (i < 0 || i >= l->length) {
    KvGetErrorHandler()("KVLSTADD : ADD->IDX:%d LVC:%d", i, l->length);
    return;
  }
  std::memcpy(At(l, i, size), element, size);
}

void KVLSTRSZ(KVLST* l, std::int32_t n, std::size_t size) {
  if (n < 0) {
    KvGetErrorHandler()("KVLSTRSZ : LEN:%d", n);
    return;
  }
  Resize(l, n, size);
}

void KVLSTADD(KVLST* l, const void* element, std::size_t size) {
  if (l->length == INT32_MAX) {
    KvGetErrorHandler()("KVLSTRSZ : LEN:%d", l->length);
    return;
  }
  // The length already counts the new element here, so its slot is length - 1.
  if (Resize(l, l->length + 1, size)) std::memcpy(At(l, l->length - 1, size), element, size);
}

void KVLSTINS(KVLST* l, const void* element, std::int32_t i, std::size_t size) {
  if (i < 0 || i > l->length) {
    KvGetErrorHandler()("KVLSTINS : IDX:%d LLS:%d", i, l->length);
    return;
  }
  if (i == l->length) {
    KVLSTADD(l, element, size);
    return;
  }
  if (!Resize(l, l->length + 1, size)) return;
  // Inserting at 2 into {1, 2, 4} has made the length 4, so 4 - 1 - 2 = 1 element moves up. The
  // regions may overlap, hence memmove.
  std::memmove(At(l, i + 1, size), At(l, i, size), std::size_t(l->length - 1 - i) * size);
  std::memcpy(At(l, i, size), element, size);
}

void KVLSTDEL(KVLST* l, std::int32_t* cursor, std::int32_t n, std::size_t size) {
  std::int32_t i = *cursor;
  // The sum is taken in 64 bits because i + n can pass the int32 range.
  if (i < 0 || n < 0 || std::int64_t(i) + n > l->length) {
    KvGetErrorHandler()("KVLSTDEL : I:%d N:%d LEN:%d", i, n, l->length);
    return;
  }
  if (std::size_t tail = std::size_t(l->length - i - n) * size) std::memmove(At(l, i, size), At(l, i + n, size), tail);
  Resize(l, l->length - n, size);
  // Steps back so that a loop's own increment lands on the element that closed the gap; a cursor
  // of 0 becomes -1.
  --*cursor;
}

void KVLSTSRT(const KVLST* l, KVVEC* index, KvCompare compare, std::size_t size) {
  KvIndexSort(l->items, l->length, index, compare, true, size);
}

void KVLSTQST(KVLST* l, KvCompare compare, std::size_t size) {
  // Fewer than two elements need no sorting, and an empty list may have null items.
  if (l->length >= 2) std::qsort(l->items, std::size_t(l->length), size, compare);
}

std::int32_t KVLSTBSR(const KVLST* l, const KVVEC* index, const void* key, KvCompare compare, std::size_t size) {
  return KvBinarySearch(l->items, l->length, index, key, compare, size);
}

// Allocates fresh storage without releasing what target held; KVLSTASG frees it first.
void KVLSTCPY(KVLST* target, const KVLST* source, std::size_t size) {
  std::size_t bytes;
  if (!KvArrayBytes(source->length, size, &bytes)) return;
  target->length = source->length;
  target->items = static_cast<unsigned char*>(KvAlloc(bytes));
  if (bytes) std::memcpy(target->items, source->items, bytes);
}

void KVLSTASG(KVLST* target, const KVLST* source, std::size_t size) {
  KVLSTFRE(target);
  KVLSTCPY(target, source, size);
}
