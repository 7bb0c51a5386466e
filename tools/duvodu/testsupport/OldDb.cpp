#include "OldDb.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "tdd_records.h"

namespace duvodutest {

namespace {

std::string DriverScript() { return (std::filesystem::path(__FILE__).parent_path() / "make_olddb.py").string(); }

// Runs argv without a shell, output to log; the exit status.
int Run(const std::vector<std::string>& args, const std::string& log) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (freopen(log.c_str(), "w", stdout) && freopen(log.c_str(), "a", stderr)) execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

OldDb OldDb::Sample(const std::string& name) { return Generate(name, std::string()); }

OldDb OldDb::FromPython(const std::string& sample, const std::string& body) { return Generate(sample, body); }

OldDb OldDb::Generate(const std::string& sample, const std::string& body) {
  char tmpl[] = "/tmp/xxXXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("OldDb: cannot make a temporary folder");
  OldDb db{std::string(tmpl)};
  // The generator's own files stay outside the database folder.
  const std::string work = db.folder_ + ".work";
  std::filesystem::create_directory(work);
  std::vector<std::string> args = {"python3", DriverScript(), KV_OLDSCHEMA_DIR, KV_LEGACYGEN, sample, db.folder_};
  if (!body.empty()) {
    std::ofstream(work + "/body.py") << body << "\n";
    args.push_back(work + "/body.py");
  }
  const std::string log = work + "/log.txt";
  const int status = Run(args, log);
  const std::string output = ReadText(log);
  std::error_code ignored;
  std::filesystem::remove_all(work, ignored);
  if (status != 0) throw std::runtime_error("OldDb: generating '" + sample + "' failed:\n" + output);
  return db;
}

OldDb::OldDb(OldDb&& other) noexcept : folder_(std::move(other.folder_)) { other.folder_.clear(); }

OldDb& OldDb::operator=(OldDb&& other) noexcept {
  if (this != &other) {
    this->~OldDb();
    folder_ = std::move(other.folder_);
    other.folder_.clear();
  }
  return *this;
}

OldDb::~OldDb() {
  if (folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string OldDb::SchemaPath() const { return folder_ + "/ulvdb"; }

// The engine reads the activity file's folder once per process: one folder
// for every database the process opens, removed at exit.
const std::string& ActivityFolder() {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/xxXXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("OldDb: cannot make a temporary folder");
    static std::string made;
    made = tmpl;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return made + "/";
  }();
  return folder;
}

OldDb::OpenDatabase::OpenDatabase(const OldDb& db) {
  setenv("DBTAF", ActivityFolder().c_str(), 1);
  tdd_init();
  const int status = tdd_open(db.SchemaPath().c_str(), 0);
  if (status != 0) {
    tdd_close();
    throw std::runtime_error("OldDb: tdd_open of " + db.SchemaPath() + " failed with status " +
                             std::to_string(tdd_last_status()));
  }
}

OldDb::OpenDatabase::~OpenDatabase() {
  tdd_free_locks();
  tdd_close();
}

}  // namespace duvodutest
