// Process-wide state of the legacy engine (one open state per process: the
// interface keeps no handle) and the internal routines shared by its source files.
#pragma once

#include "block_cache.h"
#include "trv_engine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trv {

inline int16_t le16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
inline uint32_t le32u(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t le32(const uint8_t* p) { return static_cast<int32_t>(le32u(p)); }
inline void put16(uint8_t* p, int v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

constexpr uint32_t OPT_REUSE = 0x1, OPT_LOGGING = 0x2, OPT_IGNORECASE = 0x8, OPT_CLOSE_EACH = 0x20, OPT_SYNC = 0x100,
                   OPT_READONLY = 0x800, OPT_NO_TAF = 0x2000;
constexpr int16_t LOCK_BIT = 0x4000;
constexpr int TAF_SIZE = 486;
constexpr int NAME_FIELD = 48;

struct FileEntry {
  std::string name;
  int fd = -1;
  char state = 'c';
  char type = 0;
  int16_t slots = 0;      // slots per page, or entries per key node
  int16_t slot_size = 0;  // slot size, or key entry size
  int16_t page_size = 0;
  int16_t flags = 0;
};
struct RecordEntry {
  int16_t file, slot_length, data_offset, first_field, field_count, flags;
};
struct FieldEntry {
  char key_kind, type;
  int16_t length, dim[3], key_file, key_number, offset, record, flags;
};
// The elements of a field: the product of its dimensions up to the first 0.
// The dimensions come from disk: three of them can pass what an int holds,
// which no field of at most 32767 bytes can have, so the count saturates.
inline int element_count(const FieldEntry& f) {
  int64_t count = 1;
  for (int d : f.dim) {
    if (d == 0) break;
    count *= d;
    if (count > INT32_MAX) return INT32_MAX;
    if (count < INT32_MIN) return INT32_MIN;
  }
  return int(count);
}
struct SetEntry {
  int16_t order, owner, ptr_offset, first_member, member_count, flags;
};
struct MemberEntry {
  int16_t record, ptr_offset, first_sort, sort_count;
};
struct SortEntry {
  int16_t field, set;
};
struct KeyComponent {
  int16_t compound_field, component_field, offset, order;
};

struct ScanPosition {
  int16_t type = -1;  // record index within the database, -1 none
  db_address last = 0;
  int32_t page = 0;        // the page `last` lies in, 0 none
  int32_t page_first = 0;  // the first slot of that page
  int32_t found = 0;       // records found since the scan's first
};

struct DbEntry {
  std::string name, dir;
  db_address system_record = 0, saved_current = 0;
  int16_t page_size = 0;
  int nfiles = 0, ffile = 0, nrec = 0, frec = 0, nfld = 0, ffld = 0, nset = 0, fset = 0;
  int nmem = 0, fmem = 0, nsort = 0, fsort = 0, nkey = 0, fkey = 0;
  int first_key_field = 0, key_fields = 0;
  ScanPosition scan;
  uint32_t chain_limit = 0;  // see chain_limit(), once known
  bool chain_limit_known = false;
  // What trv_record_count answers from: per record type, the records a
  // slot-order scan of it finds (-1 not known yet) and the last of them,
  // learnt from a census of its file or a scan that ran to its end; per
  // data file, whether its census is still to take (0), taken (1) or not to
  // be trusted (2).
  std::vector<int32_t> record_counts;
  std::vector<db_address> record_last;
  std::vector<uint8_t> census_state;
};

// Page 0 of a file: delete-chain head, next slot (or page), timestamp counter.
struct FileHeader {
  int32_t chain = 0, next = 0, stamp = 0;
  int32_t whole_pages = 0;  // pages the file holds in full (page 0 included)
  bool never_used = false;  // a key file of its header page only: its root reads as an empty node
  int32_t slot_end = 0;     // a data file's "next", 0 for a key file: no link names a slot of it
};

struct PageBuffer {
  int file = -1;
  int32_t page = -1;
  bool referenced = false;
  bool modified = false;
  int pins = 0;
  std::vector<uint8_t> data;
};

// The last slot read_slot checked, so that reading the same record again
// (a scan's step, then the read of the record it found) costs one compare.
// It stays good while its page buffer holds the page it was checked in
// (pages are only read, never changed in the pool): whatever puts another
// page into that buffer clears it.
struct CheckedSlot {
  db_address dba = 0;
  int db = -1;
  // The database whose calls the quick roads of trv_read_record (read_db)
  // and trv_record_next (next_db) may serve, OFF while off. Armed only while
  // everything those roads would otherwise check holds: the slot is of the
  // current database, its page buffer and its file count as used, the slot
  // holds a record (read_db), and it is the record the database's scan
  // found last (next_db). Whatever breaks one of these disarms them; the
  // full roads arm them again. 64 bits wide, so that no int argument of a
  // call equals OFF: one compare decides.
  static constexpr int64_t OFF = INT64_MIN;
  int64_t read_db = OFF, next_db = OFF;
  int file = -1;  // merged file index
  int32_t page = -1;
  PageBuffer* buffer = nullptr;  // the pool's buffers stay put while it exists
  uint8_t* slot = nullptr;
  int32_t page_end = 0;              // the slot after the page's last one below the file's "next"
  uint8_t* page_end_slot = nullptr;  // where slot page_end would begin in the buffer
  int16_t slot_size = 0;
  // Where the record's data lies in the slot; length -1 for a free slot.
  int16_t data_offset = 0, data_length = -1;
  int fd = -1;  // its file's descriptor, -1 while closed: open_file and close_file keep it
  // While next_db is armed: the scan position of that database, and its
  // record type (the slot's type word, unlocked).
  ScanPosition* scan = nullptr;
  int16_t scan_type = -1;
  int scan_rec = -1;  // the scan type as a merged record type
  // While next_db is armed: the scan type's set links (see links_known_good).
  int32_t links_from = 0, links_to = 0;
  bool kept = false;  // among the pool's kept slots as it stands

  void disarm() { read_db = next_db = OFF; }
};

// A slot-order scan's pages, read ahead in large runs into buffers of
// their own beside the pool, so that a scan takes no page other readers
// hold. Never found by the pool's lookup.
struct ScanWindow {
  std::vector<PageBuffer> pages;
  int file = -1;
  int32_t first = 0;  // the page in pages[0]
  int count = 0;      // pages held
};

// A slot checked a little earlier: a walk reads a record, its neighbour in
// a set and its owner in turn, and comes back to each of them. Kept as it
// was checked (its quick roads off) while its buffer holds the page it was
// checked in, as the checked slot is; its descriptor is taken afresh.
using RecentSlot = CheckedSlot;

// The record of database `db` at `record` whose slot passed its checks
// for set `set`.
struct KnownRecord {
  int db = -1;
  int set = -1;
  db_address record = 0;
  bool is(int in_db, int s, db_address dba) const { return record == dba && set == s && db == in_db && dba != 0; }
};

// A set's owner that passed its checks as the set's owner type, and the
// count, first and last member its set pointer holds.
struct KnownOccurrence {
  KnownRecord owner;
  int32_t count = 0;
  db_address first = 0, last = 0;
};

// A member that passed its checks as a member type of the set, and the
// owner, prior and next member its member pointer holds.
struct KnownLinks {
  KnownRecord member;
  db_address owner = 0, prior = 0, next = 0;
};

struct PagePool {
  std::vector<PageBuffer> pages;
  std::vector<int> sorted;  // indexes of pages, by (file, page), free ones first
  int hand = 0;
  int last = -1;  // index of the last page found
  // The page after the one last read from disk: a miss on it means a
  // sequential reader, whose next pages are read in one call.
  int next_file = -1;
  int32_t next_page = -1;
  CheckedSlot checked;
  static constexpr int RECENT = 8;
  RecentSlot recent[RECENT];
  int recent_next = 0;
  // Owners lately found, with their set pointers, by set and owner: the
  // members of one owner are looked at near each other, and the files are
  // only read, so an owner stays what its check found while the database
  // is open.
  static constexpr int KNOWN = 1024;  // a power of two
  KnownOccurrence known[KNOWN];
  // Members lately found, with their links, by set and member, for the
  // same reason: a walk and an owner lookup read a member's neighbours.
  KnownLinks known_links[KNOWN];
  // Owners whose record passed its checks, by merged set: the first member
  // its set pointer holds, by the owner's slot (0: none kept). A
  // conversion asks the owner of every record of a type, step after step,
  // long after the owner's page left the pool; the owner is checked once.
  // A check stays good until the database is closed: the files are only
  // read, and every header a check used stays loaded.
  struct CheckedOwners {
    int file = -1;               // the merged file the owner type's records lie in
    db_address member_bits = 0;  // the file of the first members kept; one in another is read again
    std::vector<uint8_t> first;  // by owner slot, three bytes: the first member's slot
  };
  std::vector<CheckedOwners> checked_owners;
  // The checked slot and the kept ones go together: all of them, and the
  // known owners and members, when a header they were checked against is
  // read again; those in `buffer` when it takes another page.
  void forget_checked() {
    checked = {};
    for (RecentSlot& r : recent) r = {};
    for (KnownOccurrence& k : known) k = {};
    for (KnownLinks& k : known_links) k = {};
  }
  void forget_checked_in(const PageBuffer* buffer) {
    if (checked.buffer == buffer) checked = {};
    for (RecentSlot& r : recent)
      if (r.buffer == buffer) r = {};
  }
  ScanWindow window;
  BlockCache blocks;  // what the pool's misses are read from
};

struct DescriptorEntry {
  int file = -1;
  bool referenced = false;
};

// Where a key cursor stands. `path` is valid in OnEntry and Between only.
enum class CursorState {
  Off = -1,     // past either end: the next step starts from the first or last key
  Unset = 0,    // never positioned
  OnEntry = 1,  // on the entry path[top]; `saved` holds its key
  Between = 2,  // a find missed: path[top] is where the key would go
  Saved = 3,    // only `saved` is known; the path is found again before a step
};

struct KeyCursor {
  std::vector<std::pair<int32_t, int>> path;  // (page, entry index) per level
  int depth = 0;
  int top = 0;
  CursorState state = CursorState::Unset;
  int field = 0;
  int key_file = 0;
  std::vector<uint8_t> saved;
  db_address saved_address = 0;
  bool seen_empty = false;  // found without entries, and no record of its type is stored in it
};

// The dictionary tables: of one database while it loads, then merged over
// the open databases in the engine.
struct DictionaryTables {
  std::vector<FileEntry> files;
  std::vector<RecordEntry> records;
  std::vector<FieldEntry> fields;
  std::vector<SetEntry> sets;
  std::vector<MemberEntry> members;
  std::vector<SortEntry> sorts;
  std::vector<KeyComponent> keys;
};

struct Settings {
  std::string dbtmp, dbdpath, dbfpath, ctbpath, userid, dblog, dbtaf, lockmgr;
  bool userid_set = false;
};

// Shared opens are refused (TRV_ERR_NOT_IMPLEMENTED): an open database is
// held exclusively or by one user.
enum class OpenState { Closed, Exclusive };

// The dictionary tables (the base) are merged over the open databases.
struct Engine : DictionaryTables {
  bool defaults_set = false;
  trv_error_hook hook = nullptr;
  // Open state.
  OpenState state = OpenState::Closed;
  char open_type = 0;
  bool lock_flag = true;
  int current_db = -1, selected_db = -1;
  uint32_t options = OPT_REUSE | OPT_LOGGING;
  int lmc_type = 0;
  int lmc_error = 0;
  int max_files = 8;
  int main_pages = 16, log_pages = 4;
  bool pools_exist = false;
  Settings env;
  std::unique_ptr<std::array<uint8_t, 1024>> ctb;  // 256 entries of 4 bytes
  std::string log_name;
  std::vector<DbEntry> dbs;
  int key_field_total = 0;
  bool record_stamps = false, set_stamps = false;
  struct Rename {
    std::string db, name;
    int file;
  };
  std::vector<Rename> renames;
  // Files and pages.
  std::vector<DescriptorEntry> descriptors;
  int sweep = 0;
  int open_files = 0;
  std::vector<FileHeader> headers;
  PagePool pool;
  // Currency.
  db_address current = 0;
  std::vector<db_address> owner_cur, member_cur;
  std::vector<uint32_t> member_steps;  // steps of a member scan since its first member
  // Whether member_steps counts from the occurrence's first member, so that
  // the owner's member count can be checked at the end of the set.
  std::vector<uint8_t> member_counted;
  // What the operation under way read last from disk, for the error
  // reports: a file (merged index, -1 none) and a record address or page.
  struct Place {
    enum Kind : uint8_t { None, Record, Page, Header } kind = None;
    int file = -1;
    uint32_t value = 0;
    // A link of that record that names no slot: its address, and its file
    // (merged index, -1 when it names none). 0 when no link is at fault.
    db_address link = 0;
    int link_file = -1;
  } place;
  // The offsets in a slot of the set links of each merged record type (the
  // first and last member of each set it owns, the owner, prior and next
  // of each set it belongs to): link_offsets[link_first[r] .. link_first[r + 1]).
  std::vector<int32_t> link_first;
  std::vector<int16_t> link_offsets;
  // The sets each merged record type owns.
  std::vector<std::vector<int16_t>> owned_sets;
  // Beside each link offset, the files the linked record may lie in by the
  // dictionary: bit (merged file % 64) of each such file, all bits where the
  // dictionary names no file. A link into any other file names a record of
  // another type.
  std::vector<uint64_t> link_files;
  std::vector<KeyCursor> cursors;           // one per key field, by merged field index order
  std::vector<int> cursor_of_field;         // merged field index -> cursor index, -1 none
  std::vector<std::vector<int>> file_keys;  // per merged file: the key numbers it keeps, sorted
  // What the pages and headers of the database's files cost to read since
  // the process began: bytes and system calls (see tally_reads).
  uint64_t bytes_read = 0, reads = 0;
  // While above 0, errors set the status and are counted in quiet_errors
  // but reach no hook and no report: a census that meets one gives up, and
  // the scan that takes its place reports it as ever.
  int quiet = 0;
  int quiet_errors = 0;
  // Activity file.
  int taf_fd = -1;
  std::array<uint8_t, TAF_SIZE> taf{};
};

// Hidden: the engine's own code reaches it without a look-up in the
// global offset table.
[[gnu::visibility("hidden")]] extern Engine g_engine;
inline Engine& engine() { return g_engine; }

void set_defaults();
inline void ensure_defaults() {
  if (!engine().defaults_set) set_defaults();
}
// Counts one read of a database file that returned `r` bytes (or failed).
inline void note_read(ssize_t r) {
  Engine& e = engine();
  ++e.reads;
  if (r > 0) e.bytes_read += uint64_t(r);
}
// When TRV_READ_TALLY names a file, appends "bytes calls" of the reads so
// far to it: how a benchmark learns what the database's files cost to read.
void tally_reads();
// The place an error report names (see Engine::place).
inline void note_place(Engine::Place::Kind kind, int file, uint32_t value) {
  engine().place = {kind, file, value, 0, -1};
}
// A slot-order scan of record index `type` of the current database ran to
// its end after finding `found` records, the last at `last`.
void note_scan_end(int type, int32_t found, db_address last);
// trv_error with a text of its own in place of the code's fixed one.
int report_error(int32_t code, const char* text);
inline int set_status(int value) {
  trv_status = value;
  return value;
}
// Checks `db` and makes it the current database.
int select_db(int db);
// The database an operation's `db` argument names (-1 and -2: the selected one).
inline int named_db(int db) { return db == -1 || db == -2 ? engine().selected_db : db; }
// Entry check of every operation: defaults, status 0, database selection.
// The common case (the current database again) stays inline: a scan
// enters the engine twice per record. It needs neither the defaults nor
// the open list looked at: a current database (current_db 0 or more)
// exists only once the defaults are set and while the open list holds it,
// for only an open or a selection sets it and a close clears it.
int enter_full(int db);  // the full road
// Whether `db` names the current database.
inline bool names_current(int db) {
  const int want = named_db(db);
  return want == engine().current_db && want >= 0;
}
inline int enter(int db) {
  if (__builtin_expect(!names_current(db), 0)) return enter_full(db);
  set_status(0);
  engine().place.kind = Engine::Place::None;
  return 0;
}

// The entry check of the calls that only answer from the dictionary: the
// place of the last error stays, so that an error hook may ask for facts
// (the types a file keeps) and its caller still find where the error was.
int enter_full_keeping_place(int db);  // the full road
inline int enter_keeping_place(int db) {
  if (__builtin_expect(names_current(db), 1)) return set_status(0);  // as enter, the place left as it was
  return enter_full_keeping_place(db);
}

// Environment and country table.
int init_env();
int read_ctb();
int collate(const uint8_t* a, const uint8_t* b, int n);

// Dictionary.
int load_dictionaries(const std::vector<std::pair<std::string, std::string>>& items);
inline DbEntry& cur_db() { return engine().dbs[size_t(engine().current_db)]; }

// Files and pages.
int open_file(int file);
int close_file(int file);
bool close_lru_file();
void close_all_files();
int load_header(int file, FileHeader** out);
// The file's header, read from disk the first time.
inline int read_header(int file, FileHeader** out) {
  Engine& e = engine();
  if (size_t(file) < e.headers.size() && e.headers[size_t(file)].next != 0 && e.headers.size() >= e.files.size()) {
    *out = &e.headers[size_t(file)];
    return 0;
  }
  return load_header(file, out);
}
int get_page(int file, int32_t page, PageBuffer** out);
// A page of data file `file` for a slot-order scan that goes on to page
// `last` at most: from the scan's window, the pool, or a new run read
// into the window; pages a run cannot hold in full come through get_page.
int get_scan_page(int file, int32_t page, int32_t last, PageBuffer** out);
void create_pools();
void drop_pools();

// Activity file.
int taf_open();
int taf_close();
int taf_recover();
void taf_forget();

// Slots and values.
// Whether an address names a slot that exists: its file is a data file of
// the current database and the slot lies below the file's checked "next"
// (TRV_ERR_DBA otherwise). Every address taken from disk passes here before it
// becomes currency.
int check_address(db_address dba);
int check_and_read_slot(db_address dba, uint8_t** slot, int* merged_file);
// Whether the slot checked last is the one at `dba` (not 0) in database
// `db`, its buffer still holding the page it was checked in.
inline bool checked_holds(const CheckedSlot& c, db_address dba, int db) { return c.dba == dba && c.db == db; }
// The checked slot is used again: its page and its file count as used,
// and the quick read may serve it until one of them is swept.
inline void touch_checked(CheckedSlot& c) {
  Engine& e = engine();
  c.buffer->referenced = true;
  if (c.fd >= 0) e.descriptors[size_t(c.fd)].referenced = true;
  c.read_db = c.data_length >= 0 ? c.db : CheckedSlot::OFF;
}
// The slot at `dba` after its checks (see slot_is_sound); the slot checked
// last is given again without them while its page stays in its buffer.
inline int read_slot(db_address dba, uint8_t** slot, int* merged_file = nullptr) {
  Engine& e = engine();
  CheckedSlot& c = e.pool.checked;
  if (dba != 0 && checked_holds(c, dba, e.current_db)) {
    note_place(Engine::Place::Record, c.file, dba);
    touch_checked(c);
    *slot = c.slot;
    if (merged_file) *merged_file = c.file;
    return 0;
  }
  return check_and_read_slot(dba, slot, merged_file);
}
// The slot `slot` of data file `f` in its page.
uint8_t* slot_in_page(PageBuffer& page, const FileEntry& f, int32_t slot);
// The record type index a slot holds, -1 for a free slot.
inline int slot_record_index(const uint8_t* slot) {
  const int16_t id = le16(slot);
  return id < 0 ? -1 : id & ~LOCK_BIT;
}
// Whether a slot read at `dba` in merged data file `file` may be trusted:
// a deleted slot that looks like one (below), or a live record of this
// database's types kept in this file that names `dba` as its own address. read_slot returns -6 for any other.
// The slot's type decides which offsets are read from it next: a type that
// is not the database's, or is kept in another file (whose slots may be
// longer), would lead the reads outside this slot. A deleted slot holds its
// delete chain where a live one names itself.
inline bool slot_is_sound(const uint8_t* slot, db_address dba, int file) {
  const int16_t id = le16(slot);
  const DbEntry& db = cur_db();
  if (id < 0) {
    // A deleted slot keeps the complement of a type of this file, and the
    // next slot of the delete chain, never itself: a live record whose id
    // word was damaged into a deleted one still names itself.
    const int was = ~id;
    return was < db.nrec && engine().records[size_t(db.frec + was)].file == file &&
           (le32u(slot + 2) & 0xFFFFFF) != (dba & 0xFFFFFF);
  }
  const int r = id & ~LOCK_BIT;
  return r < db.nrec && engine().records[size_t(db.frec + r)].file == file && le32u(slot + 2) == dba;
}
// Whether a link read from disk names a slot that exists by the headers
// already held: 0, or a slot below the "next" of a data file of the current
// database that may hold the linked record's type (`files`, as link_files).
// A link this cannot confirm goes to check_links.
inline bool link_file_allowed(uint64_t files, size_t file) { return (files >> (file & 63)) & 1; }
inline bool link_known_good(db_address link, uint64_t files) {
  if (link == 0) return true;
  const Engine& e = engine();
  const DbEntry& db = cur_db();
  const uint32_t number = link >> 24, slot = link & 0xFFFFFF;
  if (number >= uint32_t(db.nfiles) || slot == 0) return false;
  const size_t f = size_t(db.ffile) + number;
  return f < e.headers.size() && int64_t(slot) < e.headers[f].slot_end && link_file_allowed(files, f);
}
// Whether every set link of the live record in `slot`, of merged type
// `rec`, passes link_known_good.
inline bool links_in_range_good(const uint8_t* slot, int32_t from, int32_t to) {
  const int16_t* at = engine().link_offsets.data();
  const uint64_t* files = engine().link_files.data();
  for (int32_t i = from; i < to; ++i)
    if (!link_known_good(le32u(slot + at[i]), files[i])) [[unlikely]]
      return false;
  return true;
}
inline bool links_known_good(const uint8_t* slot, int rec) {
  const Engine& e = engine();
  return links_in_range_good(slot, e.link_first[size_t(rec)], e.link_first[size_t(rec) + 1]);
}
// The links of the live record at `dba` (slot `slot`, merged type `rec`):
// each names 0 or a slot that exists, else TRV_ERR_DBA at the record and
// the link (a header that cannot be loaded gives its own status).
int check_links(const uint8_t* slot, int rec, db_address dba);
// The live record of merged type `rec` in merged file `file`, at `dba`,
// passed its checks: the first member of each set it owns is kept for the
// owner lookups that come later (PagePool::checked_owners).
void keep_owned_sets(const uint8_t* slot, int rec, db_address dba, int file);
// The offsets of the set links of every record type, after the open.
void make_links();
// The slot at `dba` passed slot_is_sound: read_slot gives it again at once.
void remember_slot(db_address dba, int file, PageBuffer& page, uint8_t* slot);
// The merged index of set `set` or record type `type` of the current
// database (TRV_ERR_SET, TRV_ERR_RECORD for a number it does not have):
// inline, for every set move and record read asks first.
[[gnu::cold]] int refuse_set();
[[gnu::cold]] int refuse_record();
inline int check_set(int set, int* index) {
  const DbEntry& db = cur_db();
  const int s = set - 20000;
  if (s < 0 || s >= db.nset) [[unlikely]]
    return refuse_set();
  *index = db.fset + s;
  return 0;
}
inline int check_record(int type, int* index) {
  const DbEntry& db = cur_db();
  const int r = type - 10000;
  if (r < 0 || r >= db.nrec) [[unlikely]]
    return refuse_record();
  *index = db.frec + r;
  return 0;
}
int check_field(int field, int* rec_index, int* fld_index);
// The member pointer of set `set` in a slot, nullptr when the slot holds no
// record of a member type of the set (nothing reported).
inline const uint8_t* member_ptr_of(int set, const uint8_t* slot) {
  const Engine& e = engine();
  const int r = slot_record_index(slot);
  const DbEntry& db = cur_db();
  if (r < 0 || r >= db.nrec) return nullptr;
  const int rec = db.frec + r;
  const SetEntry& s = e.sets[size_t(set)];
  const MemberEntry* m = e.members.data() + s.first_member;
  for (const MemberEntry* end = m + s.member_count; m < end; ++m)
    if (m->record == rec) return slot + m->ptr_offset;
  return nullptr;
}
// As member_ptr_of, TRV_ERR_NOT_MEMBER where it gives none.
[[gnu::cold]] int refuse_member();
inline int get_member_ptr(int set, const uint8_t* slot, const uint8_t** ptr) {
  *ptr = member_ptr_of(set, slot);
  return *ptr ? 0 : refuse_member();
}
// Whether an address passes check_address, without a report (a header that
// cannot be loaded counts as passing: the read that follows reports it).
bool address_exists(db_address dba);
int get_set_ptr(int set, const uint8_t* slot, const uint8_t** ptr);
void read_field_value(const FieldEntry& f, const uint8_t* slot, uint8_t* dest);
int compare_field(int field_index, const uint8_t* a, const uint8_t* b);
int compare_dba(db_address a, db_address b);

// Key positions.
void make_cursors();

}  // namespace trv
