// The engine's process state, the entry check, and the open and close of
// the databases of an open list.
#include "engine_state.h"

#include <cstdlib>
#include <cstring>

namespace trv {

// Holds the process-wide engine state and moves it between closed and open. trv_open closes what
// is open, splits the list, loads the dictionaries, applies the stored renames, joins the activity
// file and only then builds cursors, links and pools; a failure after the type check goes through
// reset_open_state. A non-empty dbs is what counts as open throughout. Calls enter through
// enter_full or a variant, which clears the status and may switch databases, swapping the current
// record position with the one saved per database.
Engine g_engine;

// With lmc_type at 0, trv_open refuses types 's' and 'x' until something sets it.
void set_defaults() {
  Engine& e = engine();
  e.defaults_set = true;
  e.current_db = e.selected_db = -1;
  e.pool.checked.disarm();
  e.options = OPT_REUSE | OPT_LOGGING;
  e.lock_flag = true;
  e.lmc_type = 0;
  e.max_files = 8;
  e.descriptors.assign(20, DescriptorEntry{});
  e.main_pages = 16;
  e.log_pages = 4;
  e.taf_fd = -1;
}

// Forgets the place on every call, even when no switch is needed. -3 means the call needs no
// database, so it succeeds with nothing open.
int enter_full(int db) {
  ensure_defaults();
  set_status(0);
  engine().place.kind = Engine::Place::None;
  if (db == -3) return 0;
  const Engine& e = engine();
  const int want = named_db(db);
  if (want == e.current_db && want >= 0 && size_t(want) < e.dbs.size()) return 0;
  return select_db(db);
}

int enter_full_keeping_place(int db) {
  Engine& e = engine();
  // Must be a copy taken before enter_full, which sets the kind to None. After a failed entry the
  // place stays forgotten.
  const Engine::Place place = e.place;
  const int st = enter_full(db);
  if (st == 0) e.place = place;
  return st;
}

// Moves current_db only. selected_db keeps the choice made by trv_set_db, and -1 and -2 lead back
// to it.
int select_db(int db) {
  Engine& e = engine();
  if (e.dbs.empty()) return trv_error(TRV_ERR_NOT_OPEN);
  if (db == -1 || db == -2)
    db = e.selected_db;
  else if (db < 0 || db >= int(e.dbs.size()))
    return trv_error(TRV_ERR_DATABASE);
  if (db != e.current_db) {
    e.pool.checked.disarm();
    // Save before current_db changes, or the position would land in the wrong database's entry.
    e.dbs[size_t(e.current_db)].saved_current = e.current;
    e.current_db = db;
    e.current = e.dbs[size_t(db)].saved_current;
  }
  return 0;
}

namespace {

// Back to the closed state; the environment settings, the communication
// type and the hook stay for the process.
void reset_open_state() {
  Engine& e = engine();
  tally_reads();
  close_all_files();
  drop_pools();
  e.headers.clear();
  e.ctb.reset();
  e.cursors.clear();
  e.link_first.clear();
  e.link_offsets.clear();
  e.link_files.clear();
  e.cursor_of_field.clear();
  e.dbs.clear();
  // Assigns only the base part of Engine, so members outside it, such as env and renames, survive
  // the close.
  static_cast<DictionaryTables&>(e) = DictionaryTables{};
  e.key_field_total = 0;
  e.owner_cur.clear();
  e.member_cur.clear();
  e.member_steps.clear();
  e.member_counted.clear();
  e.log_name.clear();
  e.current = 0;
  e.current_db = e.selected_db = -3;
  e.lock_flag = true;
  e.state = OpenState::Closed;
}

// Splits at semicolons into directory and name, the directory keeping its separator:
// "data/sales;hr" gives ("data/", "sales") and ("", "hr"). A null or empty list still yields one
// pair of empty strings, and a trailing semicolon adds one.
int split_list(const char* list, std::vector<std::pair<std::string, std::string>>& items) {
  std::string all = list ? list : "";
  size_t start = 0;
  for (;;) {
    size_t semi = all.find(';', start);
    std::string item = all.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    if (item.size() > 48) return TRV_ERR_TOO_LONG;
    size_t cut = item.rfind('/');
    // A colon separates only when the item has no slash.
    if (cut == std::string::npos) cut = item.rfind(':');
    std::string dir = cut == std::string::npos ? "" : item.substr(0, cut + 1);
    std::string name = cut == std::string::npos ? item : item.substr(cut + 1);
    if (name.size() > 11 || dir.size() > 32) return TRV_ERR_TOO_LONG;
    items.emplace_back(dir, name);
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return 0;
}

// File numbers in a rename count from the database's own first file: with ffile 5, file 2 changes
// files[7]. Renames for databases not in this open are skipped and stay stored for a later one.
int apply_renames() {
  Engine& e = engine();
  for (const Engine::Rename& r : e.renames) {
    for (const DbEntry& db : e.dbs) {
      if (db.name != r.db) continue;
      if (r.file < 0 || r.file >= db.nfiles) return trv_error(TRV_ERR_FILE_NUMBER);
      e.files[size_t(db.ffile + r.file)].name = r.name;
    }
  }
  return 0;
}

// An empty dblog gives the user's log in the working directory, a trailing slash marks a
// directory, and anything else is the full name. "logs/" with user "ann" gives "logs/ann.log".
int set_up_log_name() {
  const Settings& s = engine().env;
  std::string log;
  if (s.dblog.empty())
    log = s.userid + ".log";
  else if (s.dblog.back() == '/')
    log = s.dblog + s.userid + ".log";
  else
    log = s.dblog;
  if (log.size() > 49) return trv_error(TRV_ERR_TOO_LONG);
  engine().log_name = log;
  return 0;
}

}  // namespace

}  // namespace trv

using namespace trv;

int trv_open(const char* list, const char* type) {
  enter(-3);
  Engine& e = engine();
  // The old databases are closed before the type is checked, so a call with a bad type still
  // leaves them closed.
  if (!e.dbs.empty()) {
    int st = trv_close();
    if (st != 0) return st;
  }
  // A null or empty type means 'x', which needs a communication type other than 0.
  const char letter = (type && *type) ? type[0] : 'x';
  if (type && std::strlen(type) > 1) return trv_error(TRV_ERR_LOCK_VALUE);
  switch (letter) {
    case 'n':
    case 'o':
    case 't':
      e.open_type = 'x';
      e.lock_flag = false;
      break;
    case 's':
    case 'x':
      if (e.lmc_type == 0) return trv_error(TRV_ERR_LOCK_COMM_NOT_OPEN);
      e.open_type = letter;
      e.lock_flag = true;
      break;
    default:
      return trv_error(TRV_ERR_LOCK_VALUE);
  }
  int st = init_env();
  if (st == 0) st = read_ctb();
  if (st != 0) {
    reset_open_state();
    return st;
  }
  std::vector<std::pair<std::string, std::string>> items;
  st = split_list(list, items);
  // An over-long item is reported like every other failure of the open.
  if (st != 0) st = trv_error(st);
  if (st == 0) st = load_dictionaries(items);
  if (st == 0) st = apply_renames();
  // Shared and exclusive access need lock tables and a lock manager, which
  // this engine does not provide.
  if (st == 0 && e.lock_flag) st = trv_error(TRV_ERR_NOT_IMPLEMENTED);
  if (st != 0) {
    reset_open_state();
    return set_status(st);
  }
  e.state = OpenState::Exclusive;
  // Remembers whether taf_open succeeded, since a later step can fail with the registration
  // already made.
  bool registered = false;
  if (!(e.options & OPT_NO_TAF)) {
    st = taf_open();
    // Only TRV_ERR_TAF_LOCKMGR comes back unreported; the other failures were reported.
    if (st == TRV_ERR_TAF_LOCKMGR) trv_error(st);
    registered = st == 0;
  }
  if (st == 0 && !(e.options & OPT_NO_TAF) && e.lmc_type != 4) st = taf_recover();
  if (st == 0) st = set_up_log_name();
  if (st == 0) {
    make_cursors();
    make_links();
    create_pools();
  }
  if (st != 0) {
    // Our own registration must not outlive the failed open.
    if (registered) taf_close();
    reset_open_state();
    return set_status(st);
  }
  // A program that ends without closing (a fatal report ends it with exit)
  // must not leave its user counted in the activity file.
  static bool close_at_exit = false;
  // Registers the handler once per process, however often databases are opened. It does nothing if
  // they were closed normally.
  if (!close_at_exit) {
    close_at_exit = true;
    std::atexit([] {
      if (!engine().dbs.empty()) trv_close();
    });
  }
  return set_status(0);
}

int trv_close() {
  enter(-3);
  Engine& e = engine();
  if (e.dbs.empty()) return 0;
  int st = 0;
  // Comes before the reset, which clears the open state. A failure here does not stop the close;
  // it is returned afterwards.
  if (!(e.options & OPT_NO_TAF)) st = taf_close();
  reset_open_state();
  if (st == TRV_ERR_TAF_LOCKMGR) return trv_error(st);
  return set_status(st);
}

// Unlike select_db, also records the choice in selected_db, so later calls passing -1 or -2 use
// it. Negative numbers are refused here.
int trv_set_db(int db) {
  enter(-3);
  Engine& e = engine();
  if (db < 0 || db >= int(e.dbs.size())) return trv_error(TRV_ERR_DATABASE);
  if (db != e.current_db) {
    e.pool.checked.disarm();
    e.dbs[size_t(e.current_db)].saved_current = e.current;
    e.current_db = db;
    e.current = e.dbs[size_t(db)].saved_current;
  }
  e.selected_db = db;
  return 0;
}

// Stores the rename for the next open of that database; the file number is checked only then, by
// apply_renames. Null strings count as empty.
int d_renfile(const char* db_name, int file, const char* name) {
  enter(-3);
  Engine& e = engine();
  std::string db = db_name ? db_name : "", n = name ? name : "";
  for (const DbEntry& d : e.dbs)
    if (d.name == db) return -1;  // the status word stays 0
  // The name goes into a 48-byte name field.
  if (n.size() > 47) return trv_error(TRV_ERR_TOO_LONG);
  // A second rename of the same file replaces the first, keeping one entry per database and file.
  for (Engine::Rename& r : e.renames)
    if (r.db == db && r.file == file) {
      r.name = n;
      return 0;
    }
  e.renames.push_back({db, n, file});
  return 0;
}

void trv_reset_for_tests() {
  Engine& e = engine();
  // Close first: overwriting the engine would lose the record of what is open. The assignment also
  // drops the stored renames.
  if (!e.dbs.empty()) trv_close();
  taf_forget();
  e = Engine{};
  trv_status = 0;
}
