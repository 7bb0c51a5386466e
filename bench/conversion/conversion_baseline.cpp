// The conversion's baseline, in one run: the final rows of a converted target
// loaded into a fresh SQLite file with the SQLite C API as a loader would
// load them (the tables, then each table's rows with one prepared statement
// in one transaction, then the indexes), and one slot-order scan of every
// record of the old database through the engine. The file gets the pragmas
// the stand-in sets (no sync, the rollback journal truncated), its allocator
// settings and the page cache the stand-in is given (--cache-kib, else
// SQLite's default).
//
//   conversion_baseline [--cache-kib=N] [--indexed-too] [--gathered-writes] <target.sqlite> <fresh.sqlite> <old
//   database without ".dbd">
//
// --indexed-too adds a second load of the same rows into tables whose indexes
// exist before the first row (slower than any loader would be; kept to compare
// with the figures measured that way). --gathered-writes loads through the
// stand-in's file layer, which hands adjacent writes to the system as one,
// instead of SQLite's own.
//
// Prints one line per stage: wall and CPU (user + sys) seconds, rows or records.
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CoalescingVfs.h"
#include "trv_engine.h"

namespace {

struct Db {
  sqlite3* db = nullptr;
  explicit Db(const char* path, int flags, const char* vfs = nullptr) {
    if (sqlite3_open_v2(path, &db, flags, vfs) != SQLITE_OK) Fail(path);
  }
  ~Db() { sqlite3_close(db); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  [[noreturn]] void Fail(const std::string& what) const {
    std::fprintf(stderr, "conversion_baseline: %s: %s\n", what.c_str(), db ? sqlite3_errmsg(db) : "out of memory");
    std::exit(1);
  }
  void Exec(const std::string& sql) const {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
  }
};

struct Stmt {
  sqlite3_stmt* st = nullptr;
  Stmt(const Db& db, const std::string& sql) {
    if (sqlite3_prepare_v2(db.db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) db.Fail(sql);
  }
  ~Stmt() { sqlite3_finalize(st); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
};

// One table's rows, read before the clock starts: only the inserts are timed.
struct Table {
  std::string name;
  int columns = 0;
  std::vector<std::unique_ptr<sqlite3_value, decltype(&sqlite3_value_free)>> cells;
};

struct Clock {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = Cpu();
  static double Cpu() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  }
  void Print(const char* stage, long count, const char* unit) const {
    const double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    std::printf("%s: %ld %s, wall %.3f s, cpu %.3f s\n", stage, count, unit, w, Cpu() - cpu);
  }
};

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The target's schema: its tables, and everything else (indexes, views)
// that a loader makes once the rows are in.
struct Schema {
  std::vector<std::string> tables;
  std::vector<std::string> after;
};

std::vector<Table> ReadTarget(const char* path, Schema& schema) {
  Db src(path, SQLITE_OPEN_READONLY);
  std::vector<Table> tables;
  Stmt master(src,
              "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' "
              "ORDER BY type <> 'table', name");
  while (sqlite3_step(master.st) == SQLITE_ROW) {
    const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(master.st, 0));
    (type == "table" ? schema.tables : schema.after)
        .emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(master.st, 2)));
    if (type != "table") continue;
    Table t{reinterpret_cast<const char*>(sqlite3_column_text(master.st, 1)), 0, {}};
    Stmt rows(src, "SELECT * FROM " + Quoted(t.name));
    t.columns = sqlite3_column_count(rows.st);
    while (sqlite3_step(rows.st) == SQLITE_ROW)
      for (int c = 0; c < t.columns; ++c)
        t.cells.emplace_back(sqlite3_value_dup(sqlite3_column_value(rows.st, c)), &sqlite3_value_free);
    tables.push_back(std::move(t));
  }
  return tables;
}

long LoadAll(const char* path, const Schema& schema, const std::vector<Table>& tables, long cacheKib, bool indexesFirst,
             const char* vfs) {
  std::remove(path);
  std::remove((std::string(path) + "-journal").c_str());
  Db dst(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs);
  sqlite3_db_config(dst.db, SQLITE_DBCONFIG_LOOKASIDE, nullptr, 1200, 500);  // as the stand-in's sessions
  dst.Exec("PRAGMA synchronous=OFF; PRAGMA journal_mode=TRUNCATE");
  if (cacheKib > 0) dst.Exec("PRAGMA cache_size=-" + std::to_string(cacheKib));
  for (const auto& sql : schema.tables) dst.Exec(sql);
  if (indexesFirst)
    for (const auto& sql : schema.after) dst.Exec(sql);
  long rows = 0;
  for (const auto& t : tables) {
    if (t.cells.empty()) continue;
    std::string sql = "INSERT INTO " + Quoted(t.name) + " VALUES (";
    for (int c = 0; c < t.columns; ++c) sql += c ? ",?" : "?";
    Stmt ins(dst, sql + ")");
    dst.Exec("BEGIN");
    for (size_t at = 0; at < t.cells.size(); at += size_t(t.columns), ++rows) {
      for (int c = 0; c < t.columns; ++c) sqlite3_bind_value(ins.st, c + 1, t.cells[at + size_t(c)].get());
      if (sqlite3_step(ins.st) != SQLITE_DONE) dst.Fail("insert into " + t.name);
      sqlite3_reset(ins.st);
    }
    dst.Exec("COMMIT");
  }
  if (!indexesFirst)
    for (const auto& sql : schema.after) dst.Exec(sql);
  return rows;
}

long ScanOld(const char* old) {
  trv_lock_comm(4);
  if (trv_open(old, "o") != 0) {
    std::fprintf(stderr, "conversion_baseline: cannot open %s\n", old);
    std::exit(1);
  }
  trv_db_facts facts{};
  if (trv_database_facts(&facts, 0) != 0) std::exit(1);
  std::vector<unsigned char> buf;
  unsigned long sum = 0;
  long records = 0;
  for (int i = 0; i < facts.records; ++i) {
    trv_record_facts rf{};
    if (trv_record_facts_of(10000 + i, &rf, 0) != 0) std::exit(1);
    buf.resize(size_t(rf.data_length) + 1);
    for (int st = trv_record_first(10000 + i, 0); st == 0; st = trv_record_next(0), ++records) {
      if (trv_read_record(buf.data(), int32_t(buf.size()), 0) != 0) std::exit(1);
      sum += buf[0];
    }
  }
  trv_close();
  volatile unsigned long sink = sum;  // keeps the reads from being optimised away
  (void)sink;
  return records;
}

}  // namespace

int main(int argc, char** argv) {
  // SQLite configured as the stand-in configures it in its process.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
  long cacheKib = 0;
  bool indexedToo = false;
  const char* vfs = nullptr;
  int at = 1;
  for (; at < argc && std::strncmp(argv[at], "--", 2) == 0; ++at) {
    char* end = nullptr;
    if (std::strncmp(argv[at], "--cache-kib=", 12) == 0) {
      cacheKib = std::strtol(argv[at] + 12, &end, 10);
      if (*end != '\0' || cacheKib <= 0) at = argc;
    } else if (std::strcmp(argv[at], "--indexed-too") == 0) {
      indexedToo = true;
    } else if (std::strcmp(argv[at], "--gathered-writes") == 0) {
      vfs = sqlengine::CoalescingVfs();
    } else {
      at = argc;
    }
  }
  if (argc - at != 3) {
    std::fprintf(stderr,
                 "usage: conversion_baseline [--cache-kib=N] [--indexed-too] [--gathered-writes] <target.sqlite> "
                 "<fresh.sqlite> "
                 "<old database>\n");
    return 2;
  }
  Schema schema;
  const auto tables = ReadTarget(argv[at], schema);
  Clock load;
  const long rows = LoadAll(argv[at + 1], schema, tables, cacheKib, false, vfs);
  load.Print("load", rows, "rows");
  Clock scan;
  const long records = ScanOld(argv[at + 2]);
  scan.Print("scan", records, "records");
  if (indexedToo) {
    Clock indexed;
    LoadAll(argv[at + 1], schema, tables, cacheKib, true, vfs);
    indexed.Print("indexed-first", rows, "rows");
  }
  return 0;
}
