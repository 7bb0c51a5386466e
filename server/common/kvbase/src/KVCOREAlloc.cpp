/*
 * Wraps the pool allocator so that callers need no failure check: a request the pool cannot meet
 * ends in OutOfMemory, and a null result comes only from a size of 0.
 */
#include "KVCOREAlloc.h"

#include "KVCOREError.h"
#include "KVCOREfactory.h"

#include <cstring>
#include <new>

namespace {

[[noreturn]] void OutOfMemory(std::size_t size) {
  if (std::new_handler handler = std::get_new_handler()) handler();
  KvFatal("KvAlloc : OUT OF MEMORY (%zu)", size);
}

}  // namespace

void* KvAlloc(std::size_t size) {
  if (size == 0) return nullptr;
  void* p = KvPoolAlloc(size);
  if (!p) OutOfMemory(size);
  return p;
}

void* KvCalloc(std::size_t size) {
  void* p = KvAlloc(size);
  if (p) std::memset(p, 0, size);
  return p;
}

void* KvRealloc(void* p, std::size_t size) {
  if (!p) return KvAlloc(size);
  // Frees the block, so the caller must drop the old pointer.
  if (size == 0) {
    KvPoolFree(p);
    return nullptr;
  }
  void* q = KvPoolRealloc(p, size);
  if (!q) OutOfMemory(size);
  return q;
}

void KvFree(void* p) { KvPoolFree(p); }
