#pragma once

// The allocator of the C-level layers: every block goes through the size
// classes of KVCOREfactory.h (or the heap when they are switched off).
// A request that the heap cannot serve calls the new-handler once and then
// ends the process through the fatal handler: the C-level layers have no
// way to report it to their callers.

#include <cstddef>

// Null for a size of 0.
void* KvAlloc(std::size_t size);
// Zero-filled; null for a size of 0.
void* KvCalloc(std::size_t size);
// Keeps the leading bytes; a null block is allocated, a size of 0 frees the
// block and gives null.
void* KvRealloc(void* p, std::size_t size);
// Null is ignored.
void KvFree(void* p);
