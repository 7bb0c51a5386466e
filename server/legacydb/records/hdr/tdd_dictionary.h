// The older product's own data dictionary ("<database>.inf"): symbolic
// names, types and layouts of every record type, field and set, named values,
// virtual records and composite objects.
//
// The file is decoded entry by entry into the structures below (fixed 32-bit
// and 16-bit widths as stored); lists stay (count, int-pool index) pairs whose
// range the loader has checked against the pool, names stay indices resolved
// through tdd_abbrev. Nothing of the file image is kept as pointers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct tdd_dictionary;

// A per-type value converter: value -> text (direction 1) or text -> value
// (direction 0). With direction 1 and no text a heap text (KvFree) is
// returned. `format` selects the form, `length` is the size of a string value.
using tdd_converter = char* (*)(void* value, char* text, int32_t format, int32_t length, int32_t direction);

// A list of the int pool: `count` elements from element `index`.
struct tdd_list {
  int32_t count = 0, index = 0;
};

struct tdd_macro {
  int32_t nomval = 0, val = 0;
  int16_t typval = 0;
};
struct tdd_type {
  int32_t nomtyp = 0;  // string-pool offset
  int16_t fsttyp = 0, nbv = 0;
  int32_t typtyp = 0;
  int16_t siz = 0, dim = 0;
  tdd_converter converter = nullptr;
};
struct tdd_field {
  int32_t nomfld = 0, numfld = 0;
  int8_t key = 0;
  int32_t typfld = 0, recfld = 0;
  int16_t ofs = 0, siz = 0;
};
struct tdd_compound_key {
  int16_t cmpcmp = 0, fldcmp = 0, ofs = 0, srt = 0;
};
struct tdd_record {
  int32_t nomrec = 0, numrec = 0, fldrec = 0;
  int16_t nbf = 0, siz = 0;
  int32_t ajtrec = 0, mdfrec = 0, cntrec = 0, recrec = 0;
  tdd_list ctrrec, keyrec, txtrec, ownrec, memrec, ordrec;
  int32_t log = 0, vid = 0, gen = 0;
};
struct tdd_set_member {
  int32_t memset = 0;
  tdd_list triset;
};
struct tdd_set {
  int32_t nomset = 0, nomset2 = 0, numset = 0, ownset = 0, cleset = 0;
  int16_t typ = 0, fel = 0, nel = 0;
  int32_t prt = 0, gen = 0;
};
struct tdd_text_type {
  int16_t rectln = 0;
  int32_t len = 0;
};
struct tdd_lock {
  int32_t itmlck = 0;
  char typ = 0;
};
struct tdd_load_op {
  int32_t code = 0, operand = 0, third = 0;
};
// OBJECTS and OBJECTS 2 share one form (fl2ob2 and recob2 land in `first`
// and `record`).
struct tdd_object {
  int16_t num = 0, siz = 0;
  int32_t first = 0;
  int16_t nbf = 0, mxp = 0;
  int32_t record = 0;
  std::vector<tdd_load_op> program;
};
// OBJECTS FIELDS and OBJECTS 2 FIELDS (`rel` only in the latter).
struct tdd_object_field {
  int32_t source = 0, type = 0, object = 0, suffix = 0;
  int16_t kind = 0, ofs = 0, siz = 0, ptn = 0;
  int32_t rel = 0;
};
// The two leading words are kept as stored and used as string-pool offsets
// when they fall inside the pool; they are never taken as addresses.
struct tdd_virtual_field_entry {
  int32_t name = 0, second = 0, typvfl = 0, objvfl = 0;
  int16_t siz = 0;
};

struct tdd_dictionary {
  std::string name;
  std::vector<char> strings;  // always ends with a terminator
  std::vector<int32_t> ints;
  std::vector<tdd_macro> macros;
  std::vector<tdd_type> types;
  std::vector<tdd_field> fields;
  std::vector<tdd_compound_key> compound_keys;
  std::vector<tdd_record> records;
  std::vector<tdd_set_member> set_members;
  std::vector<tdd_set> sets;
  std::vector<tdd_text_type> texts;
  std::vector<tdd_lock> read_locks, write_locks;
  std::vector<tdd_object> objects, objects2;
  std::vector<tdd_object_field> object_fields, object2_fields;
  std::vector<tdd_virtual_field_entry> virtual_fields, virtual_fields2;
  std::vector<unsigned char> record_buffer;  // largest RECORDS siz, for filter tests
  int32_t abbrev_columns = 0, abbrev_count = 0;
  std::vector<int32_t> abbrevs;  // string-pool offsets, row by row

  // The text at a string-pool offset; "" for an offset outside the pool.
  const char* text(int32_t offset) const;
  // The int-pool elements of a checked list.
  const int32_t* list(const tdd_list& l) const { return ints.data() + l.index; }
};

// Loads "<name>.inf" once per run; returns its position in the list of loaded
// dictionaries, or -1 when a replaced fatal handler returned.
int tdd_load_inf(const char* name);
// The loaded dictionary at a position (null outside the list).
tdd_dictionary* tdd_loaded_dictionary(int index);
int tdd_loaded_count();
// The dictionary through which names, fields and filters resolve.
tdd_dictionary* tdd_current_dictionary();
void tdd_set_current_dictionary(tdd_dictionary* dictionary);
// 1-based abbreviation index: "%03d" of a negative index, "---" for 0 or one
// above the count, else the text in the column (-1: the default column 1,
// limited to the last column).
const char* tdd_abbrev(int32_t index, int32_t column);
void tdd_install_converters(tdd_dictionary* dictionary);
// Exit callback: releases every loaded dictionary.
void tdd_free_dictionaries();
