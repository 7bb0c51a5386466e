// Record addresses, number checks and the reading of record slots.
#include "engine_state.h"

#include <algorithm>
#include <cstring>

namespace trv {

namespace {

// The data file and slot an address names in the current database, with
// the file's header loaded: TRV_ERR_DBA for anything that cannot hold a record.
int locate(db_address dba, int* merged_file, int32_t* slot) {
  const DbEntry& db = cur_db();
  const int file = int(dba >> 24);
  *slot = int32_t(dba & 0xFFFFFF);
  if (file >= db.nfiles) return TRV_ERR_DBA;
  *merged_file = db.ffile + file;
  if (engine().files[size_t(*merged_file)].type != 'd') return TRV_ERR_DBA;
  FileHeader* h = nullptr;
  int st = read_header(*merged_file, &h);
  if (st != 0) return st;
  if (*slot < 1 || *slot >= h->next) return TRV_ERR_DBA;
  return 0;
}

}  // namespace

uint8_t* slot_in_page(PageBuffer& page, const FileEntry& f, int32_t slot) {
  return page.data.data() + 4 + size_t((slot - 1) % f.slots) * size_t(f.slot_size);
}

void remember_slot(db_address dba, int file, PageBuffer& page, uint8_t* slot) {
  Engine& e = engine();
  PagePool& pool = e.pool;
  // locate loaded the file's header before any slot of it was checked.
  const int32_t end = std::min(e.headers[size_t(file)].next, int32_t(0x1000000));
  const FileEntry& f = e.files[size_t(file)];
  const int32_t page_end = std::min(end, page.page * int32_t(f.slots) + 1);
  int16_t offset = 0, length = -1;
  const int r = slot_record_index(slot);
  if (r >= 0) {  // slot_is_sound passed: a type of this database
    const RecordEntry& rec = e.records[size_t(cur_db().frec + r)];
    offset = rec.data_offset;
    length = int16_t(rec.slot_length - rec.data_offset);
    keep_owned_sets(slot, cur_db().frec + r, dba, file);
  }
  CheckedSlot& c = pool.checked;
  c = {};
  c.dba = dba;
  c.db = e.current_db;
  c.file = file;
  c.page = page.page;
  c.buffer = &page;
  c.slot = slot;
  c.page_end = page_end;
  c.page_end_slot = slot + size_t(page_end - int32_t(dba & 0xFFFFFF)) * size_t(f.slot_size);
  c.slot_size = f.slot_size;
  c.data_offset = offset;
  c.data_length = length;
  c.fd = f.fd;
  touch_checked(c);  // its page and file were just used
}

namespace {

// The checked slot joins the kept ones, as checked, its quick roads off.
void keep_checked(PagePool& pool) {
  CheckedSlot& c = pool.checked;
  c.kept = true;
  RecentSlot& kept = pool.recent[pool.recent_next];
  kept = c;
  kept.disarm();
  kept.scan = nullptr;
  kept.scan_type = -1;
  kept.scan_rec = -1;
  pool.recent_next = (pool.recent_next + 1) % PagePool::RECENT;
}

}  // namespace

int check_and_read_slot(db_address dba, uint8_t** out, int* merged_file) {
  Engine& e = engine();
  PagePool& pool = e.pool;
  // A record a scan found in place is kept before another slot is checked.
  if (pool.checked.buffer && !pool.checked.kept) keep_checked(pool);
  // A slot that passed its checks lately, its page still in the buffer it
  // was checked in: the database's pages are only read, so it passes again.
  for (const RecentSlot& r : pool.recent) {
    if (r.dba != dba || r.db != e.current_db || !r.buffer) continue;
    note_place(Engine::Place::Record, r.file, dba);
    pool.checked = r;
    pool.checked.fd = e.files[size_t(r.file)].fd;
    touch_checked(pool.checked);
    *out = r.slot;
    if (merged_file) *merged_file = r.file;
    return 0;
  }
  int file = 0;
  int32_t slot = 0;
  note_place(Engine::Place::Record, int(dba >> 24) < cur_db().nfiles ? cur_db().ffile + int(dba >> 24) : -1, dba);
  int st = locate(dba, &file, &slot);
  if (st == TRV_ERR_DBA) return trv_error(TRV_ERR_DBA);
  if (st != 0) return st;
  note_place(Engine::Place::Record, file, dba);
  const FileEntry& f = e.files[size_t(file)];
  PageBuffer* page = nullptr;
  st = get_page(file, (slot - 1) / f.slots + 1, &page);
  if (st != 0) return st;
  if (f.fd >= 0) e.descriptors[size_t(f.fd)].referenced = true;
  uint8_t* p = slot_in_page(*page, f, slot);
  if (!slot_is_sound(p, dba, file)) return trv_error(TRV_ERR_DBA);
  if (const int r = slot_record_index(p); r >= 0 && !links_known_good(p, cur_db().frec + r)) {
    if ((st = check_links(p, cur_db().frec + r, dba)) != 0) return st;
  }
  remember_slot(dba, file, *page, p);
  keep_checked(pool);
  *out = p;
  if (merged_file) *merged_file = file;
  return 0;
}

int check_links(const uint8_t* slot, int rec, db_address dba) {
  Engine& e = engine();
  for (int32_t i = e.link_first[size_t(rec)]; i < e.link_first[size_t(rec) + 1]; ++i) {
    const db_address link = le32u(slot + e.link_offsets[size_t(i)]);
    const uint64_t files = e.link_files[size_t(i)];
    if (link_known_good(link, files)) continue;
    int file = 0;
    int32_t number = 0;
    const int st = locate(link, &file, &number);
    // Its header was not held yet; the slot exists, and so may the record there.
    if (st == 0 && link_file_allowed(files, size_t(file))) continue;
    if (st != 0 && st != TRV_ERR_DBA) return st;
    const int holder = cur_db().ffile + int(dba >> 24);
    note_place(Engine::Place::Record, holder, dba);
    e.place.link = link;
    e.place.link_file = int(link >> 24) < cur_db().nfiles ? cur_db().ffile + int(link >> 24) : -1;
    return trv_error(TRV_ERR_DBA);
  }
  return 0;
}

void make_links() {
  Engine& e = engine();
  e.link_first.assign(e.records.size() + 1, 0);
  e.link_offsets.clear();
  e.link_files.clear();
  const auto file_bit = [&e](int record) -> uint64_t {
    if (record < 0 || size_t(record) >= e.records.size() || e.records[size_t(record)].file < 0) return ~uint64_t(0);
    return uint64_t(1) << (e.records[size_t(record)].file & 63);
  };
  const auto members_files = [&](const SetEntry& s) {
    uint64_t files = 0;
    for (int m = s.first_member; m < s.first_member + s.member_count; ++m)
      files |= file_bit(e.members[size_t(m)].record);
    return files;
  };
  const auto add = [&e](int offset, uint64_t files) {
    e.link_offsets.push_back(int16_t(offset));
    e.link_files.push_back(files);
  };
  for (size_t r = 0; r < e.records.size(); ++r) {
    e.link_first[r] = int32_t(e.link_offsets.size());
    for (const SetEntry& s : e.sets) {
      // Owner pointer: count, first member, last member. A member in a file
      // that holds none of the set's member types is found when the owner is
      // read: a reader that scans the members' own file would never see it.
      if (size_t(s.owner) == r) {
        add(s.ptr_offset + 4, members_files(s));
        add(s.ptr_offset + 8, members_files(s));
      }
      // Member pointer: owner, prior member, next member. Their types are
      // checked where a walk or an owner lookup follows them.
      for (int m = s.first_member; m < s.first_member + s.member_count; ++m) {
        const MemberEntry& me = e.members[size_t(m)];
        if (size_t(me.record) != r) continue;
        for (int at = 0; at < 12; at += 4) add(me.ptr_offset + at, ~uint64_t(0));
      }
    }
  }
  e.link_first[e.records.size()] = int32_t(e.link_offsets.size());
  e.owned_sets.assign(e.records.size(), {});
  for (size_t s = 0; s < e.sets.size(); ++s)
    if (e.sets[s].owner >= 0 && size_t(e.sets[s].owner) < e.records.size())
      e.owned_sets[size_t(e.sets[s].owner)].push_back(int16_t(s));
}

int check_address(db_address dba) {
  int file = 0;
  int32_t slot = 0;
  note_place(Engine::Place::Record, int(dba >> 24) < cur_db().nfiles ? cur_db().ffile + int(dba >> 24) : -1, dba);
  const int st = locate(dba, &file, &slot);
  return st == TRV_ERR_DBA ? trv_error(TRV_ERR_DBA) : st;
}

int refuse_set() { return trv_error(TRV_ERR_SET); }

int refuse_record() { return trv_error(TRV_ERR_RECORD); }

int check_field(int field, int* rec_index, int* fld_index) {
  const DbEntry& db = cur_db();
  if (field < 0) return trv_error(TRV_ERR_FIELD);
  const int r = field / 1000, j = field % 1000;
  if (r >= db.nrec) return trv_error(TRV_ERR_FIELD);
  const RecordEntry& rec = engine().records[size_t(db.frec + r)];
  if (j >= rec.field_count) return trv_error(TRV_ERR_FIELD);
  *rec_index = db.frec + r;
  *fld_index = rec.first_field + j;
  return 0;
}

int refuse_member() { return trv_error(TRV_ERR_NOT_MEMBER); }

bool address_exists(db_address dba) {
  int file = 0;
  int32_t slot = 0;
  return locate(dba, &file, &slot) != TRV_ERR_DBA;
}

int get_set_ptr(int set, const uint8_t* slot, const uint8_t** ptr) {
  const SetEntry& s = engine().sets[size_t(set)];
  const int r = slot_record_index(slot);
  if (r < 0 || cur_db().frec + r != s.owner) return trv_error(TRV_ERR_NOT_OWNER);
  *ptr = slot + s.ptr_offset;
  return 0;
}

void read_field_value(const FieldEntry& f, const uint8_t* slot, uint8_t* dest) {
  Engine& e = engine();
  if (f.type != 'k') {
    std::memcpy(dest, slot + f.offset, size_t(f.length));
    return;
  }
  std::memset(dest, 0, size_t(f.length));
  const int compound = e.keys[size_t(f.offset)].compound_field;
  for (size_t k = size_t(f.offset); k < e.keys.size() && e.keys[k].compound_field == compound; ++k) {
    const FieldEntry& part = e.fields[size_t(e.keys[k].component_field)];
    std::memcpy(dest + e.keys[k].offset, slot + part.offset, size_t(part.length));
  }
}

}  // namespace trv

using namespace trv;

int trv_encode_dba(int file, int32_t slot, db_address* dba) {
  enter(-3);
  *dba = (db_address(file) << 24) | (db_address(slot) & 0xFFFFFF);
  return 0;
}

int trv_decode_dba(db_address dba, int* file, int32_t* slot) {
  enter(-3);
  *file = int(dba >> 24);
  *slot = int32_t(dba & 0xFFFFFF);
  return 0;
}

int trv_check_dba(db_address dba) {
  int st = enter(-1);
  if (st != 0) return st;
  return set_status(check_address(dba));
}
