// A commit survives the end of the process that made it, and a transaction
// that the process did not commit leaves nothing behind: the sessions hand
// every write to the system before a commit returns, but do not wait for the
// disk (a stand-in's data lives as long as the machine runs).
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "Dialect.h"
#include "sqlengine/Admin.h"
#include "sqlengine/Session.h"

namespace sqlengine {
namespace {

class Durability : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/sdXXXXXX";
    dir_ = mkdtemp(tmpl);
    CreateDatabase(dir_, "target");
    AddLogin(dir_, "sa", "secret");
    Open()->Execute("CREATE TABLE t(a INTEGER, b BLOB)");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::unique_ptr<Session> Open() { return Session::Open(SqlServerDialect(), {dir_, "target", "sa", "secret", ""}); }

  // Ends the process at once, its sessions still open.
  static void Die() { ::raise(SIGKILL); }

  // Runs `body` in a child process; true when the body ended it with Die().
  static bool Killed(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      try {
        body();
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(2);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  // The main file's rollback journal; none is empty.
  std::uintmax_t JournalBytes() const {
    std::error_code none;
    const std::uintmax_t n = std::filesystem::file_size(dir_ + "/target.sqlite-journal", none);
    return none ? 0 : n;
  }

  std::string Scalar(const std::string& sql) {
    auto session = Open();
    auto st = session->Prepare(sql);
    return st->Step() ? std::string(st->ColumnText(0)) : "<no row>";
  }
  std::string dir_;
};

TEST_F(Durability, CommittedRowsSurviveAKillAndUncommittedOnesGo) {
  ASSERT_TRUE(Killed([&] {
    auto s = Open();
    s->Execute("INSERT INTO t(a) VALUES (1)");  // autocommit
    s->SetAutocommit(false);
    s->Execute("INSERT INTO t(a) VALUES (2)");
    s->Commit();
    s->Execute("INSERT INTO M_SEQUENCE VALUES ('T', 7)");
    s->Commit();
    s->Execute("INSERT INTO t(a) VALUES (3)");  // left open
    Die();
  }));
  EXPECT_EQ(Scalar("SELECT count(*) FROM t"), "2");
  EXPECT_EQ(Scalar("SELECT sum(a) FROM t"), "3");  // 1 and 2
  EXPECT_EQ(Scalar("SELECT CURVAL FROM M_SEQUENCE WHERE TABLENAME = 'T'"), "7");
}

// A transaction larger than the page cache writes into the database file
// before it commits; killed then, the journal left behind takes it back.
TEST_F(Durability, AKilledTransactionThatSpilledIsRolledBack) {
  ASSERT_TRUE(Killed([&] {
    ::setenv("KV_STANDIN_PAGE_CACHE_KIB", "2000", 1);  // SQLite's default: 20 MB do not fit
    auto s = Open();
    s->SetAutocommit(false);
    auto insert = s->Prepare("INSERT INTO t VALUES (?, ?)");
    const std::string blob(100000, 'x');
    for (int i = 1; i <= 200; ++i) {
      insert->BindInt64(1, i);
      insert->BindBlob(2, blob.data(), blob.size());
      insert->Step();
    }
    Die();
  }));
  EXPECT_GT(JournalBytes(), 0u);
  EXPECT_EQ(Scalar("SELECT count(*) FROM t"), "0");
  // SQLite's own check, on the file: the server's language has none.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((dir_ + "/target.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_stmt* check = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  sqlite3_close(db);
  EXPECT_EQ(JournalBytes(), 0u);
}

}  // namespace
}  // namespace sqlengine
