// The record access layer: opening databases with their dictionaries, the
// status rule that turns engine errors into fatal reports, and the wrappers
// through which the conversion navigates an old database.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KVCOREAlloc.h"
#include "KVCOREUtil.h"
#include "report.h"
#include "tdd_records.h"

namespace {

struct Pending {
  bool set = false;
  int32_t code = 0;
  char message[400] = "";
};

std::vector<tdd_open_entry> g_open;
int32_t g_status = 0;
bool g_forced = false;
bool g_recovery = false;
Pending g_pending;
std::string g_text_warning;  // of the last text read

int keep(int status) {
  g_status = status;
  return status;
}

// As tdd_status after keeping `status`; nothing to report is answered
// without the call.
bool rule(int status) {
  g_status = status;
  if (!g_pending.set && (status == 0 || !g_forced)) [[likely]]
    return status == 0;
  return tdd_status();
}

// Runs a wrapper under forced reporting and restores the flag afterwards.
template <class F>
bool forced(F call) {
  const bool saved = g_forced;
  g_forced = true;
  const bool ok = call();
  g_forced = saved;
  return ok;
}

// Every ordinary record type of the dictionary must have the engine's data
// length, or a record read into a buffer sized from the dictionary would not
// fit (or leave part of it stale).
bool sizes_agree(const tdd_dictionary& d) {
  trv_db_facts db{};
  if (trv_database_facts(&db, -1) != 0) return true;  // the status rule reports it
  for (size_t r = 0; r < d.records.size(); ++r) {
    const tdd_record& e = d.records[r];
    int32_t length = -1;
    if (e.recrec == 0) {
      if (int(r) >= db.records) continue;
      trv_record_facts rf{};
      if (trv_record_facts_of(10000 + int(r), &rf, -1) != 0) continue;
      length = rf.data_length;
    } else {
      length = d.records[size_t(e.recrec)].siz;
    }
    if (e.siz != length) {
      TDD_FATAL("SIZ <%s> %d != %d", tdd_record_name(int32_t(r)), int(e.siz), int(length));
      return false;
    }
  }
  for (size_t f = 1; f < d.fields.size(); ++f) {
    const tdd_field& e = d.fields[f];
    if (e.typfld != 0 && e.ofs + e.siz > d.records[size_t(e.recfld)].siz) {
      TDD_FATAL("INF INV <%s> <%ld>", "FIELDS", long(f));
      return false;
    }
  }
  return true;
}

// The dictionary entry of the text record type.
const tdd_record* text_record(const tdd_dictionary* d) {
  if (!d || d->texts.empty()) return nullptr;
  return &d->records[size_t(d->texts[0].rectln)];
}

// Buffer size for a record of a type: its dictionary siz, or the engine's
// data length for a type the dictionary does not describe.
int32_t record_size(int32_t record_type) {
  const tdd_dictionary* d = tdd_current_dictionary();
  const int32_t r = record_type - 10000;
  if (d && r >= 0 && size_t(r) < d->records.size()) return d->records[size_t(r)].siz;
  trv_record_facts rf{};
  if (trv_record_facts_of(record_type, &rf, -1) != 0) return 0;
  return rf.data_length;
}

void add_line(KVVEC* lines, char* line) { KVVECADD(lines, &line, sizeof line); }

// " (DBxxx or DByyy)": the record types the dictionary keeps in the file of
// an address, for a report on a slot that may be too damaged to tell.
std::string kept_types(db_address dba) {
  const tdd_dictionary* d = tdd_current_dictionary();
  trv_db_facts db{};
  if (!d || trv_database_facts(&db, -1) != 0) return "";
  std::string names;
  for (int r = 0; r < db.records && size_t(r) < d->records.size(); ++r) {
    trv_record_facts rf{};
    if (trv_record_facts_of(10000 + r, &rf, -1) != 0 || rf.file != int(dba >> 24)) continue;
    names += (names.empty() ? "" : " or ") + std::string(tdd_record_name(10000 + r));
  }
  return names.empty() ? "" : " (" + names + ")";
}

}  // namespace

// ---- start-up and open ------------------------------------------------------

int tdd_init() {
  trv_set_error_hook(tdd_on_error);
  trv_lock_comm(4);
  return 0;
}

int tdd_open(const char* names, int mode) {
  g_open.clear();
  std::string list = names ? names : "";
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    const std::string name = list.substr(start, end - start);
    const int index = tdd_load_inf(name.c_str());
    if (index < 0) return -1;
    g_open.push_back({index, 0, uint8_t(mode)});
    start = end + 1;
  }
  return tdd_open_mode(names, mode) ? 0 : 1;
}

bool tdd_open_mode(const char* names, int mode) {
  static const char* const kTypes[3] = {"o", "x", "s"};
  if (mode < 0 || mode > 2) {
    TDD_FATAL("MOD=%d", mode);
    return false;
  }
  g_status = trv_open(names, kTypes[mode]);
  if (g_status == 0 && !g_open.empty()) {
    trv_set_db(0);
    tdd_set_current_dictionary(tdd_loaded_dictionary(g_open[0].dictionary));
    for (size_t i = 0; i < g_open.size(); ++i) {
      trv_set_db(int(i));
      if (!sizes_agree(*tdd_loaded_dictionary(g_open[i].dictionary))) return false;
    }
    trv_set_db(0);
  }
  return tdd_status();
}

void tdd_select_first() {
  trv_set_db(0);
  if (!g_open.empty()) tdd_set_current_dictionary(tdd_loaded_dictionary(g_open[0].dictionary));
}

int tdd_close() {
  g_open.clear();
  return keep(trv_close());
}

void tdd_free_locks() {
  trv_free_locks();
  for (tdd_open_entry& e : g_open) e.locked = 0;
}

bool tdd_ok() { return g_status == 0; }
int32_t tdd_last_status() { return g_status; }

db_address tdd_encode_dba(int file, int32_t slot) {
  db_address dba = 0;
  trv_encode_dba(file, slot, &dba);
  return dba;
}

void tdd_decode_dba(db_address dba, int* file, int32_t* slot) { trv_decode_dba(dba, file, slot); }

// ---- status rule ------------------------------------------------------------

void tdd_on_error(int32_t code, const char* message) {
  if (code == -918) return;
  if (g_recovery && code == -6) code = 6;
  if (code < 0 || (code > 0 && g_forced)) {
    g_pending.set = true;
    g_pending.code = code;
    // The file and the address the engine was reading, when it read one.
    std::string place = trv_error_place();
    const db_address at = trv_error_place_address();
    if (at != 0) place += kept_types(at);
    std::snprintf(g_pending.message, sizeof g_pending.message, "%s%s%s", message ? message : "",
                  place.empty() ? "" : " in ", place.c_str());
  }
}

void tdd_report(const char* text) {
  char line[256];
  std::snprintf(line, sizeof line, "%d %s", int(g_status), text ? text : "");
  g_pending.set = false;
  // The text may come from the engine: never a format.
  TDD_FATAL("%s", line);
}

bool tdd_status() {
  if (g_pending.set) {
    g_status = g_pending.code;
    char message[sizeof g_pending.message];
    std::memcpy(message, g_pending.message, sizeof message);
    tdd_report(message);
  } else if (g_status != 0 && g_forced) {
    tdd_report("");
  }
  return g_status == 0;
}

// ---- navigation -------------------------------------------------------------

bool tdd_rec_first(int32_t record_type) { return rule(trv_record_first(record_type, -1)); }
bool tdd_rec_next() { return rule(trv_record_next(-1)); }

namespace {
bool engine_key_first(int32_t f) { return rule(trv_key_first(f, -1)); }
bool engine_key_last(int32_t f) { return rule(trv_key_last(f, -1)); }
bool engine_key_next(int32_t f) { return rule(trv_key_next(f, -1)); }
bool engine_key_prev(int32_t f) { return rule(trv_key_prev(f, -1)); }
const tdd_key_step kSteps[4] = {engine_key_first, engine_key_last, engine_key_next, engine_key_prev};

bool key_step(int32_t field, int direction) {
  if (tdd_virtual_field(field) != 0) return rule(tdd_key_scan(field, direction));
  return kSteps[direction](field);
}
}  // namespace

int tdd_key_scan(int32_t field, int direction) {
  const tdd_dictionary* d = tdd_current_dictionary();
  const tdd_record& v = d->records[size_t(field / 1000)];
  const tdd_record& under = d->records[size_t(v.recrec)];
  const tdd_key_step next = (direction == 0 || direction == 2) ? engine_key_next : engine_key_prev;
  return tdd_scan_filtered(tdd_virtual_field(field), kSteps[direction], next, d->list(v.ctrrec), v.ctrrec.count,
                           under.numrec);
}

bool tdd_key_first(int32_t field) { return key_step(field, 0); }
bool tdd_key_last(int32_t field) { return key_step(field, 1); }
bool tdd_key_next(int32_t field) { return key_step(field, 2); }
bool tdd_key_prev(int32_t field) { return key_step(field, 3); }

bool tdd_set_current(db_address dba, int32_t record_type) {
  g_recovery = true;
  int st = trv_set_current(&dba, -1);
  g_recovery = false;
  if (st != 0) {
    st = 6;
  } else if (record_type != 0) {
    int type = 0;
    if (trv_current_type(&type, -1) != 0 || type != record_type) st = 6;
  }
  return rule(st);
}

int tdd_set_current_dba(db_address dba) {
  if (dba == 0) {
    TDD_FATAL("ADR == NULL");
    return g_status;
  }
  return keep(trv_set_current(&dba, -1));
}

int tdd_getrec(int32_t record_type, void* buffer, int32_t size) {
  int type = 0;
  int st = trv_current_type(&type, -1);
  if (st != 0) return keep(st);
  if (type != record_type) {
    keep(st);
    tdd_report("GETREC");
    return g_status;
  }
  return keep(trv_read_record(buffer, size, -1));
}

int tdd_get_field(int32_t field, void* out, int32_t size) {
  const int32_t engine_field = tdd_virtual_field(field);
  return keep(trv_read_field(engine_field != 0 ? engine_field : field, out, size, -1));
}

int tdd_member_from_owner(int32_t a, int32_t b) { return keep(trv_member_from_owner(a, b, -1)); }
int tdd_member_from_current(int32_t set) { return keep(trv_member_from_current(set, -1)); }
int tdd_owner_from_member(int32_t a, int32_t b) { return keep(trv_owner_from_member(a, b, -1)); }
int tdd_owner_from_owner(int32_t a, int32_t b) { return keep(trv_owner_from_owner(a, b, -1)); }
int tdd_owner_from_current(int32_t set) { return keep(trv_owner_from_current(set, -1)); }
int tdd_member_from_dba(int32_t set, db_address dba) { return keep(trv_member_from_dba(set, &dba, -1)); }
bool tdd_is_connected(int32_t set) { return rule(trv_is_connected(set, -1)); }
bool tdd_has_members(int32_t set) { return rule(trv_has_members(set, -1)); }

bool tdd_find_owner(int32_t set) {
  int st = trv_is_connected(set, -1);
  if (st == 0) st = trv_find_owner(set, -1);
  return rule(st);
}

bool tdd_find_owner_required(int32_t set) {
  return forced([&] { return tdd_find_owner(set); });
}
bool tdd_find_first(int32_t set) { return rule(trv_find_first(set, -1)); }
bool tdd_find_first_required(int32_t set) {
  return forced([&] { return tdd_find_first(set); });
}
bool tdd_find_next(int32_t set) { return rule(trv_find_next(set, -1)); }
int tdd_current_from_member(int32_t set) { return keep(trv_current_from_member(set, -1)); }
int tdd_current_from_owner(int32_t set) { return keep(trv_current_from_owner(set, -1)); }

db_address tdd_member_dba(int32_t set) {
  db_address dba = 0;
  const int st = trv_member_dba(set, &dba, -1);
  if (st == TRV_ERR_NO_MEMBER) return keep(0), 0;
  keep(st);
  return st == 0 ? dba : 0;
}

db_address tdd_owner_dba(int32_t set) {
  db_address dba = 0;
  const int st = trv_owner_dba(set, &dba, -1);
  if (st == TRV_ERR_NO_OWNER) return keep(0), 0;
  keep(st);
  return st == 0 ? dba : 0;
}

db_address tdd_current_dba() {
  db_address dba = 0;
  const int st = trv_current_dba(&dba, -1);
  if (st == TRV_ERR_NO_CURRENT) return keep(0), 0;
  keep(st);
  return st == 0 ? dba : 0;
}

int32_t tdd_current_type() {
  int type = 0;
  keep(trv_current_type(&type, -1));
  return type;
}

// ---- text fields ------------------------------------------------------------

void tdd_get_text(int32_t field, KVVEC* lines) {
  const tdd_dictionary* d = tdd_current_dictionary();
  const int32_t i = tdd_field_index(field);
  if (!d || i < 0 || size_t(i) >= d->fields.size() || d->fields[size_t(i)].typfld != 9) {
    const int32_t num = (d && i >= 0 && size_t(i) < d->fields.size()) ? d->fields[size_t(i)].numfld : field;
    const int32_t nom = (d && i >= 0 && size_t(i) < d->fields.size()) ? d->fields[size_t(i)].nomfld : 0;
    TDD_FATAL("FLD ! TEXT, <%d>, <%s>", int(num), tdd_abbrev(nom, 0));
    return;
  }
  KVVECINI(lines, 10);
  g_text_warning.clear();
  unsigned char value[4] = {0, 0, 0, 0};
  if (tdd_get_field(field, value, sizeof value) != 0) return;
  db_address dba;
  std::memcpy(&dba, value, 4);
  tdd_read_text_chain(dba, lines);
}

const char* tdd_text_warning() { return g_text_warning.c_str(); }

namespace {
// The warning of a text chain that ends before its last record, kept for
// tdd_text_warning as well.
std::string place_text(const char* place) { return *place ? std::string(" in ") + place : std::string(); }

// " in FILE, record [F:S]": where a text record that was read once lies, as
// the engine names it when it reads it again.
std::string text_place(db_address dba) {
  trv_set_current(&dba, -1);
  return place_text(trv_error_place());
}

void text_warning(const char* text) {
  g_text_warning = text;
  TDD_WARNING("%s", text);
}
}  // namespace

void tdd_read_text_chain(db_address dba, KVVEC* lines) {
  g_text_warning.clear();
  if (lines->chunk == 0) KVVECINI(lines, 10);
  if (dba == 0) return;
  const tdd_dictionary* d = tdd_current_dictionary();
  const tdd_record* text = text_record(d);
  if (!text) return;
  const db_address saved = tdd_current_dba();
  const int32_t saved_type = saved ? tdd_current_type() : 0;
  std::vector<db_address> seen;
  char* pending = nullptr;
  bool any = false;
  std::vector<char> buffer;
  while (dba != 0) {
    // A chain that comes back to one of its own records would never end.
    bool again = false;
    for (db_address s : seen) again = again || s == dba;
    if (again || !tdd_set_current(dba, 0)) {
      // A repeat was read before and reads again; a failed read left its place.
      const std::string place = again ? text_place(dba) : place_text(trv_error_place());
      text_warning((std::string("ADRNOT INVALID ") + tdd_dba_text(dba) + place).c_str());
      break;
    }
    seen.push_back(dba);
    const int32_t type = tdd_current_type();
    if (type < text->numrec) {
      const std::string from = std::string(tdd_record_name(saved_type)) + " " + tdd_dba_text(saved);
      const std::string to = std::string(tdd_record_name(type)) + " " + tdd_dba_text(dba);
      text_warning(("ADRNOT INVALID " + from + " -> " + to + text_place(dba)).c_str());
      break;
    }
    // Each record is read into a buffer of its own type's size, one byte
    // more so that a text without a terminator still ends inside it.
    const int32_t size = record_size(type);
    buffer.assign(size_t(size > 0 ? size : 0) + 1, 0);
    if (tdd_getrec(type, buffer.data(), size) != 0) break;
    const char* p = buffer.data();
    const char* end = buffer.data() + size;
    db_address next = 0;
    if (type == text->numrec) {
      if (size < 4) break;
      std::memcpy(&next, p, 4);
      p += 4;
    }
    end = p + strnlen(p, size_t(end - p));
    any = true;
    for (const char* nl; (nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) != nullptr;
         p = nl + 1) {
      const std::string part(p, nl);
      pending = KvStrAppend(pending, part.c_str());
      if (!pending) pending = KvStrDup("");
      add_line(lines, pending);
      pending = nullptr;
    }
    const std::string rest(p, end);
    pending = KvStrAppend(pending, rest.c_str());
    dba = type == text->numrec ? next : 0;
  }
  if (any) {
    if (!pending) pending = KvStrDup("");
    add_line(lines, pending);
  } else {
    KvFree(pending);
  }
  if (saved)
    tdd_set_current_dba(saved);
  else
    trv_set_current(&saved, -1);
}

void tdd_free_text(KVVEC* lines) {
  for (int32_t i = 0; i < lines->length; ++i) {
    char* p;
    std::memcpy(&p, lines->items + size_t(i) * sizeof p, sizeof p);
    KvFree(p);
  }
  KVVECFRE(lines);
}

void tdd_listing_reset_for_tests();

void tdd_reset_for_tests() {
  tdd_listing_reset_for_tests();
  g_open.clear();
  g_status = 0;
  g_forced = g_recovery = false;
  g_pending = Pending{};
  g_text_warning.clear();
  tdd_free_dictionaries();
  tdd_set_current_dictionary(nullptr);
}
