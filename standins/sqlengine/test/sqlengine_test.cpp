#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Dialect.h"
#include "sqlengine/Admin.h"
#include "sqlengine/DateText.h"
#include "sqlengine/Session.h"

using namespace sqlengine;

namespace {

class Server : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/seXXXXXX";
    dir_ = mkdtemp(tmpl);
    CreateDatabase(dir_, "scheduler");
    AddLogin(dir_, "sa", "secret");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::unique_ptr<Session> Open(const std::string& password = "secret", const std::string& db = "scheduler") {
    return Session::Open(SqlServerDialect(), {dir_, db, "sa", password, dir_ + "/trace.log"});
  }
  static int NativeOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const EngineError& e) {
      return e.Native();
    }
    return -1;
  }
  static std::string Scalar(Session& s, const std::string& sql) {
    auto st = s.Prepare(sql);
    if (!st->Step()) return "<no row>";
    return st->ColumnKind(0) == ValueKind::Null ? "<null>" : std::string(st->ColumnText(0));
  }
  std::string dir_;
};

TEST(Rewrite, TableOfStatements) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"SELECT M_Sequence.Curval FROM M_Sequence (UPDLOCK)  WHERE M_Sequence.TableName='T'",
       "SELECT M_Sequence.Curval FROM M_Sequence   WHERE M_Sequence.TableName='T'"},
      {"SELECT {fn NOW()} FROM m_dummy", "SELECT datetime('now','localtime') FROM m_dummy"},
      {"UPDATE t SET d={ts '2007/03/05 14:07:09'}", "UPDATE t SET d='2007-03-05 14:07:09'"},
      {"SELECT a FROM {oj A LEFT OUTER JOIN B ON A.x = B.x} ", "SELECT a FROM  A LEFT OUTER JOIN B ON A.x = B.x "},
      {"SELECT table_name FROM INFORMATION_SCHEMA.TABLES WHERE x = '{fn NOW()} (UPDLOCK)'",
       "SELECT table_name FROM standin_information_schema_tables WHERE x = '{fn NOW()} (UPDLOCK)'"},
      {"create unique  index I on T(a,b) on XRV_INDEX ", "create unique  index I on T(a,b) "},
      {"SELECT a /* (UPDLOCK) */ FROM [my table]", "SELECT a /* (UPDLOCK) */ FROM [my table]"},
  };
  for (const auto& c : cases) EXPECT_EQ(Rewrite(SqlServerDialect(), c.in).sql, c.out) << c.in;
  EXPECT_EQ(Rewrite(SqlServerDialect(), "SELECT x FROM M_Sequence (UPDLOCK) WHERE 1=1").lockTables,
            std::vector<std::string>{"M_Sequence"});
  EXPECT_TRUE(Rewrite(SqlServerDialect(), "SET LOCK_TIMEOUT 2000").isSession);
}

TEST(Rewrite, UnknownServerConstructsAreRefused) {
  for (const char* sql :
       {"SELECT @@IDENTITY", "SELECT 'a' + 'b'", "SELECT TOP 5 a FROM t", "exec master..xp_instance_regread",
        "create table #tmpsqldataroot (a int)", "SELECT a FROM t (NOLOCK)", "SET XACT_ABORT ON",
        "SELECT {fn UCASE(a)} FROM t", "drop database N", "SELECT a || b FROM t"}) {
    try {
      Rewrite(SqlServerDialect(), sql);
      ADD_FAILURE() << "accepted: " << sql;
    } catch (const ConditionError& e) {
      EXPECT_EQ(e.condition, Condition::NotSupported) << sql;
    }
  }
}

TEST_F(Server, LoginAndDatabaseAreChecked) {
  EXPECT_EQ(NativeOf([&] { Open("wrong"); }), 18456);
  EXPECT_EQ(NativeOf([&] { Open("secret", "../scheduler"); }), 4060);
  EXPECT_EQ(NativeOf([&] { Open("secret", "missing"); }), 4060);
  EXPECT_EQ(NativeOf([&] { Open("secret", "scheduler.sequence"); }), 4060);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/missing.sqlite"));
  try {
    Open("wrong");
  } catch (const EngineError& e) {
    EXPECT_STREQ(e.what(), "Login failed for user 'sa'.");
    EXPECT_EQ(e.SqlState(), "28000");
  }
}

TEST_F(Server, ServerErrorsCarryNativeCodesAndTexts) {
  auto s = Open();
  s->Execute("CREATE TABLE m_area(AREAID INTEGER PRIMARY KEY, NAME VARCHAR(10) NOT NULL, CODE VARCHAR(5) UNIQUE)");
  s->Execute("CREATE INDEX NOTEAREA_F ON m_area(NAME)");
  s->Execute("INSERT INTO m_area VALUES (1, 'a', 'x')");
  struct Case {
    const char* sql;
    int native;
    const char* text;
  } cases[] = {
      {"SELECT a FROM no_such", 208, "Invalid object name 'no_such'."},
      {"SELECT nope FROM m_area", 207, "Invalid column name 'nope'."},
      {"INSERT INTO m_area VALUES (2, NULL, 'y')", 515, nullptr},
      {"INSERT INTO m_area VALUES (3, 'b', 'x')", 2627, nullptr},
      {"create  index NOTEAREA_F on m_area(NAME) on XRV_INDEX ", 1913, nullptr},
      {"drop index other.NOTEAREA_F", 3701, nullptr},
      {"SELECT FROM WHERE", 102, nullptr},
      {"SELECT 'abc", 105, nullptr},
      {"SELECT nofunc(1)", 195, nullptr},
      {"SELECT @@IDENTITY", 40517, nullptr},
  };
  for (const auto& c : cases) {
    try {
      s->Execute(c.sql);
      ADD_FAILURE() << "no error: " << c.sql;
    } catch (const EngineError& e) {
      EXPECT_EQ(e.Native(), c.native) << c.sql << ": " << e.what();
      if (c.text) {
        EXPECT_STREQ(e.what(), c.text);
      }
    }
  }
  s->Execute("drop index m_area.NOTEAREA_F");
  EXPECT_EQ(Scalar(*s, "SELECT count(*) FROM sqlite_schema WHERE name = 'NOTEAREA_F'"), "0");
}

TEST_F(Server, CatalogViews) {
  auto s = Open();
  s->Execute(
      "CREATE TABLE M_AREA(AREAID INTEGER NOT NULL, NAME VARCHAR(10), CODE VARCHAR(5), CONSTRAINT PK_AREA PRIMARY KEY "
      "(CODE))");
  s->Execute("CREATE INDEX AREA_F ON M_AREA(NAME, AREAID)");
  EXPECT_EQ(
      Scalar(*s,
             "SELECT column_name FROM INFORMATION_SCHEMA.COLUMNS WHERE table_name = 'm_area' AND ordinal_position = 2"),
      "NAME");
  EXPECT_EQ(Scalar(*s,
                   "SELECT count(*) FROM INFORMATION_SCHEMA.TABLES WHERE table_type = 'BASE TABLE' AND table_schema != "
                   "'INFORMATION_SCHEMA' AND table_name != 'dtproperties'"),
            "3");  // M_AREA, m_dummy, M_SEQUENCE
  auto q = s->Prepare(
      "SELECT sysindexes.indid,groupname FROM sysindexes, sysfilegroups WHERE sysindexes.groupid = "
      "sysfilegroups.groupid AND "
      "sysindexes.name='AREA_F' AND sysindexes.status & 2=0 AND sysindexes.status & 2048=0");
  ASSERT_TRUE(q->Step());
  const auto indid = q->ColumnInt64(0);
  EXPECT_EQ(q->ColumnText(1), "PRIMARY");
  for (int k = 1; k <= 3; ++k) {
    auto c = s->Prepare("SELECT index_col('M_AREA', " + std::to_string(indid) + ", " + std::to_string(k) +
                        ") FROM sysusers WHERE uid=0");
    ASSERT_TRUE(c->Step());
    EXPECT_EQ(c->ColumnKind(0) == ValueKind::Null ? "<null>" : std::string(c->ColumnText(0)), k == 1   ? "NAME"
                                                                                              : k == 2 ? "AREAID"
                                                                                                       : "<null>");
  }
  EXPECT_EQ(Scalar(*s, "SELECT status FROM sysindexes WHERE name = 'sqlite_autoindex_M_AREA_1'"), "2050");
}

// The index columns a session reads follow the schema it changes: an index
// made in the place of a dropped one (the same indid) reads as itself, in
// this session and in the next.
TEST_F(Server, IndexColumnsFollowTheSchema) {
  auto s = Open();
  s->Execute("CREATE TABLE M_AREA(AREAID INTEGER NOT NULL, NAME VARCHAR(10), CODE VARCHAR(5))");
  s->Execute("CREATE INDEX AREA_F ON M_AREA(NAME, AREAID)");
  const std::string indid = Scalar(*s, "SELECT indid FROM sysindexes WHERE name = 'AREA_F'");
  auto columns = [&](Session& session) {
    std::string out;
    for (int k = 1; k <= 3; ++k) {
      auto c = session.Prepare("SELECT index_col('M_AREA', " + indid + ", " + std::to_string(k) + ")");
      EXPECT_TRUE(c->Step());
      out += (c->ColumnKind(0) == ValueKind::Null ? "<null>" : std::string(c->ColumnText(0))) + ";";
    }
    return out;
  };
  EXPECT_EQ(columns(*s), "NAME;AREAID;<null>;");
  s->Execute("DROP INDEX AREA_F");
  EXPECT_EQ(columns(*s), "<null>;<null>;<null>;");
  s->Execute("CREATE INDEX AREA_C ON M_AREA(CODE)");
  ASSERT_EQ(Scalar(*s, "SELECT indid FROM sysindexes WHERE name = 'AREA_C'"), indid);
  EXPECT_EQ(columns(*s), "CODE;<null>;<null>;");
  s.reset();
  auto next = Open();
  EXPECT_EQ(columns(*next), "CODE;<null>;<null>;");
}

TEST_F(Server, SequenceFileCommitsWhileMainHoldsAWrite) {
  auto main = Open();
  auto child = Open();
  main->Execute("CREATE TABLE t(a INTEGER)");
  main->Execute("INSERT INTO M_SEQUENCE VALUES ('T', 17)");
  main->SetAutocommit(false);
  child->SetAutocommit(false);
  main->Execute("INSERT INTO t VALUES (1)");
  main->Execute("INSERT INTO t VALUES (2)");  // prepared inside the open transaction
  EXPECT_EQ(Scalar(*child, "SELECT M_Sequence.Curval FROM M_Sequence (UPDLOCK)  WHERE M_Sequence.TableName='T'"), "17");
  child->Execute("UPDATE M_Sequence SET M_Sequence.CurVal=1017 WHERE M_Sequence.TableName='T'");
  child->Commit();
  main->Rollback();
  EXPECT_EQ(Scalar(*main, "SELECT CURVAL FROM M_SEQUENCE WHERE TABLENAME = 'T'"), "1017");
  EXPECT_EQ(Scalar(*main, "SELECT count(*) FROM t"), "0");
}

TEST_F(Server, UpdateLockMakesASecondSessionTimeOut) {
  auto first = Open();
  auto second = Open();
  first->Execute("INSERT INTO M_SEQUENCE VALUES ('T', 1)");
  first->SetAutocommit(false);
  second->SetAutocommit(false);
  second->Execute("SET LOCK_TIMEOUT 300");
  EXPECT_EQ(second->LockTimeoutMs(), 300);
  const char* select = "SELECT M_Sequence.Curval FROM M_Sequence (UPDLOCK) WHERE M_Sequence.TableName='T'";
  Scalar(*first, select);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(NativeOf([&] { Scalar(*second, select); }), 1222);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  first->Commit();
  EXPECT_EQ(Scalar(*second, select), "1");
}

// The application lock belongs to the session that took it: a second
// session is refused without waiting and reads the holder from the lock and
// session views, until the holder's connection closes.
TEST_F(Server, ApplicationLockIsHeldByItsSessionAndNamesItsHolder) {
  const struct {
    const Dialect& dialect;
    const char* request;
    const char* granted;
    const char* refused;
    const char* holder;
  } cases[] = {
      {SqlServerDialect(),
       "DECLARE @r int; EXEC @r = sp_getapplock @Resource = 'run', @LockMode = 'Exclusive', @LockOwner = 'Session', "
       "@LockTimeout = 0; SELECT @r",
       "0", "-1",
       "SELECT s.host_process_id FROM sys.dm_tran_locks l, sys.dm_exec_sessions s WHERE l.request_session_id = "
       "s.session_id AND l.resource_type = 'APPLICATION' AND l.resource_description LIKE '%run%'"},
      {OracleDialect(), "SELECT DBMS_LOCK.REQUEST(77, 6, 0) FROM Dual", "0", "1",
       "SELECT s.process FROM v$lock l, v$session s WHERE l.sid = s.sid AND l.type = 'UL' AND l.id1 = 77"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialect.name);
    auto open = [&] { return Session::Open(c.dialect, {dir_, "scheduler", "sa", "secret", ""}); };
    auto first = open();
    auto second = open();
    EXPECT_EQ(Scalar(*second, c.holder), "<no row>");
    EXPECT_EQ(Scalar(*first, c.request), c.granted);
    EXPECT_EQ(Scalar(*first, c.request), c.granted) << "the holder asks again";
    EXPECT_EQ(Scalar(*second, c.request), c.refused);
    EXPECT_EQ(Scalar(*second, c.holder), std::to_string(::getpid()));
    // A rollback is no end of the session: the lock stays.
    second->SetAutocommit(false);
    first->SetAutocommit(false);
    first->Rollback();
    EXPECT_EQ(Scalar(*second, c.request), c.refused);
    first.reset();
    EXPECT_EQ(Scalar(*second, c.request), c.granted) << "the closed session's lock is free";
  }
}

TEST_F(Server, SessionSettingsAndTrace) {
  auto s = Open();
  s->Execute("CREATE TABLE t(a VARCHAR(10))");
  s->Execute("SET ANSI_PADDING OFF");
  auto ins = s->Prepare("INSERT INTO t VALUES (?)");
  ins->BindText(1, "ab   ");
  ins->Step();
  EXPECT_EQ(Scalar(*s, "SELECT LEN(a) FROM t"), "2");
  std::ifstream trace(dir_ + "/trace.log");
  std::stringstream text;
  text << trace.rdbuf();
  EXPECT_NE(text.str().find("] SET ANSI_PADDING OFF\n"), std::string::npos);
  EXPECT_NE(text.str().find("] INSERT INTO t VALUES (?)\n"), std::string::npos);
}

// Statements that carry a password reach the trace by their kind only; the
// logins file is for the server's owner.
TEST_F(Server, SecretsStayOutOfTheTraceAndTheLoginsFileIsPrivate) {
  auto s = Open();
  for (const char* secret :
       {"CREATE USER planner IDENTIFIED BY \"Pw0rd-1\"", "create login planner with\n password = 'Pw0rd-1'"}) {
    try {
      s->Execute(secret);
    } catch (const EngineError&) {
    }
  }
  std::ifstream trace(dir_ + "/trace.log");
  std::stringstream text;
  text << trace.rdbuf();
  EXPECT_EQ(text.str().find("Pw0rd-1"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("] <secret statement>\n"), std::string::npos) << text.str();
  AddLogin(dir_, "second", "x");
  struct stat st {};
  ASSERT_EQ(::stat((dir_ + "/logins").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Server, ArrayUnderAutocommitKeepsRowsBeforeAFailure) {
  auto s = Open();
  s->Execute("CREATE TABLE t(a INTEGER NOT NULL)");
  auto ins = s->Prepare("INSERT INTO t VALUES (?)");
  s->BeginArray();
  for (int i = 0; i < 3; ++i) {
    if (i == 2) {
      ins->BindNull(1);
    } else {
      ins->BindInt64(1, i);
    }
    try {
      ins->Step();
    } catch (const EngineError& e) {
      EXPECT_EQ(e.Native(), 515);
    }
  }
  s->EndArray();
  auto other = Open();
  EXPECT_EQ(Scalar(*other, "SELECT count(*) FROM t"), "2");
}

class PageCache : public Server {
 protected:
  void TearDown() override {
    ::unsetenv("KV_STANDIN_PAGE_CACHE_KIB");
    Server::TearDown();
  }
  // SQLite's own setting, read through its table-valued form.
  std::string CacheSize() { return Scalar(*Open(), "SELECT cache_size FROM pragma_cache_size"); }
};

TEST_F(PageCache, SizedForTheWorkingSetUnlessTheSettingSaysOtherwise) {
  ::unsetenv("KV_STANDIN_PAGE_CACHE_KIB");
  EXPECT_EQ(CacheSize(), "-32768");
  ::setenv("KV_STANDIN_PAGE_CACHE_KIB", "2000", 1);
  EXPECT_EQ(CacheSize(), "-2000");
  for (const char* bad : {"0", "-5", "12k", "99999999999999999999", " 2000"}) {
    ::setenv("KV_STANDIN_PAGE_CACHE_KIB", bad, 1);
    try {
      Open();
      ADD_FAILURE() << "opened with " << bad;
    } catch (const EngineError& e) {
      EXPECT_NE(std::string(e.what()).find("KV_STANDIN_PAGE_CACHE_KIB"), std::string::npos) << e.what();
    }
  }
}

TEST(DateText, WritesWhatSqliteReadsAndRefusesWhatDoesNotFit) {
  struct Case {
    int year;
    unsigned month, day;
    bool withTime;
    unsigned hour, minute, second;
    int millis;
    const char* text;  // null: refused
  } cases[] = {
      {2007, 3, 5, true, 14, 7, 9, -1, "2007-03-05 14:07:09"},
      {1, 1, 1, true, 0, 0, 0, 0, "0001-01-01 00:00:00.000"},
      {9999, 12, 31, true, 23, 59, 59, 999, "9999-12-31 23:59:59.999"},
      {1995, 11, 2, false, 99, 99, 99, -1, "1995-11-02"},
      {10000, 1, 1, true, 0, 0, 0, -1, nullptr},
      {-1, 1, 1, false, 0, 0, 0, -1, nullptr},
      {2000, 100, 1, true, 0, 0, 0, -1, nullptr},
      {2000, 1, 1, true, 0, 0, 0, 1000, nullptr},
  };
  for (const auto& c : cases) {
    char out[kDateTextSize];
    const size_t n = DateText(c.year, c.month, c.day, c.withTime, c.hour, c.minute, c.second, c.millis, out);
    if (c.text) {
      EXPECT_EQ(std::string(out, n), c.text);
    } else {
      EXPECT_EQ(n, 0u) << c.year << "-" << c.month;
    }
  }
}

}  // namespace
