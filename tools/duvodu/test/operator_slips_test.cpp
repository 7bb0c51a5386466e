// What an operator's slip must not turn into wrong data, through the whole
// program (duvodu_testprogram via tests/e2e/convert.sh): mistyped options,
// a second run on the same log directory, resume files of another
// conversion or edited, interruptions, files that are no regular files,
// planted links, and the password in the argument vector.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "OldDb.h"
#include "ProgramRunner.h"

namespace duvodu {

using duvodutest::OldDb;
using namespace duvodutest;
namespace fs = std::filesystem;

namespace {

class OperatorSlips : public SampleSuite<OperatorSlips> {
 public:
  static constexpr const char* kSample = "happy";
  static constexpr const char* kWorkPattern = "/tmp/osXXXXXX";

 protected:
  struct Run {
    Run(std::vector<std::string> o = {}, std::vector<std::pair<std::string, std::string>> e = {}, bool k = false)
        : options(std::move(o)), env(std::move(e)), keep(k) {}
    std::vector<std::string> options;
    std::vector<std::pair<std::string, std::string>> env;
    bool keep = false;
    bool oracle = false;
    std::string work;    // work_ when empty
    std::string schema;  // the sample's when empty
  };

  std::vector<std::string> Argv(const Run& run) const {
    std::vector<std::string> argv = {"/usr/bin/timeout", "120", "/bin/sh", ConvertScript()};
    if (run.oracle) argv.push_back("--oracle");
    if (run.keep) argv.push_back("--keep");
    argv.push_back(run.schema.empty() ? db_->SchemaPath() : run.schema);
    argv.push_back(run.work.empty() ? work_ : run.work);
    for (const std::string& o : run.options) argv.push_back(o);
    return argv;
  }
  std::vector<std::pair<std::string, std::string>> Env(const Run& run) const {
    auto env = run.env;
    env.push_back({"KV_DUVODU", BinDir() + "/duvodu_testprogram"});
    env.push_back({"KV_BUILD_DIR", BuildDir()});
    return env;
  }
  Result Convert(const Run& run) {
    const std::string work = run.work.empty() ? work_ : run.work;
    fs::create_directories(work);
    Result r = duvodutest::Run(Argv(run), Env(run), work);
    r.out = ReadFile(work + "/stdout.txt");
    return r;
  }
  // A run killed after save point 2's step committed: a target with rows
  // and a whole resume set at point 1.
  void KilledRun(const std::string& work = "", bool oracle = false) {
    Run run{{}, {{"DUVODU_TEST_KILL_AT", "step:3:after-commit"}}};
    run.work = work;
    run.oracle = oracle;
    ASSERT_EQ(Convert(run).exitCode, 128 + 9);
  }
  // Starts `run` (which stops itself at its kill point) in a child; returns
  // the child and the run's process once stopped, named by the lock in
  // `logs` (0 when it did not stop within a minute).
  std::pair<pid_t, pid_t> StartStopped(const Run& run, const std::string& logs) {
    const std::string work = (run.work.empty() ? work_ : run.work) + "/first";
    const pid_t shell = fork();
    if (shell == 0) {
      const Result ignored = duvodutest::Run(Argv(run), Env(run), work);
      _exit(ignored.exitCode);
    }
    fs::create_directories(work);
    for (int i = 0; i < 600; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const std::string lock = ReadFile(logs + "duvodu.lock");
      const size_t at = lock.find("process ");
      if (at == std::string::npos) continue;
      const pid_t pid = std::stoi(lock.substr(at + 8));
      if (ReadFile("/proc/" + std::to_string(pid) + "/stat").find(") T ") != std::string::npos) return {shell, pid};
    }
    return {shell, 0};
  }
  std::string Log(const std::string& work = "") const { return ReadFile((work.empty() ? work_ : work) + "/run.log"); }
  std::string Logs() const { return work_ + "/logs/"; }
  // The target's files and the resume files, byte for byte.
  std::string State() const {
    std::string state = ReadFile(work_ + "/data/target.sqlite") + ReadFile(work_ + "/data/target.sequence.sqlite");
    for (const char* name : {"execpoint.bin", "hash.bin", "resumeset.txt"}) state += ReadFile(Logs() + name);
    return state;
  }
  std::string Query(const std::string& sql) const { return QueryTarget(work_ + "/target.db", sql); }
  // The rows of a whole run of the three test steps.
  void ExpectWholeTarget() {
    EXPECT_EQ(Query("SELECT COUNT(*) FROM M_CALENDAR"), "2\n");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM M_SETUPCLASS"), "3\n");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM M_SETUP"), "5\n");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM M_SETUP s WHERE NOT EXISTS (SELECT 1 FROM M_SETUPCLASS c WHERE "
                    "c.SETUPCLASSID = s.SETUPCLASSID)"),
              "0\n");
    EXPECT_FALSE(fs::exists(Logs() + "execpoint.bin"));
    EXPECT_FALSE(fs::exists(Logs() + "resumeset.txt"));
  }
};

// A mistyped option ends the run before anything changes: a /RESUM must
// not start a fresh run over a resume set, a /SIS: must not convert no
// parameters with exit 0, a huge batch size must not exhaust memory.
TEST_F(OperatorSlips, UnknownOptionsAndHugeBatchSizesAreRefusedBeforeAnythingChanges) {
  KilledRun();
  const std::string before = State();
  const struct {
    const char* option;
    const char* named;
  } cases[] = {
      {"/RESUM", "Unknown option (/RESUM)"},
      {"/SIS:x", "Unknown option (/SIS:x)"},
      {"/BATCHSIZE:100001", "Invalid batch size (100001)"},
      {"/BATCHSIZE:100000000", "Invalid batch size (100000000)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const Result r = Convert({{c.option}, {}, true});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(c.named), std::string::npos) << r.out;
    EXPECT_TRUE(State() == before) << "the target or the resume files changed";
  }
  // The largest batch size and the known options still run, the schema path
  // (which starts with '/') and the switches of the connection included.
  const Result resumed = Convert({{"/RESUME", "/BATCHSIZE:100000", "/NOAUTOCOMMIT"}, {}, true});
  ASSERT_EQ(resumed.exitCode, 0) << resumed.out << resumed.err;
  ExpectWholeTarget();
}

// A second run while a first holds the log directory is refused with the
// first's name, and changes nothing; once the first is dead, its /RESUME
// goes on. The stopped first run also shows its argument vector: no password.
TEST_F(OperatorSlips, SecondRunOnTheLogDirectoryIsRefusedAndTheDeadHolderDoesNotBlock) {
  KilledRun();
  Run first{{"/RESUME"}, {{"DUVODU_TEST_KILL_AT", "step:3:row:2"}, {"DUVODU_TEST_KILL_SIGNAL", "STOP"}}, true};
  const auto [shell, holder] = StartStopped(first, Logs());
  ASSERT_NE(holder, 0) << "the first run did not stop";

  const std::string password = Lines(ReadFile(work_ + "/login")).at(1);
  const std::string cmdline = ReadFile("/proc/" + std::to_string(holder) + "/cmdline");
  EXPECT_NE(cmdline.find("/USER:"), std::string::npos);
  EXPECT_EQ(cmdline.find(password), std::string::npos) << "the password is readable in /proc/PID/cmdline";

  const std::string before = State();
  const Result second = Convert({{"/RESUME"}, {}, true});
  EXPECT_EQ(second.exitCode, 1) << second.out << second.err;
  EXPECT_NE(second.out.find("Another duvodu run is using the log directory"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("process " + std::to_string(holder) + ", started "), std::string::npos) << second.out;
  EXPECT_TRUE(State() == before) << "the second run changed the target or the resume files";

  ::kill(holder, SIGKILL);
  int status = 0;
  waitpid(shell, &status, 0);
  const Result resumed = Convert({{"/RESUME"}, {}, true});
  ASSERT_EQ(resumed.exitCode, 0) << resumed.out << resumed.err;
  ExpectWholeTarget();
}

// The target is marked for the whole run: a second run on it from another
// log directory is refused with the first's name before anything changes,
// on both stand-ins; the mark of a run killed outright blocks not its /RESUME.
TEST_F(OperatorSlips, SecondRunOnTheTargetFromAnotherLogDirectoryIsRefusedAndTheDeadMarkDoesNotBlock) {
  for (const bool oracle : {false, true}) {
    SCOPED_TRACE(oracle ? "Oracle" : "SQL Server");
    const std::string work = work_ + (oracle ? "/oracle" : "/sqlserver");
    const std::string logs = work + "/logs/";
    auto state = [&] {
      return ReadFile(work + "/data/target.sqlite") + ReadFile(work + "/data/target.sequence.sqlite");
    };
    KilledRun(work, oracle);
    Run first{{"/RESUME"}, {{"DUVODU_TEST_KILL_AT", "step:3:row:2"}, {"DUVODU_TEST_KILL_SIGNAL", "STOP"}}, true};
    first.work = work;
    first.oracle = oracle;
    const auto [shell, holder] = StartStopped(first, logs);
    ASSERT_NE(holder, 0) << "the first run did not stop";

    // The second run's log directory is another one: only the target's mark stops it.
    const std::string config = work + "/config/Quillon/Vudurorir/Vudurorir.cfg";
    const std::string ownConfig = ReadFile(config);
    std::string otherConfig = ownConfig;
    otherConfig.replace(otherConfig.find(logs), logs.size(), work + "/logs2/");
    std::ofstream(config, std::ios::trunc) << otherConfig;
    fs::create_directories(work + "/logs2");
    const std::string before = state();
    Run second{{}, {}, true};  // a fresh run: it would empty the target
    second.work = work;
    second.oracle = oracle;
    const Result refused = Convert(second);
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    EXPECT_NE(refused.out.find("Another duvodu run is using the target database (host "), std::string::npos)
        << refused.out;
    EXPECT_NE(refused.out.find(", process " + std::to_string(holder) + ", started "), std::string::npos) << refused.out;
    EXPECT_TRUE(state() == before) << "the second run changed the target";
    std::ofstream(config, std::ios::trunc) << ownConfig;

    ::kill(holder, SIGKILL);
    int status = 0;
    waitpid(shell, &status, 0);
    Run resume{{"/RESUME"}, {}, true};
    resume.work = work;
    resume.oracle = oracle;
    const Result resumed = Convert(resume);
    ASSERT_EQ(resumed.exitCode, 0) << resumed.out << resumed.err;
    EXPECT_EQ(QueryTarget(work + "/target.db", "SELECT COUNT(*) FROM M_SETUP"), "5\n");
  }
}

// A resume set belongs to its old database and its target, and to the
// point it saved: each slip ends with 255 before anything changes, and
// keeps the files.
TEST_F(OperatorSlips, ResumeSetOfAnotherConversionOrEditedIsRefusedAndKept) {
  KilledRun();
  const std::string copy = work_ + "/olddb";
  fs::copy(fs::path(db_->SchemaPath()).parent_path(), copy);
  const std::string otherSchema = copy + "/" + fs::path(db_->SchemaPath()).filename().string();
  const std::string oracleWork = work_ + "/ora";
  KilledRun(oracleWork, true);

  const auto expectRefused = [&](const Run& run, const std::string& work, const std::string& why) {
    const std::string before = ReadFile(work + "/data/target.sqlite") + ReadFile(work + "/logs/hash.bin") +
                               ReadFile(work + "/logs/execpoint.bin");
    const Result r = Convert(run);
    EXPECT_EQ(r.exitCode, 255) << r.out << r.err;
    EXPECT_NE(Log(work).find("cannot be used: " + why), std::string::npos) << Log(work);
    EXPECT_TRUE(before == ReadFile(work + "/data/target.sqlite") + ReadFile(work + "/logs/hash.bin") +
                              ReadFile(work + "/logs/execpoint.bin"));
  };
  {
    SCOPED_TRACE("another old database");
    Run run{{"/RESUME"}, {}, true};
    run.schema = otherSchema;
    expectRefused(run, work_, "they belong to another old database");
  }
  {
    SCOPED_TRACE("another target");
    for (const char* name : {"execpoint.bin", "hash.bin", "resumeset.txt"})
      fs::copy_file(Logs() + name, oracleWork + "/logs/" + name, fs::copy_options::overwrite_existing);
    Run run{{"/RESUME"}, {}, true};
    run.oracle = true;
    run.work = oracleWork;
    expectRefused(run, oracleWork, "they belong to another DBMS");
  }
  {
    SCOPED_TRACE("execpoint.bin + 1");
    std::string point = ReadFile(Logs() + "execpoint.bin");
    ASSERT_EQ(point.size(), 4u);
    ++point[0];
    std::ofstream(Logs() + "execpoint.bin", std::ios::binary) << point;
    expectRefused({{"/RESUME"}, {}, true}, work_, "execpoint.bin holds 2, saved as 1");
  }
  {
    SCOPED_TRACE("no record of the conversion");
    fs::remove(oracleWork + "/logs/resumeset.txt");
    Run run{{"/RESUME"}, {}, true};
    run.oracle = true;
    run.work = oracleWork;
    expectRefused(run, oracleWork, "the record of their conversion");
  }
}

// The set holds the checksum of each file as this run wrote it (not read
// back): a file changed since is refused. A set of the earlier format, with
// FNV-1a over bytes, still resumes.
TEST_F(OperatorSlips, ResumeSetChecksumsGuardTheFilesAndTheEarlierFormatStillResumes) {
  KilledRun();
  const std::string hash = ReadFile(Logs() + "hash.bin");
  ASSERT_FALSE(hash.empty());
  {
    SCOPED_TRACE("hash.bin changed");
    std::string changed = hash;
    changed[changed.size() / 2] ^= 1;
    std::ofstream(Logs() + "hash.bin", std::ios::binary) << changed;
    const Result r = Convert({{"/RESUME"}, {}, true});
    EXPECT_EQ(r.exitCode, 255) << r.out << r.err;
    EXPECT_NE(Log().find("cannot be used: hash.bin does not match its checksum"), std::string::npos) << Log();
    std::ofstream(Logs() + "hash.bin", std::ios::binary) << hash;
  }
  {
    SCOPED_TRACE("version 1");
    const auto bytesChecksum = [](const std::string& path) {
      if (!fs::exists(path)) return std::string("none");
      uint64_t h = 14695981039346656037ull;
      for (unsigned char c : ReadFile(path)) h = (h ^ c) * 1099511628211ull;
      char text[17];
      std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
      return std::string(text);
    };
    std::string set;
    for (const std::string& line : Lines(ReadFile(Logs() + "resumeset.txt"))) {
      const std::string key = line.substr(0, line.find(' '));
      if (line == "duvodu resume set 2")
        set += "duvodu resume set 1\n";
      else if (key == "dictionary")
        set += "dictionary " + bytesChecksum(db_->SchemaPath() + ".dbd") + "\n";
      else if (key == "hash.bin" || key == "uomtable.bin" || key == "itemconv.bin")
        set += key + " " + bytesChecksum(Logs() + key) + "\n";
      else
        set += line + "\n";
    }
    std::ofstream(Logs() + "resumeset.txt") << set;
    const Result r = Convert({{"/RESUME"}, {}, true});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err << Log();
    EXPECT_EQ(QueryTarget(work_ + "/target.db", "SELECT COUNT(*) FROM M_SETUP"), "5\n");
  }
}

// SIGINT and SIGTERM end the run with the point on disk named, exit 1, and
// nothing more saved: /RESUME then ends with the rows of a whole run.
TEST_F(OperatorSlips, InterruptedRunsNameTheirPointAndResumeToAWholeTarget) {
  const struct {
    const char* point;
    const char* signal;
    int onDisk;
  } cases[] = {
      {"step:2:row:1", "INT", 1},
      {"save:2:after:hash.bin", "TERM", 1},
      {"step:3:after-commit", "TERM", 1},
      {"quantity:loaded", "INT", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.point) + " " + c.signal);
    const Result r = Convert({{}, {{"DUVODU_TEST_KILL_AT", c.point}, {"DUVODU_TEST_KILL_SIGNAL", c.signal}}});
    const std::string line = "\nInterrupted: /RESUME goes on from execution point " + std::to_string(c.onDisk) + "\n";
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    EXPECT_NE(Log().find(line), std::string::npos) << Log();
    const Result resumed = Convert({{"/RESUME"}, {}, true});
    ASSERT_EQ(resumed.exitCode, 0) << resumed.out << resumed.err;
    ExpectWholeTarget();
  }
}

// A FIFO in place of the log file, the system parameters file or an old
// data file is refused at once instead of blocking the run.
TEST_F(OperatorSlips, FifosInPlaceOfFilesAreRefusedAtOnce) {
  const std::string copy = work_ + "/olddb";
  fs::copy(fs::path(db_->SchemaPath()).parent_path(), copy);
  // Every data file a FIFO: whichever the run opens first.
  const std::string stem = fs::path(db_->SchemaPath()).filename().string() + ".d";
  std::vector<std::string> dataFiles;
  for (const auto& entry : fs::directory_iterator(copy)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(stem, 0) == 0 && name != stem + "bd") dataFiles.push_back(entry.path().string());
  }
  ASSERT_FALSE(dataFiles.empty());
  const std::string fifoSys = work_ + "/ulvar.sys";
  ASSERT_EQ(mkfifo(fifoSys.c_str(), 0600), 0);

  // The log: convert.sh names work/run.log, made a FIFO on a kept target.
  ASSERT_EQ(Convert({{"/BATCHSIZE:0"}}).exitCode, 1);
  fs::remove(work_ + "/run.log");
  ASSERT_EQ(mkfifo((work_ + "/run.log").c_str(), 0600), 0);
  Result r = Convert({{}, {}, true});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("run.log is not a regular file."), std::string::npos) << r.out;
  fs::remove(work_ + "/run.log");

  r = Convert({{"/SYS:" + fifoSys}, {}, true});
  EXPECT_EQ(r.exitCode, 255) << r.out << r.err;
  EXPECT_NE(r.out.find("Invalid system parameters file name (" + fifoSys + ")"), std::string::npos) << r.out;

  for (const std::string& dataFile : dataFiles) {
    fs::remove(dataFile);
    ASSERT_EQ(mkfifo(dataFile.c_str(), 0600), 0);
  }
  Run run{{}, {}, true};
  run.schema = copy + "/" + fs::path(db_->SchemaPath()).filename().string();
  r = Convert(run);
  EXPECT_NE(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.exitCode, 124) << "the run blocked on the FIFO";
}

// A link planted under a temporary's name in the log directory is neither
// followed nor removed; the resume files the run writes are its owner's only.
TEST_F(OperatorSlips, PlantedLinkInTheLogDirectoryIsLeftAlone) {
  KilledRun();
  for (const auto& entry : fs::directory_iterator(Logs())) {
    const std::string name = entry.path().filename().string();
    if (name != "execpoint.bin" && name != "hash.bin" && name != "resumeset.txt") continue;
    EXPECT_EQ(fs::status(entry.path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << name;
  }
  const std::string outside = work_ + "/outside.txt";
  std::ofstream(outside) << "not the run's";
  fs::create_symlink(outside, Logs() + "hash.bin.tmp");
  const Result r = Convert({{"/RESUME"}, {}, true});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(Log().find("Error! Hash table not saved"), std::string::npos) << Log();
  EXPECT_EQ(ReadFile(outside), "not the run's");
  EXPECT_TRUE(fs::is_symlink(Logs() + "hash.bin.tmp"));
  EXPECT_EQ(fs::read_symlink(Logs() + "hash.bin.tmp"), outside);
}

// A failed run closes its statements and connection before the process
// ends, on both stand-ins: exit 1 and no report of the memory checkers.
// An allocation that fails is named, through the same handler.
TEST_F(OperatorSlips, FailedRunsEndWithOneAndAClosedConnectionOnBothStandIns) {
  for (const bool oracle : {false, true}) {
    SCOPED_TRACE(oracle ? "Oracle" : "SQL Server");
    Run run{{}, {{"DUVODU_TEST_THROW", "1"}}};
    run.oracle = oracle;
    Result r = Convert(run);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(r.err.find("double free"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;

    run.env = {{"DUVODU_TEST_THROW", "alloc"}};
    r = Convert(run);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Out of memory: an allocation failed while converting step 3 (TestSetups)"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  }
}

}  // namespace

}  // namespace duvodu
