// Currency and navigation: record scans, set moves, reads of the current
// record. Addresses taken from currency and chains are checked again by
// every slot read.
#include "engine_state.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace trv {
namespace {

int read_current(uint8_t** slot) {
  if (engine().current == 0) return trv_error(TRV_ERR_NO_CURRENT);
  return read_slot(engine().current, slot);
}

// A set's links read from disk, each followed only to a live record of the
// type the set allows there: a chain through a deleted slot or a record of
// another type is damage (TRV_ERR_NOT_OWNER, TRV_ERR_NOT_MEMBER), never the
// end of the set.
struct Links {
  db_address owner = 0, prior = 0, next = 0;
};
struct Occurrence {
  int32_t count = 0;
  db_address first = 0, last = 0;
};

int damaged_at(int code, db_address dba);

// The slot a link of the record at `from` leads to (from 0: an address
// from currency). A link that names no slot is reported at `from`.
int linked_slot(db_address dba, db_address from, uint8_t** slot) {
  if (from != 0 && !address_exists(dba)) return damaged_at(TRV_ERR_DBA, from);
  return read_slot(dba, slot);
}

// Where the record `dba` is kept among the known owners or members of set s.
inline size_t known_index(int s, db_address dba) {
  constexpr int bits = std::countr_zero(unsigned(PagePool::KNOWN));
  return size_t(((uint64_t(dba) << 16 | uint64_t(uint16_t(s))) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

// member_links of a member not known yet: read from its slot, then known.
[[gnu::noinline]] int read_member_links(KnownLinks& known, int s, db_address dba, db_address from, Links* out) {
  uint8_t* slot = nullptr;
  int st = linked_slot(dba, from, &slot);
  if (st != 0) return st;
  const uint8_t* mp = member_ptr_of(s, slot);
  if (!mp) return damaged_at(TRV_ERR_NOT_MEMBER, from != 0 ? from : dba);
  *out = {le32u(mp), le32u(mp + 4), le32u(mp + 8)};
  known = {{engine().current_db, s, dba}, out->owner, out->prior, out->next};
  return 0;
}

// The member pointer in set s of the record at `dba`, reached through a link
// of the record at `from`: -19 at `from` when it holds no live record of a
// member type of the set. A known member is answered inline: a walk and an
// owner lookup ask for each member again and again.
[[gnu::always_inline]] inline int member_links(int s, db_address dba, db_address from, Links* out) {
  Engine& e = engine();
  KnownLinks& known = e.pool.known_links[known_index(s, dba)];
  if (known.member.is(e.current_db, s, dba)) {
    *out = {known.owner, known.prior, known.next};
    return 0;
  }
  return read_member_links(known, s, dba, from, out);
}

// The set pointer of set s of the record at `dba`, reached as above: -18
// when it holds no live record of the set's owner type.
int occurrence_of(int s, db_address dba, db_address from, Occurrence* out) {
  Engine& e = engine();
  KnownOccurrence& known = e.pool.known[known_index(s, dba)];
  if (known.owner.is(e.current_db, s, dba)) {
    *out = {known.count, known.first, known.last};
    return 0;
  }
  uint8_t* slot = nullptr;
  int st = linked_slot(dba, from, &slot);
  if (st != 0) return st;
  const int r = slot_record_index(slot);
  const SetEntry& set = e.sets[size_t(s)];
  if (r < 0 || cur_db().frec + r != set.owner) return damaged_at(TRV_ERR_NOT_OWNER, from != 0 ? from : dba);
  const uint8_t* sp = slot + set.ptr_offset;
  *out = {le32(sp), le32u(sp + 4), le32u(sp + 8)};
  known = {{e.current_db, s, dba}, out->count, out->first, out->last};
  return 0;
}

// The first member of the owner at `owner` in set s as a check of that
// owner found it, 0 where none was kept.
db_address checked_owner_first(int s, db_address owner) {
  const PagePool& pool = engine().pool;
  if (size_t(s) >= pool.checked_owners.size()) return 0;
  const PagePool::CheckedOwners& c = pool.checked_owners[size_t(s)];
  const size_t at = size_t(owner & 0xFFFFFF) * 3;
  if (c.file != cur_db().ffile + int(owner >> 24) || at >= c.first.size()) return 0;
  const db_address slot =
      db_address(c.first[at]) | db_address(c.first[at + 1]) << 8 | db_address(c.first[at + 2]) << 16;
  return slot == 0 ? 0 : c.member_bits | slot;
}

// Keeps `first`, found by a check of the owner at `owner` (in merged file
// `file`) of set s. The slots are those below the file's "next": the
// check located the owner, so the header is loaded. Three bytes a slot:
// the sets of a conversion's larger files hold an owner per record.
void keep_checked_owner(int s, db_address owner, db_address first, int file) {
  Engine& e = engine();
  if (first == 0) return;
  auto& all = e.pool.checked_owners;
  if (all.size() < e.sets.size()) all.resize(e.sets.size());
  PagePool::CheckedOwners& c = all[size_t(s)];
  if (c.file != file) {
    if (c.file >= 0 || size_t(file) >= e.headers.size() || e.headers[size_t(file)].next <= 0) return;
    c.file = file;
    c.member_bits = first & 0xFF000000u;
    c.first.assign(size_t(std::min(e.headers[size_t(file)].next, int32_t(0x1000000))) * 3, 0);
  }
  const size_t at = size_t(owner & 0xFFFFFF) * 3;
  if ((first & 0xFF000000u) != c.member_bits || at >= c.first.size()) return;
  c.first[at] = uint8_t(first);
  c.first[at + 1] = uint8_t(first >> 8);
  c.first[at + 2] = uint8_t(first >> 16);
}

// Reports `code` with the record at `dba` as its place: a slot that fails
// the checks, or a link that its neighbours or its owner contradict.
int damaged_at(int code, db_address dba) {
  note_place(Engine::Place::Record, cur_db().ffile + int(dba >> 24), dba);
  return trv_error(code);
}

// The record at `dba` becomes the member currency of set s, its owner the
// owner currency. Its owner must have it where its prior member says: first
// in the occurrence, or after that member in the same occurrence.
int make_member(int s, db_address dba) {
  Engine& e = engine();
  Links m;
  int st = member_links(s, dba, 0, &m);
  if (st != 0) return st;
  if (m.owner == 0) return trv_error(TRV_ERR_NOT_CONNECTED);
  if (m.prior != 0) {
    Links p;
    if ((st = member_links(s, m.prior, dba, &p)) != 0) return st;
    if (p.owner != m.owner || p.next != dba) return damaged_at(TRV_ERR_NOT_MEMBER, dba);
  }
  // An owner checked before stays as it was found: the files are only read.
  db_address first = checked_owner_first(s, m.owner);
  if (first == 0) {
    Occurrence o;
    if ((st = occurrence_of(s, m.owner, dba, &o)) != 0) return st;
    first = o.first;
    keep_checked_owner(s, m.owner, first, cur_db().ffile + int(m.owner >> 24));
  }
  if (m.prior == 0 && first != dba) return damaged_at(TRV_ERR_NOT_OWNER, m.owner);
  // A walk that goes on from its own member keeps its count.
  if (e.member_cur[size_t(s)] != dba || e.owner_cur[size_t(s)] != m.owner) e.member_counted[size_t(s)] = 0;
  e.owner_cur[size_t(s)] = m.owner;
  e.member_cur[size_t(s)] = dba;
  return 0;
}

// The longest chain a database can hold: one member per existing slot.
// Asked at every step of a set walk; the headers it sums are read once and
// never change, so the sum is kept once every one of them was read.
uint32_t chain_limit() {
  DbEntry& db = cur_db();
  if (db.chain_limit_known) return db.chain_limit;
  uint32_t limit = 0;
  bool whole = true;
  for (int f = db.ffile; f < db.ffile + db.nfiles; ++f) {
    if (engine().files[size_t(f)].type != 'd') continue;
    FileHeader* h = nullptr;
    if (read_header(f, &h) != 0) {
      whole = false;
      continue;
    }
    if (h->next > 1) limit += uint32_t(h->next - 1);
  }
  db.chain_limit = limit;
  db.chain_limit_known = whole;
  return limit;
}

int first_member(int s) {
  Engine& e = engine();
  const db_address owner = e.owner_cur[size_t(s)];
  if (owner == 0) return trv_error(TRV_ERR_NO_OWNER);
  uint8_t* slot = nullptr;
  int st = read_slot(owner, &slot);
  if (st != 0) return st;
  Occurrence o;
  if (occurrence_of(s, owner, 0, &o) != 0) return trv_error(TRV_ERR_SYSTEM);
  e.member_steps[size_t(s)] = 0;
  e.member_counted[size_t(s)] = 1;
  if (o.first == 0) {
    if (o.last != 0 || o.count != 0) return damaged_at(TRV_ERR_NOT_OWNER, owner);
    e.member_cur[size_t(s)] = 0;
    return 1;
  }
  if (o.count < 1) return damaged_at(TRV_ERR_NOT_OWNER, owner);
  Links m;
  if ((st = member_links(s, o.first, owner, &m)) != 0) return st;
  if (m.owner != owner || m.prior != 0) return damaged_at(TRV_ERR_NOT_MEMBER, o.first);
  e.member_cur[size_t(s)] = o.first;
  e.current = o.first;
  return 0;
}

// The first slot from `s` below `page_end` (slot pointing at s's bytes)
// that holds a record of type `own` (an index within the database): its
// number, page_end if there is none, minus the number of a slot that fails
// read_slot's checks. A slot of the scan's own type is of this database and kept in
// this file, so only its self-address is left to check.
inline int32_t find_in_page(const uint8_t* slot, int32_t s, int32_t page_end, int16_t slot_size, db_address file_bits,
                            int file, int own) {
  for (; s < page_end; ++s, slot += slot_size) {
    const int16_t id = le16(slot);
    if (id == own) return le32u(slot + 2) == (file_bits | db_address(s)) ? s : -s;
    if (!slot_is_sound(slot, file_bits | db_address(s), file)) return -s;
    if (slot_record_index(slot) == own) return s;
  }
  return page_end;
}

// The checked slot, just used, is the record the current database's scan
// `at` found last: trv_record_next's quick road may go on from it.
inline void arm_next(CheckedSlot& c, ScanPosition& at) {
  c.next_db = c.read_db;
  c.scan = &at;
  c.scan_type = at.type;
  const Engine& e = engine();
  const size_t rec = size_t(cur_db().frec + at.type);
  c.scan_rec = int(rec);
  c.links_from = e.link_first[rec];
  c.links_to = e.link_first[rec + 1];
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
  if (h->next <= 1) return TRV_NOT_FOUND;
  const int own_index = rec - db.frec;
  const db_address file_bits = db_address(file - db.ffile) << 24;
  const FileEntry& f = e.files[size_t(file)];
  const int32_t end = std::min(h->next, int32_t(0x1000000));
  const int32_t last_page = (end - 2) / f.slots + 1;
  // A scan's next step mostly stays in the page of its last record.
  const ScanPosition& at = db.scan;
  int32_t page_no = at.page > 0 && from_slot >= at.page_first && from_slot - at.page_first < f.slots
                        ? at.page
                        : (from_slot - 1) / f.slots + 1;
  for (int32_t s = from_slot; s < end; ++page_no) {
    // The page of the record found last is most often still at hand.
    const CheckedSlot& c = e.pool.checked;
    PageBuffer* page = nullptr;
    if (c.file == file && c.page == page_no && c.db == e.current_db) {
      page = c.buffer;
      page->referenced = true;
    } else if ((st = get_scan_page(file, page_no, last_page, &page)) != 0) {
      return st;
    }
    if (f.fd >= 0) e.descriptors[size_t(f.fd)].referenced = true;
    const int32_t page_first = (page_no - 1) * int32_t(f.slots) + 1;
    const int32_t page_end = std::min(end, page_first + int32_t(f.slots));
    uint8_t* slot = page->data.data() + 4 + size_t(s - page_first) * size_t(f.slot_size);
    const int32_t found = find_in_page(slot, s, page_end, f.slot_size, file_bits, file, own_index);
    if (found < 0) return damaged_at(TRV_ERR_DBA, file_bits | db_address(-found));
    if (found < page_end) {
      const db_address dba = file_bits | db_address(found);
      uint8_t* at = slot + size_t(found - s) * size_t(f.slot_size);
      // Before the slot is remembered: loading a header forgets the checked slots.
      if (!links_known_good(at, rec) && (st = check_links(at, rec, dba)) != 0) return st;
      remember_slot(dba, file, *page, at);
      e.current = dba;
      const int32_t found = from_slot == 1 ? 1 : db.scan.found + 1;
      db.scan = {int16_t(own_index), dba, page_no, page_first, found};
      arm_next(e.pool.checked, db.scan);
      return 0;
    }
    s = page_end;
  }
  return TRV_NOT_FOUND;
}

// The scan's next step while the slot it found last is the one read_slot
// checked last and its page is still held: the rest of that page is looked
// through in place. TRV_NOT_FOUND with `*from` the slot to go on from
// when that page holds no further record of the scan's type.
int next_in_held_page(int db, int32_t* from) {
  Engine& e = engine();
  CheckedSlot& c = e.pool.checked;
  ScanPosition& at = e.dbs[size_t(db)].scan;
  const int32_t s = int32_t(at.last & 0xFFFFFF) + 1;
  *from = s;
  if (s >= c.page_end || !checked_holds(c, at.last, db)) return TRV_NOT_FOUND;
  touch_checked(c);
  const db_address file_bits = at.last & 0xFF000000u;
  const int32_t found = find_in_page(c.slot + c.slot_size, s, c.page_end, c.slot_size, file_bits, c.file, at.type);
  if (found < 0) return damaged_at(TRV_ERR_DBA, file_bits | db_address(-found));
  if (found == c.page_end) {
    *from = found;
    return TRV_NOT_FOUND;
  }
  const uint8_t* held = c.slot + size_t(found - s + 1) * size_t(c.slot_size);
  if (!links_known_good(held, e.dbs[size_t(db)].frec + at.type)) {
    *from = found;  // the full road checks its links
    return TRV_NOT_FOUND;
  }
  const db_address dba = file_bits | db_address(found);
  keep_owned_sets(held, e.dbs[size_t(db)].frec + at.type, dba, c.file);
  c.dba = dba;
  c.slot += size_t(found - s + 1) * size_t(c.slot_size);
  c.kept = false;
  e.current = dba;
  at.last = dba;
  ++at.found;
  arm_next(c, at);
  return 0;
}

// Whether a quick road armed for database `armed` serves a call with
// argument `db`: the database it names is that one. Status 0 is then all
// that entering needs.
inline bool serves(int64_t armed, int db) {
  if (db == armed) [[likely]]
    return true;
  return (db == -1 || db == -2) && engine().selected_db == armed;
}

// The most common scan step, inline and without side effects unless it
// succeeds: the slot after the one found last, in the page held, is the
// scan's next record. Every other case takes trv_record_next's full road.
inline bool quick_next(int db) {
  Engine& e = engine();
  CheckedSlot& c = e.pool.checked;
  if (!serves(c.next_db, db)) [[unlikely]]
    return false;
  uint8_t* slot = c.slot + c.slot_size;
  if (slot >= c.page_end_slot) [[unlikely]]
    return false;
  const db_address dba = c.dba + 1;  // the slot lies below the page's end: the file bits stay
  if (le16(slot) != c.scan_type || le32u(slot + 2) != dba) [[unlikely]]
    return false;
  if (c.links_from != c.links_to && !links_in_range_good(slot, c.links_from, c.links_to)) [[unlikely]]
    return false;
  set_status(0);
  keep_owned_sets(slot, c.scan_rec, dba, c.file);
  c.dba = dba;
  c.slot = slot;
  c.kept = false;
  e.current = dba;
  c.scan->last = dba;
  ++c.scan->found;
  return true;
}

// The record data a quick read copies, of a few dozen bytes mostly: up to
// 32 bytes in two overlapping moves of fixed size, which the compiler does
// in registers.
inline void copy_data(uint8_t* dest, const uint8_t* src, size_t n) {
  if (n >= 16 && n <= 32) [[likely]] {
    std::memcpy(dest, src, 16);
    std::memcpy(dest + n - 16, src + n - 16, 16);
  } else if (n >= 8 && n < 16) {
    std::memcpy(dest, src, 8);
    std::memcpy(dest + n - 8, src + n - 8, 8);
  } else {
    std::memcpy(dest, src, n);
  }
}

// trv_read_record of the slot checked last, inline and without side effects
// unless it succeeds.
inline bool quick_read(void* dest, int32_t dest_size, int db) {
  Engine& e = engine();
  const CheckedSlot& c = e.pool.checked;
  if (!serves(c.read_db, db) || e.current != c.dba || !dest || dest_size < c.data_length) [[unlikely]]
    return false;
  set_status(0);
  copy_data(static_cast<uint8_t*>(dest), c.slot + c.data_offset, size_t(c.data_length));
  return true;
}

// The entry check and the set number of every set call: inline, for set
// moves come several to a record.
[[gnu::always_inline]] inline int with_set(int set, int db, int* s) {
  int st = enter(db);
  if (st != 0) return st;
  return check_set(set, s);
}

// The prologue of a move between two sets: set_a is the target, set_b the source.
int with_sets(int set_a, int set_b, int db, int* a, int* b) {
  const int st = with_set(set_a, db, a);
  return st != 0 ? st : check_set(set_b, b);
}

// The member pointer (member = true) or the owner's set pointer of the current
// record in `set`: inline, for an owner lookup asks it first.
[[gnu::always_inline]] inline int current_pointer(int set, int db, bool member, int* s, const uint8_t** p) {
  int st = with_set(set, db, s);
  if (st != 0) return st;
  uint8_t* slot = nullptr;
  st = read_current(&slot);
  if (st != 0) return st;
  return member ? get_member_ptr(*s, slot, p) : get_set_ptr(*s, slot, p);
}

// The entry check, then the current record's slot and its record index within
// the database; TRV_DELETED when the slot holds no live record.
int current_record(int db, uint8_t** slot, int* r) {
  int st = enter(db);
  if (st != 0) return st;
  st = read_current(slot);
  if (st != 0) return st;
  *r = slot_record_index(*slot);
  return *r < 0 ? set_status(TRV_DELETED) : 0;
}

// trv_read_record's full road, out of line so that its quick one stays small.
[[gnu::noinline]] int read_record(void* dest, int32_t dest_size, int db) {
  uint8_t* slot = nullptr;
  int r = 0;
  const int st = current_record(db, &slot, &r);
  if (st != 0) return st;
  const RecordEntry& rec = engine().records[size_t(cur_db().frec + r)];
  const int32_t length = rec.slot_length - rec.data_offset;
  if (!dest || dest_size < length) return trv_error(TRV_ERR_POINTER);
  std::memcpy(dest, slot + rec.data_offset, size_t(length));
  return 0;
}

// trv_record_next's full road, out of line so that its quick one stays small.
[[gnu::noinline]] int record_next(int db) {
  int st = enter(db);
  if (st != 0) return st;
  DbEntry& d = cur_db();
  if (d.scan.type < 0) return trv_error(TRV_ERR_NO_SCAN);
  int32_t from = 0;
  st = next_in_held_page(engine().current_db, &from);
  if (st != TRV_NOT_FOUND) return set_status(st);
  st = scan_from(d.frec + d.scan.type, from);
  if (st == TRV_NOT_FOUND) note_scan_end(d.scan.type, d.scan.found, d.scan.last);
  return set_status(st);
}

}  // namespace

void keep_owned_sets(const uint8_t* slot, int rec, db_address dba, int file) {
  const Engine& e = engine();
  for (const int16_t s : e.owned_sets[size_t(rec)])
    keep_checked_owner(s, dba, le32u(slot + e.sets[size_t(s)].ptr_offset + 4), file);
}

}  // namespace trv

using namespace trv;

void trv_release_kept() { std::vector<PagePool::CheckedOwners>().swap(engine().pool.checked_owners); }

int trv_current_type(int* record_type, int db) {
  uint8_t* slot = nullptr;
  int r = 0;
  const int st = current_record(db, &slot, &r);
  if (st != 0) return st;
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
    return set_status(TRV_DELETED);
  }
  e.current = *dba;
  return 0;
}

int trv_read_record(void* dest, int32_t dest_size, int db) {
  return quick_read(dest, dest_size, db) ? 0 : read_record(dest, dest_size, db);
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
  if (r < 0) return set_status(TRV_DELETED);
  if (cur_db().frec + r != rec) return trv_error(TRV_ERR_FIELD);
  const FieldEntry& f = engine().fields[size_t(fld)];
  if (!dest || dest_size < f.length) return trv_error(TRV_ERR_POINTER);
  read_field_value(f, slot, static_cast<uint8_t*>(dest));
  return 0;
}

int trv_record_first(int record_type, int db) {
  int st = enter(db);
  if (st != 0) return st;
  int rec = 0;
  st = check_record(record_type, &rec);
  if (st != 0) return st;
  st = scan_from(rec, 1);
  if (st == TRV_NOT_FOUND) note_scan_end(rec - cur_db().frec, 0, 0);
  return set_status(st);
}

int trv_record_next(int db) { return quick_next(db) ? 0 : record_next(db); }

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
  if (e.owner_cur[size_t(s)] == 0) return trv_error(TRV_ERR_NO_OWNER);
  const db_address member = e.member_cur[size_t(s)];
  if (member == 0) return set_status(first_member(s));
  const db_address owner = e.owner_cur[size_t(s)];
  Links m;
  st = member_links(s, member, 0, &m);
  if (st != 0) return st;
  if (m.next == 0) {
    // The end of the chain must be the owner's last member, reached after
    // as many members as the owner counts.
    Occurrence o;
    if ((st = occurrence_of(s, owner, 0, &o)) != 0) return st;
    if (o.last != member || (e.member_counted[size_t(s)] && uint32_t(o.count) != e.member_steps[size_t(s)] + 1))
      return damaged_at(TRV_ERR_NOT_MEMBER, member);
    e.member_cur[size_t(s)] = 0;
    return set_status(TRV_END_OF_SET);
  }
  // A chain that visits more members than the database has slots loops.
  if (++e.member_steps[size_t(s)] > chain_limit()) return trv_error(TRV_ERR_KEY_FILE);
  Links n;
  if ((st = member_links(s, m.next, member, &n)) != 0) return st;
  if (n.owner != owner || n.prior != member) return damaged_at(TRV_ERR_NOT_MEMBER, m.next);
  e.member_cur[size_t(s)] = m.next;
  e.current = m.next;
  return 0;
}

int trv_find_owner(int set, int db) {
  int s = 0;
  int st = with_set(set, db, &s);
  if (st != 0) return st;
  Engine& e = engine();
  if (e.current == 0) return trv_error(TRV_ERR_NO_CURRENT);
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
  const int st = with_sets(set_a, set_b, db, &a, &b);
  if (st != 0) return st;
  const db_address owner = engine().owner_cur[size_t(b)];
  if (owner == 0) return trv_error(TRV_ERR_NO_OWNER);
  return set_status(make_member(a, owner));
}

int trv_member_from_current(int set, int db) {
  int s = 0;
  int st = with_set(set, db, &s);
  if (st != 0) return st;
  if (engine().current == 0) return trv_error(TRV_ERR_NO_CURRENT);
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
  if (r < 0 || cur_db().frec + r != engine().sets[size_t(s)].owner) return trv_error(TRV_ERR_NOT_OWNER);
  engine().owner_cur[size_t(s)] = dba;
  engine().member_cur[size_t(s)] = 0;
  return 0;
}

}  // namespace

int trv_owner_from_member(int set_a, int set_b, int db) {
  int a = 0, b = 0;
  const int st = with_sets(set_a, set_b, db, &a, &b);
  if (st != 0) return st;
  const db_address member = engine().member_cur[size_t(b)];
  if (member == 0) return trv_error(TRV_ERR_NO_MEMBER);
  return set_status(make_owner(a, member));
}

int trv_owner_from_owner(int set_a, int set_b, int db) {
  int a = 0, b = 0;
  const int st = with_sets(set_a, set_b, db, &a, &b);
  if (st != 0) return st;
  Engine& e = engine();
  if (e.sets[size_t(a)].owner != e.sets[size_t(b)].owner) return trv_error(TRV_ERR_NOT_OWNER);
  if (e.owner_cur[size_t(b)] == 0) return trv_error(TRV_ERR_NO_OWNER);
  e.owner_cur[size_t(a)] = e.owner_cur[size_t(b)];
  e.member_cur[size_t(a)] = 0;
  return 0;
}

int trv_owner_from_current(int set, int db) {
  int s = 0;
  int st = with_set(set, db, &s);
  if (st != 0) return st;
  if (engine().current == 0) return trv_error(TRV_ERR_NO_CURRENT);
  return set_status(make_owner(s, engine().current));
}

int trv_current_from_member(int set, int db) {
  int s = 0;
  int st = with_set(set, db, &s);
  if (st != 0) return st;
  if (engine().member_cur[size_t(s)] == 0) return trv_error(TRV_ERR_NO_MEMBER);
  engine().current = engine().member_cur[size_t(s)];
  return 0;
}

int trv_current_from_owner(int set, int db) {
  int s = 0;
  int st = with_set(set, db, &s);
  if (st != 0) return st;
  if (engine().owner_cur[size_t(s)] == 0) return trv_error(TRV_ERR_NO_OWNER);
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
  if (engine().dbs.empty()) return trv_error(TRV_ERR_NOT_OPEN);
  return 0;  // one-user mode holds no locks
}

int trv_database_facts(trv_db_facts* out, int db) {
  int st = enter_keeping_place(db);
  if (st != 0) return st;
  const DbEntry& d = cur_db();
  *out = {d.nrec, d.nfld, d.nset, d.nfiles};
  return 0;
}

int trv_record_facts_of(int record_type, trv_record_facts* out, int db) {
  int st = enter_keeping_place(db);
  if (st != 0) return st;
  int rec = 0;
  st = check_record(record_type, &rec);
  if (st != 0) return st;
  const RecordEntry& r = engine().records[size_t(rec)];
  *out = {r.file - cur_db().ffile, r.slot_length, r.data_offset, r.field_count, r.flags, r.slot_length - r.data_offset};
  return 0;
}

int trv_field_facts_of(int field, trv_field_facts* out, int db) {
  int st = enter_keeping_place(db);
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
  int st = enter_keeping_place(db);
  if (st == 0) st = check_set(set, &s);
  if (st != 0) return st;
  const SetEntry& e = engine().sets[size_t(s)];
  *out = {e.order, 10000 + e.owner - cur_db().frec, e.member_count, e.flags};
  return 0;
}
