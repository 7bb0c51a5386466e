// The duvodu program itself: usage and early refusals, the log file that
// cannot be opened, the connection from the configuration, the key waits,
// a resume whose connect fails, and whole runs on both stand-ins.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <thread>

#include "KVCOREScrambler.h"
#include "OldDb.h"
#include "EndToEnd.h"
#include "ProgramRunner.h"

using duvodutest::OldDb;
using namespace programtest;

namespace {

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
  return {{"ODBCSYSINI", work},
          {"ODBCINI", work + "/odbc.ini"},
          {"KV_OCI7_STANDIN_CONFIG", work + "/oracle.ini"},
          {"KV_ORACLE_CLIENT_LIBRARY", BuildDir() + "/lib/libkvoci7standin.so"},
          {"XDG_CONFIG_HOME", work + "/config"},
          {"XDG_CONFIG_DIRS", work + "/config-common"}};
}

Result RunConvert(const std::vector<std::string>& args, const std::string& work,
                  std::vector<std::pair<std::string, std::string>> env = {}) {
  std::vector<std::string> argv = {"/bin/sh", ConvertScript()};
  argv.insert(argv.end(), args.begin(), args.end());
  env.push_back({"KV_BUILD_DIR", BuildDir()});
  Result r = programtest::Run(argv, env, work);
  r.out = ReadFile(work + "/stdout.txt");
  return r;
}

// A work folder with a fresh target and configuration (the run itself is
// refused at once by its batch size).
void PrepareWork(const OldDb& db, const std::string& work, bool oracle = false) {
  std::vector<std::string> args;
  if (oracle) args.push_back("--oracle");
  args.insert(args.end(), {db.SchemaPath(), work, "/BATCHSIZE:0"});
  ASSERT_EQ(RunConvert(args, work).exitCode, 1);
}

std::pair<std::string, std::string> Login(const std::string& work) {
  const std::string text = ReadFile(work + "/login");
  const size_t nl = text.find('\n');
  return {text.substr(0, nl), text.substr(nl + 1, text.find('\n', nl + 1) - nl - 1)};
}

class DuvoduProgram : public ::testing::Test {
 protected:
  void SetUp() override { work_ = TempDir("/tmp/dpXXXXXX"); }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(work_);
  }
  std::string work_;
};

TEST_F(DuvoduProgram, UsageAndEarlyRefusals) {
  const auto env = OwnConfiguration(work_);
  std::filesystem::create_directories(work_ + "/bad");
  std::ofstream(work_ + "/bad/ulvdb.dbd") << "not a dictionary";
  struct Case {
    std::vector<std::string> args;
    std::string out;  // the whole console, or a part of it when `part`
    bool part;
  };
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
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {Duvodu()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Result r = programtest::Run(argv, env, work_);
    EXPECT_EQ(r.exitCode, 1) << argv.size();
    if (c.part)
      EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    else
      EXPECT_EQ(r.out, c.out);
  }
  EXPECT_FALSE(std::filesystem::exists(work_ + "/never.log"));
  // A dictionary the record layer refuses ends the run with 1 and its report.
  const Result r = programtest::Run({Duvodu(), work_ + "/bad/ulvdb", "y"}, env, work_);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE((r.out + r.err).find("ulvdb"), std::string::npos) << r.out << r.err;
}

TEST_F(DuvoduProgram, LogDirectoryOfAFirstRun) {
  namespace fs = std::filesystem;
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
    const Result r = programtest::Run({Duvodu(), work_ + "/nosuch/x", "y"}, OwnConfiguration(work_, c.logDir), work_);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.find("cannot be opened"), std::string::npos) << r.out << r.err;
    if (!c.out.empty()) {
      EXPECT_NE(r.out.find("Start Time: "), std::string::npos) << r.out;
      EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), c.out.size())), c.out) << r.out;
      continue;
    }
    EXPECT_NE(r.out.find("Invalid schema file name"), std::string::npos) << r.out << r.err;
    // The resume files go there: the user's alone, the missing parent too.
    for (const std::string& dir : {work_ + "/new", work_ + "/new/logs"}) {
      ASSERT_TRUE(fs::is_directory(dir)) << dir;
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
    const Result r = programtest::Run(argv, OwnConfiguration(work_), work_);
    SCOPED_TRACE(c.args[0]);
    EXPECT_EQ(r.out.find(warning) != std::string::npos, c.warned) << r.out;
    // A warning only: the run goes on (here to the missing schema).
    EXPECT_NE(r.out.find("Invalid schema file name"), std::string::npos) << r.out;
    EXPECT_EQ(r.exitCode, 1);
  }
}

TEST_F(DuvoduProgram, LogFileThatCannotBeOpenedLeavesTheConsole) {
  const auto env = OwnConfiguration(work_);
  const Result r =
      programtest::Run({Duvodu(), work_ + "/nosuch/x", "y", "/LOG:" + work_ + "/no/dir/run.log"}, env, work_);
  EXPECT_EQ(r.out.rfind("Unable to open Log file: " + work_ + "/no/dir/run.log\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Initialising UV4 Components...\n"), std::string::npos);
  EXPECT_NE(r.out.find("Invalid schema file name"), std::string::npos);
  EXPECT_EQ(r.exitCode, 1);
}

TEST_F(DuvoduProgram, ResumeWhoseConnectFailsKeepsHashBin) {
  const OldDb db = OldDb::Sample("empty");
  const auto env = OwnConfiguration(work_);
  const std::string hash = work_ + "/logs/hash.bin";
  const std::string bytes("\x01\x02\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00\xff\xff\xff\xff", 16);
  std::ofstream(hash, std::ios::binary) << bytes;
  const Result r = programtest::Run({Duvodu(), db.SchemaPath(), "/RESUME", "/DSN:nosuch", "/USER:u", "/PSW:p",
                                     "/DBTYPE:SQLSERVER", "/LOG:" + work_ + "/run.log"},
                                    env, work_);
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_EQ(ReadFile(hash), bytes);
  EXPECT_EQ(ReadFile(work_ + "/run.log").find("Hash table saved"), std::string::npos);
}

TEST_F(DuvoduProgram, FailedValidationWithThePasswordFromTheConfigurationDoesNotWait) {
  const OldDb db = OldDb::Sample("bad-dupuom");
  PrepareWork(db, work_);
  const auto [user, password] = Login(work_);
  const std::string key(32, 'K');
  std::ofstream(work_ + "/config/Quillon/Vudurorir/Vudurorir.cfg")
      << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<configuration type=\"vudurorir\" version=\"6\">\n"
      << "<admindatabase server=\"standin\" servertype=\"SQLSERVER\" user=\"" << user << "\" password=\""
      << KvScramble(password, key) << "\" database=\"target\"/>\n"
      << "<language>ENU</language>\n<logdir>" << work_ << "/logs/</logdir>\n</configuration>\n";
  auto env = TargetEnv(work_);
  env.push_back({"KV_SCRAMBLE_CONFIG_KEY", key});
  const Result r = programtest::Run({Duvodu(), db.SchemaPath(), "x"}, env, work_);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Validation phase..."), std::string::npos) << r.out << r.err;
  EXPECT_EQ(r.out.find("Press any key"), std::string::npos);
  EXPECT_EQ(r.out.find(password), std::string::npos);
  EXPECT_EQ(r.err.find("SYS ERR"), std::string::npos) << r.err;
}

// Runs the program on a pseudo-terminal; returns the output and the exit
// code, after sending one key once "Press any key" appeared and the program
// was seen waiting.
std::pair<std::string, int> RunOnTerminal(const std::vector<std::string>& argv,
                                          const std::vector<std::pair<std::string, std::string>>& env, bool* waited) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  std::string out;
  *waited = false;
  bool sent = false;
  int status = 0;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 200) > 0) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) out.append(buffer, static_cast<size_t>(n));
      if (n <= 0) break;
    }
    if (!sent && out.find("Press any key") != std::string::npos) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      *waited = waitpid(pid, &status, WNOHANG) == 0;
      sent = true;
      if (write(master, "k", 1) != 1) break;
    }
  }
  waitpid(pid, &status, 0);
  close(master);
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
  const Result plain = programtest::Run(argv, TargetEnv(work_), work_);
  EXPECT_EQ(plain.exitCode, 0) << plain.out << plain.err;
  EXPECT_NE(plain.out.find("Duvodu Time: "), std::string::npos);
  EXPECT_EQ(plain.out.find("Press any key"), std::string::npos);

  bool waited = false;
  const auto [out, code] = RunOnTerminal(argv, TargetEnv(work_), &waited);
  EXPECT_EQ(code, 0) << out;
  EXPECT_TRUE(waited) << out;
  EXPECT_NE(out.find("Duvodu Time: "), std::string::npos) << out;
}

// The arguments of convert.sh for a whole run of a sample with its ulvar.sys.
std::vector<std::string> SampleArgs(const OldDb& db, const std::string& work, bool oracle) {
  std::vector<std::string> args;
  if (oracle) args.push_back("--oracle");
  args.insert(args.end(), {db.SchemaPath(), work, "/SYS:" + db.Folder() + "/ulvar.sys"});
  return args;
}

// The product's steps on the happy sample, on each stand-in: a whole run
// (every summary in step order, the rows happy must give, no dangling
// reference), then a run killed while the indexes are created and its
// /RESUME, which ends with the same rows.
class DuvoduFlavours : public DuvoduProgram, public ::testing::WithParamInterface<bool> {};
class DuvoduAltRouting : public DuvoduProgram, public ::testing::WithParamInterface<bool> {};

TEST_P(DuvoduFlavours, RunAndResumeLeaveIndexesAndConstraintsInPlace) {
  const bool oracle = GetParam();
  const OldDb db = OldDb::Sample("happy");
  std::vector<std::string> args = SampleArgs(db, work_, oracle);
  const Result fresh = RunConvert(args, work_);
  ASSERT_EQ(fresh.exitCode, 0) << fresh.out << fresh.err;
  const std::string log = ReadFile(work_ + "/run.log");
  EXPECT_NE(log.find("Processing DBUNT\t\t-"), std::string::npos) << log;
  EXPECT_NE(fresh.out.find("Processing DBUNT (  0%)\b\b\b\b\b"), std::string::npos) << fresh.out;
  ExpectWholeRun(log, work_ + "/target.db");
  ExpectHappySummaries(log);
  ExpectRowsOf("happy-expected.rows", work_ + "/target.db");
  const auto whole = duvodutest::TargetSnapshot::Read(work_ + "/target.db");

  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    const std::string main = work_ + "/target.db";
    EXPECT_NE(QueryTarget(main, "SELECT COUNT(*) FROM M_UOM"), "0\n");
    ExpectIndexesAndConstraintsOf(main);
  };
  check("after the run");

  std::vector<std::pair<std::string, std::string>> kill = {{"KV_DUVODU", BinDir() + "/duvodu_killable"},
                                                           {"DUVODU_TEST_KILL_AT", "finish:indexes"}};
  args.insert(args.begin() + (oracle ? 1 : 0), "--keep");
  EXPECT_EQ(RunConvert(args, work_, kill).exitCode, 128 + 9);
  args.push_back("/RESUME");
  const Result resumed = RunConvert(args, work_);
  ASSERT_EQ(resumed.exitCode, 0) << resumed.out << resumed.err;
  const std::string resumeLog = ReadFile(work_ + "/run.log");
  const size_t start = resumeLog.find("\nResume mode detected!!!\n\n");
  ASSERT_NE(start, std::string::npos) << resumeLog;
  const std::string tail = resumeLog.substr(start);
  size_t at = 0;
  for (const char* text :
       {"...loading \"SQL Id - Torvel address\" matching table.  Please wait...\n\n", "(Resume) Truncate Tables took",
        "...loading UOM table.  Please wait...Done.\n\n", "Deleting unnecessary files...Done\n", "\nDuvodu Time: "}) {
    const size_t found = tail.find(text, at);
    EXPECT_NE(found, std::string::npos) << text << "\n" << tail;
    if (found != std::string::npos) at = found;
  }
  check("after the resume");
  EXPECT_EQ(whole.Diff(duvodutest::TargetSnapshot::Read(work_ + "/target.db")), "");
}

// altrouting: happy and the line items of a process with alternate routings,
// which go to the import files.
TEST_P(DuvoduAltRouting, ConvertsWithTheImportFiles) {
  const bool oracle = GetParam();
  const OldDb db = OldDb::Sample("altrouting");
  const Result r = RunConvert(SampleArgs(db, work_, oracle), work_);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string log = ReadFile(work_ + "/run.log");
  ExpectWholeRun(log, work_ + "/target.db");
  ExpectRowsOf("altrouting-expected.rows", work_ + "/target.db", false);
  ExpectAltRoutingImportFiles(work_);
}

// The samples again in the shapes an old database may take otherwise than
// ours: the record types read for their address only (class resets,
// workshifts, list links, block setups, step links) without any field;
// related record types in one data file; records stored in the reverse of
// their set order; deleted slots; timestamped records and sets; a short
// reference partner record. Each gives the rows of the sample itself, ids mapped
// through the rows they name (and the very ids where slot order is kept).
struct ShapeRun {
  const char* sample;
  bool sameIds;
  bool oracle;
};
class DuvoduShapes : public DuvoduProgram, public ::testing::WithParamInterface<ShapeRun> {};

TEST_P(DuvoduShapes, ConvertToTheRowsOfTheSample) {
  const ShapeRun& p = GetParam();
  const std::string plain = std::string(p.sample).substr(0, std::string(p.sample).find(':'));
  const bool happy = plain == "happy";
  const OldDb db = OldDb::Sample(p.sample);
  const Result r = RunConvert(SampleArgs(db, work_, p.oracle), work_);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string log = ReadFile(work_ + "/run.log");
  ExpectWholeRun(log, work_ + "/target.db");
  if (happy) ExpectHappySummaries(log);
  if (!happy && p.sameIds) ExpectAltRoutingImportFiles(work_);
  if (p.sameIds) ExpectRowsOf(plain + "-expected.rows", work_ + "/target.db", happy);
  // Values the Parts take from slot order: the blocks' running codes and the
  // teams' running numbers, the first supplier cross reference as default,
  // the first of a repeated resource setup.
  duvodutest::SnapshotOptions options;
  if (!p.sameIds)
    options.ignoredColumns = {"M_OPERATIONBLOCK.CODE", "M_HSTWORKTEAM.TEAMNUMBER", "M_CROSSREFSUP.DEFAULTSUPPLIER",
                              "M_RSCSETUP.FOLLOWUPDATE"};
  const auto shaped = duvodutest::TargetSnapshot::Read(work_ + "/target.db", options);

  const OldDb sample = OldDb::Sample(plain);
  const std::string work = TempDir("/tmp/dpXXXXXX");
  const Result again = RunConvert(SampleArgs(sample, work, p.oracle), work);
  ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_EQ(duvodutest::TargetSnapshot::Read(work + "/target.db", options).Diff(shaped, 400), "");
  if (!HasFailure()) std::filesystem::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(
    StandIns, DuvoduShapes,
    ::testing::Values(ShapeRun{"happy:fieldless", true, false}, ShapeRun{"happy:fieldless", true, true},
                      ShapeRun{"altrouting:fieldless", true, false}, ShapeRun{"altrouting:fieldless", true, true},
                      ShapeRun{"happy:sharedfiles", true, false}, ShapeRun{"happy:reverseslots", false, false},
                      ShapeRun{"happy:deletedslots", true, true}, ShapeRun{"happy:timestamped", true, false},
                      ShapeRun{"happy:shorttexts", true, false},
                      ShapeRun{"altrouting:fieldless,sharedfiles,reverseslots,deletedslots,timestamped", false, true}),
    [](const auto& info) {
      std::string name;
      for (const char* c = info.param.sample; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name + (info.param.oracle ? "_Oracle" : "_SqlServer");
    });

INSTANTIATE_TEST_SUITE_P(StandIns, DuvoduAltRouting, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Oracle" : "SqlServer"); });

INSTANTIATE_TEST_SUITE_P(StandIns, DuvoduFlavours, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Oracle" : "SqlServer"); });

}  // namespace
