// The sessions' file layer gathers adjacent writes: the system must see the
// same writes, truncates, syncs and locks in the same order as without it,
// only fewer writes, and a write the system refuses must never be followed by
// a later one nor reported as a success.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "CoalescingVfs.h"

namespace sqlengine {
namespace {

// What the system was asked to do, one entry a call; reads are left out (a
// read of one file may come before a gathered write of another).
struct Op {
  std::string kind, file;
  sqlite3_int64 offset = 0, length = 0;
  std::string bytes;  // of a write
  bool operator==(const Op& o) const {
    return kind == o.kind && file == o.file && offset == o.offset && length == o.length;
  }
};

// A layer over the system's that writes down the calls and can refuse writes.
struct Recorder {
  std::vector<Op> ops;
  std::map<const sqlite3_file*, std::string> names;
  long writes = 0;
  long refuseFrom = -1, refuseUntil = -1;  // the writes refused, by number from 1
};
Recorder recorder;
sqlite3_vfs* system_vfs = nullptr;
// The system's layer gives a database and a journal methods of their own.
std::map<const sqlite3_file*, const sqlite3_io_methods*> real_of;
std::map<const sqlite3_io_methods*, sqlite3_io_methods> recorded;

std::string NameOf(const sqlite3_file* f) { return recorder.names.count(f) ? recorder.names[f] : "?"; }
void Note(const std::string& kind, const sqlite3_file* f, sqlite3_int64 offset = 0, sqlite3_int64 length = 0,
          std::string bytes = {}) {
  recorder.ops.push_back({kind, NameOf(f), offset, length, std::move(bytes)});
}

sqlite3_io_methods Recorded(const sqlite3_io_methods* real) {
  sqlite3_io_methods m = *real;
  m.xWrite = [](sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
    ++recorder.writes;
    if (recorder.writes >= recorder.refuseFrom && recorder.writes <= recorder.refuseUntil) return SQLITE_IOERR_WRITE;
    Note("write", f, at, n, std::string(static_cast<const char*>(buf), size_t(n)));
    return real_of[f]->xWrite(f, buf, n, at);
  };
  m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
    Note("truncate", f, size);
    return real_of[f]->xTruncate(f, size);
  };
  m.xSync = [](sqlite3_file* f, int flags) {
    Note("sync", f);
    return real_of[f]->xSync(f, flags);
  };
  m.xLock = [](sqlite3_file* f, int level) {
    Note("lock", f, level);
    return real_of[f]->xLock(f, level);
  };
  m.xUnlock = [](sqlite3_file* f, int level) {
    Note("unlock", f, level);
    return real_of[f]->xUnlock(f, level);
  };
  m.xClose = [](sqlite3_file* f) {
    Note("close", f);
    recorder.names.erase(f);
    const sqlite3_io_methods* real = real_of[f];
    real_of.erase(f);
    return real->xClose(f);
  };
  return m;
}

int RecordOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out) {
  const int rc = system_vfs->xOpen(system_vfs, name, file, flags, out);
  if (!file->pMethods) return rc;
  const sqlite3_io_methods* real = file->pMethods;
  if (!recorded.count(real)) recorded[real] = Recorded(real);
  real_of[file] = real;
  file->pMethods = &recorded[real];
  const std::string path = name ? name : "temp";
  recorder.names[file] = std::filesystem::path(path).filename().string();
  Note("open", file);
  return rc;
}

int RecordDelete(sqlite3_vfs*, const char* name, int syncDir) {
  recorder.ops.push_back({"delete", std::filesystem::path(name).filename().string(), 0, 0, {}});
  return system_vfs->xDelete(system_vfs, name, syncDir);
}

sqlite3_vfs* RecordingVfs() {
  static sqlite3_vfs vfs = [] {
    system_vfs = sqlite3_vfs_find(nullptr);
    sqlite3_vfs v = *system_vfs;
    v.pNext = nullptr;
    v.zName = "recording";
    v.xOpen = RecordOpen;
    v.xDelete = RecordDelete;
    return v;
  }();
  if (!sqlite3_vfs_find("recording")) sqlite3_vfs_register(&vfs, 0);
  return &vfs;
}

// Adjacent writes to one file as one: what the two layers must agree on.
std::vector<Op> Joined(const std::vector<Op>& ops) {
  std::vector<Op> out;
  for (const Op& op : ops) {
    if (op.kind == "write" && !out.empty() && out.back().kind == "write" && out.back().file == op.file &&
        out.back().offset + out.back().length == op.offset) {
      out.back().length += op.length;
      out.back().bytes += op.bytes;
    } else {
      out.push_back(op);
    }
  }
  return out;
}

long Writes(const std::vector<Op>& ops) {
  long n = 0;
  for (const Op& op : ops) n += op.kind == "write";
  return n;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class CoalescingVfsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/cvXXXXXX";
    dir_ = mkdtemp(tmpl);
    recorder = {};
    gathering_ = CoalescingVfs("gathering-test", RecordingVfs());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  sqlite3* Open(const std::string& file, const char* vfs) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2((dir_ + "/" + file).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs),
              SQLITE_OK);
    return db;
  }
  static int Exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  static std::string Scalar(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    std::string v = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "-";
    sqlite3_finalize(st);
    return v;
  }

  // As the stand-in's sessions work: no syncs, the journal truncated, here a
  // small cache so that transactions also write before they commit; a second
  // file attached, written in the same transactions.
  void Workload(const std::string& folder, const char* vfs) {
    std::filesystem::create_directory(dir_ + "/" + folder);
    sqlite3* db = Open(folder + "/t.db", vfs);
    sqlite3_stmt* attach = nullptr;
    sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS seq", -1, &attach, nullptr);
    const std::string other = dir_ + "/" + folder + "/t.seq";
    sqlite3_bind_text(attach, 1, other.c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(attach), SQLITE_DONE);
    sqlite3_finalize(attach);
    ASSERT_EQ(Exec(db,
                   "PRAGMA main.synchronous=OFF; PRAGMA seq.synchronous=OFF; PRAGMA main.journal_mode=TRUNCATE;"
                   "PRAGMA seq.journal_mode=TRUNCATE; PRAGMA main.cache_size=20"),
              SQLITE_OK);
    ASSERT_EQ(Exec(db,
                   "CREATE TABLE t(a INTEGER PRIMARY KEY, b BLOB); CREATE INDEX tb ON t(b);"
                   "CREATE TABLE seq.s(n INTEGER)"),
              SQLITE_OK);
    for (int batch = 0; batch < 6; ++batch) {
      std::string sql = "BEGIN;";
      for (int i = 0; i < 60; ++i)
        sql += "INSERT INTO t(b) VALUES (zeroblob(" + std::to_string(300 + (batch * 7 + i) % 50) + ") || '" +
               std::to_string(i) + "');";
      sql += "INSERT INTO seq.s VALUES (" + std::to_string(batch) + "); COMMIT;";
      ASSERT_EQ(Exec(db, sql), SQLITE_OK);
    }
    ASSERT_EQ(Exec(db, "UPDATE t SET b = zeroblob(200) WHERE a % 3 = 0"), SQLITE_OK);
    ASSERT_EQ(Exec(db, "BEGIN; DELETE FROM t WHERE a > 100; ROLLBACK"), SQLITE_OK);
    ASSERT_EQ(Exec(db, "CREATE INDEX ta ON t(a, b)"), SQLITE_OK);
    sqlite3_close(db);
  }

  std::string dir_;
  const char* gathering_ = nullptr;
};

TEST_F(CoalescingVfsTest, TheSystemSeesTheSameCallsInTheSameOrderWithFewerWrites) {
  Workload("a", "recording");
  const std::vector<Op> direct = recorder.ops;
  recorder.ops.clear();
  Workload("b", gathering_);
  const std::vector<Op> gathered = recorder.ops;

  // The same calls, a transaction's super-journal named at random; the
  // database's writes with the same bytes (a journal has random bytes).
  auto alike = [](std::vector<Op> ops) {
    for (Op& op : ops) {
      if (const size_t at = op.file.find("-mj"); at != std::string::npos) op.file.resize(at + 3);
    }
    return Joined(ops);
  };
  const std::vector<Op> a = alike(direct), b = alike(gathered);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i], b[i]) << "call " << i << ": " << a[i].kind << " " << a[i].file << " " << a[i].offset << " "
                          << a[i].length << " against " << b[i].kind << " " << b[i].file << " " << b[i].offset << " "
                          << b[i].length;
    if (a[i].file == "t.db" || a[i].file == "t.seq") {
      EXPECT_TRUE(a[i].bytes == b[i].bytes) << "call " << i;
    }
  }
  EXPECT_LT(Writes(gathered) * 3, Writes(direct) * 2);
  EXPECT_EQ(Bytes(dir_ + "/a/t.db"), Bytes(dir_ + "/b/t.db"));
}

// A write the system refuses, once or from then on, at every point of a
// transaction that spills and commits: the transaction is either reported
// committed and all there, or not reported and not there; the file is sound.
TEST_F(CoalescingVfsTest, ARefusedWriteIsNeverPassedOverNorReportedAsDone) {
  for (bool lasting : {false, true}) {
    for (long refused = 1;; ++refused) {
      SCOPED_TRACE((lasting ? "from write " : "write ") + std::to_string(refused));
      std::filesystem::remove_all(dir_);
      std::filesystem::create_directory(dir_);
      recorder = {};
      sqlite3* db = Open("t.db", gathering_);
      ASSERT_EQ(
          Exec(db,
               "PRAGMA synchronous=OFF; PRAGMA journal_mode=TRUNCATE; PRAGMA cache_size=10;"
               "CREATE TABLE t(a INTEGER PRIMARY KEY, b BLOB);"
               "INSERT INTO t(b) SELECT zeroblob(500) FROM (SELECT 1 UNION SELECT 2 UNION SELECT 3 UNION SELECT 4 "
               "UNION SELECT 5 UNION SELECT 6)"),
          SQLITE_OK);
      recorder.writes = 0;
      recorder.refuseFrom = refused;
      recorder.refuseUntil = lasting ? 1L << 40 : refused;
      const int rc =
          Exec(db,
               "BEGIN; INSERT INTO t(b) SELECT zeroblob(700) FROM t, t AS u, t AS v, t AS w; UPDATE t SET b = "
               "zeroblob(10) WHERE a < 4; COMMIT");
      const long made = recorder.writes;
      if (rc != SQLITE_OK) Exec(db, "ROLLBACK");
      recorder.refuseFrom = recorder.refuseUntil = -1;
      sqlite3_close(db);
      sqlite3* again = Open("t.db", nullptr);  // the system's own layer: a journal left behind is played back
      EXPECT_EQ(Scalar(again, "PRAGMA integrity_check"), "ok");
      EXPECT_EQ(Scalar(again, "SELECT count(*) FROM t"), rc == SQLITE_OK ? "1302" : "6");
      EXPECT_EQ(Scalar(again, "SELECT count(*) FROM t WHERE length(b) = 10"), rc == SQLITE_OK ? "3" : "0");
      sqlite3_close(again);
      if (made < refused) break;  // past the transaction's last write
    }
  }
}

}  // namespace
}  // namespace sqlengine
