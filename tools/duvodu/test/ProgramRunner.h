#pragma once
// Runs duvodu (or this test program acting as duvodu with the frame's test
// converters) in a child process, for the tests of the whole program: exit
// codes, console and log texts, kills and resumes.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "MainFileQuery.h"
#include "OldDb.h"
#include "SQLIndexList.h"
#include "TargetTables.h"

namespace duvodu {

namespace duvodutest {

struct Result {
  int exitCode = -1;  // 128 + signal when killed
  std::string out;
  std::string err;
};

inline std::string SourceRoot() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path().string();
}
inline std::string BinDir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }
// The build tree: the folder above bin/.
inline std::string BuildDir() { return std::filesystem::path(BinDir()).parent_path().string(); }
inline std::string SelfExe() { return std::filesystem::read_symlink("/proc/self/exe").string(); }
inline std::string ConvertScript() { return SourceRoot() + "/tests/e2e/convert.sh"; }

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string TempDir(const char* prefix = "/tmp/pgXXXXXX") {
  std::string t = prefix;
  if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
  return t;
}

// In a forked child: sets the extra environment and becomes argv; exits
// with 127 when argv cannot be started.
[[noreturn]] inline void ExecInChild(const std::vector<std::string>& argv,
                                     const std::vector<std::pair<std::string, std::string>>& env = {}) {
  for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

// A suite over one sample old database (Suite::kSample), made once for the
// suite, with a work folder per test made from Suite::kWorkPattern and
// removed unless the test failed.
template <class Suite>
class SampleSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db_ = new OldDb(OldDb::Sample(Suite::kSample)); }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }
  void SetUp() override { work_ = TempDir(Suite::kWorkPattern); }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(work_);
  }

  static inline OldDb* db_ = nullptr;
  std::string work_;
};

// Runs argv with the extra environment, standard input from /dev/null, and
// the outputs captured into files of the folder.
inline Result Run(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
                  const std::string& folder) {
  const std::string outPath = folder + "/child.out", errPath = folder + "/child.err";
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    ExecInChild(argv, env);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Result r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  return r;
}

// A configuration of its own in the folder (XDG folders), its log directory
// folder/logs/ (or `logDir`, left as it is); the variables that select it.
inline std::string OwnConfigurationFile(const std::string& folder) {
  return folder + "/config/Quillon/Vudurorir/Vudurorir.cfg";
}
inline std::vector<std::pair<std::string, std::string>> OwnConfiguration(const std::string& folder,
                                                                         const std::string& logDir = "") {
  std::filesystem::create_directories(folder + "/config/Quillon/Vudurorir");
  std::filesystem::create_directories(folder + "/config-common");
  if (logDir.empty()) std::filesystem::create_directories(folder + "/logs");
  std::ofstream(OwnConfigurationFile(folder))
      << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<configuration type=\"vudurorir\" version=\"6\">\n"
      << "<admindatabase server=\"\" servertype=\"\" user=\"\" password=\"\" database=\"\"/>\n"
      << "<language>ENU</language>\n<logdir>" << (logDir.empty() ? folder + "/logs/" : logDir)
      << "</logdir>\n</configuration>\n";
  return {{"XDG_CONFIG_HOME", folder + "/config"}, {"XDG_CONFIG_DIRS", folder + "/config-common"}};
}

// A query over a target's main file, read in process: one line per row,
// values joined by "|", NULL as "".
inline std::string QueryTarget(const std::string& mainFile, const std::string& sql) {
  std::string out;
  for (const duvodutest::Row& row : duvodutest::QueryMainFile(mainFile, sql)) {
    for (size_t i = 0; i < row.size(); ++i) out += (i ? "|" : "") + row[i].value_or("");
    out += '\n';
  }
  return out;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  return out;
}

// Every index of the built-in list exists for every target table, and every
// constraint is enabled.
inline void ExpectIndexesAndConstraintsOf(const std::string& mainFile) {
  std::set<std::string> present;
  for (const std::string& name :
       Lines(QueryTarget(mainFile, "SELECT UPPER(name) FROM sqlite_master WHERE type = 'index'")))
    present.insert(name);
  int expected = 0;
  for (const std::string& table : TargetTableList()) {
    const SQLIndexTable* t = SQLFindIndexTable(table);
    if (!t) continue;
    for (int i = 0; i < t->count; ++i, ++expected)
      EXPECT_EQ(present.count(t->first[i].name), 1u) << "index " << t->first[i].name << " of " << table;
  }
  EXPECT_GT(expected, 100);
  EXPECT_EQ(QueryTarget(mainFile, "SELECT COUNT(*) FROM standin_constraint_state WHERE enabled = 0"), "0\n");
  EXPECT_EQ(QueryTarget(mainFile, "SELECT COUNT(*) FROM standin_constraints WHERE status <> 'ENABLED'"), "0\n");
  // Every index where the schema put it: none built again outside XRV_INDEX.
  EXPECT_EQ(QueryTarget(mainFile, "SELECT COUNT(*) FROM standin_index_tablespaces"), "0\n");
}

}  // namespace duvodutest

}  // namespace duvodu
