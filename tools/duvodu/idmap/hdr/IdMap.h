#pragma once
// The id map: for every old record converted, the new id of each row made
// from it, keyed by the record's database address and a kind. Process-wide,
// one thread. Entries added during a step stay pending until the step moves
// them in, so that a step never finds its own half-registered rows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "BatchRows.h"
#include "IdMapChains.h"
#include "OldAddress.h"
#include "OldSchema.h"
#include "SQLValue.h"

class SQLBatchInsert;

namespace duvodu {

// The record of the map and of "hash.bin" (its layout: resume/FILES.md).
struct IdMapEntry {
  db_address oldAddress = 0;
  SQLId newId;
  int32_t kind = 0;  // an IdKind; as stored, it may hold any value
};

// A run's id map (ConversionRun owns one): its entries, pending ones and
// settings; a lookup walks its chains (IdMapChainsOf).
struct IdMapStore;
IdMapStore* NewIdMapStore();
void DeleteIdMapStore(IdMapStore* store);
const idmap::Chains& IdMapChainsOf(const IdMapStore& store);

// Bucket count of the map: 20000 unless start-up raises it; read by
// CreateIdMap and LoadIdMap.
constexpr int32_t kDefaultIdMapSize = 20000;
int32_t IdMapBucketCount(const IdMapStore& ids);
void SetIdMapBucketCount(IdMapStore& ids, int32_t buckets);

// Buckets suggested by the open old database's counter record, in steps of
// 5000 (computed in 64 bits, kept within int32).
int ComputeIdMapSize();
// As ComputeIdMapSize, from the counters at offsets 12, 16 and 24.
int ComputeIdMapSizeFromCounters(int32_t a, int32_t b, int32_t c);

void CreateIdMap(IdMapStore& ids);
void DestroyIdMap(IdMapStore& ids);
bool IdMapExists(const IdMapStore& ids);

void AddPendingId(IdMapStore& ids, db_address oldAddress, const SQLId& newId, IdKind kind);
// As AddPendingId for each (oldAddresses[i], newIds[i]) of the count, in order.
void AddPendingIds(IdMapStore& ids, const db_address* oldAddresses, const SQLId* newIds, size_t count, IdKind kind);
// Flushes the rows the insert still holds, then turns every (address, id) of
// the holder into a pending entry of the kind and empties the holder. A holder
// whose two arrays differ in length is a programming fault: KvException.
void RegisterBatchIds(IdMapStore& ids, BatchIdHolder& holder, SQLBatchInsert& insert, IdKind kind);
// As RegisterBatchIds; the pending entries are added only when flag is set.
void RegisterBatchIdsIf(IdMapStore& ids, BatchIdHolder& holder, SQLBatchInsert& insert, bool flag, IdKind kind);
// Makes every pending entry findable, in pending order.
void MovePendingIds(IdMapStore& ids);
size_t PendingIdCount(const IdMapStore& ids);
size_t IdMapEntryCount(const IdMapStore& ids);

// The id of the newest entry with this address and kind. A miss of kind -1 is
// fatal: KvException "Fatal error: internal search for a non-existant
// database identifier.  <address>, -1\nUlv IV Code : <element code>"; a miss
// of any other kind gives a null id.
inline SQLId LookupNewId(const idmap::Chains& ids, db_address oldAddress, IdKind kind) {
  return idmap::Find(ids, oldAddress, kind);
}

// The element code of a record for the fatal miss text; the frame installs
// its GetElementCode. Without one the code is empty.
using IdMapElementCodeSource = const char* (*)(db_address);
void SetIdMapElementCodeSource(IdMapStore& ids, IdMapElementCodeSource source);

// Writes "hash.bin" atomically, bucket by bucket in insertion order, pending
// entries left out: Ok or the error of the write.
Status SaveIdMap(IdMapStore& ids);
// Replaces the map with "hash.bin": Ok (also for an empty file), NotFound or
// the error of the read when it cannot be opened or read (map left empty),
// Corruption when its size is not a multiple of 16 (map left empty).
Status LoadIdMap(IdMapStore& ids);
// The same over the bytes of such a file (for the fuzz target): Ok or Corruption.
Status LoadIdMapBytes(IdMapStore& ids, const unsigned char* data, size_t size);
// Whether entries were added since the map was created, loaded or saved
// (the failure handler saves only a changed map).
bool IdMapChanged(const IdMapStore& ids);

// The bytes SaveIdMap writes (for the benchmarks and the tests).
std::vector<unsigned char> SerializeIdMap(const IdMapStore& ids);

}  // namespace duvodu
