// Loading "<name>.inf": the whole file is read once, then decoded part by part
// with bounds on every count, index and offset before anything uses them.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>

#include "KVCOREExit.h"
#include "KVCOREUtil.h"
#include "report.h"
#include "tdd_records.h"

namespace {

// Null until the first load and again after tdd_free_dictionaries. Each entry is a separate
// allocation, so pointers to a dictionary, g_current among them, stay valid while the vector
// grows.
std::vector<std::unique_ptr<tdd_dictionary>>* g_loaded = nullptr;
tdd_dictionary* g_current = nullptr;

// A report from the loader; a replaced fatal handler that returns ends the load.
struct LoadFailed {};

// Cursor over the file's bytes. The read and skip methods do not check the end, so a caller tests
// has() or left() first. The vector is held by reference and must outlive the reader.
class Reader {
 public:
  explicit Reader(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}
  size_t left() const { return bytes_.size() - at_; }
  bool has(size_t n) const { return left() >= n; }
  int32_t i32() { return int32_t(u(4)); }
  int16_t i16() { return int16_t(u(2)); }
  int8_t i8() { return int8_t(u(1)); }
  void skip(size_t n) { at_ += n; }
  const unsigned char* here() const { return bytes_.data() + at_; }

 private:
  uint32_t u(int n) {
    uint32_t v = 0;
    // Lowest byte first, put together by shifts, so neither host byte order nor alignment matters:
    // bytes 2C 01 give 300. i16 and i8 then narrow the result, which brings back the sign: FF FF
    // becomes -1.
    for (int k = 0; k < n; ++k) v |= uint32_t(bytes_[at_ + size_t(k)]) << (8 * k);
    at_ += size_t(n);
    return v;
  }
  const std::vector<unsigned char>& bytes_;
  size_t at_ = 0;
};

// Unwinds to the catch in tdd_load_inf, which drops the half-filled dictionary.
[[noreturn]] void fail() { throw LoadFailed{}; }

// One counted part: the count, then whole entries, or the fatal "FREAD TAB".
template <class T, class Decode>
void read_part(Reader& in, int part, size_t entry_size, std::vector<T>& table, Decode decode) {
  if (!in.has(4)) TDD_FATAL("FREAD TAB <%d>", part), fail();
  const int32_t n = in.i32();
  // Dividing the bytes left, instead of multiplying the count, cannot overflow and bounds the
  // resize below: with 100 bytes left and entries of 12, a count of 8 passes and 9 fails.
  if (n < 0 || size_t(n) > in.left() / entry_size) TDD_FATAL("FREAD TAB <%d>", part), fail();
  table.resize(size_t(n));
  for (T& e : table) {
    const unsigned char* start = in.here();
    decode(in, e);
    // Steps over the tail the decoder left unread, so the next entry starts on its boundary: a
    // macro takes 10 of its 12 bytes, and 2 are skipped. The decoder must not read more than
    // entry_size, since the difference is unsigned.
    in.skip(entry_size - size_t(in.here() - start));
  }
}

tdd_list read_list(Reader& in) {
  tdd_list l;
  l.count = in.i32();
  l.index = in.i32();
  return l;
}

// Does not return: fail() throws even when the fatal handler comes back, so code after a check may
// rely on the checked value.
void invalid(const char* table, long index) {
  TDD_FATAL("INF INV <%s> <%ld>", table, index);
  fail();
}

class Checker {
 public:
  explicit Checker(tdd_dictionary& d) : d_(d) {}

  void index(int32_t i, size_t size, const char* table, long at) {
    if (i < 0 || size_t(i) >= size) invalid(table, at);
  }
  // A list with elements must lie inside the int pool (a count of 0 keeps
  // no reference, so its index is not looked at).
  void list(tdd_list& l, int32_t element_size, const char* table, long at) {
    if (l.count < 0) invalid(table, at);
    if (l.count == 0) {
      l.index = 0;
      return;
    }
    // Worked out in 64 bits, where count times element_size cannot overflow. A list at index 10
    // with 4 elements of 3 ints ends at 22, so the pool needs at least 22 ints.
    const long long end = (long long)l.index + (long long)l.count * element_size;
    if (l.index < 0 || end > (long long)d_.ints.size()) invalid(table, at);
  }
  // The pool's extra terminator counts as inside, so the offset just past the file's text is
  // accepted and reads as an empty string.
  void string(int32_t offset, const char* table, long at) {
    if (offset < 0 || size_t(offset) >= d_.strings.size()) invalid(table, at);
  }
  // A filter program must be well formed before anyone walks it.
  void filter(const tdd_list& l, long at) {
    int32_t pos = 0;
    node(d_.list(l), l.count, &pos, 0, at);
    // Words left over after the root expression are refused. An empty program never gets here, as
    // node() rejects it at once.
    if (pos != l.count) invalid("FILTER", at);
  }

 private:
  // Takes the same steps as tdd_lcltst without evaluating anything. The depth limit bounds the
  // recursion, both here and when a loaded program is evaluated later.
  void node(const int32_t* p, int32_t n, int32_t* pos, int depth, long at) {
    if (*pos >= n || depth > 64) invalid("FILTER", at);
    const int32_t code = p[(*pos)++];
    if (code < 3) {
      node(p, n, pos, depth + 1, at);
      node(p, n, pos, depth + 1, at);
      return;
    }
    if (n - *pos < 2) invalid("FILTER", at);
    index(p[*pos], d_.fields.size(), "FILTER", at);
    *pos += 2;
  }
  tdd_dictionary& d_;
};

// Runs after the tables and both pools are filled, since the checks look across them. It also
// sizes record_buffer.
void check(tdd_dictionary& d) {
  Checker c(d);
  // The base types 1 to 15 and their converters are always there.
  if (d.types.size() < 16) invalid("TYPES", long(d.types.size()));
  for (size_t t = 0; t < d.types.size(); ++t) {
    tdd_type& e = d.types[t];
    c.string(e.nomtyp, "TYPES", long(t));
    if (e.nbv < 0) invalid("TYPES", long(t));
    if (e.nbv > 0 && (e.fsttyp < 0 || size_t(e.fsttyp) + size_t(e.nbv) > d.macros.size())) invalid("TYPES", long(t));
  }
  for (size_t i = 0; i < d.abbrevs.size(); ++i) c.string(d.abbrevs[i], "ABR", long(i));
  for (size_t f = 0; f < d.fields.size(); ++f) {
    const tdd_field& e = d.fields[f];
    c.index(e.typfld, d.types.size(), "FIELDS", long(f));
    c.index(e.recfld, d.records.size(), "FIELDS", long(f));
    if (e.siz < 0) invalid("FIELDS", long(f));
  }
  size_t largest = 1;
  for (size_t r = 0; r < d.records.size(); ++r) {
    tdd_record& e = d.records[r];
    if (e.siz < 0 || e.nbf < 0) invalid("RECORDS", long(r));
    if (e.nbf > 0 && (e.fldrec < 0 || size_t(e.fldrec) + size_t(e.nbf) > d.fields.size())) invalid("RECORDS", long(r));
    c.index(e.recrec, d.records.size(), "RECORDS", long(r));
    for (tdd_list* l : {&e.ctrrec, &e.keyrec, &e.txtrec, &e.ownrec, &e.memrec, &e.ordrec})
      c.list(*l, 1, "RECORDS", long(r));
    for (int32_t k = 0; k < e.keyrec.count; ++k) c.index(d.list(e.keyrec)[k], d.fields.size(), "RECORDS", long(r));
    for (int32_t k = 0; k < e.txtrec.count; ++k) c.index(d.list(e.txtrec)[k], d.fields.size(), "RECORDS", long(r));
    // For a virtual record ctrrec holds its filter program. It may not have more fields than the
    // record behind it, because a field is matched to the one at the same position there.
    if (e.recrec != 0) {
      c.filter(e.ctrrec, long(r));
      if (e.nbf > d.records[size_t(e.recrec)].nbf) invalid("RECORDS", long(r));
    }
    largest = std::max(largest, size_t(e.siz));
  }
  // Filters read fields out of the record buffer: it holds every field's
  // bytes (compound keys have no place). Whether a field lies inside its
  // record is checked at the open, after the record sizes are compared with
  // the engine's.
  for (size_t f = 1; f < d.fields.size(); ++f) {
    const tdd_field& e = d.fields[f];
    if (e.typfld == 0) continue;
    if (e.ofs < 0) invalid("FIELDS", long(f));
    largest = std::max(largest, size_t(e.ofs) + size_t(e.siz));
  }
  for (size_t i = 0; i < d.set_members.size(); ++i) {
    tdd_set_member& e = d.set_members[i];
    c.index(e.memset, d.records.size(), "SETMEM", long(i));
    c.list(e.triset, 1, "SETMEM", long(i));
    for (int32_t k = 0; k < e.triset.count; ++k) c.index(d.list(e.triset)[k], d.fields.size(), "SETMEM", long(i));
  }
  for (size_t s = 0; s < d.sets.size(); ++s) {
    const tdd_set& e = d.sets[s];
    c.index(e.ownset, d.records.size(), "SETS", long(s));
    if (e.fel < 0 || e.nel < 0 || size_t(e.fel) + size_t(e.nel) > d.set_members.size()) invalid("SETS", long(s));
  }
  for (size_t t = 0; t < d.texts.size(); ++t) c.index(d.texts[t].rectln, d.records.size(), "TEXTS", long(t));
  d.record_buffer.assign(largest, 0);
}

// Decodes either object table. The int pool comes later in the file, so the load programs are only
// noted as lists, programs[i] belonging to table[i], and decode() copies them once the pool is
// read.
void read_objects(Reader& in, int part, tdd_dictionary& d, std::vector<tdd_object>& table, bool second,
                  std::vector<tdd_list>& programs) {
  read_part(in, part, 28, table, [&](Reader& r, tdd_object& o) {
    o.num = r.i16();
    o.siz = r.i16();
    o.first = r.i32();
    o.nbf = r.i16();
    o.mxp = r.i16();
    const int32_t a = r.i32(), b = r.i32();
    // The two tables keep the record index in different words of the entry: the second table in
    // the first of the pair, the first table in the other.
    o.record = second ? a : b;
    programs.push_back(read_list(r));
  });
  (void)d;
}

// The parts have no directory: each begins where the one before ended, so the calls must stay in
// file order and the entry sizes must match the file.
void decode(const std::vector<unsigned char>& bytes, tdd_dictionary& d) {
  Reader in(bytes);
  read_part(in, 1, 12, d.macros, [](Reader& r, tdd_macro& e) {
    e.nomval = r.i32();
    e.val = r.i32();
    e.typval = r.i16();
  });
  read_part(in, 2, 20, d.types, [](Reader& r, tdd_type& e) {
    e.nomtyp = r.i32();
    e.fsttyp = r.i16();
    e.nbv = r.i16();
    e.typtyp = r.i32();
    e.siz = r.i16();
    e.dim = r.i16();
  });
  read_part(in, 3, 24, d.fields, [](Reader& r, tdd_field& e) {
    e.nomfld = r.i32();
    e.numfld = r.i32();
    e.key = r.i8();
    r.skip(3);
    e.typfld = r.i32();
    e.recfld = r.i32();
    e.ofs = r.i16();
    e.siz = r.i16();
  });
  read_part(in, 4, 8, d.compound_keys, [](Reader& r, tdd_compound_key& e) {
    e.cmpcmp = r.i16();
    e.fldcmp = r.i16();
    e.ofs = r.i16();
    e.srt = r.i16();
  });
  read_part(in, 5, 92, d.records, [](Reader& r, tdd_record& e) {
    e.nomrec = r.i32();
    e.numrec = r.i32();
    e.fldrec = r.i32();
    e.nbf = r.i16();
    e.siz = r.i16();
    e.ajtrec = r.i32();
    e.mdfrec = r.i32();
    e.cntrec = r.i32();
    e.recrec = r.i32();
    for (tdd_list* l : {&e.ctrrec, &e.keyrec, &e.txtrec, &e.ownrec, &e.memrec, &e.ordrec}) *l = read_list(r);
    e.log = r.i32();
    e.vid = r.i32();
    e.gen = r.i32();
  });
  read_part(in, 6, 12, d.set_members, [](Reader& r, tdd_set_member& e) {
    e.memset = r.i32();
    e.triset = read_list(r);
  });
  read_part(in, 7, 36, d.sets, [](Reader& r, tdd_set& e) {
    e.nomset = r.i32();
    e.nomset2 = r.i32();
    e.numset = r.i32();
    e.ownset = r.i32();
    e.cleset = r.i32();
    e.typ = r.i16();
    e.fel = r.i16();
    e.nel = r.i16();
    r.skip(2);
    e.prt = r.i32();
    e.gen = r.i32();
  });
  read_part(in, 8, 8, d.texts, [](Reader& r, tdd_text_type& e) {
    e.rectln = r.i16();
    r.skip(2);
    e.len = r.i32();
  });
  auto lock = [](Reader& r, tdd_lock& e) {
    e.itmlck = r.i32();
    e.typ = char(r.i8());
  };
  read_part(in, 9, 8, d.read_locks, lock);
  read_part(in, 10, 8, d.write_locks, lock);
  std::vector<tdd_list> programs, programs2;
  read_objects(in, 11, d, d.objects, false, programs);
  read_part(in, 12, 24, d.object_fields, [](Reader& r, tdd_object_field& e) {
    e.source = r.i32();
    e.type = r.i32();
    e.object = r.i32();
    e.suffix = r.i32();
    e.kind = r.i16();
    e.ofs = r.i16();
    e.siz = r.i16();
    e.ptn = r.i16();
  });
  read_objects(in, 13, d, d.objects2, true, programs2);
  read_part(in, 14, 32, d.object2_fields, [](Reader& r, tdd_object_field& e) {
    e.source = r.i32();
    e.type = r.i32();
    e.object = r.i32();
    e.suffix = r.i32();
    r.skip(4);
    e.kind = r.i16();
    e.ofs = r.i16();
    e.siz = r.i16();
    e.ptn = r.i16();
    e.rel = r.i32();
  });
  read_part(in, 15, 28, d.virtual_fields, [](Reader& r, tdd_virtual_field_entry& e) {
    e.name = r.i32();
    e.second = r.i32();
    e.typvfl = r.i32();
    e.objvfl = r.i32();
    r.skip(4);
    e.siz = r.i16();
  });

  // Abbreviations.
  if (!in.has(4)) TDD_FATAL("FREAD ABR <%d>", 0), fail();
  const int32_t k = in.i32();
  if (k < 0) invalid("ABR", k);
  if (k != 0) {
    if (!in.has(4)) TDD_FATAL("FREAD ABR <%d>", 0), fail();
    const int32_t m = in.i32();
    if (m < 0 || size_t(m) > in.left() / 4) TDD_FATAL("FREAD ABR <%d>", m), fail();
    d.abbrevs.resize(size_t(m));
    for (int32_t& o : d.abbrevs) o = in.i32();
    d.abbrev_count = k;
    // The offsets lie row by row: 100 offsets for 50 abbreviations make 2 columns. Fewer offsets
    // than abbreviations give 0 columns, and tdd_abbrev then answers with dashes.
    d.abbrev_columns = m / k;
  }
  // String pool: one terminator more in memory, so every offset inside the
  // pool starts a terminated text.
  int32_t s = -1;
  if (in.has(4)) s = in.i32();
  if (s < 0 || size_t(s) > in.left()) TDD_FATAL("FREAD STR <%d>", s), fail();
  d.strings.assign(in.here(), in.here() + s);
  d.strings.push_back('\0');
  in.skip(size_t(s));
  int32_t p = -1;
  if (in.has(4)) p = in.i32();
  if (p < 0 || size_t(p) > in.left() / 4) TDD_FATAL("FREAD INT <%d>", p), fail();
  d.ints.resize(size_t(p));
  for (int32_t& v : d.ints) v = in.i32();
  // The trailer is not interpreted; a file without one is accepted.

  // Load programs are copied out of the int pool, three words per operation.
  Checker c(d);
  auto copy_programs = [&](std::vector<tdd_object>& table, std::vector<tdd_list>& lists, const char* name) {
    for (size_t i = 0; i < table.size(); ++i) {
      // Must come before the words are read: it proves that count operations of three ints lie
      // inside the pool. Operation 2 takes words 6 to 8.
      c.list(lists[i], 3, name, long(i));
      const int32_t* w = d.list(lists[i]);
      for (int32_t op = 0; op < lists[i].count; ++op)
        table[i].program.push_back({w[3 * op], w[3 * op + 1], w[3 * op + 2]});
    }
  };
  copy_programs(d.objects, programs, "OBJECTS");
  copy_programs(d.objects2, programs2, "OBJECTS 2");
  check(d);
}

bool read_file(const std::string& path, std::vector<unsigned char>& bytes) {
  std::FILE* f = nullptr;
  if (!KvFileOpen(path.c_str(), "rb", true, &f) || !f) return false;
  unsigned char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  // fread returns 0 both at the end and on an error; ferror tells them apart and has to be asked
  // before the file is closed.
  const bool ok = !std::ferror(f);
  KvFileClose(&f);
  if (!ok) TDD_FATAL("FREAD TAB <%d>", 0);
  return ok;
}

}  // namespace

// The pointer goes into the dictionary's own pool and lasts no longer than the dictionary; an
// offset outside gives an empty text.
const char* tdd_dictionary::text(int32_t offset) const {
  if (offset < 0 || size_t(offset) >= strings.size()) return "";
  return strings.data() + offset;
}

tdd_dictionary* tdd_current_dictionary() { return g_current; }
void tdd_set_current_dictionary(tdd_dictionary* dictionary) { g_current = dictionary; }

tdd_dictionary* tdd_loaded_dictionary(int index) {
  if (!g_loaded || index < 0 || size_t(index) >= g_loaded->size()) return nullptr;
  return (*g_loaded)[size_t(index)].get();
}

int tdd_loaded_count() { return g_loaded ? int(g_loaded->size()) : 0; }

// Returns the index for tdd_loaded_dictionary, or -1 when the file cannot be read or decoded. A
// name already loaded gives its existing index without reading the file again.
int tdd_load_inf(const char* name) {
  if (!g_loaded) {
    g_loaded = new std::vector<std::unique_ptr<tdd_dictionary>>;
    KvAtExit(tdd_free_dictionaries, 1);
  } else {
    for (size_t i = 0; i < g_loaded->size(); ++i)
      if ((*g_loaded)[i]->name == name) return int(i);
  }
  auto d = std::make_unique<tdd_dictionary>();
  d->name = name;
  tdd_dictionary* saved = g_current;
  g_current = d.get();
  try {
    std::vector<unsigned char> bytes;
    if (!read_file(d->name + ".inf", bytes)) throw LoadFailed{};
    decode(bytes, *d);
  } catch (const LoadFailed&) {
    // d is destroyed on return, so g_current must stop pointing at it.
    g_current = saved;
    return -1;
  }
  tdd_install_converters(d.get());
  g_loaded->push_back(std::move(d));
  tdd_dump_dictionary(g_loaded->back().get());
  g_current = saved;
  return int(g_loaded->size()) - 1;
}

void tdd_free_dictionaries() {
  KvAtExit(tdd_free_dictionaries, 0);
  // g_current is cleared only when it points into the list about to be deleted; a dictionary set
  // from elsewhere stays current.
  if (g_loaded && std::find_if(g_loaded->begin(), g_loaded->end(),
                               [](const auto& d) { return d.get() == g_current; }) != g_loaded->end())
    g_current = nullptr;
  delete g_loaded;
  g_loaded = nullptr;
}

const char* tdd_abbrev(int32_t index, int32_t column) {
  // A negative index is shown as its digits, -7 as 007. INT32_MIN has no positive counterpart, so
  // the largest value stands in for it.
  if (index < 0) return tdd_name_printf("%03d", index == INT32_MIN ? INT32_MAX : -index);
  const tdd_dictionary* d = g_current;
  if (!d || index == 0 || index > d->abbrev_count || d->abbrev_columns <= 0) return "---";
  // A negative column asks for the default, the second column, or the first when there is just
  // one.
  if (column < 0) column = std::min<int32_t>(1, d->abbrev_columns - 1);
  if (column >= d->abbrev_columns) return "---";
  // Indexes count from 1: index 3, column 1 of 2 columns is offset 2 * 2 + 1 = 5.
  const size_t at = size_t(index - 1) * size_t(d->abbrev_columns) + size_t(column);
  if (at >= d->abbrevs.size()) return "---";
  return d->text(d->abbrevs[at]);
}
