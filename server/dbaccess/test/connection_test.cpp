// Connection options, logon, vendor check, session settings and the registry.
#include <map>
#include <vector>

#include "KvSeam.h"
#include "RecordingFixture.h"
#include "SQLException.h"

namespace {

// One command line plus configuration and the options that must come out of it. When error is set,
// the expected fields are not looked at.
struct OptionCase {
  const char* name;
  std::vector<const char*> args;
  std::map<std::string, std::string> config;
  // Expected, or the error text.
  SQLDbms dbms;
  const char* user;
  const char* password;
  const char* dataSource;
  const char* database;
  // The message number as text, or null when the options must resolve. The test converts it and
  // compares with the full message.
  const char* error;
};

// The rows fix the order of precedence: an option on the command line beats the configuration, and
// a given database selects SQL Server when no type is named. A configured user counts for SQL
// Server only; on Oracle it stays empty.
const OptionCase kOptionCases[] = {
    {"NothingGiven", {}, {}, SQLDbms::Oracle, "", "", "", "", nullptr},
    {"DatabaseSelectsSqlServer",
     {"/DB:sched", "/USER:u", "/PSW:p", "/DSN:d"},
     {},
     SQLDbms::SqlServer,
     "u",
     "p",
     "d",
     "sched",
     nullptr},
    {"Oracle8ContainsOracle", {"/dbtype:oracle8", "/user:u"}, {}, SQLDbms::Oracle, "u", "", "", "", nullptr},
    {"SqlServerInAnyCase", {"/DbType:sqlserver"}, {}, SQLDbms::SqlServer, "", "", "", "", nullptr},
    {"UnknownType", {"/DBTYPE:DB2"}, {}, SQLDbms::Oracle, "", "", "", "", "226014"},
    {"ServerFromConfiguration",
     {"/USER:u"},
     {{"admindatabase/@server", "cfgdsn"}},
     SQLDbms::Oracle,
     "u",
     "",
     "cfgdsn",
     "",
     nullptr},
    {"SqlServerUserFromConfiguration",
     {"/DB:x"},
     {{"admindatabase/@user", "cfguser"}},
     SQLDbms::SqlServer,
     "cfguser",
     "",
     "",
     "x",
     nullptr},
    {"OracleUserNotFromConfiguration",
     {},
     {{"admindatabase/@user", "cfguser"}},
     SQLDbms::Oracle,
     "",
     "",
     "",
     "",
     nullptr},
    {"ServerTypeAndDatabaseFromConfiguration",
     {},
     {{"admindatabase/@servertype", "SQLSERVER"}, {"admindatabase/@database", "cfgdb"}},
     SQLDbms::SqlServer,
     "",
     "",
     "",
     "cfgdb",
     nullptr},
    {"OptionsWinOverConfiguration",
     {"/DBTYPE:ORACLE", "/DSN:d", "/PSW:p"},
     {{"admindatabase/@servertype", "SQLSERVER"}, {"admindatabase/@server", "c"}, {"admindatabase/@password", "cp"}},
     SQLDbms::Oracle,
     "",
     "p",
     "d",
     "",
     nullptr},
    {"PasswordFromConfigurationNotUserName",
     {"/USER:u"},
     {{"admindatabase/@password", "cfgpw"}},
     SQLDbms::Oracle,
     "u",
     "cfgpw",
     "",
     "",
     nullptr},
    {"EmptyPasswordStaysEmpty", {"/USER:u", "/PSW:"}, {}, SQLDbms::Oracle, "u", "", "", "", nullptr},
};

// GoogleTest finds this by argument lookup and prints the case name in a failure instead of the
// raw bytes of the struct.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class OptionTest : public RecordingTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionTest, Resolves) {
  const OptionCase& c = GetParam();
  // The config hook reads the fixture's map at the time of the lookup, so the map must be filled
  // before the options are resolved.
  config = c.config;
  // The first entry stands for the program name, as in main; the options follow from index 1.
  std::vector<const char*> argv = {"duvodu"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  if (c.error) {
    try {
      SQLResolveConnectionOptions(static_cast<int>(argv.size()), argv.data());
      FAIL() << "expected message " << c.error;
    } catch (const SQLException& e) {
      EXPECT_EQ(std::string(e.what()), kvseam::Message(std::atoi(c.error)));
      // The refusal comes from the option parser and no server was involved, so there is no native
      // error code.
      EXPECT_EQ(e.NativeCode(), 0);
    }
    return;
  }
  SQLConnectionOptions o = SQLResolveConnectionOptions(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(o.dbms, c.dbms);
  EXPECT_EQ(o.user, c.user);
  EXPECT_EQ(o.password, c.password);
  EXPECT_EQ(o.dataSource, c.dataSource);
  EXPECT_EQ(o.database, c.database);
}

INSTANTIATE_TEST_SUITE_P(Options, OptionTest, ::testing::ValuesIn(kOptionCases),
                         [](const ::testing::TestParamInfo<OptionCase>& i) { return std::string(i.param.name); });

TEST_F(RecordingTest, EmptyArgumentsAreRefusedBeforeAnyLogon) {
  struct {
    const char* user;
    const char* password;
    const char* dsn;
    const char* text;
  } cases[] = {
      {"", "p", "d", "Invalid USERNAME: length must be greater than 0"},
      {"u", "", "d", "Invalid PASSWORD: length must be greater than 0"},
      {"u", "p", "", "Invalid DATASOURCE: length must be greater than 0"},
  };
  // Each case leaves exactly one argument empty, so the text shows which check refused it.
  for (const auto& c : cases) {
    SQLConnection cn(false, SQLDbms::Oracle, false);
    try {
      cn.Connect(c.user, c.password, c.dsn, "");
      FAIL() << c.text;
    } catch (const SQLException& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
    EXPECT_FALSE(cn.Connected());
  }
  // Counted after all three cases: none of them may get as far as the server.
  EXPECT_EQ(server->Count("Logon"), 0u);
}

// With nothing given, the type falls back to Oracle and the user stays empty, so the attempt ends
// at the check for an empty user name.
TEST_F(RecordingTest, NoOptionsAndNoConfigurationFailsForTheUserOnOracle) {
  const char* argv[] = {"duvodu"};
  SQLConnection cn(true, SQLDbms::Oracle, false);
  try {
    cn.ConnectFromCommandLine(1, argv);
    FAIL();
  } catch (const SQLException& e) {
    EXPECT_STREQ(e.what(), "Invalid USERNAME: length must be greater than 0");
  }
  EXPECT_EQ(cn.Dbms(), SQLDbms::Oracle);
}

TEST_F(RecordingTest, PasswordAppearsInNoLogOrErrorText) {
  server->FailNext("Logon", 18456, "Login failed for user 'planner'.");
  const char* argv[] = {"C:\\bin\\duvodu.exe", "/DB:sched", "/USER:planner", "/PSW:hunter2", "/DSN:d"};
  SQLConnection cn(true, SQLDbms::Oracle, false);
  std::string error;
  try {
    cn.ConnectFromCommandLine(5, argv);
  } catch (const SQLException& e) {
    error = e.what();
  }
  // The whole text is compared: the program's own message first, then the server's text on a new
  // line.
  EXPECT_EQ(error, kvseam::Message(226007) + "\nLogin failed for user 'planner'.");
  EXPECT_EQ(error.find("hunter2"), std::string::npos);
  EXPECT_EQ(log.find("hunter2"), std::string::npos);
  EXPECT_EQ(console.find("hunter2"), std::string::npos);
  // Shows that the console did receive output, so the search for the password above did not merely
  // pass over an empty string.
  EXPECT_NE(console.find(kvseam::Message(226003)), std::string::npos);
  // Goes through the text of each recorded call, the Logon included, where the program name is
  // found below.
  for (const auto& c : server->calls) EXPECT_EQ(c.text.find("hunter2"), std::string::npos) << c.op;
  // The program name the server is told: the last part of the path.
  ASSERT_EQ(server->Count("Logon"), 1u);
  EXPECT_NE(server->TextsOf("Logon")[0].find("app=duvodu.exe"), std::string::npos);
  // A failed logon must leave no trace: neither a connected state nor an entry in the registry.
  EXPECT_FALSE(cn.Connected());
  EXPECT_FALSE(cn.IsRegistered());
}

TEST_F(RecordingTest, VendorCheckTrimsAndIgnoresCase) {
  // The name is padded with two blanks at the end, which must not make the comparison fail. It is
  // set before Connect because the vendor is checked while connecting.
  server->dbmsName = "Microsoft SQL Server  ";
  SQLConnection& cn = Connect(SQLDbms::SqlServer);
  EXPECT_EQ(cn.VendorVerified(), 1);
}

TEST_F(RecordingTest, OtherVendorIsRefusedAndItsSessionClosed) {
  server->dbmsName = "PostgreSQL";
  SQLConnection cn(true, SQLDbms::SqlServer, false);
  try {
    cn.Connect("u", "p", "d", "db");
    FAIL();
  } catch (const SQLException& e) {
    EXPECT_STREQ(e.what(), "DBMS Vendor not supported.");
    EXPECT_EQ(e.NativeCode(), 0);
  }
  EXPECT_FALSE(cn.Connected());
  EXPECT_FALSE(cn.IsRegistered());
  // The vendor is only known after the logon, so a session is already open when it is refused. It
  // has to be closed, and exactly once.
  EXPECT_EQ(server->Count("Disconnect"), 1u);
}

TEST_F(RecordingTest, SessionSettingsOfEachDbms) {
  Connect(SQLDbms::Oracle);
  std::vector<std::string> oracle;
  // Oracle's settings are prepared statements, and only those of the main connection are gathered.
  // The SQL Server ones below run directly and are gathered from all connections.
  for (const auto& c : MainCalls("Prepare")) oracle.push_back(c.text);
  EXPECT_EQ(oracle, (std::vector<std::string>{"ALTER SESSION SET NLS_NUMERIC_CHARACTERS='.,'",
                                              "ALTER SESSION SET NLS_DATE_FORMAT='DD/MM/YYYY HH24:MI:SS'",
                                              "ALTER SESSION SET NLS_SORT=BINARY"}));
  connection.reset();
  // Without this, the at(0) lookups below could find calls of the Oracle round.
  server->calls.clear();
  Connect(SQLDbms::SqlServer);
  std::vector<std::string> sqlServer;
  for (const auto& c : server->calls)
    if (c.op == "ExecuteDirect") sqlServer.push_back(c.text);
  // Main and child, each with both settings.
  EXPECT_EQ(sqlServer, (std::vector<std::string>{"SET LOCK_TIMEOUT 2000", "SET ANSI_PADDING OFF",
                                                 "SET LOCK_TIMEOUT 2000", "SET ANSI_PADDING OFF"}));
  EXPECT_EQ(server->CallsOf("SetIsolation").at(0).text, "2");
  EXPECT_EQ(server->CallsOf("SetAutoCommit").at(0).text, "off");
}

TEST_F(RecordingTest, SameDatabaseSharesTheChildAndHandsOnTheCurrentRole) {
  auto first = std::make_unique<SQLConnection>(true, SQLDbms::Oracle, false);
  first->Connect("u", "p", "d", "");
  SQLConnection second(true, SQLDbms::Oracle, false);
  second.Connect("u", "p", "d", "");
  EXPECT_EQ(second.Child(), first->Child());
  EXPECT_EQ(SQLConnection::RegistryCount(), 2u);
  EXPECT_EQ(SQLConnection::Current(), &second);
  SQLConnection::Current();
  // Destroy the first; the second keeps the shared child working.
  first.reset();
  EXPECT_EQ(SQLConnection::RegistryCount(), 1u);
  server->Exec("INSERT INTO seq.M_SEQUENCE VALUES ('T', 5)");
  SQLId id;
  second.Child()->NextId(id, "T", 1);
  // The sequence row was created with 5, and the stored number is itself the next id, so the first
  // request returns 5 and not 6.
  EXPECT_EQ(id.value, 5);
}

TEST_F(RecordingTest, DestroyingTheCurrentConnectionMakesAnotherCurrent) {
  // Connected first, so that it is in the registry when the inner connection takes over as current
  // and is then destroyed at the end of the block.
  SQLConnection other(false, SQLDbms::Oracle, false);
  other.Connect("u", "p", "d", "");
  {
    SQLConnection current(true, SQLDbms::Oracle, false);
    current.Connect("u", "p", "d", "");
    EXPECT_EQ(SQLConnection::Current(), &current);
  }
  EXPECT_EQ(SQLConnection::Current(), &other);
}

TEST_F(RecordingTest, AutocommitAnswersOfEachDbms) {
  SQLConnection& ora = Connect(SQLDbms::Oracle);
  ora.SetAutoCommit(true);
  // Taken after autocommit is switched on, so a commit sent by the switch itself would not count
  // against the check.
  size_t commits = server->Count("Commit");
  // Under autocommit neither DBMS sends a commit to the server, but the answers differ: true on
  // Oracle, false on SQL Server. Callers that test the result depend on this.
  EXPECT_TRUE(ora.Commit());
  EXPECT_EQ(server->Count("Commit"), commits);
  connection.reset();
  SQLConnection& mss = Connect(SQLDbms::SqlServer);
  mss.SetAutoCommit(true);
  commits = server->Count("Commit");
  EXPECT_FALSE(mss.Commit());
  EXPECT_EQ(server->Count("Commit"), commits);
  mss.SetAutoCommit(false);
  connection.reset();
  // Back in manual mode, the connection rolls back open work when it is destroyed. The last
  // Disconnect recorded is the one of the reset just above.
  EXPECT_EQ(server->CallsOf("Disconnect").back().text, "rollback");
}

TEST_F(RecordingTest, FailedOracleLogOffIsReported) {
  SQLConnection& cn = Connect(SQLDbms::Oracle);
  server->FailNext("Disconnect", 3114, "not connected");
  try {
    cn.Close();
    FAIL();
  } catch (const SQLException& e) {
    // The text is the program's message alone; the server's own words are not appended here,
    // unlike at a failed logon.
    EXPECT_EQ(std::string(e.what()), kvseam::Message(226009));
  }
}

TEST_F(RecordingTest, OracleCommitRefusalIsAnError) {
  SQLConnection& cn = Connect(SQLDbms::Oracle);
  server->FailNext("Commit", 1013, "ORA-01013: user requested cancel");
  try {
    cn.Commit();
    FAIL();
  } catch (const SQLException& e) {
    EXPECT_STREQ(e.what(), "ORA-01013: user requested cancelCommit Error");
    // A commit the server refuses throws and keeps the native code. This differs from the plain
    // false that SQL Server gives under autocommit.
    EXPECT_EQ(e.NativeCode(), 1013);
  }
}

TEST_F(RecordingTest, ServerTimeFailureIsAnErrorNotZero) {
  SQLConnection& cn = Connect(SQLDbms::SqlServer);
  // With m_dummy empty the query for the time has no row to return. The result must be an
  // exception, because a time of 0 would pass for NULL in SQLDate.
  server->Exec("DELETE FROM m_dummy");
  EXPECT_THROW(SQLServerTime(&cn), SQLException);
}

TEST_F(RecordingTest, OfferedHelpersValidateNames) {
  SQLConnection& cn = Connect(SQLDbms::Oracle);
  server->recordOnly = true;
  // The first name holds a semicolon and blanks, the password below a double quote, which would
  // end a quoted identifier. Both are refused with an SQLException, as is the closing bracket in
  // the database name further down.
  EXPECT_THROW(cn.CreateOracleUser("x; drop table t", "pw", "users", "temp", false), SQLException);
  EXPECT_THROW(cn.CreateOracleUser("scott", "p\"w", "users", "temp", false), SQLException);
  server->FailNext("Prepare", 1920, "ORA-01920: user name conflicts", 1);
  try {
    cn.CreateOracleUser("scott", "tiger", "users", "temp", true);
    FAIL();
  } catch (const SQLException& e) {
    EXPECT_STREQ(e.what(), "ORA-01920: user name conflicts");
  }
  // The password is part of the request that failed, so the log is searched for it after the
  // error.
  EXPECT_EQ(log.find("tiger"), std::string::npos);
  EXPECT_THROW(cn.CreateSqlServerDatabase("a]b", false, {}), SQLException);
}

}  // namespace
