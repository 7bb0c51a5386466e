#include "OldDb.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "tdd_records.h"

namespace duvodu {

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

// What a generated database depends on besides its sample and body: the
// generator's and the old schema's sources, read once per process.
const std::string& GeneratorSources() {
  static const std::string text = [] {
    namespace fs = std::filesystem;
    std::vector<fs::path> files{DriverScript()};
    for (const fs::path& root : {fs::path(KV_LEGACYGEN).parent_path(), fs::path(KV_OLDSCHEMA_DIR)}) {
      for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& p = entry.path();
        const std::string folder = p.parent_path().filename().string();
        if (entry.is_regular_file() && (p.extension() == ".py" || p.extension() == ".json") && folder != "test" &&
            folder != "__pycache__")
          files.push_back(p);
      }
    }
    std::sort(files.begin(), files.end());
    std::string all;
    for (const auto& f : files) all += f.string() + '\0' + ReadText(f.string()) + '\0';
    return all;
  }();
  return text;
}

// Generating takes a Python start and about half a second, and ctest runs
// each test in a process of its own: each database is generated once into the
// build tree under a name made from the sources, the sample and the body, and
// every OldDb is a copy of it.
std::string Prepared(const std::string& sample, const std::string& body) {
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016zx",
                std::hash<std::string>()(GeneratorSources() + '\0' + sample + '\0' + body));
  const std::string folder = std::string(KV_OLDDB_CACHE) + "/" + hash;
  if (std::filesystem::exists(folder)) return folder;
  std::filesystem::create_directories(KV_OLDDB_CACHE);
  // Made beside and renamed into place, so that a parallel test never sees half of it.
  std::string made = folder + "-XXXXXX";
  if (!mkdtemp(made.data())) throw std::runtime_error("OldDb: cannot make " + made);
  const std::string work = made + ".work";
  std::filesystem::create_directory(work);
  std::vector<std::string> args = {"python3", DriverScript(), KV_OLDSCHEMA_DIR, KV_LEGACYGEN, sample, made};
  if (!body.empty()) {
    std::ofstream(work + "/body.py") << body << "\n";
    args.push_back(work + "/body.py");
  }
  const std::string log = work + "/log.txt";
  const int status = Run(args, log);
  const std::string output = ReadText(log);
  std::error_code ignored;
  std::filesystem::remove_all(work, ignored);
  if (status != 0) {
    std::filesystem::remove_all(made, ignored);
    throw std::runtime_error("OldDb: generating '" + sample + "' failed:\n" + output);
  }
  if (std::rename(made.c_str(), folder.c_str()) != 0) std::filesystem::remove_all(made, ignored);  // another won
  return folder;
}

}  // namespace

OldDb OldDb::Sample(const std::string& name) { return Generate(name, std::string()); }

OldDb OldDb::FromPython(const std::string& sample, const std::string& body) { return Generate(sample, body); }

OldDb OldDb::Generate(const std::string& sample, const std::string& body) {
  const std::string prepared = Prepared(sample, body);
  char tmpl[] = "/tmp/xxXXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("OldDb: cannot make a temporary folder");
  OldDb db{std::string(tmpl)};
  std::filesystem::copy(prepared, db.folder_, std::filesystem::copy_options::recursive);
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

}  // namespace duvodu
