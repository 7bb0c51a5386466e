/*
 * Runs the conversion script as a child process over a private temporary folder and turns what it
 * leaves there into plain text that tests can compare. Fresh and Again both go through Convert,
 * which builds the command line and collects exit code and log. Check, Snapshot and
 * DanglingReferences then read target.db from that same folder, so they need a run before them.
 * ScaledHappy generates a larger old database whose path can be handed to ConvertWork.
 */
#include "ConvertWork.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "ProgramRunner.h"
#include "TargetSnapshot.h"

namespace duvodu {

namespace killtest {

namespace {

// Taken from the path the compiler saw, so target_check.py is found only while the source tree
// stays where it was built.
std::string Here() { return std::filesystem::path(__FILE__).parent_path().string(); }
std::string BuildDir() { return std::filesystem::path(duvodutest::BinDir()).parent_path().string(); }

std::string LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::string out;
  for (const std::string& line : duvodutest::Lines(text))
    if (line.rfind(prefix, 0) == 0) out += line + "\n";
  return out;
}

}  // namespace

ConvertWork::ConvertWork(std::string schemaPath, bool oracle, std::vector<std::string> options)
    : schemaPath_(std::move(schemaPath)), oracle_(oracle), options_(std::move(options)) {
  folder_ = duvodutest::TempDir("/tmp/kwXXXXXX");
}

ConvertWork::~ConvertWork() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  if (!keep_) std::filesystem::remove_all(folder_, ignored);
}

RunResult ConvertWork::Fresh(const std::string& killAt) { return Convert(false, false, killAt); }
RunResult ConvertWork::Again(bool resume, const std::string& killAt) { return Convert(true, resume, killAt); }

RunResult ConvertWork::Convert(bool keep, bool resume, const std::string& killAt) {
  std::vector<std::string> argv = {"/bin/sh", duvodutest::ConvertScript()};
  if (oracle_) argv.push_back("--oracle");
  if (keep) argv.push_back("--keep");
  argv.insert(argv.end(), {schemaPath_, folder_});
  argv.insert(argv.end(), options_.begin(), options_.end());
  // Goes after the caller's options, which themselves follow the schema path and the work folder.
  if (resume) argv.push_back("/RESUME");
  std::vector<std::pair<std::string, std::string>> env = {{"KV_BUILD_DIR", BuildDir()}};
  // A kill needs the program with the kill switch; every other run is the product's.
  if (!killAt.empty()) {
    env.push_back({"KV_DUVODU", duvodutest::BinDir() + "/duvodu_killable"});
    env.push_back({"DUVODU_TEST_KILL_AT", killAt});
  }
  const duvodutest::Result r = duvodutest::Run(argv, env, folder_);
  RunResult out;
  out.exitCode = r.exitCode;
  // Joins the run's log file, its captured standard output and its standard error, so a search for
  // a message finds it whichever way it was written.
  out.log = duvodutest::ReadFile(folder_ + "/run.log") + duvodutest::ReadFile(folder_ + "/stdout.txt") + r.err;
  return out;
}

std::string ConvertWork::Check() const {
  const duvodutest::Result r = duvodutest::Run({"/usr/bin/python3", Here() + "/target_check.py", folder_ + "/target.db",
                                                duvodutest::SourceRoot() + "/schema/target/schema.txt"},
                                               {}, folder_);
  // Throws instead of returning what there is: FaultLines of an empty text is empty too, and a
  // check that never ran would pass for a target without faults.
  if (r.exitCode != 0) throw std::runtime_error("target_check.py failed: " + r.err);
  return r.out;
}

std::string ConvertWork::Snapshot(bool withIds) const {
  duvodutest::SnapshotOptions options;
  options.emptyTextIsNull = oracle_;
  options.withIds = withIds;
  return duvodutest::TargetSnapshot::Read(folder_ + "/target.db", options).Text();
}

std::string ConvertWork::DanglingReferences() const {
  std::string out;
  for (const std::string& line : duvodutest::DanglingReferences(folder_ + "/target.db")) out += line + "\n";
  return out;
}

std::vector<std::string> ConvertWork::LeftoverResumeFiles() const {
  std::vector<std::string> out;
  for (const char* name : {"execpoint.bin", "itemconv.bin", "uomtable.bin", "hash.bin"})
    for (const std::string& path : {folder_ + "/logs/" + name, folder_ + "/logs/" + name + ".tmp"})
      if (std::filesystem::exists(path)) out.push_back(path);
  return out;
}

std::string TableLines(const std::string& check) { return LinesStartingWith(check, "table "); }
std::string FaultLines(const std::string& check) { return LinesStartingWith(check, "fault "); }

// Sorting both sides makes row order irrelevant, and set_difference needs it. Repeated lines are
// counted: one that is three times in `got` and once in `want` gives two "+ " lines.
std::string SnapshotDiff(const std::string& got, const std::string& want) {
  std::vector<std::string> a = duvodutest::Lines(got), b = duvodutest::Lines(want), onlyGot, onlyWant;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyGot));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyWant));
  std::string out;
  size_t shown = 0;
  for (const auto& [mark, lines] : {std::pair{"+ ", &onlyGot}, std::pair{"- ", &onlyWant}})
    for (const std::string& line : *lines)
      if (shown++ < 40) out += mark + line + "\n";
  // `shown` goes on counting past the limit: with 50 differences, 40 are printed and this line
  // says 10 more. The "+ " lines come first, so 40 of them leave no room for any "- ".
  if (shown > 40) out += "... and " + std::to_string(shown - 40) + " more\n";
  return out;
}

ScaledHappy::ScaledHappy(int records) {
  folder_ = duvodutest::TempDir("/tmp/xxXXXXXX");
  const std::string schema = duvodutest::SourceRoot() + "/tests/fixtures/oldschema";
  // With -c, sys.argv[0] is "-c" itself, so the schema folder is argv[1], the record count argv[2]
  // and the output folder argv[3]. Both module folders go to the front of sys.path so that the
  // imports look there first.
  const std::string script =
      "import sys\n"
      "sys.path[:0] = [sys.argv[1], sys.argv[1] + '/../legacygen']\n"
      "import build, legacygen\n"
      "db = build.sample('happy', build.scale_for(int(sys.argv[2])))\n"
      "legacygen.build(db.description(), sys.argv[3])\n";
  const std::string work = folder_ + ".work";
  std::filesystem::create_directory(work);
  const duvodutest::Result r =
      duvodutest::Run({"/usr/bin/python3", "-c", script, schema, std::to_string(records), folder_}, {}, work);
  std::error_code ignored;
  // Removed before the exit code is looked at, so a failed generation does not leave it behind.
  std::filesystem::remove_all(work, ignored);
  if (r.exitCode != 0) throw std::runtime_error("generating the scaled happy failed: " + r.out + r.err);
}

ScaledHappy::~ScaledHappy() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace killtest

}  // namespace duvodu
