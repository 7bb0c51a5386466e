// What a run does when its surroundings fail it, through the whole program
// (duvodu_testprogram via tests/e2e/convert.sh): a full log directory or log
// file system ends it before anything changes; a log that fills during the
// run ends it at that line with the last save point's files; the end of a
// conversion, interrupted at its key wait or killed during its clean-up,
// leaves nothing to resume.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "OldDb.h"
#include "ProgramRunner.h"
#include "WholeRuns.h"

namespace duvodu {

using duvodutest::OldDb;
using namespace duvodutest;
namespace fs = std::filesystem;

namespace {

const char* const kResumeFiles[] = {"execpoint.bin", "hash.bin", "uomtable.bin", "itemconv.bin", "resumeset.txt"};

// A small tmpfs over a folder for as long as it lives; Mounted() is false
// where this process may not mount (the test then skips).
class SmallFileSystem {
 public:
  explicit SmallFileSystem(std::string folder) : folder_(std::move(folder)) {
    fs::create_directories(folder_);
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=512k,mode=0700") == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool Mounted() const { return mounted_; }
  // Takes every free byte: a filler file, then the last page of `file`
  // (appended to until the system refuses).
  void Fill(const std::string& file = "") {
    Append(folder_ + "/filler");
    if (!file.empty()) Append(file);
  }
  void Free() { fs::remove(folder_ + "/filler"); }

 private:
  static void Append(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return;
    std::setvbuf(f, nullptr, _IONBF, 0);
    const char block[512] = {};
    while (std::fwrite(block, 1, sizeof block, f) == sizeof block) {
    }
    while (std::fwrite(block, 1, 1, f) == 1) {
    }
    std::fclose(f);
  }
  std::string folder_;
  bool mounted_ = false;
};

class RunFaults : public DuvoduProgram {
 protected:
  static void SetUpTestSuite() { db_ = new OldDb(OldDb::Sample("happy")); }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }

  Result Convert(std::vector<std::string> options, bool keep, std::vector<std::pair<std::string, std::string>> env = {},
                 const std::string& schema = "") {
    std::vector<std::string> args;
    if (keep) args.push_back("--keep");
    args.insert(args.end(), {schema.empty() ? db_->SchemaPath() : schema, work_});
    args.insert(args.end(), options.begin(), options.end());
    env.insert(env.begin(), {"KV_DUVODU", BinDir() + "/duvodu_testprogram"});  // the case's own comes after
    return RunConvert(args, work_, env);
  }
  std::string Logs() const { return work_ + "/logs/"; }
  std::string Target() const {
    return ReadFile(work_ + "/data/target.sqlite") + ReadFile(work_ + "/data/target.sequence.sqlite");
  }
  std::vector<std::string> ResumeFilesLeft() const {
    std::vector<std::string> left;
    for (const char* name : kResumeFiles)
      if (fs::exists(Logs() + name)) left.push_back(name);
    return left;
  }
  std::string Query(const std::string& sql) const { return QueryTarget(work_ + "/target.db", sql); }
  // The rows of a whole run of the test program's three steps, ids included.
  std::string Rows() const {
    return Query("SELECT CALENDARID, CODE FROM M_CALENDAR ORDER BY 1") +
           Query("SELECT SETUPCLASSID, CODE FROM M_SETUPCLASS ORDER BY 1") +
           Query("SELECT SETUPID, SETUPCLASSID FROM M_SETUP ORDER BY 1");
  }
  // A whole conversion on a fresh target: its rows.
  std::string WholeRun() {
    const Result r = Convert({}, false);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return Rows();
  }

  static OldDb* db_;
};
OldDb* RunFaults::db_ = nullptr;

// The log directory or the log file on a full file system: the run ends with
// 1 naming the place and the reason, and the target that held an earlier
// conversion keeps every byte.
TEST_F(RunFaults, AFullLogDirectoryOrLogFileEndsTheRunBeforeAnythingChanges) {
  const struct {
    const char* name;
    bool logDirectory;  // else the /LOG: file
  } cases[] = {{"log directory", true}, {"log file", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WholeRun();
    const std::string before = Target();
    const std::string place = c.logDirectory ? work_ + "/logs" : work_ + "/logfs";
    SmallFileSystem full(place);
    if (!full.Mounted()) GTEST_SKIP() << "this process may not mount a tmpfs";
    full.Fill();
    std::vector<std::pair<std::string, std::string>> env;
    if (!c.logDirectory) env.push_back({"KV_RUN_LOG", place + "/run.log"});
    const Result r = Convert({}, true, env);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const std::string said = r.out + r.err;
    EXPECT_NE(said.find(place), std::string::npos) << said;
    EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
    EXPECT_EQ(said.find("Truncate Tables"), std::string::npos) << said;
    EXPECT_TRUE(Target() == before) << "the target changed";
  }
}

// A log that fills during the run ends it at the line that was lost, with
// the files of the last save point (1: the second step saves none), from
// which /RESUME ends the conversion.
TEST_F(RunFaults, ALogThatFillsDuringTheRunEndsItThereWithTheLastSavePointsFiles) {
  const std::string reference = WholeRun();
  const std::string place = work_ + "/logfs";
  SmallFileSystem logs(place);
  if (!logs.Mounted()) GTEST_SKIP() << "this process may not mount a tmpfs";
  const std::string log = place + "/run.log";
  const pid_t shell = fork();
  if (shell == 0) {
    const Result r =
        Convert({}, false,
                {{"KV_RUN_LOG", log}, {"DUVODU_TEST_KILL_AT", "step:3:row:1"}, {"DUVODU_TEST_KILL_SIGNAL", "PAUSE"}});
    std::ofstream(work_ + "/result.txt") << r.exitCode << "\n" << r.out << r.err;
    _exit(0);
  }
  // The run's process, named by its lock, once it stopped at the point.
  pid_t run = 0;
  for (int i = 0; i < 600 && run == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string lock = ReadFile(Logs() + "duvodu.lock");
    const size_t at = lock.find("process ");
    if (at == std::string::npos) continue;
    const pid_t pid = std::stoi(lock.substr(at + 8));
    if (ReadFile("/proc/" + std::to_string(pid) + "/stat").find(") T ") != std::string::npos) run = pid;
  }
  ASSERT_NE(run, 0) << "the run did not stop at its point";
  logs.Fill(log);
  ::kill(run, SIGCONT);
  int status = 0;
  ::waitpid(shell, &status, 0);
  const std::string result = ReadFile(work_ + "/result.txt");
  EXPECT_EQ(result.substr(0, 2), "1\n") << result;
  EXPECT_NE(result.find("Error! The log file " + log + " cannot be written (No space left on device)."),
            std::string::npos)
      << result;
  EXPECT_EQ(result.find("Deleting unnecessary files"), std::string::npos) << result;
  EXPECT_EQ(ReadFile(Logs() + "execpoint.bin"), std::string("\x01\0\0\0", 4));
  logs.Free();
  const Result resumed = Convert({"/RESUME"}, true);
  ASSERT_EQ(resumed.exitCode, 0) << resumed.out << resumed.err;
  EXPECT_EQ(Rows(), reference);
  EXPECT_EQ(ResumeFilesLeft(), std::vector<std::string>{});
}

// A kill at each moment of the end's clean-up leaves a whole target and a
// set marked ended: /RESUME says so, removes what is left and changes
// nothing, with 0.
TEST_F(RunFaults, AKillDuringTheEndsCleanUpLeavesNothingToResume) {
  for (const char* point : {"end:ended", "end:removed:execpoint.bin", "end:removed:itemconv.bin",
                            "end:removed:uomtable.bin", "end:removed:hash.bin"}) {
    SCOPED_TRACE(point);
    const Result killed = Convert({}, false, {{"DUVODU_TEST_KILL_AT", point}});
    ASSERT_EQ(killed.exitCode, 128 + 9) << "the kill point was not reached\n" << killed.out << killed.err;
    const std::string whole = Target();
    const Result resumed = Convert({"/RESUME"}, true);
    EXPECT_EQ(resumed.exitCode, 0) << resumed.out << resumed.err;
    EXPECT_NE(resumed.out.find("had ended: nothing is resumed"), std::string::npos) << resumed.out;
    EXPECT_TRUE(Target() == whole) << "the resume changed the target";
    EXPECT_EQ(ResumeFilesLeft(), std::vector<std::string>{});
  }
}

// Interrupted at its closing key wait (a terminal, no /LOG:), a conversion
// that ended ends with 0 and says nothing of /RESUME.
TEST_F(RunFaults, AnInterruptionAtTheClosingKeyWaitEndsWithZero) {
  WholeRun();  // the target, its login and configuration
  const std::vector<std::string> login = Lines(ReadFile(work_ + "/login"));
  ASSERT_EQ(login.size(), 2u);
  const std::vector<std::string> argv = {BinDir() + "/duvodu_testprogram",
                                         db_->SchemaPath(),
                                         "/DSN:standin",
                                         "/USER:" + login[0],
                                         "/PSW:" + login[1],
                                         "/DB:target",
                                         "/DBTYPE:SQLSERVER"};
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::chdir(work_.c_str()) != 0) _exit(126);
    setenv("ODBCSYSINI", work_.c_str(), 1);
    setenv("ODBCINI", (work_ + "/odbc.ini").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (work_ + "/config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (work_ + "/config-common").c_str(), 1);
    ExecInChild(argv);
  }
  std::string shown;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (shown.find("Press any key") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{terminal, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<size_t>(n));
  }
  ASSERT_NE(shown.find("Press any key"), std::string::npos) << shown;
  ASSERT_EQ(::write(terminal, "\x03", 1), 1);  // Ctrl-C
  int status = 0;
  ::waitpid(pid, &status, 0);
  char buffer[4096];
  for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<size_t>(n));
  ::close(terminal);
  ASSERT_TRUE(WIFEXITED(status)) << shown;
  EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
  EXPECT_EQ(shown.find("/RESUME"), std::string::npos) << shown;
  EXPECT_EQ(ResumeFilesLeft(), std::vector<std::string>{});
}

// A run that cannot start says why: the system's reason on a second line,
// a descriptor shortage as such (not as a missing input), the limits of a
// path too long for the old engine, and a /RESUME with nothing to resume.
// Each refusal reaches standard error too, and the target keeps its bytes.
TEST_F(RunFaults, ARunThatCannotStartSaysWhy) {
  WholeRun();
  // The old database under a folder longer than the engine takes.
  const std::string deep = work_ + "/a-folder-name-longer-than-the-engine-takes";
  fs::create_directories(deep);
  for (const fs::directory_entry& e : fs::directory_iterator(db_->Folder()))
    fs::copy_file(e.path(), deep + "/" + e.path().filename().string());
  // duvodu under a limit of open files, started as from a shell (the
  // standard streams only); convert.sh itself runs without the limit.
  const std::string limited = work_ + "/limited.sh";
  std::ofstream(limited) << "#!/bin/bash\nfor fd in $(ls /proc/$$/fd); do [ \"$fd\" -gt 2 ] && eval \"exec $fd>&-\"; "
                            "done\nexec /usr/bin/prlimit --nofile=$DUVODU_NOFILE:$DUVODU_NOFILE "
                         << BinDir() << "/duvodu_testprogram \"$@\"\n";
  fs::permissions(limited, fs::perms::owner_all);
  const struct {
    std::string name;
    std::vector<std::string> options;
    std::vector<std::pair<std::string, std::string>> env;
    std::string schema;
    int code;
    std::vector<std::string> said;  // on standard error, each
  } cases[] = {
      {"5 files",
       {},
       {{"KV_DUVODU", limited}, {"DUVODU_NOFILE", "5"}},
       "",
       1,
       {"Error! Too many open files", "(RLIMIT_NOFILE, `ulimit -n`) is 5"}},
      {"8 files", {}, {{"KV_DUVODU", limited}, {"DUVODU_NOFILE", "8"}}, "", 1, {"(RLIMIT_NOFILE, `ulimit -n`) is 8"}},
      {"14 files",
       {},
       {{"KV_DUVODU", limited}, {"DUVODU_NOFILE", "14"}},
       "",
       1,
       {"(RLIMIT_NOFILE, `ulimit -n`) is 14"}},
      {"no schema file",
       {},
       {},
       work_ + "/none/ulvdb",
       1,
       {"Invalid schema file name (" + work_ +
        "/none/ulvdb.dbd). Use /? to display help.\nNo such file or directory.\n"}},
      {"path too long",
       {},
       {},
       deep + "/ulvdb",
       1,
       {"SYS ERR : -35 database path or file name too long",
        "The old database's path " + deep + "/ulvdb is too long for its engine: its folder has " +
            std::to_string(deep.size()) + " characters (at most 32)"}},
      {"nothing to resume",
       {"/RESUME"},
       {},
       "",
       255,
       {"Error! Hash table not restored.\nThere are no resume files in " + Logs() + ":"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = Target();
    const Result r = Convert(c.options, true, c.env, c.schema);
    EXPECT_EQ(r.exitCode, c.code) << r.out << r.err;
    for (const std::string& text : c.said) EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
    // The engine's report and every refusal are in the log as well.
    const std::string log = ReadFile(work_ + "/run.log");
    if (c.env.empty()) {
      for (const std::string& text : c.said) EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    }
    EXPECT_EQ(r.out.find("Invalid schema file name") != std::string::npos, c.name == "no schema file") << r.out;
    EXPECT_TRUE(Target() == before) << "the target changed";
  }
}

}  // namespace

}  // namespace duvodu
