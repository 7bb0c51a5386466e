#pragma once
// A fresh run for a test: a new ConversionRun over the test file system,
// the test's run (CurrentTestRun) with its resume files in use while it
// lives, so that nothing of an earlier test's state (map, point, counters,
// unit tables, notes, clock, options) carries over.
#include <algorithm>
#include <vector>

#include "ConversionRun.h"
#include "ExecPoint.h"
#include "FaultInjectionEnv.h"
#include "IdMap.h"
#include "Notes.h"
#include "OldDates.h"

namespace duvodu {

namespace duvodutest {

class TestRun;

// The run of the test that is running: the newest TestRun alive; without
// one, a run of the test process over the process's resume files.
ConversionRun& CurrentTestRun();

class TestRun {
 public:
  TestRun() : files_(Env::Default(), SavingPoint), run_(files_) {
    SetFrameClock(nullptr);
    Alive().push_back(this);
  }
  // The notes' statement ends before the target's connection does.
  ~TestRun() {
    ResetNotes(Run());
    SetFrameClock(nullptr);
    std::erase(Alive(), this);
  }
  TestRun(const TestRun&) = delete;
  TestRun& operator=(const TestRun&) = delete;

  FaultInjectionEnv& Files() { return files_; }
  ConversionRun& Run() { return run_.Run(); }

  // The test runs alive, newest last.
  static std::vector<TestRun*>& Alive() {
    static std::vector<TestRun*> alive;
    return alive;
  }

 private:
  FaultInjectionEnv files_;
  ScopedConversionRun run_;
};

inline ConversionRun& CurrentTestRun() {
  if (!TestRun::Alive().empty()) return TestRun::Alive().back()->Run();
  static ConversionRun* process = new ConversionRun(ProcessResumeFiles());  // used until the process ends
  return *process;
}

}  // namespace duvodutest

// The id map of the test's run, for tests that act on the map of the run
// they are in: the map's functions over CurrentTestRun()'s map.
inline IdMapStore& TestIds() { return duvodutest::CurrentTestRun().IdMapState(); }
inline SQLId LookupNewId(db_address oldAddress, IdKind kind) {
  return LookupNewId(duvodutest::CurrentTestRun().IdChains(), oldAddress, kind);
}
inline void CreateIdMap() { CreateIdMap(TestIds()); }
inline void DestroyIdMap() { DestroyIdMap(TestIds()); }
inline bool IdMapExists() { return IdMapExists(TestIds()); }
inline void AddPendingId(db_address oldAddress, const SQLId& newId, IdKind kind) {
  AddPendingId(TestIds(), oldAddress, newId, kind);
}
inline void AddPendingIds(const db_address* oldAddresses, const SQLId* newIds, size_t count, IdKind kind) {
  AddPendingIds(TestIds(), oldAddresses, newIds, count, kind);
}
inline void RegisterBatchIds(BatchIdHolder& holder, SQLBatchInsert& insert, IdKind kind) {
  RegisterBatchIds(TestIds(), holder, insert, kind);
}
inline void RegisterBatchIdsIf(BatchIdHolder& holder, SQLBatchInsert& insert, bool flag, IdKind kind) {
  RegisterBatchIdsIf(TestIds(), holder, insert, flag, kind);
}
inline void MovePendingIds() { MovePendingIds(TestIds()); }
inline size_t PendingIdCount() { return PendingIdCount(TestIds()); }
inline size_t IdMapEntryCount() { return IdMapEntryCount(TestIds()); }
inline int32_t IdMapBucketCount() { return IdMapBucketCount(TestIds()); }
inline void SetIdMapBucketCount(int32_t buckets) { SetIdMapBucketCount(TestIds(), buckets); }
inline void SetIdMapElementCodeSource(IdMapElementCodeSource source) { SetIdMapElementCodeSource(TestIds(), source); }
inline Status SaveIdMap() { return SaveIdMap(TestIds()); }
inline Status LoadIdMap() { return LoadIdMap(TestIds()); }
inline Status LoadIdMapBytes(const unsigned char* data, size_t size) { return LoadIdMapBytes(TestIds(), data, size); }
inline bool IdMapChanged() { return IdMapChanged(TestIds()); }
inline std::vector<unsigned char> SerializeIdMap() { return SerializeIdMap(TestIds()); }

}  // namespace duvodu
