// The older product's record layer over the legacy engine: typed values,
// symbolic names, virtual records and the record access wrappers through
// which the conversion reads an old database. Nothing here writes to it.
//
// Failures go to the C-level warning and fatal handlers (KVCOREError.h).
#pragma once

#include <cstdint>

#include "KVCOREArray.h"
#include "tdd_dictionary.h"
#include "trv_engine.h"

// ---- Typed values ----------------------------------------------------------
// Old texts are code page 437; each byte from 128 on becomes its code page
// 1252 counterpart, in place.
char* tdd_xlat_high(char* text);
// The text up to its last non-blank character.
void tdd_rtrim_copy(char* destination, const char* text);

char* tdd_cnv_string(void* value, char* text, int32_t format, int32_t length, int32_t direction);
char* tdd_cnv_char(void* value, char* text, int32_t format, int32_t length, int32_t direction);
char* tdd_cnv_double(void* value, char* text, int32_t format, int32_t length, int32_t direction);
char* tdd_cnv_short(void* value, char* text, int32_t format, int32_t length, int32_t direction);
char* tdd_cnv_float(void* value, char* text, int32_t format, int32_t length, int32_t direction);
char* tdd_cnv_int(void* value, char* text, int32_t format, int32_t length, int32_t direction);
char* tdd_cnv_long(void* value, char* text, int32_t format, int32_t length, int32_t direction);
// The value is a KVVEC of text pointers; the format is a line index (-1 all).
char* tdd_cnv_lines(void* value, char* text, int32_t format, int32_t length, int32_t direction);
char* tdd_cnv_set_name(void* value, char* text, int32_t format, int32_t length, int32_t direction);
char* tdd_cnv_record_name(void* value, char* text, int32_t format, int32_t length, int32_t direction);
char* tdd_cnv_field_name(void* value, char* text, int32_t format, int32_t length, int32_t direction);
char* tdd_cnv_date(void* value, char* text, int32_t format, int32_t length, int32_t direction);
char* tdd_cnv_duration(void* value, char* text, int32_t format, int32_t length, int32_t direction);
// The format is the TYPES index of the enumerated type.
char* tdd_cnv_enum(void* value, char* text, int32_t format, int32_t length, int32_t direction);

// Duration units 0 seconds .. 4 weeks.
int32_t tdd_unit_seconds(int32_t code);
const char* tdd_unit_name(int32_t code);
double tdd_value_in_unit(int32_t seconds, int32_t code);
double tdd_auto_unit(int32_t seconds, int32_t* code);
int32_t tdd_digits(double value);
// In a static buffer of 50 characters.
const char* tdd_duration_text(int32_t seconds, int32_t width);

// ---- Symbolic names (six rotating buffers of 42 characters) -----------------
const char* tdd_record_name(int32_t record);
const char* tdd_set_name(int32_t set);
const char* tdd_field_name(int32_t fields_index);
const char* tdd_field_name_by_number(int32_t field);
const char* tdd_object_name(int32_t index);
const char* tdd_object2_name(int32_t index);
const char* tdd_object_field_name(int32_t index);
const char* tdd_object2_field_name(int32_t index);
const char* tdd_virtual_field_name(int32_t index);
const char* tdd_virtual_field2_name(int32_t index);
const char* tdd_macro_name(int32_t index, int32_t column);
const char* tdd_macro_label(int32_t index);
const char* tdd_dba_text(db_address dba);
char* tdd_upper(char* text);
char* tdd_capitalise(char* text);
// The next rotating buffer, filled like snprintf.
const char* tdd_name_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Virtual records and filters --------------------------------------------
int32_t tdd_field_index(int32_t field);
int32_t tdd_virtual_field(int32_t field);
bool tdd_lcltst(const int32_t* filter, int32_t count, const unsigned char* data, int32_t* position, bool skip);
bool tdd_lcltst_from_start(const int32_t* filter, int32_t count, const unsigned char* data);
using tdd_key_step = bool (*)(int32_t field);
int tdd_scan_filtered(int32_t engine_field, tdd_key_step first, tdd_key_step next, const int32_t* filter, int32_t count,
                      int32_t record_type);
int tdd_key_scan(int32_t field, int direction);  // 0 first, 1 last, 2 next, 3 prev

// ---- Record access layer ----------------------------------------------------
struct tdd_open_entry {
  int32_t dictionary = 0;
  int32_t locked = 0;
  uint8_t mode = 0;
};

int tdd_init();
int tdd_open(const char* names, int mode);        // 0 on success
bool tdd_open_mode(const char* names, int mode);  // true on success
void tdd_select_first();
int tdd_close();
void tdd_free_locks();
bool tdd_ok();
int32_t tdd_last_status();
db_address tdd_encode_dba(int file, int32_t slot);
void tdd_decode_dba(db_address dba, int* file, int32_t* slot);

bool tdd_rec_first(int32_t record_type);
bool tdd_rec_next();
bool tdd_key_first(int32_t field);
bool tdd_key_last(int32_t field);
bool tdd_key_next(int32_t field);
bool tdd_key_prev(int32_t field);
bool tdd_set_current(db_address dba, int32_t record_type);
int tdd_set_current_dba(db_address dba);
// The buffer holds `size` bytes, at least the record type's siz.
int tdd_getrec(int32_t record_type, void* buffer, int32_t size);
int tdd_get_field(int32_t field, void* out, int32_t size);
int tdd_member_from_owner(int32_t set_a, int32_t set_b);
int tdd_member_from_current(int32_t set);
int tdd_owner_from_member(int32_t set_a, int32_t set_b);
int tdd_owner_from_owner(int32_t set_a, int32_t set_b);
int tdd_owner_from_current(int32_t set);
int tdd_member_from_dba(int32_t set, db_address dba);
bool tdd_is_connected(int32_t set);
bool tdd_has_members(int32_t set);
bool tdd_find_owner(int32_t set);
bool tdd_find_owner_required(int32_t set);
bool tdd_find_first(int32_t set);
bool tdd_find_first_required(int32_t set);
bool tdd_find_next(int32_t set);
int tdd_current_from_member(int32_t set);
int tdd_current_from_owner(int32_t set);
db_address tdd_member_dba(int32_t set);
db_address tdd_owner_dba(int32_t set);
db_address tdd_current_dba();
int32_t tdd_current_type();

// Text fields: the list (KVVEC of heap texts) is initialised and filled.
void tdd_get_text(int32_t field, KVVEC* lines);
void tdd_read_text_chain(db_address dba, KVVEC* lines);
void tdd_free_text(KVVEC* lines);
// The warning of the last text read when its chain ended early (a record
// of another type, an address that holds no record, a loop), else "".
const char* tdd_text_warning();

void tdd_on_error(int32_t code, const char* message);
void tdd_report(const char* text);
bool tdd_status();

// ---- Dictionary listing (written when TDDSC names a file) --------------------
void tdd_dump_dictionary(tdd_dictionary* dictionary);
void tdd_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void tdd_dump_filter(tdd_dictionary* dictionary, const int32_t* filter, int32_t count, int32_t* position);

// Test support: forget the open list, the loaded dictionaries and the
// listing's first-run state.
void tdd_reset_for_tests();
