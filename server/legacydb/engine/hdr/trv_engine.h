// The legacy database engine: read access to databases of the Torvel Data
// Manager 3.00 format (engine dictionary ".dbd", data and key files).
//
// C-style interface: every operation returns its status and leaves the same
// value in the engine-wide status word `trv_status`. Non-negative values are
// outcomes (TRV_DONE ... TRV_DELETED), negative ones errors that went through
// the error reporter (the installed hook, or a report on standard error).
//
// Record types, sets and fields are passed by number relative to the current
// database: record type 10000 + index, set 20000 + index, field
// record index * 1000 + field index within the record. The database number
// argument `db` names an open database by position (0 first), or -1 for the
// selected one.
#pragma once

#include <cstdint>

using db_address = uint32_t;

extern int32_t trv_status;

// Outcomes.
enum : int {
  TRV_DONE = 0,
  TRV_END_OF_SET = 1,
  TRV_NOT_FOUND = 2,
  TRV_DUPLICATE = 3,
  TRV_NO_CURRENT_KEY = 4,
  TRV_LOCK_TIMEOUT = 5,
  TRV_DELETED = 6,
};

// Error codes; trv_status_text gives each one's text.
enum : int {
  TRV_ERR_NOT_OPEN = -1,
  TRV_ERR_SET = -2,
  TRV_ERR_RECORD = -3,
  TRV_ERR_DATABASE = -4,
  TRV_ERR_FIELD = -5,
  TRV_ERR_DBA = -6,
  TRV_ERR_NO_CURRENT = -7,
  TRV_ERR_NO_OWNER = -8,
  TRV_ERR_NO_MEMBER = -9,
  TRV_ERR_LOCK_VALUE = -11,
  TRV_ERR_NOT_CONNECTED = -16,
  TRV_ERR_NOT_KEY = -17,
  TRV_ERR_NOT_OWNER = -18,
  TRV_ERR_NOT_MEMBER = -19,
  TRV_ERR_SETPAGES_AFTER_OPEN = -20,
  TRV_ERR_DICTIONARY = -21,
  TRV_ERR_USER_ID = -34,
  TRV_ERR_TOO_LONG = -35,
  TRV_ERR_FILE_NUMBER = -36,
  TRV_ERR_BAD_USER_ID = -42,
  TRV_ERR_NO_SCAN = -46,
  TRV_ERR_SORT_STRING = -47,
  TRV_ERR_POINTER = -49,
  TRV_ERR_LOCK_COMM_TYPE = -51,
  TRV_ERR_LOCK_COMM_NOT_OPEN = -53,
  TRV_ERR_NOT_IMPLEMENTED = -54,
  TRV_ERR_SYSTEM = -901,
  TRV_ERR_PAGE_FAULT = -902,
  TRV_ERR_NO_MEMORY = -904,
  TRV_ERR_OPEN_FILE = -905,
  TRV_ERR_TAF_ACCESS = -906,
  TRV_ERR_TAF = -907,
  TRV_ERR_KEY_FILE = -910,
  TRV_ERR_READ = -914,
  TRV_ERR_DEBUG_CHECK = -916,
  TRV_ERR_RECOVERY = -918,
  TRV_ERR_LOCK_MANAGER = -925,
  TRV_ERR_CLOSE_FILE = -937,
  TRV_ERR_READ_ONLY = -939,
  TRV_ERR_RECOVERY_FAILED = -943,
  TRV_ERR_TAF_LOCKMGR = -944,
};

using trv_error_hook = void (*)(int32_t code, const char* text);

// Status codes and error reporting.
int trv_error(int32_t code);
int trv_set_error_hook(trv_error_hook hook);
// What the operation that reported an error was reading, for the report:
// "FILE, record [F:S]", "FILE, page N", "FILE, header", "record [F:S]" when
// the address names no file, or "" when it read nothing from disk; a link
// that names no slot follows its record as " (its link to FILE, record
// [F:S])". Valid until the next engine call other than the facts calls.
const char* trv_error_place();
// The record address of that place, 0 when it is no record's.
db_address trv_error_place_address();
int trv_announce_recovery();
// The fixed text of a code ("" for codes without one) and its report label
// ("USER error", "SYSTEM error", "LMC error").
const char* trv_status_text(int32_t code);
const char* trv_status_label(int32_t code);

// Lock-manager communication and the activity file.
int trv_lock_comm(int type);
int trv_recover(const char* log_name);
int trv_lock_bytes(int fd, int mode, int32_t count);
void trv_sleep(int milliseconds);

// Country table: one character's collation entry (sort string of at most
// two characters, else TRV_ERR_SORT_STRING).
int trv_set_ctb_entry(int ch, int second, const char* sort, int subsort);

// Open and close.
int trv_open(const char* list, const char* type);
int trv_close();
int trv_set_db(int db);
int d_renfile(const char* db_name, int file, const char* name);
int trv_set_files(int count);
int d_setpages(int main_pages, int log_pages);

// Addresses.
int trv_encode_dba(int file, int32_t slot, db_address* dba);
int trv_decode_dba(db_address dba, int* file, int32_t* slot);
int trv_check_dba(db_address dba);

// Dictionary facts of the current database, for readers that size buffers
// and walk every type (numbers as above). They keep trv_error_place.
struct trv_db_facts {
  int records, fields, sets, files;
};
struct trv_record_facts {
  int file, slot_length, data_offset, field_count, flags;
  int data_length;  // slot length - data offset: what trv_read_record copies
};
struct trv_field_facts {
  char key_kind, type;
  int length, dims[3], key_file, flags;
};
struct trv_set_facts {
  int order, owner_type, member_count, flags;
};
int trv_database_facts(trv_db_facts* out, int db);
int trv_record_facts_of(int record_type, trv_record_facts* out, int db);
int trv_field_facts_of(int field, trv_field_facts* out, int db);
int trv_set_facts_of(int set, trv_set_facts* out, int db);

// Navigation and currency. Destinations carry their size: a destination
// smaller than the value gives TRV_ERR_POINTER and is left untouched.
int trv_current_type(int* record_type, int db);
int trv_set_current(const db_address* dba, int db);
int trv_read_record(void* dest, int32_t dest_size, int db);
int trv_read_field(int field, void* dest, int32_t dest_size, int db);
int trv_record_first(int record_type, int db);
int trv_record_next(int db);
// The records a slot-order scan of the type finds (trv_record_first, then
// trv_record_next until it stops), from one pass over the type's data file
// that counts every type the file keeps: made the first time one of them is
// asked for and kept while the database stays open (its files are only
// read). Leaves the currency and the scan as that scan would, its last
// record current. TRV_NOT_FOUND, with nothing reported and nothing moved,
// where the census cannot vouch for the count (a slot or a link the scan's
// checks refuse, a header or page that cannot be read): the caller scans,
// and the scan reports what it meets.
int trv_record_count(int record_type, int32_t* count, int db);
// Gives back the memory the engine keeps beyond its pools to spare reads
// (the owners whose checks passed): for a reader that is done walking the
// open databases, before work that needs memory of its own. Nothing else
// changes; a later walk checks its owners again.
void trv_release_kept();
int trv_find_first(int set, int db);
int trv_find_next(int set, int db);
int trv_find_owner(int set, int db);
int trv_is_connected(int set, int db);
int trv_has_members(int set, int db);
int trv_member_from_owner(int set_a, int set_b, int db);
int trv_member_from_current(int set, int db);
int trv_member_from_dba(int set, const db_address* dba, int db);
int trv_owner_from_member(int set_a, int set_b, int db);
int trv_owner_from_owner(int set_a, int set_b, int db);
int trv_owner_from_current(int set, int db);
int trv_current_from_member(int set, int db);
int trv_current_from_owner(int set, int db);
int trv_member_dba(int set, db_address* dba, int db);
int trv_owner_dba(int set, db_address* dba, int db);
int trv_current_dba(db_address* dba, int db);
int trv_free_locks();

// Key scans.
int trv_key_first(int field, int db);
int trv_key_last(int field, int db);
int trv_key_next(int field, int db);
int trv_key_prev(int field, int db);

// Test support: forget every process-wide setting (environment, defaults,
// communication type, hook) as if the process had just started. Closes any
// open database first.
void trv_reset_for_tests();
