// What a real Oracle client and server answer where the stand-in used to
// answer as the product hoped: the client character set of NLS_LANG, the NUL
// a STRING value must carry, truncation under an enabled foreign key,
// tablespaces, case-sensitive LIKE and the DBMS_LOCK grant. Raw calls show the
// stand-in; the SQL layer shows that the product meets them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../src/OracleClient.h"
#include "OracleFixture.h"
#include "SQLBatch.h"
#include "SQLConnection.h"
#include "SQLException.h"
#include "SQLModify.h"
#include "SQLSelect.h"

namespace {

using oci7standin::TestOracleServer;

// NLS_LANG as a test sets it, restored afterwards.
class NlsLang {
 public:
  explicit NlsLang(const char* value) {
    if (const char* old = std::getenv("NLS_LANG")) old_ = old, had_ = true;
    if (value)
      setenv("NLS_LANG", value, 1);
    else
      unsetenv("NLS_LANG");
  }
  ~NlsLang() {
    if (had_)
      setenv("NLS_LANG", old_.c_str(), 1);
    else
      unsetenv("NLS_LANG");
  }

 private:
  std::string old_;
  bool had_ = false;
};

// One logon and one cursor over the raw version 7 calls of a library that
// is loaded already (loading sets NLS_LANG when it is unset).
class RawLogon {
 public:
  explicit RawLogon(std::shared_ptr<const OracleCalls> oci) : oci_(std::move(oci)) {
    logonResult = oci_->olog(&lda_, hda_, TestOracleServer::kUser, -1, TestOracleServer::kPassword, -1,
                             TestOracleServer::kDataSource, -1, 0);
    if (logonResult == 0) oci_->oopen(&cda_, &lda_, nullptr, -1, -1, nullptr, -1);
  }
  ~RawLogon() {
    if (logonResult == 0) {
      oci_->oclose(&cda_);
      oci_->ologof(&lda_);
    }
  }
  int32_t logonResult = -1;
  // Parses and runs `sql` with `text` bound to :1 as STRING of `length`; the return code.
  int Run(const std::string& sql, unsigned char* text = nullptr, int32_t length = 0) {
    if (oci_->oparse(&cda_, sql.c_str(), -1, 1, 2) != 0) return cda_.rc;
    if (text) oci_->obndrn(&cda_, 1, text, length, KV_OCI_STRING, -1, nullptr, nullptr, -1, -1);
    return oci_->oexec(&cda_) == 0 ? 0 : cda_.rc;
  }
  // The first column of the first row as STRING.
  std::string Fetch(const std::string& sql) {
    unsigned char buffer[64] = {};
    int16_t indicator = 0;
    if (oci_->oparse(&cda_, sql.c_str(), -1, 1, 2) != 0) return "parse " + std::to_string(cda_.rc);
    oci_->odefin(&cda_, 1, buffer, sizeof buffer, KV_OCI_STRING, -1, &indicator, nullptr, -1, -1, nullptr, nullptr);
    if (oci_->oexec(&cda_) != 0) return "exec " + std::to_string(cda_.rc);
    if (oci_->ofen(&cda_, 1) != 0) return "fetch " + std::to_string(cda_.rc);
    return reinterpret_cast<const char*>(buffer);
  }
  std::string Message() {
    char buffer[512] = {};
    oci_->oerhms(&lda_, static_cast<int16_t>(logonResult != 0 ? lda_.rc : cda_.rc), buffer, sizeof buffer);
    return buffer;
  }

 private:
  std::shared_ptr<const OracleCalls> oci_;
  KvOciLda lda_{};
  unsigned char hda_[KV_OCI_HDA_SIZE] = {};
  KvOciCda cda_{};
};

class OracleRealServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OracleFreshServer();
    TestOracleServer::Get().Configure("RealServer=yes\n");
    fixture = std::make_unique<OracleFixtureSession>();
    fixture->Exec("CREATE TABLE T_TEXT (ID NUMBER(10), CODE VARCHAR2(8))");
  }
  void TearDown() override { connection.reset(); }
  SQLConnection& Connect() {
    connection = std::make_unique<SQLConnection>(true, SQLDbms::Oracle, false);
    connection->Connect(TestOracleServer::kUser, TestOracleServer::kPassword, TestOracleServer::kDataSource, "");
    return *connection;
  }
  std::string StoredCode(int id) {
    auto s = fixture->Session().Prepare("SELECT CODE FROM T_TEXT WHERE ID = " + std::to_string(id));
    return s->Step() ? std::string(s->ColumnText(0)) : "<no row>";
  }

  std::unique_ptr<OracleFixtureSession> fixture;
  std::unique_ptr<SQLConnection> connection;
};

// The client converts from the character set NLS_LANG names to the
// database's (code page 1252); without one it takes 7-bit ASCII.
TEST_F(OracleRealServerTest, TextIsReadInTheClientCharacterSet) {
  struct Case {
    const char* nlsLang;
    const char* sent;
    const char* stored;
    const char* fetched;
  } cases[] = {
      {nullptr, "Caf\xe9", "Caf?", "Caf?"},
      {"AMERICAN_AMERICA.US7ASCII", "Caf\xe9", "Caf?", "Caf?"},
      {".WE8MSWIN1252", "Caf\xe9 \x80", "Caf\xe9 \x80", "Caf\xe9 \x80"},
      {"FRENCH_FRANCE.AL32UTF8", "Caf\xc3\xa9 \xe2\x82\xac", "Caf\xe9 \x80", "Caf\xc3\xa9 \xe2\x82\xac"},
      {"AMERICAN_AMERICA.AL32UTF8", "\xe2\x84\xa2\xce\xa9", "\x99?", "\xe2\x84\xa2?"},
  };
  int id = 0;
  const auto client = OracleAcquireClient();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nlsLang ? k.nlsLang : "unset");
    NlsLang lang(k.nlsLang);
    RawLogon logon(client);
    ASSERT_EQ(logon.logonResult, 0) << logon.Message();
    unsigned char text[16] = {};
    std::memcpy(text, k.sent, std::strlen(k.sent));
    ++id;
    ASSERT_EQ(logon.Run("INSERT INTO T_TEXT (ID, CODE) VALUES (" + std::to_string(id) + ", :1)", text, sizeof text), 0)
        << logon.Message();
    ASSERT_EQ(logon.Run("COMMIT"), 0);
    EXPECT_EQ(StoredCode(id), k.stored);
    EXPECT_EQ(logon.Fetch("SELECT CODE FROM T_TEXT WHERE ID = " + std::to_string(id)), k.fetched);
  }
  NlsLang unknown("AMERICAN_AMERICA.KLINGON");
  RawLogon refused(client);
  EXPECT_EQ(refused.logonResult, 12705);
}

// A STRING value ends with its NUL inside the bound length, else ORA-01480.
TEST_F(OracleRealServerTest, StringWithoutItsNulIsRefused) {
  const auto client = OracleAcquireClient();
  NlsLang lang(".WE8MSWIN1252");
  RawLogon logon(client);
  ASSERT_EQ(logon.logonResult, 0) << logon.Message();
  unsigned char full[8];
  std::memcpy(full, "ABCDEFGH", 8);
  EXPECT_EQ(logon.Run("INSERT INTO T_TEXT (ID, CODE) VALUES (1, :1)", full, 8), 1480);
  EXPECT_EQ(logon.Message(), "ORA-01480: trailing null missing from STR bind value");
  unsigned char roomy[9] = "ABCDEFGH";
  EXPECT_EQ(logon.Run("INSERT INTO T_TEXT (ID, CODE) VALUES (2, :1)", roomy, 9), 0) << logon.Message();
}

// The product sets the client character set before it loads the library,
// and binds every text with room for its NUL: an accented code at its full
// length arrives as it is, single and in an array.
TEST_F(OracleRealServerTest, FullLengthAccentedTextsArriveByteForByte) {
  NlsLang unset(nullptr);
  SQLConnection& c = Connect();
  char code[9] = "\xc9t\xe9-\xc0\xe7\x80Z";  // 8 characters, the column's length
  int32_t id = 1;
  {
    SQLInsert one(&c);
    one.AddTable("T_TEXT");
    one.SetInt("ID", &id);
    one.SetString("CODE", code, 8);
    one.Execute();
  }
  {
    SQLBatchInsert batch(&c);
    batch.AddTable("T_TEXT");
    batch.SetInt("ID", &id);
    batch.SetString("CODE", code, 8);
    for (id = 2; id <= 4; ++id) {
      code[7] = static_cast<char>('0' + id);
      batch.AddRow(3);
    }
    batch.Flush();
  }
  c.Commit();
  EXPECT_EQ(StoredCode(1), "\xc9t\xe9-\xc0\xe7\x80Z");
  EXPECT_EQ(StoredCode(4),
            "\xc9t\xe9-\xc0\xe7\x80"
            "4");
  char back[9] = {};
  SQLSelect sel(&c);
  sel.BindString("CODE", back, sizeof back);
  sel.AddTable("T_TEXT");
  sel.Where().Append("ID = 3");
  sel.Execute();
  ASSERT_TRUE(sel.Fetch());
  EXPECT_STREQ(back,
               "\xc9t\xe9-\xc0\xe7\x80"
               "3");
}

// An administrator's NLS_LANG wins only when it names code page 1252.
TEST_F(OracleRealServerTest, NlsLangOfAnotherCharacterSetIsRefusedBeforeTheLogon) {
  EXPECT_EQ(SQLOracleNlsLangRefusal(nullptr), "");
  EXPECT_EQ(SQLOracleNlsLangRefusal("GERMAN_GERMANY.we8mswin1252"), "");
  NlsLang lang("AMERICAN_AMERICA.AL32UTF8");
  try {
    Connect();
    FAIL() << "the connect should fail";
  } catch (const SQLException& e) {
    EXPECT_NE(std::string(e.what()).find("NLS_LANG is \"AMERICAN_AMERICA.AL32UTF8\": its character set must be "
                                         "WE8MSWIN1252"),
              std::string::npos)
        << e.what();
  }
}

// TRUNCATE is refused while an enabled foreign key of another table
// references the table's keys, whether or not a row refers to them, and
// whether or not the key is one the user can see (another schema's).
TEST_F(OracleRealServerTest, TruncateUnderAnEnabledForeignKeyIsRefused) {
  fixture->Exec("CREATE TABLE T_PARENT (ID NUMBER(10) PRIMARY KEY, UP NUMBER(10))");
  fixture->Exec("CREATE TABLE T_CHILD (ID NUMBER(10), PID NUMBER(10))");
  fixture->Exec(
      "INSERT INTO standin_constraints (constraint_name, table_name, constraint_type, r_constraint_name) VALUES "
      "('PK_PARENT', 'T_PARENT', 'P', NULL), ('FK_CHILD_PARENT', 'T_CHILD', 'R', 'PK_PARENT'), "
      "('FK_PARENT_UP', 'T_PARENT', 'R', 'PK_PARENT'), ('OTHER.FK_OTHER_PARENT', 'T_OTHER', 'R', 'PK_PARENT')");
  fixture->Exec("INSERT INTO T_PARENT (ID) VALUES (1), (2)");
  EXPECT_EQ(fixture->QueryInt("SELECT COUNT(*) FROM user_constraints"), 3);
  SQLConnection& c = Connect();
  struct Case {
    const char* before;           // run by the product's connection
    const char* beforeElsewhere;  // run by the other schema's owner
    const char* table;
    int32_t code;
  } cases[] = {
      {nullptr, nullptr, "T_PARENT", 2266},
      {nullptr, nullptr, "T_CHILD", 0},
      {"alter table T_CHILD disable constraint FK_CHILD_PARENT", nullptr, "T_PARENT", 2266},
      {nullptr, "UPDATE standin_constraints SET status = 'DISABLED' WHERE constraint_name = 'OTHER.FK_OTHER_PARENT'",
       "T_PARENT", 0},  // its own key does not count
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.table) + (k.before ? " after " + std::string(k.before) : ""));
    if (k.before) c.ExecuteText(k.before);
    if (k.beforeElsewhere) fixture->Exec(k.beforeElsewhere);
    try {
      c.ExecuteText(std::string("TRUNCATE TABLE ") + k.table + " DROP STORAGE");
      EXPECT_EQ(k.code, 0);
    } catch (const SQLException& e) {
      EXPECT_EQ(e.NativeCode(), k.code) << e.what();
      EXPECT_EQ(
          std::string(e.what()).rfind("ORA-02266: unique/primary keys in table referenced by enabled foreign keys", 0),
          0u)
          << e.what();
    }
  }
  EXPECT_EQ(fixture->QueryInt("SELECT COUNT(*) FROM T_PARENT"), 0);
}

// ENABLE validates the rows against the constraint's own parent: an orphan
// of another key of the same table fails that key only.
TEST_F(OracleRealServerTest, EnablingAForeignKeyReadsItsOwnParentOnly) {
  fixture->Exec("CREATE TABLE T_PARENT (ID NUMBER(10) PRIMARY KEY)");
  fixture->Exec("CREATE TABLE T_OTHER (ID NUMBER(10) PRIMARY KEY)");
  fixture->Exec(
      "CREATE TABLE T_CHILD (ID NUMBER(10), PID NUMBER(10) REFERENCES T_PARENT (ID), OID NUMBER(10) REFERENCES "
      "T_OTHER (ID))");
  fixture->Exec(
      "INSERT INTO standin_constraints (constraint_name, table_name, constraint_type, r_constraint_name, status) "
      "VALUES ('PK_PARENT', 'T_PARENT', 'P', NULL, 'ENABLED'), ('PK_OTHER', 'T_OTHER', 'P', NULL, 'ENABLED'), "
      "('FK_CHILD_PARENT', 'T_CHILD', 'R', 'PK_PARENT', 'DISABLED'), "
      "('FK_CHILD_OTHER', 'T_CHILD', 'R', 'PK_OTHER', 'DISABLED')");
  fixture->Exec("INSERT INTO T_PARENT (ID) VALUES (1)");
  fixture->Exec("INSERT INTO T_CHILD (ID, PID, OID) VALUES (1, 1, 99), (2, NULL, NULL)");
  SQLConnection& c = Connect();
  c.ExecuteText("alter table T_CHILD enable constraint FK_CHILD_PARENT");
  try {
    c.ExecuteText("alter table T_CHILD enable constraint FK_CHILD_OTHER");
    FAIL() << "the row without its T_OTHER row must fail the validation";
  } catch (const SQLException& e) {
    EXPECT_EQ(e.NativeCode(), 2298) << e.what();
  }
  EXPECT_EQ(fixture->QueryInt("SELECT COUNT(*) FROM user_constraints WHERE status = 'ENABLED' AND "
                              "validated = 'VALIDATED' AND constraint_name <> 'FK_CHILD_OTHER'"),
            3);
  fixture->Exec("INSERT INTO T_OTHER (ID) VALUES (99)");
  c.ExecuteText("alter table T_CHILD enable constraint FK_CHILD_OTHER");
  EXPECT_EQ(fixture->QueryInt("SELECT COUNT(*) FROM user_constraints WHERE validated = 'NOT VALIDATED'"), 0);
}

// Indexes go only into tablespaces that exist: USERS and XRV_INDEX unless
// the data source names others.
TEST_F(OracleRealServerTest, UnknownTablespaceIsRefused) {
  struct Case {
    const char* tablespaces;
    const char* name;
    int32_t code;
  } cases[] = {
      {nullptr, "XRV_INDEX", 0},
      {nullptr, "USERS", 0},
      {nullptr, "NO_SUCH", 959},
      {"Tablespaces=USERS\n", "XRV_INDEX", 959},
      {"Tablespaces=users idx_data\n", "IDX_DATA", 0},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TestOracleServer::Get().Configure(std::string("RealServer=yes\n") + (k.tablespaces ? k.tablespaces : ""));
    SQLConnection& c = Connect();
    const std::string index = "I_TEXT_" + std::to_string(++n);
    try {
      c.ExecuteText("create  index " + index + " on T_TEXT(CODE) tablespace " + k.name + " storage ( pctincrease 50 )");
      EXPECT_EQ(k.code, 0);
      EXPECT_EQ(fixture->QueryInt("SELECT COUNT(*) FROM user_indexes WHERE INDEX_NAME = '" + index + "'"), 1);
    } catch (const SQLException& e) {
      EXPECT_EQ(e.NativeCode(), k.code) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("ORA-00959: tablespace '" + std::string(k.name) + "' does not exist", 0),
                0u)
          << e.what();
    }
    connection.reset();
  }
}

TEST_F(OracleRealServerTest, LikeComparesCase) {
  SQLConnection& c = Connect();
  struct Case {
    const char* condition;
    int32_t rows;
  } cases[] = {
      {"'abc' LIKE 'A%'", 0}, {"'abc' LIKE 'a%'", 1}, {"'ABC' LIKE '%b%'", 0}, {"'a_c' LIKE 'a\\_c' ESCAPE '\\'", 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.condition);
    int32_t rows = -1;
    SQLSelect sel(&c);
    sel.BindInt("COUNT(*)", &rows, 0);
    sel.AddTable("Dual");
    sel.Where().Append(k.condition);
    sel.Execute();
    ASSERT_TRUE(sel.Fetch());
    EXPECT_EQ(rows, k.rows);
  }
}

// Without EXECUTE on DBMS_LOCK the package is a name SQL cannot see.
TEST_F(OracleRealServerTest, DbmsLockWithoutTheGrantIsAnInvalidIdentifier) {
  TestOracleServer::Get().Configure("RealServer=yes\nDbmsLock=not granted\n");
  const auto client = OracleAcquireClient();
  NlsLang lang(".WE8MSWIN1252");
  RawLogon logon(client);
  ASSERT_EQ(logon.logonResult, 0) << logon.Message();
  EXPECT_EQ(logon.Fetch("SELECT DBMS_LOCK.REQUEST(19340, 6, 0) FROM Dual"), "parse 904");
  EXPECT_EQ(logon.Message(), "ORA-00904: \"DBMS_LOCK\".\"REQUEST\": invalid identifier");
  TestOracleServer::Get().Configure("RealServer=yes\n");
  RawLogon granted(client);
  EXPECT_EQ(granted.Fetch("SELECT DBMS_LOCK.REQUEST(19340, 6, 0) FROM Dual"), "0");
}

}  // namespace

// A key is enforced by its index, named after it, and a NOT NULL by a
// constraint of type C: disabled, each lets the rows it would refuse in
// (the key's index gone unless KEEP INDEX); ENABLE validates every row.
TEST_F(OracleRealServerTest, DisabledKeysAndNotNullsAreOffUntilEnableValidatesThem) {
  fixture->Exec(
      "CREATE TABLE T_KEY (ID NUMBER(10), NAME VARCHAR2(8), CONSTRAINT SYS_C0000001 CHECK (ID IS NOT NULL OR "
      "standin_not_null(ID, 'SYS_C0000001', 'T_KEY', 'ID')))");
  fixture->Exec("CREATE UNIQUE INDEX PK_KEY ON T_KEY (ID)");
  fixture->Exec(
      "INSERT INTO standin_constraints (constraint_name, table_name, constraint_type, column_names) VALUES "
      "('PK_KEY', 'T_KEY', 'P', 'ID'), ('SYS_C0000001', 'T_KEY', 'C', 'ID')");
  SQLConnection& c = Connect();
  struct Case {
    const char* sql;
    int32_t code;        // the server's refusal, 0 when it runs
    const char* prefix;  // of the refusal's text
    int64_t indexes;     // PK_KEY in user_indexes afterwards
  } cases[] = {
      {"INSERT INTO T_KEY (ID, NAME) VALUES (1, 'a')", 0, "", 1},
      {"INSERT INTO T_KEY (ID, NAME) VALUES (1, 'b')", 1, "ORA-00001: unique constraint (PK_KEY) violated", 1},
      {"INSERT INTO T_KEY (ID, NAME) VALUES (NULL, 'n')", 1400, "ORA-01400: cannot insert NULL into (\"T_KEY\".\"ID\")",
       1},
      {"DROP INDEX PK_KEY", 2429, "ORA-02429: cannot drop index used for enforcement of unique/primary key", 1},
      {"alter table T_KEY disable constraint PK_KEY cascade ", 0, "", 0},
      {"INSERT INTO T_KEY (ID, NAME) VALUES (1, 'b')", 0, "", 0},
      {"alter table T_KEY enable constraint PK_KEY", 2437, "ORA-02437: cannot validate (PK_KEY) - primary key violated",
       0},
      {"DELETE FROM T_KEY WHERE NAME = 'b'", 0, "", 0},
      {"alter table T_KEY enable constraint PK_KEY", 0, "", 1},
      {"alter table T_KEY disable constraint PK_KEY keep index", 0, "", 1},
      {"INSERT INTO T_KEY (ID, NAME) VALUES (1, 'k')", 1, "ORA-00001", 1},  // the kept index is still unique
      {"DROP INDEX PK_KEY", 0, "", 0},
      {"alter table T_KEY enable constraint PK_KEY", 0, "", 1},
      {"alter table T_KEY disable constraint SYS_C0000001", 0, "", 1},
      {"INSERT INTO T_KEY (ID, NAME) VALUES (NULL, 'n')", 0, "", 1},
      {"alter table T_KEY enable constraint SYS_C0000001", 2296,
       "ORA-02296: cannot enable (SYS_C0000001) - null values found", 1},
      {"DELETE FROM T_KEY WHERE ID IS NULL", 0, "", 1},
      {"alter table T_KEY enable constraint SYS_C0000001", 0, "", 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    try {
      c.ExecuteText(k.sql);
      EXPECT_EQ(k.code, 0);
    } catch (const SQLException& e) {
      EXPECT_EQ(e.NativeCode(), k.code) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind(k.prefix, 0), 0u) << e.what();
    }
    c.Commit();
    EXPECT_EQ(fixture->QueryInt("SELECT COUNT(*) FROM user_indexes WHERE index_name = 'PK_KEY'"), k.indexes);
  }
  EXPECT_EQ(fixture->QueryInt("SELECT COUNT(*) FROM T_KEY"), 1);
  // Built again by ENABLE, the index is in the user's default tablespace.
  EXPECT_EQ(fixture->QueryInt("SELECT COUNT(*) FROM user_indexes WHERE index_name = 'PK_KEY' AND tablespace_name = "
                              "'USERS'"),
            1);
  EXPECT_EQ(fixture->QueryInt("SELECT COUNT(*) FROM user_constraints WHERE status = 'ENABLED' AND validated = "
                              "'VALIDATED' AND (constraint_type = 'P' OR (constraint_type = 'C' AND "
                              "search_condition = '\"ID\" IS NOT NULL'))"),
            2);
}
