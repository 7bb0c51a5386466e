// Fuzz target: the engine's dictionary load and a full walk of what it
// opens (records in slot order, every key both ways, every set occurrence).
// Input: an archive of the database's files (FuzzFiles.h).
#include <cstdlib>
#include <vector>

#include "FuzzFiles.h"
#include "trv_engine.h"

namespace {

// Thrown by Check to leave the nested loops of Walk at the first engine error.
struct Stop {};

void Quiet(int32_t, const char*) {}

// Only negative statuses are errors. Zero and positive ones go back to the caller, whose loops run
// while the status is 0 and end on a positive one.
int Check(int status) {
  if (status < 0) throw Stop{};
  return status;
}

// Ids are built from positions: record r is 10000 + r, its field j is r * 1000 + j, and set s is
// 20000 + s, so field 3 of record 2 is 2003.
void Walk() {
  trv_db_facts db{};
  Check(trv_database_facts(&db, 0));
  for (int r = 0; r < db.records; ++r) {
    trv_record_facts rf{};
    Check(trv_record_facts_of(10000 + r, &rf, 0));
    // At least one byte, so the engine gets a real buffer even when the dictionary gives a length
    // of zero or less.
    std::vector<unsigned char> data(size_t(rf.data_length > 0 ? rf.data_length : 1));
    for (int st = Check(trv_record_first(10000 + r, 0)); st == 0; st = Check(trv_record_next(0)))
      Check(trv_read_record(data.data(), int32_t(data.size()), 0));
    for (int j = 0; j < rf.field_count; ++j) {
      trv_field_facts ff{};
      Check(trv_field_facts_of(r * 1000 + j, &ff, 0));
      if (ff.key_kind == 'n') continue;
      for (int st = Check(trv_key_first(r * 1000 + j, 0)); st == 0; st = Check(trv_key_next(r * 1000 + j, 0))) {
      }
      for (int st = Check(trv_key_last(r * 1000 + j, 0)); st == 0; st = Check(trv_key_prev(r * 1000 + j, 0))) {
      }
    }
  }
  for (int s = 0; s < db.sets; ++s) {
    trv_set_facts sf{};
    Check(trv_set_facts_of(20000 + s, &sf, 0));
    for (int st = Check(trv_record_first(sf.owner_type, 0)); st == 0; st = Check(trv_record_next(0))) {
      // The owner record just reached must become the set's current owner before its members can
      // be walked.
      Check(trv_owner_from_current(20000 + s, 0));
      for (int m = Check(trv_find_first(20000 + s, 0)); m == 0; m = Check(trv_find_next(20000 + s, 0))) {
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (trv_set_error_hook(Quiet), true);
  (void)quiet;
  const std::string database = kvfuzz::UnpackOldDatabase(data, size);
  if (database.empty()) return 0;
  try {
    Check(trv_lock_comm(4));
    Check(trv_open(database.c_str(), "o"));
    Walk();
  } catch (const Stop&) {
  }
  // Outside the try, so it also runs after a Stop and the next input begins with a fresh open.
  trv_close();
  return 0;
}
