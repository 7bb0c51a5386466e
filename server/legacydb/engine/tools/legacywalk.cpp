// legacywalk: prints every record, key and set occurrence of an old
// database through the engine's own navigation, in one-user mode.
//
//   legacywalk [--keys-backward] <database path without ".dbd">
//   legacywalk --help
//
// Output: "record <type> <count>" with one "  <file>:<slot> <hex data>" line
// per live record in slot order; "key <field> <count>" with one
// "  <file>:<slot>" line per entry in key order; "set <set> <owner>" followed
// by " <member>" for every member, for each owner with members. With
// --keys-backward the keys are walked from last to first.
#include "trv_engine.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

class WalkError {
 public:
  explicit WalkError(int status) : status(status) {}
  int status;
};

// The code, its text and what the engine was reading (file and address).
void report(int32_t code, const char* text) {
  const char* place = trv_error_place();
  std::fprintf(stderr, "legacywalk: status %d: %s%s%s\n", int(code), text, *place ? " in " : "", place);
}

// Only the outcomes the walk expects pass; every error ends the walk.
int check(int status) {
  if (status < 0) throw WalkError(status);
  return status;
}

std::string address(db_address dba) {
  int file = 0;
  int32_t slot = 0;
  trv_decode_dba(dba, &file, &slot);
  return std::to_string(file) + ":" + std::to_string(slot);
}

db_address current() {
  db_address dba = 0;
  check(trv_current_dba(&dba, 0));
  return dba;
}

// The headers carry counts, so each list is walked twice: once to count,
// once to print. Nothing but one line is ever held.
int count_records(int type) {
  int n = 0;
  for (int st = check(trv_record_first(type, 0)); st == 0; st = check(trv_record_next(0))) ++n;
  return n;
}

void walk_records(const trv_db_facts& db, std::FILE* out) {
  static const char hex[] = "0123456789abcdef";
  for (int r = 0; r < db.records; ++r) {
    trv_record_facts rf{};
    check(trv_record_facts_of(10000 + r, &rf, 0));
    std::vector<unsigned char> data(size_t(rf.data_length > 0 ? rf.data_length : 1));
    std::fprintf(out, "record %d %d\n", 10000 + r, count_records(10000 + r));
    std::string line;
    for (int st = check(trv_record_first(10000 + r, 0)); st == 0; st = check(trv_record_next(0))) {
      line = "  " + address(current()) + " ";
      if (check(trv_read_record(data.data(), int32_t(data.size()), 0)) != 0) throw WalkError(trv_status);
      for (int i = 0; i < rf.data_length; ++i) {
        line += hex[data[size_t(i)] >> 4];
        line += hex[data[size_t(i)] & 15];
      }
      line += '\n';
      std::fputs(line.c_str(), out);
    }
  }
}

void walk_keys(const trv_db_facts& db, bool backward, std::FILE* out) {
  for (int r = 0; r < db.records; ++r) {
    trv_record_facts rf{};
    check(trv_record_facts_of(10000 + r, &rf, 0));
    for (int j = 0; j < rf.field_count; ++j) {
      const int field = r * 1000 + j;
      trv_field_facts ff{};
      check(trv_field_facts_of(field, &ff, 0));
      if (ff.key_kind == 'n') continue;
      auto start = [&] { return check(backward ? trv_key_last(field, 0) : trv_key_first(field, 0)); };
      auto step = [&] { return check(backward ? trv_key_prev(field, 0) : trv_key_next(field, 0)); };
      int n = 0;
      for (int st = start(); st == 0; st = step()) ++n;
      std::fprintf(out, "key %d %d\n", field, n);
      for (int st = start(); st == 0; st = step()) std::fprintf(out, "  %s\n", address(current()).c_str());
    }
  }
}

void walk_sets(const trv_db_facts& db, std::FILE* out) {
  for (int s = 0; s < db.sets; ++s) {
    const int set = 20000 + s;
    trv_set_facts sf{};
    check(trv_set_facts_of(set, &sf, 0));
    for (int st = check(trv_record_first(sf.owner_type, 0)); st == 0; st = check(trv_record_next(0))) {
      const db_address owner = current();
      check(trv_owner_from_current(set, 0));
      std::string line;
      for (int m = check(trv_find_first(set, 0)); m == 0; m = check(trv_find_next(set, 0)))
        line += " " + address(current());
      if (!line.empty()) std::fprintf(out, "set %d %s%s\n", set, address(owner).c_str(), line.c_str());
    }
  }
}

constexpr const char* kUsage = "usage: legacywalk [--keys-backward] <database path without .dbd>\n";

}  // namespace

int main(int argc, char** argv) {
  bool backward = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (std::strcmp(argv[i], "--keys-backward") == 0)
      backward = true;
    else if (!path)
      path = argv[i];
    else
      path = nullptr, i = argc;
  }
  if (!path) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  trv_set_error_hook(report);
  // The output streams; a database damaged part-way leaves what was walked
  // before the damage, its status on standard error and exit code 1.
  int status = 0;
  try {
    check(trv_lock_comm(4));
    check(trv_open(path, "o"));
    trv_db_facts db{};
    check(trv_database_facts(&db, 0));
    walk_records(db, stdout);
    walk_keys(db, backward, stdout);
    walk_sets(db, stdout);
  } catch (const WalkError& e) {
    status = e.status;
  }
  if (trv_close() < 0 && status == 0) status = trv_status;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return 1;
  return status < 0 ? 1 : 0;
}
