/*
 * Turns the open database into text in three passes over the dictionary: ordinary record types,
 * virtual records, then a read-only walk of keys and set owners. The passes share the engine's
 * current record, so a step that moves it inside a scan has to put it back before the scan goes
 * on. Text collects in one string that is written and cleared after each record or virtual record.
 * A dictionary must already be current, because it is used without a test.
 */
#include "tdd_dump.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KVCOREAlloc.h"
#include "KVCOREUtil.h"
#include "tdd_records.h"

namespace {

bool g_broken_texts = false;  // a text chain of the dump ended early (its warning was reported)

// Works on unsigned bytes so that high characters compare and print as 128 to 255: byte 0xE9 gives
// "\xe9" and a tab gives "\x09". Stops at the first zero byte.
std::string escaped(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p == '\\')
      out += "\\\\";
    else if (*p == '\n')
      out += "\\n";
    else if (*p < 32 || *p >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", *p);
      out += hex;
    } else {
      out += char(*p);
    }
  }
  return out;
}

std::string hex(const unsigned char* p, int n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < n; ++i) out += digits[p[i] >> 4], out += digits[p[i] & 15];
  return out;
}

// One element through its type's converter.
std::string element(const tdd_dictionary& d, int32_t type, unsigned char* value, int32_t size) {
  // A type with nbv above 0 is enumerated, and its converter expects the TYPES index as the
  // format. The returned text belongs to this function, which frees it after copying.
  const tdd_type& t = d.types[size_t(type)];
  int32_t format = 0;
  if (type == 2 || (type >= 10 && type <= 12))
    format = 1;  // characters as numbers; numbers by name
  else if (type == 3 || type == 5)
    format = 6;
  else if (type == 15)
    format = 12;
  else if (t.nbv > 0)
    format = type;
  char* text = t.converter(value, nullptr, format, size, 1);
  std::string out = text ? text : "";
  KvFree(text);
  // The trim works on the characters in place and leaves the string's length as it was; assigning
  // from c_str cuts it at the new terminator.
  if (type == 15) KvTrimLeft(out.data()), out = out.c_str();
  return escaped(out.c_str());
}

std::string value_text(const tdd_dictionary& d, const tdd_field& f, unsigned char* value) {
  trv_field_facts ff{};
  // The engine's own field type decides first: a four-byte 'd' field is printed as an address
  // whatever type the dictionary gives it.
  if (trv_field_facts_of(f.numfld, &ff, -1) == 0 && ff.type == 'd' && f.siz == 4) {
    db_address dba;
    std::memcpy(&dba, value, 4);
    return tdd_dba_text(dba);
  }
  const tdd_type& t = d.types[size_t(f.typfld)];
  if (!t.converter || f.typfld == 9) return hex(value, f.siz);
  if (f.typfld == 1) return element(d, f.typfld, value, f.siz);
  // An array: the elements one by one.
  const int32_t width = t.siz > 0 ? t.siz : f.siz;
  // A field of 8 bytes with elements of 4 gives two values joined by a comma; one of 6 bytes
  // cannot be split evenly and is shown in hex.
  if (width <= 0 || f.siz % width != 0) return hex(value, f.siz);
  std::string out;
  for (int32_t at = 0; at < f.siz; at += width) {
    if (at) out += ',';
    unsigned char one[16] = {};
    std::memcpy(one, value + at, size_t(std::min<int32_t>(width, 16)));
    out += element(d, f.typfld, one, width);
  }
  return out;
}

void dump_record(const tdd_dictionary& d, const tdd_record& r, std::string& out) {
  out += tdd_record_name(r.numrec);
  out += ' ';
  out += tdd_dba_text(tdd_current_dba());
  out += '\n';
  for (int32_t j = 0; j < r.nbf; ++j) {
    const tdd_field& f = d.fields[size_t(r.fldrec + j)];
    const std::string name = tdd_field_name(r.fldrec + j);
    // The extra zero byte ends a text that fills its whole field.
    std::vector<unsigned char> value(size_t(f.siz) + 1, 0);
    if (f.typfld == 0) continue;  // compound keys hold no bytes of their own
    if (tdd_get_field(f.numfld, value.data(), f.siz) != 0) continue;
    if (f.typfld == 9) {
      db_address dba;
      std::memcpy(&dba, value.data(), 4);
      out += "  " + name + "=" + tdd_dba_text(dba) + "\n";
      KVVEC lines{};
      // Reading the chain moves through other records and then makes this one current again, so
      // the fields after it are still read from the right record.
      tdd_get_text(f.numfld, &lines);
      if (*tdd_text_warning()) {
        g_broken_texts = true;
        std::fprintf(stderr, "WARNING : %s\n", tdd_text_warning());
      }
      for (int32_t i = 0; i < lines.length; ++i) {
        const char* line;
        std::memcpy(&line, lines.items + size_t(i) * sizeof line, sizeof line);
        out += "  " + name + ":" + escaped(line) + "\n";
      }
      tdd_free_text(&lines);
      continue;
    }
    out += "  " + name + "=" + value_text(d, f, value.data()) + "\n";
  }
}

// Lists the same filter by two routes, a scan of the underlying records and the virtual keys, so
// that a difference between them shows in the dump.
void dump_virtual(const tdd_dictionary& d, int32_t index, const tdd_record& v, std::string& out) {
  const tdd_record& under = d.records[size_t(v.recrec)];
  out += "virtual ";
  out += tdd_record_name(index);
  out += " of ";
  out += tdd_record_name(v.recrec);
  out += "\n  passing";
  std::vector<unsigned char> buffer(size_t(under.siz) + 1, 0);
  for (bool ok = tdd_rec_first(under.numrec); ok; ok = tdd_rec_next()) {
    tdd_getrec(under.numrec, buffer.data(), under.siz);
    if (tdd_lcltst_from_start(d.list(v.ctrrec), v.ctrrec.count, buffer.data()))
      out += std::string(" ") + tdd_dba_text(tdd_current_dba());
  }
  out += '\n';
  for (int32_t k = 0; k < v.keyrec.count; ++k) {
    const tdd_field& f = d.fields[size_t(d.list(v.keyrec)[k])];
    out += "  key " + std::to_string(f.numfld);
    // For a virtual field number the key wrappers apply the record's filter themselves, so no test
    // is needed here.
    for (bool ok = tdd_key_first(f.numfld); ok; ok = tdd_key_next(f.numfld))
      out += std::string(" ") + tdd_dba_text(tdd_current_dba());
    out += '\n';
  }
}

// Every key in order and the owner of every connected member, read and
// dropped: damage there ends the dump through the status rule, as it ends a
// conversion, where the record text alone would not show it.
void check_links(const tdd_dictionary& d, const trv_db_facts& db) {
  for (size_t r = 0; r < d.records.size(); ++r) {
    const tdd_record& e = d.records[r];
    if (e.recrec != 0 || int(r) >= db.records) continue;
    for (int32_t j = 0; j < e.nbf && size_t(e.fldrec) + size_t(j) < d.fields.size(); ++j) {
      trv_field_facts ff{};
      const int32_t field = d.fields[size_t(e.fldrec + j)].numfld;
      if (trv_field_facts_of(field, &ff, -1) != 0 || ff.key_kind == 'n') continue;
      for (bool ok = tdd_key_first(field); ok; ok = tdd_key_next(field)) {
      }
    }
    // The .inf's own lists: only the sets they name within its tables.
    std::vector<int32_t> sets;
    // The sum is taken in size_t so it cannot overflow int32_t: index 10 with count 5 needs at
    // least 15 entries.
    if (e.memrec.count > 0 && e.memrec.index >= 0 && size_t(e.memrec.index) + size_t(e.memrec.count) <= d.ints.size())
      for (int32_t k = 0; k < e.memrec.count; ++k) {
        const int32_t s = d.list(e.memrec)[k];
        if (s >= 0 && size_t(s) < d.sets.size()) sets.push_back(d.sets[size_t(s)].numset);
      }
    if (sets.empty()) continue;
    for (bool ok = tdd_rec_first(e.numrec); ok; ok = tdd_rec_next()) {
      const db_address at = tdd_current_dba();
      // After each owner found, the member is made current again for the next set and for
      // tdd_rec_next.
      for (const int32_t set : sets)
        if (tdd_find_owner(set)) tdd_set_current_dba(at);
    }
  }
}

}  // namespace

bool tdd_dump_database(std::FILE* out) {
  const tdd_dictionary& d = *tdd_current_dictionary();
  trv_db_facts db{};
  trv_database_facts(&db, -1);
  // Written record by record: the dump of a large database is never held.
  g_broken_texts = false;
  std::string text;
  auto emit = [&] {
    std::fwrite(text.data(), 1, text.size(), out);
    text.clear();
  };
  for (size_t r = 0; r < d.records.size(); ++r) {
    const tdd_record& e = d.records[r];
    // A nonzero recrec is the index of the underlying record and marks a virtual one, which has no
    // records of its own to scan.
    if (e.recrec != 0 || int(r) >= db.records) continue;
    for (bool ok = tdd_rec_first(e.numrec); ok; ok = tdd_rec_next()) {
      dump_record(d, e, text);
      emit();
    }
  }
  for (size_t r = 0; r < d.records.size(); ++r) {
    if (d.records[r].recrec == 0) continue;
    dump_virtual(d, int32_t(r), d.records[r], text);
    emit();
  }
  check_links(d, db);
  // The stream's error flag stays set once a write fails, so one test here covers every fwrite
  // above.
  return std::ferror(out) == 0 && !g_broken_texts;
}
