// The SQL Server back end through the real unixODBC driver manager, against
// the SQL Server stand-in: the layer's behavioural suite and the behaviours
// that depend on this back end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "OdbcText.h"
#include "SQLBatch.h"
#include "SQLBehaviour.h"
#include "SQLConnection.h"
#include "SQLException.h"
#include "SQLModify.h"
#include "SQLOdbcBackEnd.h"
#include "SQLSelect.h"
#include "odbcstandin/SessionHolder.h"
#include "odbcstandin/TestDataSources.h"
#include "sqlengine/Session.h"

using odbcstandin::TestDataSources;

namespace {

constexpr const char* kBehaviourDatabase = "behaviour";

// A fresh database of the stand-in per test, reached directly (not through ODBC) for fixtures.
class StandinServer : public SQLBehaviourServer {
 public:
  explicit StandinServer(const std::string& database) : database_(database) {
    const auto& ds = TestDataSources::Get();
    Remove();
    ds.CreateDatabase(database_);
    session_ =
        sqlengine::Session::Open(sqlengine::SqlServerDialect(),
                                 {ds.dataDirectory, database_, TestDataSources::kUser, TestDataSources::kPassword, ""});
    SQLRegisterOdbcBackEnd();
  }
  ~StandinServer() override {
    session_.reset();
    Remove();
  }
  void Exec(const std::string& sql) override { session_->Execute(sql); }
  int64_t QueryInt(const std::string& sql) override {
    auto st = session_->Prepare(sql);
    if (!st->Step()) throw std::runtime_error("no row: " + sql);
    return st->ColumnInt64(0);
  }

 private:
  void Remove() {
    const auto& dir = TestDataSources::Get().dataDirectory;
    std::filesystem::remove(dir + "/" + database_ + ".sqlite");
    std::filesystem::remove(dir + "/" + database_ + ".sequence.sqlite");
  }
  std::string database_;
  std::unique_ptr<sqlengine::Session> session_;
};

SQLBehaviourTarget StandinTarget() {
  SQLBehaviourTarget t;
  t.name = "OdbcStandin";
  t.dbms = SQLDbms::SqlServer;
  t.user = TestDataSources::kUser;
  t.password = TestDataSources::kPassword;
  t.dataSource = TestDataSources::kDsn;
  t.database = kBehaviourDatabase;
  t.makeServer = [] { return std::make_unique<StandinServer>(kBehaviourDatabase); };
  return t;
}

INSTANTIATE_TEST_SUITE_P(SqlServer, SQLBehaviour, ::testing::Values(StandinTarget()), SQLBehaviourName);

class OdbcBackEnd : public ::testing::Test {
 protected:
  void SetUp() override { server_ = std::make_unique<StandinServer>(kBehaviourDatabase); }
  void TearDown() override {
    connection_.reset();
    server_.reset();
  }
  SQLConnection& Connect(const std::string& dsn = TestDataSources::kDsn,
                         const std::string& user = TestDataSources::kUser,
                         const std::string& password = TestDataSources::kPassword) {
    connection_ = std::make_unique<SQLConnection>(true, SQLDbms::SqlServer, false);
    connection_->Connect(user, password, dsn, kBehaviourDatabase);
    return *connection_;
  }
  static std::string Trace() {
    std::stringstream text;
    text << std::ifstream(TestDataSources::Get().tracePath).rdbuf();
    return text.str();
  }
  std::unique_ptr<StandinServer> server_;
  std::unique_ptr<SQLConnection> connection_;
};

TEST_F(OdbcBackEnd, ConnectTellsTheConsoleAndSetsTheSession) {
  const size_t traced = Trace().size();
  testing::internal::CaptureStdout();
  Connect();
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find(kBehaviourDatabase), std::string::npos) << console;  // 226004 names database, source, user
  EXPECT_NE(console.find(TestDataSources::kDsn), std::string::npos) << console;
  EXPECT_TRUE(connection_->Connected());
  EXPECT_EQ(connection_->VendorVerified(), 1);
  const std::string trace = Trace().substr(traced);
  EXPECT_NE(trace.find("] SET LOCK_TIMEOUT 2000\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("] SET ANSI_PADDING OFF\n"), std::string::npos) << trace;
}

TEST_F(OdbcBackEnd, AnotherDbmsIsRefusedAndLeavesNoSession) {
  const size_t traced = Trace().size();
  try {
    Connect(TestDataSources::kOtherDsn);
    FAIL() << "another DBMS was accepted";
  } catch (const SQLException& e) {
    EXPECT_STREQ(e.what(), "DBMS Vendor not supported.");
    EXPECT_EQ(e.NativeCode(), 0);
  }
  EXPECT_FALSE(connection_->Connected());
  // The stand-in traces the opening and closing of each session: the refused one was closed.
  const std::string trace = Trace().substr(traced);
  const size_t opened = trace.find(" opened: user sa, database behaviour");
  ASSERT_NE(opened, std::string::npos) << trace;
  const size_t start = trace.rfind("-- session ", opened);
  const std::string session = trace.substr(start, opened - start);
  EXPECT_NE(trace.find(session + " closed\n"), std::string::npos) << trace;
}

TEST_F(OdbcBackEnd, VendorNameInOtherLetterCasePasses) {
  Connect(TestDataSources::kMixedCaseDsn);
  EXPECT_EQ(connection_->VendorVerified(), 1);
}

TEST_F(OdbcBackEnd, WrongPasswordGivesTheServersLoginError) {
  try {
    Connect(TestDataSources::kDsn, TestDataSources::kUser, "wrong");
    FAIL();
  } catch (const SQLException& e) {
    EXPECT_EQ(e.NativeCode(), 18456);
    EXPECT_NE(std::string(e.what()).find("Login failed for user 'sa'."), std::string::npos) << e.what();
  }
}

TEST_F(OdbcBackEnd, PasswordWithAttributeSyntaxIsTakenLiterally) {
  const auto& ds = TestDataSources::Get();
  ds.AddLogin("planner", "pw;Database=other.db");
  if (!std::filesystem::exists(ds.dataDirectory + "/other.db.sqlite")) ds.CreateDatabase("other.db");
  server_->Exec("CREATE TABLE only_here (A INTEGER)");
  SQLConnection& c = Connect(TestDataSources::kDsn, "planner", "pw;Database=other.db");
  int32_t n = -1;
  SQLSelect sel(&c);
  sel.BindInt("COUNT(*)", &n, 0);
  sel.AddTable("only_here");
  sel.Execute();  // fails with 208 in any other database
  ASSERT_TRUE(sel.Fetch());
  EXPECT_EQ(n, 0);
}

TEST_F(OdbcBackEnd, GuardWordsAroundFetchedValuesSurvive) {
  server_->Exec("CREATE TABLE GUARDED (K INTEGER, ID INTEGER, D DATETIME, N INTEGER)");
  server_->Exec("INSERT INTO GUARDED VALUES (1, NULL, NULL, NULL)");
  server_->Exec("INSERT INTO GUARDED VALUES (2, 42, '2007-03-05 14:07:09', 7)");
  SQLConnection& c = Connect();
  constexpr uint64_t kGuard = 0xA5A5A5A5A5A5A5A5ull;
  struct {
    uint64_t g0 = kGuard;
    SQLId id;
    uint64_t g1 = kGuard;
    SQLDate date{SQLDbms::SqlServer};
    uint64_t g2 = kGuard;
    SQLNullableInt n;
    uint64_t g3 = kGuard;
  } v;
  int32_t k = 0;
  SQLSelect sel(&c);
  sel.BindInt("K", &k, 0);
  sel.BindId("ID", &v.id);
  sel.BindDate("D", &v.date);
  sel.BindNullableInt("N", &v.n);
  sel.AddTable("GUARDED");
  sel.AppendTrailing("ORDER BY K");
  sel.Execute();
  ASSERT_TRUE(sel.Fetch());
  EXPECT_TRUE(v.id.IsNull());
  EXPECT_TRUE(v.date.IsNull());
  ASSERT_TRUE(sel.Fetch());
  EXPECT_EQ(v.id.value, 42);
  EXPECT_FALSE(v.id.IsNull());
  EXPECT_EQ(v.date.Format("%Y-%m-%d %H:%M:%S"), "2007-03-05 14:07:09");
  EXPECT_EQ(v.n.value, 7);
  EXPECT_EQ(v.g0, kGuard);
  EXPECT_EQ(v.g1, kGuard);
  EXPECT_EQ(v.g2, kGuard);
  EXPECT_EQ(v.g3, kGuard);
}

TEST_F(OdbcBackEnd, MissingTableNamesTheNativeCodeBetweenMessageAndText) {
  SQLConnection& c = Connect();
  int32_t n = 0;
  SQLSelect sel(&c);
  sel.BindInt("A", &n, 0);
  sel.AddTable("NO_SUCH_TABLE");
  try {
    sel.Execute();
    FAIL();
  } catch (const SQLException& e) {
    const std::string text = e.what();
    const size_t message = text.find("Invalid object name 'NO_SUCH_TABLE'.");
    const size_t code = text.find("(Error: 208)");
    const size_t sql = text.find("SELECT A FROM NO_SUCH_TABLE");
    ASSERT_NE(message, std::string::npos) << text;
    ASSERT_NE(code, std::string::npos) << text;
    ASSERT_NE(sql, std::string::npos) << text;
    EXPECT_EQ(message + std::strlen("Invalid object name 'NO_SUCH_TABLE'."), code) << text;
    EXPECT_LT(code, sql) << text;
    EXPECT_EQ(e.NativeCode(), 208);
  }
}

// Whether a commit closes the open cursors is the driver's answer: autocommit
// is switched on where it does, and left as it is where cursors survive.
TEST_F(OdbcBackEnd, TheDriversCommitBehaviourDecidesTheAutocommit) {
  for (const bool closes : {false, true}) {
    SCOPED_TRACE(closes ? "closes" : "preserves");
    SQLConnection& c = Connect(closes ? TestDataSources::kCommitClosesDsn : TestDataSources::kDsn);
    c.SetAutoCommit(false);
    EXPECT_EQ(c.CommitClosesCursors(), closes);
    c.AutoCommitIfCommitClosesCursors();
    EXPECT_EQ(c.AutoCommit(), closes);
  }
}

// A SQL Server driver goes on past a failing row of an array (the row 3 of
// 10 here): the failure names that row and counts the 9 rows written.
TEST_F(OdbcBackEnd, FailingBatchRowIsNamedAndTheRowsWrittenCounted) {
  server_->Exec("CREATE TABLE T_BATCH (ID INTEGER NOT NULL, NAME VARCHAR(30) NOT NULL UNIQUE)");
  server_->Exec("INSERT INTO M_SEQUENCE VALUES ('T_BATCH', 500)");
  SQLConnection& c = Connect();
  char name[31] = {};
  int tags[10];
  std::vector<SQLId> ids;
  SQLBatchInsert batch(&c);
  batch.AddTable("T_BATCH");
  batch.SetIdColumn("ID");
  batch.SetString("NAME", name, 30);
  try {
    for (int i = 0; i < 10; ++i) {
      std::snprintf(name, sizeof name, "row%d", i == 2 ? 0 : i);  // the third row repeats the first name
      batch.AddRowTag(&tags[i]);
      batch.AddRow(10, &ids);
    }
    FAIL() << "the batch should fail";
  } catch (const SQLException& e) {
    EXPECT_NE(std::string(e.what()).find("(rows failed: 3; rows written: 9 of 10)"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("ROW PROCESSED COUNT: 9"), std::string::npos) << e.what();
    EXPECT_EQ(e.NativeCode(), 2627);
  }
  EXPECT_EQ(batch.ProcessedRows(), 9);
  EXPECT_EQ(batch.RowTag(static_cast<size_t>(batch.FailedRow())), &tags[2]);
  c.Commit();
  EXPECT_EQ(server_->QueryInt("SELECT COUNT(*) FROM T_BATCH"), 9);
  EXPECT_EQ(server_->QueryInt("SELECT COUNT(*) FROM T_BATCH WHERE ID = 502"), 0);
  EXPECT_EQ(server_->QueryInt("SELECT MAX(ID) FROM T_BATCH"), 509);
}

// A child process holding the update lock on one sequence row until the
// guard ends.
class RowHolder : public odbcstandin::SessionHolder {
 public:
  explicit RowHolder(const std::string& table)
      : SessionHolder(kBehaviourDatabase, [&table](sqlengine::Session& s) {
          s.SetAutocommit(false);
          std::shared_ptr<sqlengine::Statement> lock = s.Prepare(
              "SELECT M_Sequence.Curval FROM M_Sequence (UPDLOCK)  WHERE M_Sequence.TableName='" + table + "'");
          lock->Step();
          return std::shared_ptr<void>(lock);
        }) {}
};

TEST_F(OdbcBackEnd, SequenceRowHeldByAnotherProcessTimesOutWith1222) {
  server_->Exec("INSERT INTO M_SEQUENCE VALUES ('T_ITEM', 17)");
  RowHolder holder("T_ITEM");
  ASSERT_TRUE(holder.Holding());
  SQLConnection& conn = Connect();
  SQLId id;
  const auto start = std::chrono::steady_clock::now();
  try {
    conn.Child()->NextId(id, "T_ITEM", 1000);
    ADD_FAILURE() << "the held row was read";
  } catch (const SQLException& e) {
    EXPECT_EQ(e.NativeCode(), 1222) << e.what();
  }
  // The session's lock timeout is 2 s; the holder never lets go by itself, so
  // any return is the timeout. The upper bound only says the wait is of the
  // timeout's order, with room for a loaded machine.
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_LT(waited, std::chrono::seconds(30));
}

// Code page 1252 as UTF-16: the bytes 0x80-0x9F by the code page's table
// (its five unassigned ones keep their C1 value), the others as they are.
TEST(OdbcText, Cp1252BytesWidenToTheirUnits) {
  const std::pair<unsigned char, SQLWCHAR> cases[] = {
      {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160},
      {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
  };
  for (const auto& [byte, unit] : cases) {
    const char text[1] = {static_cast<char>(byte)};
    SQLWCHAR out[1] = {0xFFFF};
    odbc::Cp1252ToWide(text, 1, out);
    EXPECT_EQ(out[0], unit) << static_cast<int>(byte);
  }
  // Every byte comes back from its unit: no two bytes share one.
  char all[256];
  for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
  SQLWCHAR wide[256];
  odbc::Cp1252ToWide(all, sizeof all, wide);
  char back[256];
  odbc::WideToCp1252(wide, 256, back);
  EXPECT_EQ(std::memcmp(all, back, sizeof all), 0);
}

// A text widens unit by unit as its bytes do alone, whatever the mix of
// ASCII and other bytes within each run of eight and past the last.
TEST(OdbcText, TextsWidenAsTheirBytesDo) {
  const std::string texts[] = {
      "ABCDEFGH",
      "ABCDEFG\x80",
      "\x9F"
      "BCDEFGHIJKLMNOPQ",
      "plain ascii text, then \xE9t\xE9 and \x80uro",
      std::string(23, 'x') + "\x8A",
      "\xFF\xFE\xA0\x81\x9D\x7F\x01\x02zz",
  };
  for (const std::string& text : texts) {
    std::vector<SQLWCHAR> whole(text.size() + 1, 0xFFFF);
    odbc::Cp1252ToWide(text.data(), text.size(), whole.data());
    for (size_t i = 0; i < text.size(); ++i) {
      SQLWCHAR alone = 0xFFFF;
      odbc::Cp1252ToWide(text.data() + i, 1, &alone);
      EXPECT_EQ(whole[i], alone) << "byte " << i << " of \"" << text << '"';
    }
    EXPECT_EQ(whole[text.size()], 0xFFFF) << "written past the text's end";
  }
}

TEST(OdbcConnectionString, EveryValueIsBraced) {
  SQLLogonArgs a{"sa", "pw;Database=other.db}", "standin", "scheduler", "duvodu.exe"};
  EXPECT_EQ(SQLOdbcConnectionString(a),
            "DSN={standin};UID={sa};PWD={pw;Database=other.db}}};DATABASE={scheduler};APP={duvodu.exe}");
  a.password = std::string("a\0b", 3);
  EXPECT_THROW(SQLOdbcConnectionString(a), SQLBackEndError);
}

}  // namespace
