// The records of each type a data file keeps, counted in one pass over the
// file for all of its types: a reader that wants the totals of several types
// of one file before it walks them reads the file once for them all.
#include <algorithm>
#include <vector>

#include "engine_state.h"

namespace trv {
namespace {

// Errors met while it lives are counted, not reported (see Engine::quiet).
class QuietErrors {
 public:
  QuietErrors() : before_(engine().quiet_errors) { ++engine().quiet; }
  ~QuietErrors() { --engine().quiet; }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;
  bool any() const { return engine().quiet_errors != before_; }

 private:
  int before_;
};

// Makes sure the database's record_counts, record_last and census_state
// are sized.
void size_counts(DbEntry& db) {
  if (!db.census_state.empty()) return;
  db.record_counts.assign(size_t(db.nrec), -1);
  db.record_last.assign(size_t(db.nrec), 0);
  db.census_state.assign(size_t(db.nfiles), 0);
}

// The census of merged data file `file` into the database's record_counts
// and record_last: false, with nothing kept, where a slot-order scan of
// some type of the file would stop short or fail (a slot or a link its
// checks refuse, a header or page that cannot be read).
bool take_census(int file) {
  Engine& e = engine();
  const QuietErrors quiet;
  FileHeader* h = nullptr;
  if (read_header(file, &h) != 0 || quiet.any()) return false;
  DbEntry& db = cur_db();
  std::vector<int32_t> counts(size_t(db.nrec), 0);
  std::vector<db_address> last(size_t(db.nrec), 0);
  const FileEntry& f = e.files[size_t(file)];
  const db_address file_bits = db_address(file - db.ffile) << 24;
  const int32_t end = std::min(h->next, int32_t(0x1000000));
  const int32_t last_page = end <= 1 ? 0 : (end - 2) / f.slots + 1;
  for (int32_t page_no = 1; page_no <= last_page; ++page_no) {
    PageBuffer* page = nullptr;
    if (get_scan_page(file, page_no, last_page, &page) != 0 || quiet.any()) return false;
    const int32_t page_first = (page_no - 1) * int32_t(f.slots) + 1;
    const int32_t page_end = std::min(end, page_first + int32_t(f.slots));
    const uint8_t* slot = page->data.data() + 4;
    for (int32_t s = page_first; s < page_end; ++s, slot += f.slot_size) {
      const db_address dba = file_bits | db_address(s);
      if (!slot_is_sound(slot, dba, file)) return false;
      const int r = slot_record_index(slot);
      if (r < 0) continue;
      if (!links_known_good(slot, db.frec + r) && (check_links(slot, db.frec + r, dba) != 0 || quiet.any()))
        return false;
      ++counts[size_t(r)];
      last[size_t(r)] = dba;
    }
  }
  for (int r = 0; r < db.nrec; ++r) {
    if (e.records[size_t(db.frec + r)].file != file) continue;
    db.record_counts[size_t(r)] = counts[size_t(r)];
    db.record_last[size_t(r)] = last[size_t(r)];
  }
  return true;
}

}  // namespace
}  // namespace trv

using namespace trv;

void trv::note_scan_end(int type, int32_t found, db_address last) {
  DbEntry& db = cur_db();
  size_counts(db);
  db.record_counts[size_t(type)] = found;
  db.record_last[size_t(type)] = last;
}

int trv_record_count(int record_type, int32_t* count, int db_number) {
  int st = enter(db_number);
  if (st != 0) return st;
  Engine& e = engine();
  int rec = 0;
  {
    const QuietErrors quiet;
    if (check_record(record_type, &rec) != 0 || quiet.any()) return set_status(TRV_NOT_FOUND);
  }
  DbEntry& db = cur_db();
  const int file = e.records[size_t(rec)].file;
  const int own = rec - db.frec;
  if (!count || file < db.ffile || file >= db.ffile + db.nfiles) return set_status(TRV_NOT_FOUND);
  size_counts(db);
  uint8_t& state = db.census_state[size_t(file - db.ffile)];
  if (db.record_counts[size_t(own)] < 0 && state == 0) {
    // Its reads may take pages the current record or the scan held.
    const db_address current = e.current;
    const ScanPosition scan = db.scan;
    state = take_census(file) ? 1 : 2;
    e.current = current;
    db.scan = scan;
    e.place.kind = Engine::Place::None;
  }
  const int32_t known = db.record_counts[size_t(own)];
  if (known < 0) return set_status(TRV_NOT_FOUND);
  *count = known;
  // As the scan leaves them: its last record current and the scan standing on it.
  if (const db_address last = db.record_last[size_t(own)]; last != 0) {
    const int32_t slots = int32_t(e.files[size_t(file)].slots);
    const int32_t page = (int32_t(last & 0xFFFFFF) - 1) / slots + 1;
    e.current = last;
    db.scan = {int16_t(own), last, page, (page - 1) * slots + 1, known};
    e.pool.checked.disarm();
  }
  return set_status(0);
}
