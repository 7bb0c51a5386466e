#pragma once

// Private to the arrays: what KVVEC and KVLST share.

#include "KVCOREArray.h"

// count × size in bytes; a negative count or an overflow is a fatal report
// (false when a replaced handler returns).
bool KvArrayBytes(std::int64_t count, std::size_t size, std::size_t* bytes);

// The binary search of KVVECBSR and KVLSTBSR: the position of a hit, else the
// last position probed; -1 for no elements.
std::int32_t KvBinarySearch(const unsigned char* items, std::int32_t length, const KVVEC* index, const void* key,
                            KvCompare compare, std::size_t size);

// The index sort of KVVECSRT and KVLSTSRT: fills index with 0..length-1 and
// bubbles it; swaps when test is non-zero, or above zero when positive is set.
void KvIndexSort(const unsigned char* items, std::int32_t length, KVVEC* index, int (*test)(const void*, const void*),
                 bool positive, std::size_t size);
