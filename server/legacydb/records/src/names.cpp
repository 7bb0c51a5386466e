// Symbolic names of record types, sets, fields, objects and named values,
// built in six rotating buffers from the current dictionary.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tdd_records.h"

namespace {

// Builds printable names for dictionary entries. Each public function takes an index or number,
// checks it against a table of the current dictionary, joins abbreviations with prefixes, and
// returns a pointer into a shared ring of buffers. An entry outside its table gives its number as
// text instead. A result lasts until the ring comes round to its buffer, and one call may use
// several: an object2 field of kind 3 takes three, for the record name, the object name and the
// joined name. Copy a name that must be kept.
constexpr int kBuffers = 6;
constexpr size_t kLength = 42;  // a name has at most 41 characters
char g_names[kBuffers][kLength];
int g_next = 0;

// Hands out the oldest buffer, so the five names before it stay readable while the new one is
// written.
char* next_buffer() {
  char* b = g_names[g_next];
  g_next = (g_next + 1) % kBuffers;
  return b;
}

const tdd_dictionary* dict() { return tdd_current_dictionary(); }

// Index arguments that may carry a table's number base.
int32_t bare(int32_t n, int32_t base) { return n >= base ? n - base : n; }

// The tables use -1 for a missing reference, and it fails this test like any index past the end.
template <class T>
bool inside(const std::vector<T>& table, int32_t i) {
  return i >= 0 && size_t(i) < table.size();
}

// The fallback text also sits in the ring, so callers may treat it like a built name.
const char* number(int32_t n) { return tdd_name_printf("%d", n); }

// A name from two parts, upper-cased, cut at 41 characters.
const char* upper_join(const char* a, const char* b, const char* c = "") {
  // The parts may themselves be ring names. They are gathered into a separate string before the
  // buffer is written, so an overlap does no harm.
  char* out = next_buffer();
  const std::string joined = std::string(a) + b + c;
  // copy() returns how many characters it wrote, at most 41, which is where the terminator goes.
  out[joined.copy(out, kLength - 1)] = '\0';
  return tdd_upper(out);
}

const char* record_abbrev(int32_t r) {
  const tdd_dictionary* d = dict();
  if (!d || !inside(d->records, r)) return "---";
  return tdd_abbrev(d->records[size_t(r)].nomrec, 0);
}

// Swaps the two-character prefix of the record name for "OB": "DBART" gives "OBART". The prefix
// "R_" is two characters as well. Record -1 prints as "-1" and so leaves just "OB".
const char* object_from_record(int32_t record) {
  const char* r = tdd_record_name(record);
  char* out = next_buffer();
  std::snprintf(out, kLength, "OB%s", std::strlen(r) >= 2 ? r + 2 : "");
  return out;
}

const char* virtual_text(const tdd_dictionary* d, int32_t word) {
  if (word < 0 || size_t(word) >= d->strings.size()) return "---";
  return d->text(word);
}

}  // namespace

// Arguments may be ring names as long as they are among the last five handed out; an older one may
// lie in the buffer being written.
const char* tdd_name_printf(const char* format, ...) {
  char* out = next_buffer();
  va_list args;
  va_start(args, format);
  std::vsnprintf(out, kLength, format, args);
  va_end(args);
  return out;
}

char* tdd_upper(char* text) {
  // The process stays in the "C" locale: one byte per character, ASCII case.
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p;) {
    // mblen gives -1 for an invalid sequence; stepping one byte then keeps the loop moving.
    const int n = MB_CUR_MAX > 1 ? std::mblen(reinterpret_cast<char*>(p), MB_CUR_MAX) : 1;
    if (*p < 128) *p = static_cast<unsigned char>(std::toupper(*p));
    p += n > 0 ? n : 1;
  }
  return text;
}

// Works in place: byte 1 becomes a space, the first character is raised and the rest lowered, so
// "OPEN", byte 1, "JOB" gives "Open job".
char* tdd_capitalise(char* text) {
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p) {
    if (*p == 0x01) *p = ' ';
    if (*p < 128)
      *p =
          static_cast<unsigned char>(p == reinterpret_cast<unsigned char*>(text) ? std::toupper(*p) : std::tolower(*p));
  }
  return text;
}

const char* tdd_record_name(int32_t record) {
  const tdd_dictionary* d = dict();
  // 10001 and 1 name the same record, but the fallback prints the number as it was passed.
  const int32_t r = bare(record, 10000);
  if (!d || !inside(d->records, r)) return number(record);
  const char* a = record_abbrev(r);
  // An abbreviation starting with a digit takes the other prefix: "ART" gives "DBART", "2ND" gives
  // "R_2ND".
  return upper_join(std::isdigit(static_cast<unsigned char>(a[0])) ? "r_" : "db", a);
}

const char* tdd_set_name(int32_t set) {
  const tdd_dictionary* d = dict();
  const int32_t s = bare(set, 20000);
  if (!d || !inside(d->sets, s)) return number(set);
  const tdd_set& e = d->sets[size_t(s)];
  char first[kLength];
  // Copied first, so the join does not rely on this result outliving the second tdd_abbrev call.
  std::snprintf(first, sizeof first, "%s", tdd_abbrev(e.nomset, 0));
  return upper_join(first, tdd_abbrev(e.nomset2, 0));
}

const char* tdd_field_name(int32_t index) {
  const tdd_dictionary* d = dict();
  if (!d || !inside(d->fields, index)) return number(index);
  const tdd_field& f = d->fields[size_t(index)];
  char a[kLength];
  std::snprintf(a, sizeof a, "%s", tdd_abbrev(f.nomfld, 0));
  // A field starting with a digit gets "F_" and no record part. Otherwise the record follows:
  // "COD" in "ART" gives "CODART".
  if (std::isdigit(static_cast<unsigned char>(a[0]))) return upper_join("F_", a);
  return upper_join(a, record_abbrev(f.recfld));
}

const char* tdd_field_name_by_number(int32_t field) {
  const tdd_dictionary* d = dict();
  // The thousands of a field number are the record index: 2004 belongs to record 2. The sign is
  // tested apart because -5 / 1000 is 0 and would pass as record 0.
  if (!d || field < 0 || !inside(d->records, field / 1000)) return "-1";
  const int32_t i = tdd_field_index(field);
  return tdd_field_name(i);
}

const char* tdd_object_name(int32_t index) {
  const tdd_dictionary* d = dict();
  if (!d || !inside(d->objects, index)) return number(index);
  return object_from_record(d->objects[size_t(index)].record);
}

const char* tdd_object2_name(int32_t index) {
  const tdd_dictionary* d = dict();
  if (!d || !inside(d->objects2, index)) return number(index);
  return object_from_record(d->objects2[size_t(index)].record);
}

const char* tdd_object_field_name(int32_t index) {
  const tdd_dictionary* d = dict();
  if (!d || !inside(d->object_fields, index)) return number(index);
  const tdd_object_field& e = d->object_fields[size_t(index)];
  char suffix[kLength] = "";
  if (e.suffix != 0) std::snprintf(suffix, sizeof suffix, "%s", tdd_abbrev(e.suffix, 0));
  // The kind decides which table `source` points into: sets for 2, virtual fields for 4, fields
  // for 0 and 1. Kind 3 ignores it.
  switch (e.kind) {
    case 2:
      return upper_join("MC_", tdd_set_name(e.source), suffix);
    case 3:
      return upper_join("id_", suffix);
    case 4:
      return upper_join(
          inside(d->virtual_fields, e.source) ? virtual_text(d, d->virtual_fields[size_t(e.source)].name) : "---",
          suffix);
    case 0:
    case 1:
      return upper_join(inside(d->fields, e.source) ? tdd_abbrev(d->fields[size_t(e.source)].nomfld, 0) : "---",
                        suffix);
    default:
      return upper_join("", suffix);
  }
}

const char* tdd_object2_field_name(int32_t index) {
  const tdd_dictionary* d = dict();
  if (!d || !inside(d->object2_fields, index)) return number(index);
  const tdd_object_field& e = d->object2_fields[size_t(index)];
  char suffix[kLength] = "";
  if (e.suffix != 0) std::snprintf(suffix, sizeof suffix, "%s", tdd_abbrev(e.suffix, 0));
  // Differs from the first object table in two kinds: 3 takes the name of the owning object
  // instead of the suffix, and 5 names a set through `rel`, not `source`.
  switch (e.kind) {
    case 2:
      return upper_join("MC_", tdd_set_name(e.source), suffix);
    case 3:
      return upper_join("id_", tdd_object2_name(e.object));
    case 4:
      return upper_join(
          inside(d->virtual_fields2, e.source) ? virtual_text(d, d->virtual_fields2[size_t(e.source)].name) : "---",
          suffix);
    case 5:
      return upper_join("fk_", tdd_set_name(e.rel));
    case 0:
    case 1:
      return upper_join(inside(d->fields, e.source) ? tdd_abbrev(d->fields[size_t(e.source)].nomfld, 0) : "---",
                        suffix);
    default:
      return upper_join("", suffix);
  }
}

const char* tdd_virtual_field_name(int32_t index) {
  const tdd_dictionary* d = dict();
  if (!d || !inside(d->virtual_fields, index)) return number(index);
  const tdd_virtual_field_entry& e = d->virtual_fields[size_t(index)];
  // An entry without a valid object keeps its own name and gets "---" as its record part.
  const int32_t rec = inside(d->objects, e.objvfl) ? d->objects[size_t(e.objvfl)].record : -1;
  return upper_join(virtual_text(d, e.name), record_abbrev(rec));
}

const char* tdd_virtual_field2_name(int32_t index) {
  const tdd_dictionary* d = dict();
  if (!d || !inside(d->virtual_fields2, index)) return number(index);
  const tdd_virtual_field_entry& e = d->virtual_fields2[size_t(index)];
  const int32_t rec = inside(d->objects2, e.objvfl) ? d->objects2[size_t(e.objvfl)].record : -1;
  return upper_join(virtual_text(d, e.name), record_abbrev(rec));
}

const char* tdd_macro_name(int32_t index, int32_t column) {
  const tdd_dictionary* d = dict();
  if (!d || !inside(d->macros, index)) return number(index);
  const int32_t nom = d->macros[size_t(index)].nomval;
  const char* a = tdd_abbrev(nom < 0 ? 0 : nom, column);
  // tdd_upper changes text in place, so it is given a copy and not the text tdd_abbrev returned.
  char* out = next_buffer();
  std::snprintf(out, kLength, "%s", a);
  return column == 0 ? tdd_upper(out) : out;
}

const char* tdd_macro_label(int32_t index) {
  const char* n = tdd_macro_name(index, -1);
  // The name lies in one of our own buffers.
  return tdd_capitalise(const_cast<char*>(n));
}

const char* tdd_dba_text(db_address dba) {
  int file = 0;
  int32_t slot = 0;
  tdd_decode_dba(dba, &file, &slot);
  // File 1, slot 8 prints as "[1:8]".
  return tdd_name_printf("[%d:%ld]", file, long(slot));
}
