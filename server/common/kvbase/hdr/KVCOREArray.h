#pragma once

// Untyped arrays of fixed-size elements for the procedural layers.
//
// KVVEC grows by a fixed number of elements (its chunk) at a time; KVLST is
// always sized exactly to its length. Neither knows its element size: every
// operation that touches elements takes it as its last argument, and callers
// pass the same size on every call for one array. Range errors go to the
// C-level fatal handler (KVCOREError.h); when a replaced handler returns, the
// operation is not done. Storage comes from KvAlloc.

#include <cstddef>
#include <cstdint>

struct KVVEC {
  std::int32_t cursor;    // the owner's walking position
  std::int32_t length;    // elements in use
  std::int32_t capacity;  // elements allocated
  std::int32_t chunk;     // growth step; 0 = never initialised
  unsigned char* items;
};

struct KVLST {
  std::int32_t length;
  unsigned char* items;  // exactly length elements, or none
};

// Three-way compare of a key (or a first element) with an element.
using KvCompare = int (*)(const void* key, const void* element);
// Non-zero when the first element belongs after the second.
using KvAfter = int (*)(const void* first, const void* second);

constexpr std::int32_t KVVEC_MAX_CHUNK = 100000;

KVVEC* KVVECINI(KVVEC* v, std::int32_t chunk);
void KVVECFRE(KVVEC* v);
void KVVECFRA(KVVEC* v);
std::int32_t KVVECADD(KVVEC* v, const void* element, std::size_t size);
void KVVECFIT(KVVEC* v, std::size_t size);
void KVVECTRC(KVVEC* v, std::int32_t length);
void KVVECQST(KVVEC* v, KvCompare compare, std::size_t size);
std::int32_t KVVECBSR(const KVVEC* v, const KVVEC* index, const void* key, KvCompare compare, std::size_t size);
void KVVECDEL(KVVEC* v, std::int32_t i, std::int32_t n, std::size_t size);
void KVVECCLR(KVVEC* v, std::int32_t chunk);
void KvFreeClearedArrays();

std::int32_t KVVECIDX(const KVVEC* v, std::int32_t i);
void KVVECMOV(KVVEC* v, const void* element, std::int32_t i, std::size_t size);
std::int32_t KVVECINS(KVVEC* v, const void* element, std::int32_t i, std::size_t size);
void KVVECSRT(const KVVEC* v, KVVEC* index, KvAfter after, std::size_t size);
void KVVECORD(KVVEC* v, KvAfter after, std::size_t size);
void KVVECCPY(KVVEC* target, const KVVEC* source, std::size_t size);
void KVVECASG(KVVEC* target, const KVVEC* source, std::size_t size);
// Elements are text pointers; the copies come from KvStrDup.
void KVVECDUP(KVVEC* target, KVVEC* source);
// Both leave the two records sharing one storage: keep only one of them.
void KVLSTTOV(KVLST* list, KVVEC* v);
void KVVECTOL(KVVEC* v, KVLST* list, std::size_t size);

void KVLSTINI(KVLST* l, std::int32_t n, std::size_t size);
void KVLSTFRE(KVLST* l);
std::int32_t KVLSTVLI(const KVLST* l, std::int32_t i);
void KVLSTSET(KVLST* l, const void* element, std::int32_t i, std::size_t size);
void KVLSTRSZ(KVLST* l, std::int32_t n, std::size_t size);
void KVLSTADD(KVLST* l, const void* element, std::size_t size);
void KVLSTINS(KVLST* l, const void* element, std::int32_t i, std::size_t size);
// Removes n elements at *cursor, then moves the cursor back by one.
void KVLSTDEL(KVLST* l, std::int32_t* cursor, std::int32_t n, std::size_t size);
void KVLSTSRT(const KVLST* l, KVVEC* index, KvCompare compare, std::size_t size);
void KVLSTQST(KVLST* l, KvCompare compare, std::size_t size);
std::int32_t KVLSTBSR(const KVLST* l, const KVVEC* index, const void* key, KvCompare compare, std::size_t size);
void KVLSTCPY(KVLST* target, const KVLST* source, std::size_t size);
void KVLSTASG(KVLST* target, const KVLST* source, std::size_t size);
