// The duvodu program itself: usage and early refusals, the log file that
// cannot be opened, the connection from the configuration, the key waits
// and a resume whose connect fails (whole runs: sample_runs_test.cpp).
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <thread>

#include "KVCOREScrambler.h"
#include "OldDb.h"
#include "EndToEnd.h"
#include "ProgramRunner.h"
#include "WholeRuns.h"

namespace duvodu {

using duvodutest::OldDb;
using namespace duvodutest;

namespace {

// Several cases compare this with the whole console output, so wording, spelling and column
// spacing must match the program's text to the character.
const char* const kUsage =
    "USAGE : <Executable Name> <Network Database Schema> <system parameters file> [Options]\n"
    "Option list:\n"
    " <Ulv IV - Schema version>          - Ulvar IV DB Schema file.\n"
    " /SYS:<Ulv IV - System Params>      - Ulvar IV ulvar.sys.\n"
    " /DSN:<datasource name>             - The Data Source Name.\n"
    " /USER:<user name>                  - The Database User Name.\n"
    " /PSW:<user password>               - The Database User Passwork.\n"
    " /DB:<Database Name>                - The Database to Log On (SQLServer only).\n"
    " /BATCHSIZE:<batch size>            - Batch size for database batching. [1000]\n"
    " /NOAUTOCOMMIT                      - Autocommit of SQL requests.\n"
    " /RESUME                            - Resuming of revise procedure after crash.\n"
    " /DBTYPE:<ORACLE/SQLSERVER>         - Output database type. [ORACLE]\n"
    " /SYSONLY                           - Duvodu only the Ulvar IV ulvar.sys \n"
    "                                      given with the /SYS: parameter.\n";

std::string Duvodu() { return BinDir() + "/duvodu"; }
// The environment convert.sh gives duvodu for a work folder it prepared.
std::vector<std::pair<std::string, std::string>> TargetEnv(const std::string& work) {
  // The ODBC and XDG variables point into the work folder, so that data sources and configuration
  // are taken from there and not from the machine the test runs on. The client library comes from
  // the build folder.
  return {{"ODBCSYSINI", work},
          {"ODBCINI", work + "/odbc.ini"},
          {"KV_OCI7_STANDIN_CONFIG", work + "/oracle.ini"},
          {"KV_ORACLE_CLIENT_LIBRARY", BuildDir() + "/lib/libkvoci7standin.so"},
          {"XDG_CONFIG_HOME", work + "/config"},
          {"XDG_CONFIG_DIRS", work + "/config-common"}};
}

// A work folder with a fresh target and configuration (the run itself is
// refused at once by its batch size).
void PrepareWork(const OldDb& db, const std::string& work, bool oracle = false) {
  // The script prepares the folder before duvodu refuses the batch size, so exit code 1 is the
  // expected outcome here. A failed ASSERT leaves only this helper, not the test that called it.
  std::vector<std::string> args;
  if (oracle) args.push_back("--oracle");
  args.insert(args.end(), {db.SchemaPath(), work, "/BATCHSIZE:0"});
  ASSERT_EQ(RunConvert(args, work).exitCode, 1);
}

std::pair<std::string, std::string> Login(const std::string& work) {
  const std::string text = ReadFile(work + "/login");
  const size_t nl = text.find('\n');
  // The first line is the user and the second the password. For \"u\\npw\\n\" nl is 1 and the next
  // line end is at 4, so the password starts at 2 and has 4 - 1 - 1 = 2 characters.
  return {text.substr(0, nl), text.substr(nl + 1, text.find('\n', nl + 1) - nl - 1)};
}

// Each run here must end with 1 before any database is needed. As the exit code is the same for
// all, the console text tells the refusals apart.
TEST_F(DuvoduProgram, UsageAndEarlyRefusals) {
  const auto env = OwnConfiguration(work_);
  std::filesystem::create_directories(work_ + "/bad");
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // program starts.
  std::ofstream(work_ + "/bad/ulvdb.dbd") << "not a dictionary";
  // Here a folder bears the name of the schema file: the path exists but is not a regular file,
  // which gives the extra line with the system's reason.
  std::filesystem::create_directories(work_ + "/folder/ulvdb.dbd");
  struct Case {
    std::vector<std::string> args;
    std::string out;  // the whole console, or a part of it when `part`
    bool part;
  };
  // A question mark anywhere in the first argument asks for the usage, as in d?b. The batch size
  // is refused both for a number out of range and for a text that is no number.
  const Case cases[] = {
      {{}, kUsage, false},
      {{"db"}, kUsage, false},
      {{"/?", "x"}, kUsage, false},
      {{"d?b", "x", "/LOG:" + work_ + "/never.log"}, kUsage, false},
      {{work_ + "/x", "y", "/BATCHSIZE:0"}, "/BATCHSIZE: needs a number from 1 to 100000", true},
      {{work_ + "/x", "y", "/BATCHSIZE:abc"}, "/BATCHSIZE: needs a number from 1 to 100000", true},
      {{work_ + "/nosuch/x", "y"},
       "Invalid schema file name (" + work_ + "/nosuch/x.dbd). Use /? to display help.\n",
       true},
      // No regular file: the system's reason as it stands.
      {{work_ + "/folder/ulvdb", "y"},
       "Invalid schema file name (" + work_ + "/folder/ulvdb.dbd). Use /? to display help.\nInvalid argument.\n",
       true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {Duvodu()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Result r = duvodutest::Run(argv, env, work_);
    EXPECT_EQ(r.exitCode, 1) << argv.size();
    if (c.part)
      EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    else
      EXPECT_EQ(r.out, c.out);
  }
  // The d?b case named this log file. The usage must come before the log is opened, so the file
  // may not exist.
  EXPECT_FALSE(std::filesystem::exists(work_ + "/never.log"));
  // A dictionary the record layer refuses ends the run with 1 and its report.
  const Result r = duvodutest::Run({Duvodu(), work_ + "/bad/ulvdb", "y"}, env, work_);
  EXPECT_EQ(r.exitCode, 1);
  // The report may come on either stream, so both are searched.
  EXPECT_NE((r.out + r.err).find("ulvdb"), std::string::npos) << r.out << r.err;
}

TEST_F(DuvoduProgram, LogDirectoryOfAFirstRun) {
  namespace fs = std::filesystem;
  // A plain file stands where a directory is needed, once as the parent of the log directory and
  // once as the log directory itself.
  std::ofstream(work_ + "/plain") << "a file";
  const std::string file = OwnConfigurationFile(work_);
  const std::string change = ".\nSet logdir in " + file + " to a directory that you can write.\n";
  struct Case {
    std::string logDir;
    std::string out;  // after the banner; empty: the run went on to the schema check
  } cases[] = {
      {work_ + "/new/logs/", ""},
      {work_ + "/plain/logs",
       "Cannot create the log directory " + work_ + "/plain/logs (at " + work_ + "/plain): Not a directory" + change},
      {work_ + "/plain", "Cannot create the log directory " + work_ + "/plain: Not a directory" + change},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logDir);
    // The schema does not exist in any of the cases, so the runs all end with 1. Getting as far as
    // the schema message shows that the log directory was accepted.
    const Result r = duvodutest::Run({Duvodu(), work_ + "/nosuch/x", "y"}, OwnConfiguration(work_, c.logDir), work_);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.find("cannot be opened"), std::string::npos) << r.out << r.err;
    if (!c.out.empty()) {
      EXPECT_NE(r.out.find("Start Time: "), std::string::npos) << r.out;
      // Compares the end of the output. The min keeps the start at 0 when the output is shorter
      // than the expected text; a plain subtraction would wrap around and make substr throw.
      EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), c.out.size())), c.out) << r.out;
      continue;
    }
    EXPECT_NE(r.out.find("Invalid schema file name"), std::string::npos) << r.out << r.err;
    // The resume files go there: the user's alone, the missing parent too.
    for (const std::string& dir : {work_ + "/new", work_ + "/new/logs"}) {
      ASSERT_TRUE(fs::is_directory(dir)) << dir;
      // Compares the whole mode, so any right for the group or others fails the test.
      EXPECT_EQ(fs::status(dir).permissions(), fs::perms::owner_all) << dir;
    }
  }
}

TEST_F(DuvoduProgram, SecondArgumentIsNotRead) {
  namespace fs = std::filesystem;
  fs::create_directories(work_ + "/sys");
  std::ofstream(work_ + "/sys/ulvar.sys") << "EPUCDL=1\n";
  // As a user types it: relative to the folder the run starts in.
  const std::string sys = fs::relative(work_ + "/sys/ulvar.sys").string();
  const std::string warning = "Warning: the second argument (" + sys +
                              ") is not read: its system parameters are not converted. Give the file as /SYS:" + sys +
                              " to convert them.\n";
  // The warning is due only when the second argument names an existing file that is not also given
  // as /SYS:. A dash or a folder passes without a word.
  struct Case {
    std::vector<std::string> args;
    bool warned;
  } cases[] = {
      {{sys}, true},
      {{sys, "/SYS:" + sys}, false},
      {{"-"}, false},
      {{fs::relative(work_ + "/sys").string()}, false},  // a folder
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {Duvodu(), work_ + "/nosuch/x"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Result r = duvodutest::Run(argv, OwnConfiguration(work_), work_);
    SCOPED_TRACE(c.args[0]);
    // Checks both directions: the warning must be there when due and absent otherwise.
    EXPECT_EQ(r.out.find(warning) != std::string::npos, c.warned) << r.out;
    // A warning only: the run goes on (here to the missing schema).
    EXPECT_NE(r.out.find("Invalid schema file name"), std::string::npos) << r.out;
    EXPECT_EQ(r.exitCode, 1);
  }
}

TEST_F(DuvoduProgram, LogFileThatCannotBeOpenedLeavesTheConsole) {
  const auto env = OwnConfiguration(work_);
  const Result r =
      duvodutest::Run({Duvodu(), work_ + "/nosuch/x", "y", "/LOG:" + work_ + "/no/dir/run.log"}, env, work_);
  // Searching backwards from position 0 can only match at the very start, so this asks that the
  // message is the first thing printed.
  EXPECT_EQ(r.out.rfind("Unable to open Log file: " + work_ + "/no/dir/run.log\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Initialising UV4 Components...\n"), std::string::npos);
  EXPECT_NE(r.out.find("Invalid schema file name"), std::string::npos);
  EXPECT_EQ(r.exitCode, 1);
}

TEST_F(DuvoduProgram, ResumeWhoseConnectFailsKeepsHashBin) {
  // The schema is a real one, so the run gets past the schema check and fails on the data source,
  // which does not exist.
  const OldDb db = OldDb::Sample("empty");
  const auto env = OwnConfiguration(work_);
  const std::string hash = work_ + "/logs/hash.bin";
  // The length is given because the bytes contain zeros: without it the string would end after the
  // first two.
  const std::string bytes("\x01\x02\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00\xff\xff\xff\xff", 16);
  std::ofstream(hash, std::ios::binary) << bytes;
  const Result r = duvodutest::Run({Duvodu(), db.SchemaPath(), "/RESUME", "/DSN:nosuch", "/USER:u", "/PSW:p",
                                    "/DBTYPE:SQLSERVER", "/LOG:" + work_ + "/run.log"},
                                   env, work_);
  EXPECT_EQ(r.exitCode, 1) << r.out;
  // The failed run had loaded nothing it could save, so the file on disk must stay as it was, byte
  // for byte, for the next attempt.
  EXPECT_EQ(ReadFile(hash), bytes);
  EXPECT_EQ(ReadFile(work_ + "/run.log").find("Hash table saved"), std::string::npos);
}

TEST_F(DuvoduProgram, FailedValidationWithThePasswordFromTheConfigurationDoesNotWait) {
  const OldDb db = OldDb::Sample("bad-dupuom");
  PrepareWork(db, work_);
  const auto [user, password] = Login(work_);
  // The password is scrambled with this key in the configuration, and the same key goes to the
  // program in its environment. The two must agree or the login fails before the validation.
  const std::string key(32, 'K');
  // Replaces the configuration file in the prepared folder, so PrepareWork and Login have to come
  // first. The command line below names no data source, user or password, which leaves this file
  // as the source of the connection.
  std::ofstream(work_ + "/config/Quillon/Vudurorir/Vudurorir.cfg")
      << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<configuration type=\"vudurorir\" version=\"6\">\n"
      << "<admindatabase server=\"standin\" servertype=\"SQLSERVER\" user=\"" << user << "\" password=\""
      << KvScramble(password, key) << "\" database=\"target\"/>\n"
      << "<language>ENU</language>\n<logdir>" << work_ << "/logs/</logdir>\n</configuration>\n";
  auto env = TargetEnv(work_);
  env.push_back({"KV_SCRAMBLE_CONFIG_KEY", key});
  const Result r = duvodutest::Run({Duvodu(), db.SchemaPath(), "x"}, env, work_);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  // Reaching the validation shows that the connection with the password from the file worked.
  EXPECT_NE(r.out.find("Validation phase..."), std::string::npos) << r.out << r.err;
  EXPECT_EQ(r.out.find("Press any key"), std::string::npos);
  // The plain password may not show up on the console.
  EXPECT_EQ(r.out.find(password), std::string::npos);
  EXPECT_EQ(r.err.find("SYS ERR"), std::string::npos) << r.err;
}

// Runs the program on a pseudo-terminal; returns the output and the exit
// code, after sending one key once "Press any key" appeared and the program
// was seen waiting.
std::pair<std::string, int> RunOnTerminal(const std::vector<std::string>& argv,
                                          const std::vector<std::pair<std::string, std::string>>& env, bool* waited) {
  int master = -1;
  // The child gets the pseudo-terminal as its standard input, output and error, so the program
  // takes itself to be on a terminal. The parent talks to it through master.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  // ExecInChild must not return, or the child would go on into the parent's loop.
  if (pid == 0) ExecInChild(argv, env);
  std::string out;
  *waited = false;
  bool sent = false;
  int status = 0;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    // The wait is limited to 200 ms so that the loop comes round to the checks below even while
    // the program is silent, as it is when it waits for the key.
    if (poll(&p, 1, 200) > 0) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) out.append(buffer, static_cast<size_t>(n));
      // The normal way out: once the program has ended and its side of the terminal is closed,
      // read gives 0 or, on Linux, an error.
      if (n <= 0) break;
    }
    // Searches all output so far, so a prompt split over two reads is found too.
    if (!sent && out.find("Press any key") != std::string::npos) {
      // Gives a program that prints the prompt without waiting the time to end. With WNOHANG
      // waitpid returns 0 only while the child still runs, so waited is true only for a program
      // that really stopped for the key.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      *waited = waitpid(pid, &status, WNOHANG) == 0;
      sent = true;
      // One key without a line end: a program that reads whole lines would not get it from the
      // terminal and would keep waiting.
      if (write(master, "k", 1) != 1) break;
    }
  }
  // If the call above already collected the child, this one fails and status keeps the value set
  // there.
  waitpid(pid, &status, 0);
  close(master);
  // A run ended by a signal gives 128 plus its number as in a shell, for example 137 for signal 9,
  // and so cannot be taken for success.
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

TEST_F(DuvoduProgram, OnATerminalTheFinishWaitsForOneKey) {
  const OldDb db = OldDb::Sample("empty");
  PrepareWork(db, work_);
  const auto [user, password] = Login(work_);
  const std::vector<std::string> argv = {BinDir() + "/duvodu_testprogram",
                                         db.SchemaPath(),
                                         "x",
                                         "/DSN:standin",
                                         "/USER:" + user,
                                         "/PSW:" + password,
                                         "/DB:target",
                                         "/DBTYPE:SQLSERVER"};
  // Without a terminal and without a log file the end does not wait.
  const Result plain = duvodutest::Run(argv, TargetEnv(work_), work_);
  EXPECT_EQ(plain.exitCode, 0) << plain.out << plain.err;
  EXPECT_NE(plain.out.find("Duvodu Time: "), std::string::npos);
  // The same arguments are used for both runs, so the wait in the second one comes from the
  // terminal alone.
  EXPECT_EQ(plain.out.find("Press any key"), std::string::npos);

  bool waited = false;
  const auto [out, code] = RunOnTerminal(argv, TargetEnv(work_), &waited);
  EXPECT_EQ(code, 0) << out;
  EXPECT_TRUE(waited) << out;
  EXPECT_NE(out.find("Duvodu Time: "), std::string::npos) << out;
}

}  // namespace

}  // namespace duvodu
