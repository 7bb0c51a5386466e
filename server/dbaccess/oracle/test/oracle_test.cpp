// What the Oracle back end and the stand-in do beyond the behavioural suite:
// loading the client library, the refused logon, long values in pieces, row
// locks held by another process, and the Oracle semantics the product meets.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KvSeam.h"
#include "OracleFixture.h"
#include "SQLConnection.h"
#include "SQLException.h"
#include "SQLModify.h"
#include "SQLSeamHooks.h"
#include "SQLSelect.h"

namespace {

using oci7standin::TestOracleServer;

class OracleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OracleFreshServer();
    fixture = std::make_unique<OracleFixtureSession>();
    fixture->Exec(kOracleItemTable);
    SQLSeamHooks hooks;
    hooks.console = [this](const std::string& s) { console += s; };
    SQLSetSeamHooks(hooks);
  }
  void TearDown() override {
    connection.reset();
    SQLSetSeamHooks({});
    setenv(kSQLOracleClientLibraryVariable, TestOracleServer::Get().library.c_str(), 1);
  }
  SQLConnection& Connect(const std::string& password = TestOracleServer::kPassword) {
    connection = std::make_unique<SQLConnection>(true, SQLDbms::Oracle, false);
    connection->Connect(TestOracleServer::kUser, password, TestOracleServer::kDataSource, "");
    return *connection;
  }
  // The SQLException of a connect, or a failure when none comes.
  SQLException ConnectError(const std::string& password = TestOracleServer::kPassword) {
    try {
      Connect(password);
    } catch (const SQLException& e) {
      EXPECT_FALSE(connection->Connected());
      return e;
    }
    ADD_FAILURE() << "the connect should fail";
    return SQLException("", -1, false);
  }

  std::unique_ptr<OracleFixtureSession> fixture;
  std::unique_ptr<SQLConnection> connection;
  std::string console;
};

TEST_F(OracleTest, MissingClientLibraryIsRefusedBeforeAnyLogon) {
  setenv(kSQLOracleClientLibraryVariable, "/nonexistent/libclntsh.so", 1);
  SQLException e = ConnectError();
  EXPECT_EQ(std::string(e.what()).rfind(kvseam::Message(226012), 0), 0u) << e.what();
  EXPECT_EQ(e.NativeCode(), 0);
  EXPECT_EQ(console, "");
}

TEST_F(OracleTest, ClientLibraryLackingACallNamesIt) {
  setenv(kSQLOracleClientLibraryVariable, KV_OCI7_STANDIN_WITHOUT_OEXN, 1);
  SQLException e = ConnectError();
  EXPECT_EQ(std::string(e.what()), kvseam::Message(226013) + ": oexn");
  EXPECT_EQ(e.NativeCode(), 0);
}

TEST_F(OracleTest, WrongPasswordPrintsTheFailureAndRaisesTheServerMessage) {
  SQLException e = ConnectError("not the password");
  EXPECT_NE(console.find(kvseam::Message(226003) + "\n"), std::string::npos) << console;
  const std::string text = e.what();
  EXPECT_EQ(text.rfind(kvseam::Message(226007) + "\n", 0), 0u) << text;
  EXPECT_NE(text.find("ORA-01017: "), std::string::npos) << text;
  EXPECT_EQ(text.find("not the password"), std::string::npos);
  EXPECT_EQ(e.NativeCode(), 0);
}

TEST_F(OracleTest, UnknownDataSourceIsRefusedByTheClient) {
  connection = std::make_unique<SQLConnection>(true, SQLDbms::Oracle, false);
  try {
    connection->Connect(TestOracleServer::kUser, TestOracleServer::kPassword, "nowhere", "");
    FAIL() << "the connect should fail";
  } catch (const SQLException& e) {
    EXPECT_NE(std::string(e.what()).find("ORA-12154: "), std::string::npos) << e.what();
  }
}

// Values sent in pieces of 64000 bytes: one short piece, exact multiples of
// the piece size, and two whole pieces with a short third.
TEST_F(OracleTest, LongValuesRoundTripWholeForEveryLength) {
  fixture->Exec("CREATE TABLE T_LONG (ID NUMBER(10) PRIMARY KEY, DATA LONG RAW)");
  SQLConnection& c = Connect();
  const std::vector<int32_t> sizes = {1, 63999, 64000, 64001, 128000, 150000};
  std::vector<std::vector<unsigned char>> values;
  int32_t id = 0;
  for (int32_t size : sizes) {
    std::vector<unsigned char> v(static_cast<size_t>(size));
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<unsigned char>((i * 7 + size) % 251);
    values.push_back(v);
    SQLInsert ins(&c);
    ins.AddTable("T_LONG");
    ++id;
    ins.SetInt("ID", &id);
    ins.SetLongRaw("DATA", values.back().data(), size);
    ASSERT_NO_THROW(ins.Execute()) << size;
  }
  c.Commit();
  for (size_t k = 0; k < sizes.size(); ++k) {
    SCOPED_TRACE(sizes[k]);
    EXPECT_EQ(fixture->QueryInt("SELECT length(DATA) FROM T_LONG WHERE ID = " + std::to_string(k + 1)), sizes[k]);
    std::vector<unsigned char> back(150000, 0);
    int32_t want = static_cast<int32_t>(k + 1);
    SQLSelect sel(&c);
    sel.BindLongRaw("DATA", back.data(), static_cast<int32_t>(back.size()));
    sel.AddTable("T_LONG");
    sel.Where().Append("ID = ").BindInt(&want);
    sel.Execute();
    ASSERT_TRUE(sel.Fetch());
    EXPECT_EQ(std::memcmp(back.data(), values[k].data(), values[k].size()), 0);
  }
}

// Another process that holds row 1 of T_ITEM (its FOR UPDATE) until destroyed.
class OtherProcessLock {
 public:
  OtherProcessLock() {
    if (pipe(ready_) != 0 || pipe(done_) != 0) throw std::runtime_error("pipe");
    child_ = fork();
    if (child_ < 0) throw std::runtime_error("fork");
    if (child_ == 0) {
      char c = 'x';
      std::unique_ptr<sqlengine::Session> other;
      try {
        other = TestOracleServer::Get().Open();
        other->SetAutocommit(false);
        other->Execute("SELECT ITEMID FROM T_ITEM WHERE ITEMID = 1 FOR UPDATE");
        c = 'r';
      } catch (...) {
      }
      const bool talked = write(ready_[1], &c, 1) == 1 && read(done_[0], &c, 1) == 1;
      _exit(talked ? 0 : 2);
    }
    char c = 0;
    holds_ = read(ready_[0], &c, 1) == 1 && c == 'r';
  }
  ~OtherProcessLock() {
    char c = 'd';
    if (write(done_[1], &c, 1) != 1) kill(child_, SIGKILL);
    int status = 0;
    waitpid(child_, &status, 0);
    for (int fd : {ready_[0], ready_[1], done_[0], done_[1]}) close(fd);
  }
  bool Holds() const { return holds_; }

 private:
  int ready_[2] = {-1, -1}, done_[2] = {-1, -1};
  pid_t child_ = -1;
  bool holds_ = false;
};

TEST_F(OracleTest, RowLockedByAnotherProcessFailsAtOnceWithCode54) {
  fixture->Exec("INSERT INTO T_ITEM (ITEMID, NAME) VALUES (1, 'held')");
  OtherProcessLock other;
  ASSERT_TRUE(other.Holds());
  SQLConnection& conn = Connect();
  int32_t id = 0, one = 1;
  SQLSelect sel(&conn);
  sel.BindInt("ITEMID", &id, 0);
  sel.AddTable("T_ITEM");
  sel.Where().Append("ITEMID = ").BindInt(&one);
  sel.SetUpdateLock();
  try {
    sel.Execute();
    FAIL() << "the row is held";
  } catch (const SQLException& e) {
    EXPECT_EQ(e.NativeCode(), 54) << e.what();
    EXPECT_TRUE(e.IsLockConflict());
    EXPECT_NE(std::string(e.what()).find("ORA-00054: "), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("FOR UPDATE NOWAIT"), std::string::npos) << e.what();
  }
  try {
    conn.ExecuteText("lock table T_ITEM in exclusive mode nowait");
    FAIL() << "the table is held";
  } catch (const SQLException& e) {
    EXPECT_EQ(e.NativeCode(), 54) << e.what();
  }
}

TEST_F(OracleTest, EmptyTextIsNullAndRefusedByANotNullColumn) {
  SQLConnection& c = Connect();
  int32_t id = 1;
  char name[31] = "";
  SQLInsert ins(&c);
  ins.AddTable("T_ITEM");
  ins.SetInt("ITEMID", &id);
  ins.SetString("NAME", name, 30);
  try {
    ins.Execute();
    FAIL() << "an empty text is NULL on Oracle";
  } catch (const SQLException& e) {
    EXPECT_EQ(e.NativeCode(), 1400);
    EXPECT_NE(std::string(e.what()).find("ORA-01400: "), std::string::npos) << e.what();
  }
  // A literal empty text as well.
  SQLInsert lit(&c);
  lit.AddTable("T_ITEM");
  lit.SetIntText("ITEMID", 2);
  lit.SetQuotedText("NAME", "");
  EXPECT_THROW(lit.Execute(), SQLException);
}

TEST_F(OracleTest, TruncateCommitsTheOpenTransaction) {
  fixture->Exec("CREATE TABLE T_OTHER (ID NUMBER(10))");
  fixture->Exec("INSERT INTO T_OTHER (ID) VALUES (1)");
  SQLConnection& c = Connect();
  SQLInsert ins(&c);
  ins.AddTable("T_ITEM");
  ins.SetIntText("ITEMID", 1);
  ins.SetQuotedText("NAME", "before");
  ins.Execute();
  c.ExecuteText("TRUNCATE TABLE T_OTHER DROP STORAGE");
  c.Rollback();
  EXPECT_EQ(fixture->QueryInt("SELECT COUNT(*) FROM T_ITEM"), 1);
  EXPECT_EQ(fixture->QueryInt("SELECT COUNT(*) FROM T_OTHER"), 0);
}

TEST_F(OracleTest, EnablingAForeignKeyValidatesTheRows) {
  fixture->Exec("CREATE TABLE T_PARENT (ID NUMBER(10) PRIMARY KEY)");
  fixture->Exec("CREATE TABLE T_CHILD (ID NUMBER(10), PID NUMBER(10) REFERENCES T_PARENT (ID))");
  fixture->Exec(
      "INSERT INTO standin_constraints (constraint_name, table_name, constraint_type, r_constraint_name) "
      "VALUES ('PK_PARENT', 'T_PARENT', 'P', NULL), ('FK_CHILD_PARENT', 'T_CHILD', 'R', 'PK_PARENT')");
  fixture->Exec("INSERT INTO T_PARENT (ID) VALUES (1)");
  fixture->Exec("INSERT INTO T_CHILD (ID, PID) VALUES (1, 1)");
  SQLConnection& c = Connect();
  c.ExecuteText("alter table T_PARENT disable constraint PK_PARENT cascade ");
  EXPECT_EQ(fixture->QueryInt("SELECT COUNT(*) FROM user_constraints WHERE status = 'DISABLED'"), 2);
  c.ExecuteText("alter table T_CHILD enable constraint FK_CHILD_PARENT");  // every child has its parent
  c.ExecuteText("alter table T_CHILD disable constraint FK_CHILD_PARENT");
  fixture->Exec("INSERT INTO T_CHILD (ID, PID) VALUES (2, 99)");
  try {
    c.ExecuteText("alter table T_CHILD enable constraint FK_CHILD_PARENT");
    FAIL() << "an orphan row must fail the validation";
  } catch (const SQLException& e) {
    EXPECT_EQ(e.NativeCode(), 2298);
    EXPECT_NE(std::string(e.what()).find("ORA-02298: cannot validate (FK_CHILD_PARENT)"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(fixture->QueryInt("SELECT COUNT(*) FROM user_constraints WHERE constraint_name = 'FK_CHILD_PARENT' "
                              "AND status = 'DISABLED'"),
            1);
}

TEST_F(OracleTest, StatementErrorsCarryTheOracleTextAndCode) {
  SQLConnection& c = Connect();
  struct Case {
    const char* sql;
    int32_t code;
  } cases[] = {
      {"SELECT X FROM NO_SUCH_TABLE", 942},
      {"SELECT NO_SUCH_COLUMN FROM T_ITEM", 904},
      {"SELEKT * FROM T_ITEM", 900},
      {"create user U identified by P", 3001},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.sql);
    try {
      c.ExecuteText(k.sql);
      ADD_FAILURE() << "no error";
    } catch (const SQLException& e) {
      EXPECT_EQ(e.NativeCode(), k.code) << e.what();
      char head[16];
      std::snprintf(head, sizeof head, "ORA-%05d: ", k.code);
      EXPECT_EQ(std::string(e.what()).rfind(head, 0), 0u) << e.what();
    }
  }
}

TEST_F(OracleTest, CatalogViewsAnswerTheProductsQueries) {
  fixture->Exec("CREATE UNIQUE INDEX I_ITEM_NAME ON T_ITEM (NAME, CODE)");
  SQLConnection& c = Connect();
  EXPECT_EQ(c.ColumnNameByPosition("t_item", 2), "NAME");
  EXPECT_EQ(c.ColumnNameByPosition("t_item", 9), "");
  EXPECT_EQ(
      fixture->QueryInt("SELECT COUNT(*) FROM user_indexes i, user_ind_columns c WHERE i.INDEX_NAME='I_ITEM_NAME' "
                        "AND i.INDEX_NAME = c.INDEX_NAME AND i.UNIQUENESS = 'UNIQUE'"),
      2);
  c.ExecuteText("create index I_ITEM_CODE on T_ITEM(CODE) tablespace XRV_INDEX storage ( pctincrease 50 )");
  EXPECT_EQ(fixture->QueryInt("SELECT COUNT(*) FROM user_indexes WHERE INDEX_NAME='I_ITEM_CODE'"), 1);
}

}  // namespace

namespace {

// The stand-in cannot keep a result open across a commit: it says so rather
// than deliver the first rows again.
TEST_F(OracleTest, FetchAfterACommitIsRefusedNeverRepeated) {
  fixture->Exec("INSERT INTO T_ITEM (ITEMID, NAME) VALUES (1, 'a'), (2, 'b')");
  SQLConnection& c = Connect();
  int32_t id = 0;
  SQLSelect sel(&c);
  sel.BindInt("ITEMID", &id, 0);
  sel.AddTable("T_ITEM");
  sel.AppendTrailing("ORDER BY ITEMID");
  sel.Execute();
  ASSERT_TRUE(sel.Fetch());
  EXPECT_EQ(id, 1);
  c.Commit();
  try {
    sel.Fetch();
    FAIL() << "the result was reset by the commit";
  } catch (const SQLException& e) {
    EXPECT_EQ(e.NativeCode(), 1002) << e.what();
  }
  sel.Execute();  // a new execution reads from the start
  ASSERT_TRUE(sel.Fetch());
  EXPECT_EQ(id, 1);
}

}  // namespace
