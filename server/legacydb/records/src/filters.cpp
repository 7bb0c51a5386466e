// Virtual records: a RECORDS entry standing for the records of another type
// that pass its filter program, and the key scans over them.
#include <cstring>

#include "report.h"
#include "tdd_records.h"

namespace {

// A field number carries its record in the thousands and its position in the remainder: 12003
// means record 12, position 3. Null comes back for zero, for negative numbers and for a record
// index past the table.
const tdd_record* record_of(int32_t field) {
  const tdd_dictionary* d = tdd_current_dictionary();
  const int32_t r = field / 1000;
  if (!d || field <= 0 || size_t(r) >= d->records.size()) return nullptr;
  return &d->records[size_t(r)];
}

// The field's value in the record data, signed, of its size.
int32_t field_value(const tdd_field& f, const unsigned char* data, bool* ok) {
  const unsigned char* p = data + f.ofs;
  switch (f.siz) {
    case 1:
      return static_cast<signed char>(*p);
    case 2: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case 4: {
      int32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    default:
      TDD_FATAL("LCLTST SIZFLD %d", int(f.siz));
      *ok = false;
      return 0;
  }
}

}  // namespace

// Turns a field number into an index in d->fields by adding the position to the record's first
// field: 12003 with fldrec 40 gives 43. Zero stays 0, and -1 means there is no such record.
int32_t tdd_field_index(int32_t field) {
  if (field == 0) return 0;
  const tdd_record* r = record_of(field);
  return r ? field % 1000 + r->fldrec : -1;
}

// A virtual record shares positions with the record it stands for, so the same position is looked
// up there. The answer is 0 for an ordinary record or a position past the underlying fields.
int32_t tdd_virtual_field(int32_t field) {
  const tdd_dictionary* d = tdd_current_dictionary();
  const tdd_record* r = record_of(field);
  if (!r || r->recrec == 0) return 0;
  const tdd_record& under = d->records[size_t(r->recrec)];
  const int32_t pos = field % 1000;
  if (pos >= under.nbf) return 0;
  return d->fields[size_t(under.fldrec + pos)].numfld;
}

// The program is in prefix form: codes below 3 are followed by two sub-programs, the others by a
// field index and a constant. {1, 3, 5, 10, 3, 6, 20} asks that field 5 equals 10 and field 6
// equals 20.
bool tdd_lcltst(const int32_t* filter, int32_t count, const unsigned char* data, int32_t* position, bool skip) {
  // The loader has checked the program's shape; a position past its end
  // (a caller's own program) counts as true.
  if (*position >= count) return true;
  const int32_t code = filter[(*position)++];
  if (code < 3) {
    const bool c = tdd_lcltst(filter, count, data, position, skip);
    const bool skip_second = skip || (code == 1 && !c) || (code == 2 && c);
    // The second operand is walked even when the first has decided, because only the walk moves
    // position past it; skip keeps it from reading data.
    const bool e = tdd_lcltst(filter, count, data, position, skip_second);
    if (code == 1) return c && e;
    if (code == 2) return c || e;
    return true;
  }
  if (count - *position < 2) {
    *position = count;
    return true;
  }
  const int32_t field = filter[*position];
  const int32_t constant = filter[*position + 1];
  *position += 2;
  if (skip) return true;
  const tdd_dictionary* d = tdd_current_dictionary();
  if (!d || field < 0 || size_t(field) >= d->fields.size()) return true;
  bool ok = true;
  const int32_t v = field_value(d->fields[size_t(field)], data, &ok);
  switch (code) {
    case 3:
      return v == constant;
    case 4:
      return v != constant;
    case 5:
      return v > constant;
    case 6:
      return v >= constant;
    case 7:
      return v < constant;
    case 8:
      return v <= constant;
    default:
      return true;
  }
}

bool tdd_lcltst_from_start(const int32_t* filter, int32_t count, const unsigned char* data) {
  int32_t position = 0;
  return tdd_lcltst(filter, count, data, &position, false);
}

int tdd_scan_filtered(int32_t engine_field, tdd_key_step first, tdd_key_step next, const int32_t* filter, int32_t count,
                      int32_t record_type) {
  tdd_dictionary* d = tdd_current_dictionary();
  for (bool step = first(engine_field); step; step = next(engine_field)) {
    const int st = tdd_getrec(record_type, d->record_buffer.data(), int32_t(d->record_buffer.size()));
    if (st != 0) return st;
    // On a match the record stays in record_buffer for the caller.
    if (tdd_lcltst_from_start(filter, count, d->record_buffer.data())) return 0;
  }
  return tdd_last_status();
}
