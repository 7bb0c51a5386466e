// Currency and navigation: record scans, set moves, reads of the current
// record. Addresses taken from currency and chains are checked again by
// every slot read.
#include "engine_state.h"

#include <algorithm>
#include <cstring>

namespace trv {
namespace {

int read_current(uint8_t** slot) {
  if (engine().current == 0) return trv_error(-7);
  return read_slot(engine().current, slot);
}

// The record at `dba` becomes the member currency of set s, its owner the
// owner currency.
int make_member(int s, db_address dba) {
  uint8_t* slot = nullptr;
  int st = read_slot(dba, &slot);
  if (st != 0) return st;
  const uint8_t* mp = nullptr;
  st = get_member_ptr(s, slot, &mp);
  if (st != 0) return st;
  const db_address owner = le32u(mp);
  if (owner == 0) return trv_error(-16);
  st = check_address(owner);
  if (st != 0) return st;
  engine().owner_cur[size_t(s)] = owner;
  engine().member_cur[size_t(s)] = dba;
  return 0;
}

// The longest chain a database can hold: one member per existing slot.
uint32_t chain_limit() {
  const DbEntry& db = cur_db();
  uint32_t limit = 0;
  for (int f = db.ffile; f < db.ffile + db.nfiles; ++f) {
    if (engine().files[size_t(f)].type != 'd') continue;
    FileHeader* h = nullptr;
    if (read_header(f, &h) == 0 && h->next > 1) limit += uint32_t(h->next - 1);
  }
  return limit;
}

int first_member(int s) {
  Engine& e = engine();
  const db_address owner = e.owner_cur[size_t(s)];
  if (owner == 0) return trv_error(-8);
  uint8_t* slot = nullptr;
  int st = read_slot(owner, &slot);
  if (st != 0) return st;
  const uint8_t* sp = nullptr;
  if (get_set_ptr(s, slot, &sp) != 0) return trv_error(-901);
  const db_address first = le32u(sp + 4);
  e.member_steps[size_t(s)] = 0;
  if (first != 0 && (st = check_address(first)) != 0) return st;
  e.member_cur[size_t(s)] = first;
  if (first == 0) return 1;
  e.current = first;
  return 0;
}

// The first record of type `rec` at or after `from_slot`, page by page:
// the slots below the file's checked "next" exist, so only what each slot
// holds is checked, as read_slot checks it.
int scan_from(int rec, int32_t from_slot) {
  Engine& e = engine();
  DbEntry& db = cur_db();
  const int file = e.records[size_t(rec)].file;
  FileHeader* h = nullptr;
  int st = read_header(file, &h);
  if (st != 0) return st;
  if (h->next <= 1) return 2;
  const int own_index = rec - db.frec;
  const db_address file_bits = db_address(file - db.ffile) << 24;
  const FileEntry& f = e.files[size_t(file)];
  const int32_t end = std::min(h->next, int32_t(0x1000000));
  // A scan's next step mostly stays in the page of its last record.
  const ScanPosition& at = db.scan;
  int32_t page_no = at.page > 0 && from_slot >= at.page_first && from_slot - at.page_first < f.slots
                        ? at.page
                        : (from_slot - 1) / f.slots + 1;
  for (int32_t s = from_slot; s < end; ++page_no) {
    // The page of the record found last is most often still at hand.
    const CheckedSlot& c = e.pool.checked;
    PageBuffer* page = nullptr;
    if (c.file == file && c.page == page_no && c.db == e.current_db && e.pool.pages[size_t(c.buffer)].load == c.load) {
      page = &e.pool.pages[size_t(c.buffer)];
      page->referenced = true;
    } else if ((st = get_page(file, page_no, &page)) != 0) {
      return st;
    }
    if (f.fd >= 0) e.descriptors[size_t(f.fd)].referenced = true;
    const int32_t page_first = (page_no - 1) * int32_t(f.slots) + 1;
    const int32_t page_end = std::min(end, page_first + int32_t(f.slots));
    uint8_t* slot = page->data.data() + 4 + size_t(s - page_first) * size_t(f.slot_size);
    for (; s < page_end; ++s, slot += f.slot_size) {
      const db_address dba = file_bits | db_address(s);
      if (!slot_is_sound(slot, dba, file)) return trv_error(-6);
      if (slot_record_index(slot) == own_index) {
        remember_slot(dba, file, *page, slot);
        e.current = dba;
        db.scan = {int16_t(own_index), dba, page_no, page_first};
        return 0;
      }
    }
  }
  return 2;
}

int with_set(int set, int db, int* s) {
  int st = enter(db);
  if (st != 0) return st;
  return check_set(set, s);
}

// The member pointer (member = true) or the owner's set pointer of the current
// record in `set`.
int current_pointer(int set, int db, bool member, int* s, const uint8_t** p) {
  int st = with_set(set, db, s);
  if (st != 0) return st;
  uint8_t* slot = nullptr;
  st = read_current(&slot);
  if (st != 0) return st;
  return member ? get_member_ptr(*s, slot, p) : get_set_ptr(*s, slot, p);
}

}  // namespace
}  // namespace trv

using namespace trv;

int trv_current_type(int* record_type, int db) {
  int st = enter(db);
  if (st != 0) return st;
  uint8_t* slot = nullptr;
  st = read_current(&slot);
  if (st != 0) return st;
  const int r = slot_record_index(slot);
  if (r < 0) return set_status(6);
  *record_type = 10000 + r;
  return 0;
}

int trv_set_current(const db_address* dba, int db) {
  int st = enter(db);
  if (st != 0) return st;
  Engine& e = engine();
  if (!dba || *dba == 0) {
    e.current = 0;
    return 0;
  }
  uint8_t* slot = nullptr;
  st = read_slot(*dba, &slot);
  if (st != 0) return st;
  if (slot_record_index(slot) < 0) {
    e.current = 0;
    return set_status(6);
  }
  e.current = *dba;
  return 0;
}

int trv_read_record(void* dest, int32_t dest_size, int db) {
  int st = enter(db);
  if (st != 0) return st;
  uint8_t* slot = nullptr;
  st = read_current(&slot);
  if (st != 0) return st;
  const int r = slot_record_index(slot);
  if (r < 0) return set_status(6);
  const RecordEntry& rec = engine().records[size_t(cur_db().frec + r)];
  const int32_t length = rec.slot_length - rec.data_offset;
  if (!dest || dest_size < length) return trv_error(-49);
  std::memcpy(dest, slot + rec.data_offset, size_t(length));
  return 0;
}

int trv_read_field(int field, void* dest, int32_t dest_size, int db) {
  int st = enter(db);
  if (st != 0) return st;
  int rec = 0, fld = 0;
  st = check_field(field, &rec, &fld);
  if (st != 0) return st;
  uint8_t* slot = nullptr;
  st = read_current(&slot);
  if (st != 0) return st;
  const int r = slot_record_index(slot);
  if (r < 0) return set_status(6);
  if (cur_db().frec + r != rec) return trv_error(-5);
  const FieldEntry& f = engine().fields[size_t(fld)];
  if (!dest || dest_size < f.length) return trv_error(-49);
  read_field_value(f, slot, static_cast<uint8_t*>(dest));
  return 0;
}

int trv_record_first(int record_type, int db) {
  int st = enter(db);
  if (st != 0) return st;
  int rec = 0;
  st = check_record(record_type, &rec);
  if (st != 0) return st;
  return set_status(scan_from(rec, 1));
}

int trv_record_next(int db) {
  int st = enter(db);
  if (st != 0) return st;
  const ScanPosition pos = cur_db().scan;
  if (pos.type < 0) return trv_error(-46);
  return set_status(scan_from(cur_db().frec + pos.type, int32_t(pos.last & 0xFFFFFF) + 1));
}

int trv_find_first(int set, int db) {
  int s = 0;
  int st = with_set(set, db, &s);
  if (st != 0) return st;
  return set_status(first_member(s));
}

int trv_find_next(int set, int db) {
  int s = 0;
  int st = with_set(set, db, &s);
  if (st != 0) return st;
  Engine& e = engine();
  if (e.owner_cur[size_t(s)] == 0) return trv_error(-8);
  const db_address member = e.member_cur[size_t(s)];
  if (member == 0) return set_status(first_member(s));
  uint8_t* slot = nullptr;
  st = read_slot(member, &slot);
  if (st != 0) return st;
  const uint8_t* mp = nullptr;
  st = get_member_ptr(s, slot, &mp);
  if (st != 0) return st;
  const db_address next = le32u(mp + 8);
  if (next == 0) {
    e.member_cur[size_t(s)] = 0;
    return set_status(1);
  }
  // A chain that visits more members than the database has slots loops.
  if (++e.member_steps[size_t(s)] > chain_limit()) return trv_error(-910);
  st = check_address(next);
  if (st != 0) return st;
  e.member_cur[size_t(s)] = next;
  e.current = next;
  return 0;
}

int trv_find_owner(int set, int db) {
  int s = 0;
  int st = with_set(set, db, &s);
  if (st != 0) return st;
  Engine& e = engine();
  if (e.current == 0) return trv_error(-7);
  st = make_member(s, e.current);
  if (st != 0) return st;
  e.current = e.owner_cur[size_t(s)];
  return 0;
}

int trv_is_connected(int set, int db) {
  int s = 0;
  const uint8_t* mp = nullptr;
  const int st = current_pointer(set, db, true, &s, &mp);
  if (st != 0) return st;
  return set_status(le32u(mp) != 0 ? 0 : 1);
}

int trv_has_members(int set, int db) {
  int s = 0;
  const uint8_t* sp = nullptr;
  const int st = current_pointer(set, db, false, &s, &sp);
  if (st != 0) return st;
  return set_status(le32u(sp + 4) != 0 ? 0 : 1);
}

int trv_member_from_owner(int set_a, int set_b, int db) {
  int a = 0, b = 0;
  int st = with_set(set_a, db, &a);
  if (st == 0) st = check_set(set_b, &b);
  if (st != 0) return st;
  const db_address owner = engine().owner_cur[size_t(b)];
  if (owner == 0) return trv_error(-8);
  return set_status(make_member(a, owner));
}

int trv_member_from_current(int set, int db) {
  int s = 0;
  int st = with_set(set, db, &s);
  if (st != 0) return st;
  if (engine().current == 0) return trv_error(-7);
  return set_status(make_member(s, engine().current));
}

int trv_member_from_dba(int set, const db_address* dba, int db) {
  int s = 0;
  int st = with_set(set, db, &s);
  if (st != 0) return st;
  if (!dba || *dba == 0) {
    engine().member_cur[size_t(s)] = 0;
    return 0;
  }
  return set_status(make_member(s, *dba));
}

namespace {

// The record at `dba` becomes the owner currency of set s.
int make_owner(int s, db_address dba) {
  uint8_t* slot = nullptr;
  int st = read_slot(dba, &slot);
  if (st != 0) return st;
  const int r = slot_record_index(slot);
  if (r < 0 || cur_db().frec + r != engine().sets[size_t(s)].owner) return trv_error(-18);
  engine().owner_cur[size_t(s)] = dba;
  engine().member_cur[size_t(s)] = 0;
  return 0;
}

}  // namespace

int trv_owner_from_member(int set_a, int set_b, int db) {
  int a = 0, b = 0;
  int st = with_set(set_a, db, &a);
  if (st == 0) st = check_set(set_b, &b);
  if (st != 0) return st;
  const db_address member = engine().member_cur[size_t(b)];
  if (member == 0) return trv_error(-9);
  return set_status(make_owner(a, member));
}

int trv_owner_from_owner(int set_a, int set_b, int db) {
  int a = 0, b = 0;
  int st = with_set(set_a, db, &a);
  if (st == 0) st = check_set(set_b, &b);
  if (st != 0) return st;
  Engine& e = engine();
  if (e.sets[size_t(a)].owner != e.sets[size_t(b)].owner) return trv_error(-18);
  if (e.owner_cur[size_t(b)] == 0) return trv_error(-8);
  e.owner_cur[size_t(a)] = e.owner_cur[size_t(b)];
  e.member_cur[size_t(a)] = 0;
  return 0;
}

int trv_owner_from_current(int set, int db) {
  int s = 0;
  int st = with_set(set, db, &s);
  if (st != 0) return st;
  if (engine().current == 0) return trv_error(-7);
  return set_status(make_owner(s, engine().current));
}

int trv_current_from_member(int set, int db) {
  int s = 0;
  int st = with_set(set, db, &s);
  if (st != 0) return st;
  if (engine().member_cur[size_t(s)] == 0) return trv_error(-9);
  engine().current = engine().member_cur[size_t(s)];
  return 0;
}

int trv_current_from_owner(int set, int db) {
  int s = 0;
  int st = with_set(set, db, &s);
  if (st != 0) return st;
  if (engine().owner_cur[size_t(s)] == 0) return trv_error(-8);
  engine().current = engine().owner_cur[size_t(s)];
  return 0;
}

int trv_member_dba(int set, db_address* dba, int db) {
  int s = 0;
  int st = with_set(set, db, &s);
  if (st != 0) return st;
  *dba = engine().member_cur[size_t(s)];
  return *dba == 0 ? set_status(-9) : 0;
}

int trv_owner_dba(int set, db_address* dba, int db) {
  int s = 0;
  int st = with_set(set, db, &s);
  if (st != 0) return st;
  *dba = engine().owner_cur[size_t(s)];
  return *dba == 0 ? set_status(-8) : 0;
}

int trv_current_dba(db_address* dba, int db) {
  int st = enter(db);
  if (st != 0) return st;
  *dba = engine().current;
  return *dba == 0 ? set_status(-7) : 0;
}

int trv_free_locks() {
  enter(-3);
  if (engine().dbs.empty()) return trv_error(-1);
  return 0;  // one-user mode holds no locks
}

int trv_database_facts(trv_db_facts* out, int db) {
  int st = enter(db);
  if (st != 0) return st;
  const DbEntry& d = cur_db();
  *out = {d.nrec, d.nfld, d.nset, d.nfiles};
  return 0;
}

int trv_record_facts_of(int record_type, trv_record_facts* out, int db) {
  int st = enter(db);
  if (st != 0) return st;
  int rec = 0;
  st = check_record(record_type, &rec);
  if (st != 0) return st;
  const RecordEntry& r = engine().records[size_t(rec)];
  *out = {r.file - cur_db().ffile, r.slot_length, r.data_offset, r.field_count, r.flags, r.slot_length - r.data_offset};
  return 0;
}

int trv_field_facts_of(int field, trv_field_facts* out, int db) {
  int st = enter(db);
  if (st != 0) return st;
  int rec = 0, fld = 0;
  st = check_field(field, &rec, &fld);
  if (st != 0) return st;
  const FieldEntry& f = engine().fields[size_t(fld)];
  *out = {f.key_kind,
          f.type,
          f.length,
          {f.dim[0], f.dim[1], f.dim[2]},
          f.key_kind == 'n' ? -1 : f.key_file - cur_db().ffile,
          f.flags};
  return 0;
}

int trv_set_facts_of(int set, trv_set_facts* out, int db) {
  int s = 0;
  int st = with_set(set, db, &s);
  if (st != 0) return st;
  const SetEntry& e = engine().sets[size_t(s)];
  *out = {e.order, 10000 + e.owner - cur_db().frec, e.member_count, e.flags};
  return 0;
}
