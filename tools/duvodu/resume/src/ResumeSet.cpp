#include "ResumeSet.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

#include "AtomicFile.h"
#include "Env.h"
#include "ExecPoint.h"
#include "ResumeState.h"
#include "ResumeFileNames.h"

namespace duvodu {

namespace {

// Version 1 checksummed the files with FNV-1a over bytes; a set of that
// version, left by the build before, still resumes.
constexpr const char* kHeader = "duvodu resume set 2";
constexpr const char* kHeaderByteChecksums = "duvodu resume set 1";
// "counter:TABLE VALUE": the sequence counters of the save point.
const std::string kCounterKey = "counter:";
const std::string kPreviousCounterKey = "previous-counter:";

ResumeFiles& OwnerState() { return CurrentResumeFiles(); }

std::string ChecksumText(uint64_t h) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// The file read in pieces: "hash.bin" is as large as the id map, and read
// whole it doubled the map's memory.
std::string FileChecksum(Env& env, const std::string& path, bool byteChecksum = false) {
  WordChecksum words;
  uint64_t bytes = WordChecksum::kStart;
  const Status read = ReadFileInPieces(
      env, path, size_t(1) << 16, [](uint64_t) { return true; },
      [&](const unsigned char* p, size_t n) {
        if (byteChecksum)
          bytes = WordChecksum::AddBytes(bytes, p, n);
        else
          words.Add(p, n);
      });
  if (!read.IsOk()) return read.IsNotFound() ? "none" : "unreadable";
  return ChecksumText(byteChecksum ? bytes : words.Value());
}

// What this run wrote at path, else what the file holds.
std::string CurrentChecksum(const std::string& path) {
  const auto& written = OwnerState().written;
  const auto found = written.find(path);
  return found != written.end() ? ChecksumText(found->second) : FileChecksum(ResumeEnv(), path);
}

using Fields = std::map<std::string, std::string>;

// In the order a refusal names the first difference.
std::vector<std::pair<std::string, std::string>> OwnerFields(const ResumeOwner& o) {
  return {{"olddb", o.oldDatabase},
          {"dictionary", o.dictionary},
          {"dbms", o.dbms},
          {"dsn", o.dataSource},
          {"database", o.database}};
}

Status Write(int32_t point, int32_t previous, bool pending) {
  if (!OwnerState().ownerSet) return Status::Ok();
  std::string text = std::string(kHeader) + "\n";
  for (const auto& [key, value] : OwnerFields(OwnerState().owner)) text += key + " " + value + "\n";
  text += "point " + std::to_string(point) + "\nprevious " + std::to_string(previous) + "\npending " +
          (pending ? "1" : "0") + "\n";
  for (const char* name : resumefiles::kChecked)
    text += std::string(name) + " " + CurrentChecksum(ResumeFilePath(name)) + "\n";
  // The counters of each point the set may resume from: a kill between the
  // whole set and "execpoint.bin" leaves the previous point on disk.
  const auto& state = OwnerState();
  const bool saving = !pending && SavingPoint() != 0;
  for (const auto& [table, value] : saving ? state.savingCounters : state.counters)
    text += kCounterKey + table + " " + std::to_string(value) + "\n";
  for (const auto& [table, value] : state.counters)
    text += kPreviousCounterKey + table + " " + std::to_string(value) + "\n";
  return AtomicWriteFile(ResumeEnv(), ResumeFilePath(resumefiles::kResumeSet), text.data(), text.size());
}

// The end's mark: the conversion finished, what is left of its files is
// removed. Written in place of the set, so that a kill during the removal
// leaves a set no /RESUME goes on from.
Status WriteEnded() {
  std::string text = std::string(kHeader) + "\n";
  for (const auto& [key, value] : OwnerFields(OwnerState().owner)) text += key + " " + value + "\n";
  text += "ended 1\n";
  return AtomicWriteFile(ResumeEnv(), ResumeFilePath(resumefiles::kResumeSet), text.data(), text.size());
}

bool Read(Fields& fields, bool& byteChecksums) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(ResumeEnv(), ResumeFilePath(resumefiles::kResumeSet), bytes).IsOk()) return false;
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  if (!std::getline(in, line) || (line != kHeader && line != kHeaderByteChecksums)) return false;
  byteChecksums = line == kHeaderByteChecksums;
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) return false;
    fields[line.substr(0, space)] = line.substr(space + 1);
  }
  return true;
}

const char* OwnerLabel(const std::string& key) {
  if (key == "olddb") return "old database";
  if (key == "dictionary") return "old database's dictionary";
  if (key == "dbms") return "DBMS";
  if (key == "dsn") return "data source";
  return "database";
}

}  // namespace

Status WriteResumeFile(const std::string& path, const std::function<bool(AtomicFileWriter&)>& produce) {
  uint64_t checksum = 0;
  Status written = AtomicWriteFileFrom(ResumeEnv(), path, produce, &checksum);
  if (written.IsOk()) OwnerState().written[path] = checksum;
  return written;
}

Status WriteResumeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  return WriteResumeFile(path, [&bytes](AtomicFileWriter& w) { return w.Write(bytes.data(), bytes.size()); });
}

void ForgetResumeFileWritten(const std::string& path) { OwnerState().written.erase(path); }

void SetResumeOwner(const ResumeOwner& owner) {
  OwnerState().owner = owner;
  OwnerState().ownerSet = true;
}

void ClearResumeOwner() { OwnerState().ownerSet = false; }

ResumeOwner ResumeOwnerOf(const std::string& schemaPath, const std::string& dbms, const std::string& dataSource,
                          const std::string& database) {
  ResumeOwner o;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(schemaPath, error);
  o.oldDatabase = error ? schemaPath : absolute.lexically_normal().string();
  o.dictionary = FileChecksum(ResumeEnv(), schemaPath + ".dbd");
  o.dbms = dbms;
  o.dataSource = dataSource;
  o.database = database;
  return o;
}

Status WriteResumeSetPending() { return Write(GetExecPoint(), GetExecPoint(), true); }

Status WriteResumeSetWhole(int32_t point, int32_t previous) { return Write(point, previous, false); }

Status CheckResumeSet(int32_t pointOnDisk) {
  if (!OwnerState().ownerSet) return Status::Ok();
  Fields fields;
  bool byteChecksums = false;
  if (!Read(fields, byteChecksums))
    return Status::Aborted(std::string("the record of their conversion (") + resumefiles::kResumeSet +
                           ") is missing or unreadable");
  ResumeOwner owner = OwnerState().owner;
  if (byteChecksums) owner.dictionary = FileChecksum(ResumeEnv(), owner.oldDatabase + ".dbd", true);
  for (const auto& [key, value] : OwnerFields(owner)) {
    const auto found = fields.find(key);
    if (found == fields.end() || found->second != value)
      return Status::Aborted(std::string("they belong to another ") + OwnerLabel(key) + " (" +
                             (found == fields.end() ? std::string("none") : found->second) + ", this run: " + value +
                             ")");
  }
  const bool pending = fields["pending"] == "1";
  const std::string point = std::to_string(pointOnDisk);
  if (point != fields["point"] && (pending || point != fields["previous"]))
    return Status::Aborted(std::string(resumefiles::kExecPoint) + " holds " + point + ", saved as " + fields["point"]);
  // The files of a save cut short by a kill are any of two generations;
  // each loader checks their form.
  if (pending) return Status::Ok();
  for (const char* name : resumefiles::kChecked)
    if (FileChecksum(ResumeEnv(), ResumeFilePath(name), byteChecksums) != fields[name])
      return Status::Aborted(std::string(name) + " does not match its checksum");
  return Status::Ok();
}

std::map<std::string, int32_t> SavedCounters(int32_t pointOnDisk) {
  std::map<std::string, int32_t> counters;
  Fields fields;
  bool byteChecksums = false;
  if (!Read(fields, byteChecksums)) return counters;
  const std::string point = std::to_string(pointOnDisk);
  const std::string& prefix = fields["point"] == point      ? kCounterKey
                              : fields["previous"] == point ? kPreviousCounterKey
                                                            : std::string();
  if (prefix.empty()) return counters;
  for (const auto& [key, value] : fields) {
    if (key.rfind(prefix, 0) != 0) continue;
    char* end = nullptr;
    const long number = std::strtol(value.c_str(), &end, 10);
    // A damaged line is left out: the table keeps the counter M_SEQUENCE holds.
    if (end == value.c_str() || *end != '\0' || number < 1 || number > INT32_MAX) continue;
    counters[key.substr(prefix.size())] = static_cast<int32_t>(number);
  }
  return counters;
}

Status WriteResumeSetEnded() { return OwnerState().ownerSet ? WriteEnded() : Status::Ok(); }

bool ResumeSetEnded() {
  Fields fields;
  bool byteChecksums = false;
  return Read(fields, byteChecksums) && fields["ended"] == "1";
}

void RemoveResumeSetFile() { ResumeEnv().RemoveFile(ResumeFilePath(resumefiles::kResumeSet)); }

}  // namespace duvodu
