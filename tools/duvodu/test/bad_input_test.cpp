// Bad input through the real duvodu: damaged old databases (the generator's
// fault cases, the bad samples, byte-flipped copies of happy), a bad
// ulvar.sys and bad resume files for /RESUME. Every run ends with its exit
// code and a message naming the fault, without a sanitizer report, and the
// old database's files keep their bytes and modification times (the
// resume files of a refused /RESUME are kept as well).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "ExecPoint.h"
#include "LeBytes.h"
#include "LittleEndian.h"
#include "OldDb.h"
#include "ProgramRunner.h"
#include "ResumeFolder.h"
#include "ResumeSet.h"

namespace duvodu {

using duvodutest::OldDb;
using namespace duvodutest;
namespace fs = std::filesystem;

namespace {

struct FileState {
  std::string bytes;
  int64_t mtimeNs = 0;
  bool operator==(const FileState&) const = default;
};
using FolderState = std::map<std::string, FileState>;

// Every regular file of the folder, or those whose names end with `suffix`.
FolderState Snapshot(const std::string& folder, const std::string& suffix = "") {
  FolderState state;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    struct stat st {};
    const std::string name = e.path().filename().string();
    if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    if (!e.is_regular_file() || ::stat(e.path().c_str(), &st) != 0) continue;
    state[e.path().filename().string()] =
        FileState{ReadFile(e.path().string()), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  }
  return state;
}

void ExpectSameFolder(const FolderState& before, const std::string& folder, const std::string& suffix = "") {
  const FolderState after = Snapshot(folder, suffix);
  for (const auto& [name, state] : before) {
    const auto it = after.find(name);
    if (it == after.end()) {
      ADD_FAILURE() << name << " is gone from " << folder;
      continue;
    }
    EXPECT_EQ(it->second.bytes == state.bytes, true) << name << " changed";
    EXPECT_EQ(it->second.mtimeNs, state.mtimeNs) << name << " has a new modification time";
  }
  for (const auto& [name, state] : after) EXPECT_EQ(before.count(name), 1u) << name << " appeared in " << folder;
}

// What one run must end with.
struct Case {
  std::string name;
  std::string folder;  // the old database's folder
  std::string schema;  // its schema name
  std::vector<std::string> args;
  int exitCode;
  std::string message;  // in the console, the error output or the log file
};

// Under the sanitizers the runs that pass the schema phases are few: each
// takes a minute there, and the kill table already runs whole conversions.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// One target, configuration and log folder for the whole suite, made through
// convert.sh by a run that its batch size refuses at once.
class BadInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    top_ = TempDir("/tmp/biXXXXXX");
    work_ = top_ + "/w";
    const Result r = Convert({top_ + "/none/ulvdb", work_, "/BATCHSIZE:0"});
    ASSERT_EQ(r.exitCode, 1) << r.out << r.err;
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(top_, ignored);
  }

  static Result Convert(const std::vector<std::string>& args) {
    // A hang ends as exit code 124 instead of holding the suite.
    std::vector<std::string> argv = {"/usr/bin/timeout", "600", "/bin/sh", ConvertScript()};
    argv.insert(argv.end(), args.begin(), args.end());
    fs::create_directories(top_ + "/run");
    return duvodutest::Run(argv, {{"KV_BUILD_DIR", BuildDir()}}, top_ + "/run");
  }

  static std::string Logs() { return work_ + "/logs"; }

  // Runs duvodu over the case's database with the suite's target.
  static void Expect(const Case& c) {
    SCOPED_TRACE(c.name);
    const FolderState database = Snapshot(c.folder);
    const FolderState resume = Snapshot(Logs(), ".bin");
    ASSERT_FALSE(database.empty()) << c.folder;
    std::vector<std::string> args = {"--keep", c.folder + "/" + c.schema, work_};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Convert(args);
    const std::string out = ReadFile(work_ + "/stdout.txt");
    const std::string log = ReadFile(work_ + "/run.log");
    EXPECT_EQ(r.exitCode, c.exitCode) << out << r.err;
    EXPECT_NE((out + r.err + log).find(c.message), std::string::npos) << out << r.err << log;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    ExpectSameFolder(database, c.folder);
    if (c.exitCode != 0 && std::find(c.args.begin(), c.args.end(), "/RESUME") != c.args.end())
      ExpectSameFolder(resume, Logs(), ".bin");
  }

  static std::string top_, work_;
};

std::string BadInput::top_, BadInput::work_;

std::string Legacygen() { return SourceRoot() + "/tests/fixtures/legacygen/legacygen.py"; }

TEST_F(BadInput, GeneratorFaultCases) {
  // Databases of the generator's own schemas: the engine refuses them at the
  // open, or the record layer at the first record type the checks look for.
  const std::map<std::string, std::string> expected = {
      {"bad-version", "SYS ERR : -21 incompatible dictionary file"},
      {"short-strpool", "SYS ERR : FREAD STR <"},
      {"node-overflow", "SYS ERR : -910 key file inconsistency"},
      {"child-loop", "SYS ERR : -910 key file inconsistency"},
      {"bad-address", "SYS ERR : -17 field is not a valid key"},
      {"text-cycle", "SYS ERR : -17 field is not a valid key"},
      {"size-mismatch", "SYS ERR : SIZ <DBART> 11 != 12"},
      {"header-only-key", "SYS ERR : -5 invalid field name"},
      {"cut-live-key", "SYS ERR : -910 key file inconsistency in "},
      {"huge-next", "SYS ERR : -914 error reading from a database/overflow file"},
      {"zero-key-length", "SYS ERR : -21 incompatible dictionary file"},
      {"key-address", "SYS ERR : -6 invalid db_address"},
      {"own-address", "SYS ERR : -5 invalid field name"},
      {"few-types", "SYS ERR : INF INV <TYPES> <10>"},
  };
  // Every fault case the generator lists is in the table.
  const std::string listing = top_ + "/list";
  fs::create_directories(listing);
  ASSERT_EQ(duvodutest::Run({"/usr/bin/python3", Legacygen(), "--list"}, {}, listing).exitCode, 0);
  std::vector<std::string> faults;
  for (const std::string& line : Lines(ReadFile(listing + "/child.out"))) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos && line.compare(tab + 1, 9, "fault on ") == 0) faults.push_back(line.substr(0, tab));
  }
  ASSERT_EQ(faults.size(), expected.size());
  for (const std::string& name : faults) {
    ASSERT_EQ(expected.count(name), 1u) << name << " has no expected message";
    // The build wrote every case once (legacygen-cases/); the run gets a copy.
    const std::string folder = top_ + "/" + name;
    const fs::path prepared = fs::path(KV_LEGACYGEN_CASES) / name;
    ASSERT_TRUE(fs::is_directory(prepared)) << prepared << ": the build writes the generator's cases";
    fs::copy(prepared, folder, fs::copy_options::recursive);
    std::string schema;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".dbd") schema = e.path().stem().string();
    Expect({name, folder, schema, {}, 1, expected.at(name)});
  }
}

TEST_F(BadInput, BadSamplesStopTheRun) {
  struct Sample {
    const char* name;
    const char* message;
    bool early = false;  // refused before the schema phases
  };
  // The validation phase's refusals, then the coded values a converter
  // refuses (the run stops at that step).
  const Sample samples[] = {
      {"bad-resetcycle", "Error : Please resolve this recursive class reset : CL-SIZE", true},
      {"bad-dupteam", "Error: Duplicate Qualified Team in operation: OP-PAINT WorkTeam: T-PAINTERS", true},
      {"bad-dupuom", "Error:  Several units of measurement have the same code, kg.", true},
      {"bad-duppart", "Error:  Duplicate part code. Assign a new code to part: I-PAINT", true},
      {"bad-duprsccase", "Error: Duplicate resource code r-mill.", true},
      {"bad-condop", "Error: Conditional operation. Assign a different operation type to the operation OP-WELD.", true},
      {"bad-phantom", "Error: A purchased item (raw material) cannot have a bill of material entry of type Phantom.",
       true},
      {"bad-rrctype", "rrc.typrrc : 4"},
      {"bad-gradtype", "Setup class upgrade. Gradation type invalid:  3. Source database may be corrupted."},
      {"bad-setupowner", "Setup: record not connected through set 20009"},
      {"bad-calendarowner", "Calendar: record not connected through set 20013"},
      {"bad-listtype", "Invalid typlst2 : 7"},
      {"bad-colinestatus", "COLineItem upgrade.  COLineItemStatus is invalid: 1. Source database may be corrupted."},
      {"bad-stepstatus",
       "MOSteps upgrade.  Work order/manufacturing order step status invalid: 7. Source database may be corrupted."},
      {"bad-trntype", "Invalid TransactionType : 15"},
  };
  for (const Sample& s : samples) {
    // Under the sanitizers: the early ones, and the steps 1 and 2 of the later ones.
    if (kSanitized && !s.early && std::string(s.name) != "bad-rrctype" && std::string(s.name) != "bad-gradtype")
      continue;
    const OldDb db = OldDb::Sample(s.name);
    Expect({s.name, db.Folder(), "ulvdb", {}, 1, s.message});
  }
}

TEST_F(BadInput, OutOfRangeDatesAreLoggedAndTheRunCompletes) {
  // Dates out of range are replaced and logged, not refused: the whole run
  // reads the database and leaves it as it was.
  if (kSanitized) GTEST_SKIP() << "a whole conversion: in the default preset's suite";
  const OldDb db = OldDb::Sample("bad-dates");
  Expect({"bad-dates", db.Folder(), "ulvdb", {}, 0, "\nDate out of range in DBTRN (transactionDate)"});
  EXPECT_NE(ReadFile(work_ + "/run.log").find("\nDate was set to Jan 1st 1986 00:00:00"), std::string::npos);
}

// The i16 at `at` of a file's bytes.
int I16At(const std::string& bytes, size_t at) {
  return static_cast<int16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Where a file's entry of the engine dictionary begins (60 bytes a file, after the 22-byte header).
size_t DictionaryEntryOf(const std::string& dbd, const std::string& file) {
  const int files = I16At(dbd, 8);
  for (int i = 0; i < files; ++i)
    if (dbd.compare(22 + 60 * i, file.size() + 1, file.c_str(), file.size() + 1) == 0) return 22 + 60 * i;
  ADD_FAILURE() << file << " is not in the dictionary";
  return 0;
}

TEST_F(BadInput, ByteFlippedHappy) {
  const OldDb happy = OldDb::Sample("happy");
  const std::string dbd = ReadFile(happy.Folder() + "/ulvdb.dbd");
  const size_t units = DictionaryEntryOf(dbd, "ulvdb.d26");      // DBUNT, walked in slot order
  const size_t resources = DictionaryEntryOf(dbd, "ulvdb.k19");  // the resource codes' key
  const size_t unitPage = I16At(dbd, units + 56);
  const size_t keyPage = I16At(dbd, resources + 56), keyEntry = I16At(dbd, resources + 54);
  struct Flip {
    const char* name;
    const char* file;
    size_t offset;  // the byte inverted
    const char* message;
  };
  const Flip flips[] = {
      {"dictionary marker", "ulvdb.dbd", 5, "SYS ERR : -21 incompatible dictionary file"},
      {"dictionary file count", "ulvdb.dbd", 8, "SYS ERR : -21 incompatible dictionary file"},
      {"dictionary page size", "ulvdb.dbd", units + 57, "SYS ERR : -21 incompatible dictionary file"},
      {"data next slot", "ulvdb.d26", 7, "SYS ERR : -914 error reading from a database/overflow file"},
      {"data record id", "ulvdb.d26", unitPage + 4, "SYS ERR : -6 invalid db_address"},
      {"data own address", "ulvdb.d26", unitPage + 4 + 2 + 3, "SYS ERR : -6 invalid db_address"},
      {"key entry count", "ulvdb.k19", keyPage + 4, "SYS ERR : -910 key file inconsistency"},
      {"key child", "ulvdb.k19", keyPage + 6, "SYS ERR : -910 key file inconsistency"},
      {"key record address", "ulvdb.k19", keyPage + 6 + keyEntry - 1, "SYS ERR : -6 invalid db_address"},
  };
  for (const Flip& f : flips) {
    const std::string folder = top_ + "/flip" + std::to_string(&f - flips);
    fs::create_directories(folder);
    for (const fs::directory_entry& e : fs::directory_iterator(happy.Folder()))
      fs::copy_file(e.path(), folder + "/" + e.path().filename().string());
    std::string bytes = ReadFile(folder + "/" + f.file);
    ASSERT_LT(f.offset, bytes.size()) << f.name;
    bytes[f.offset] = static_cast<char>(bytes[f.offset] ^ 0xff);
    std::ofstream(folder + "/" + f.file, std::ios::binary | std::ios::trunc) << bytes;
    Expect({f.name, folder, "ulvdb", {}, 1, f.message});
  }
}

// The old database's folder, copied from a sample and changed by `change`.
std::string ChangedCopy(const std::string& top, const std::string& name, const OldDb& from,
                        const std::function<void(const std::string&)>& change) {
  const std::string folder = top + "/" + name;
  fs::create_directories(folder);
  for (const fs::directory_entry& e : fs::directory_iterator(from.Folder()))
    fs::copy_file(e.path(), folder + "/" + e.path().filename().string());
  change(folder);
  return folder;
}

void Cut(const std::string& path, uintmax_t size) { fs::resize_file(path, size); }

// The i32 at `at` of a file is `value`.
void Put32(const std::string& path, long at, uint32_t value) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(at);
  f << Le32(value);
}

// Databases as the old product leaves them: keys never used convert; a key
// that lost its entries, a header that hides slots its sets still list and
// a file cut inside a slot stop the run naming the file and the address.
TEST_F(BadInput, OldFilesAsTheHeadersCountThem) {
  if (kSanitized) GTEST_SKIP() << "whole conversions and late steps: in the default preset's suite";
  const OldDb happy = OldDb::Sample("happy"), empty = OldDb::Sample("empty");
  struct FileCase {
    const char* name;
    const OldDb& from;
    std::function<void(const std::string&)> change;
    int exitCode;
    std::string message;  // after the folder where it names a file
    bool names_folder = true;
  };
  const FileCase cases[] = {
      // Keys of types without records, never used: the key files hold page 0 only.
      {"keys never used", empty,
       [](const std::string& f) {
         for (const char* key : {"ulvdb.k11", "ulvdb.k16", "ulvdb.k19", "ulvdb.k24", "ulvdb.k27"})
           Cut(f + "/" + key, fs::file_size(f + "/" + key) / 2);
       },
       0, "\nDuvodu Time: ", false},
      {"key file cut to its header page, its records live", happy,
       [](const std::string& f) { Cut(f + "/ulvdb.k19", fs::file_size(f + "/ulvdb.k19") / 2); }, 1,
       "/ulvdb.k19, page 1"},
      {"next slot lowered below slots its sets list", happy,
       [](const std::string& f) { Put32(f + "/ulvdb.d20", 4, 1); }, 1, "/ulvdb.d20, record [13:"},
      {"data file cut inside its last slot", happy, [](const std::string& f) { Cut(f + "/ulvdb.d52", 3286); }, 1,
       "/ulvdb.d52, record [42:23]"},
      {"data file cut inside a slot of a bill of material", happy,
       [](const std::string& f) { Cut(f + "/ulvdb.d35", 1375); }, 1, "/ulvdb.d35, record [27:4]"},
  };
  for (const FileCase& c : cases) {
    const std::string folder = ChangedCopy(top_, std::string("files") + std::to_string(&c - cases), c.from, c.change);
    Expect({c.name, folder, "ulvdb", {}, c.exitCode, c.names_folder ? folder + c.message : c.message});
  }
}

// A commit of the old product that did not finish lists its transaction
// log in the activity file: the run refuses the database before anything
// changes, the activity file and the target keep their bytes.
TEST_F(BadInput, ListedTransactionLogIsRefused) {
  const OldDb happy = OldDb::Sample("happy");
  // The run's activity file lies in its work folder: one user of type 4
  // still registered, one log listed.
  const std::string taf = work_ + "/torvel.taf", target = work_ + "/target.db";
  const std::string saved = fs::exists(taf) ? ReadFile(taf) : "";
  std::string record(486, '\0');
  record[0] = 4;
  record[2] = 1;
  record.replace(4, 7, "lockmgr");
  record[52] = 1;
  record.replace(54, 12, "TRN00017.LOG");
  std::ofstream(taf, std::ios::binary | std::ios::trunc) << record;
  const std::string targetBytes = ReadFile(target);
  Expect({"listed log",
          happy.Folder(),
          "ulvdb",
          {},
          1,
          "the old product must recover the database first: its activity file lists the transaction log "
          "TRN00017.LOG"});
  EXPECT_EQ(ReadFile(taf) == record, true) << "the activity file changed";
  EXPECT_EQ(ReadFile(target) == targetBytes, true) << "the target changed";
  if (saved.empty())
    fs::remove(taf);
  else
    std::ofstream(taf, std::ios::binary | std::ios::trunc) << saved;
}

TEST_F(BadInput, UnreadableSystemParametersFile) {
  const OldDb happy = OldDb::Sample("happy");
  fs::create_directories(top_ + "/sysdir");
  for (const std::string& file : {top_ + "/nosuch.sys", top_ + "/sysdir"})
    for (const std::vector<std::string>& only : {std::vector<std::string>{}, std::vector<std::string>{"/SYSONLY"}}) {
      std::vector<std::string> args = {"/SYS:" + file};
      args.insert(args.end(), only.begin(), only.end());
      Expect({file, happy.Folder(), "ulvdb", args, 255, "Invalid system parameters file name (" + file + ")."});
    }
}

TEST_F(BadInput, BadResumeFiles) {
  const OldDb happy = OldDb::Sample("happy");
  const std::string entries = HashRecord(0x12000001, 1, 0, 1) + HashRecord(0x12000002, 2, 0, 1);
  struct ResumeCase {
    const char* name;
    std::map<std::string, std::string> files;  // the log folder's resume files
    const char* message;
  };
  const ResumeCase cases[] = {
      {"no hash.bin", {}, "Error! Hash table not restored."},
      {"hash.bin cut short", {{"hash.bin", entries.substr(0, 31)}}, "Error! Hash table not restored."},
      {"hash.bin with a stray tail", {{"hash.bin", entries + "12345678"}}, "Error! Hash table not restored."},
      {"execpoint.bin past the last point",
       {{"hash.bin", entries}, {"execpoint.bin", Le32(20)}},
       "Error! Exec point not restored."},
      {"negative execpoint.bin",
       {{"hash.bin", entries}, {"execpoint.bin", Le32(uint32_t(-1))}},
       "Error! Exec point not restored."},
      {"execpoint.bin of 5 bytes",
       {{"hash.bin", entries}, {"execpoint.bin", Le32(3) + "x"}},
       "Error! Exec point not restored."},
      // Reloaded after the skipped steps, once the schema phases ran.
      {"uomtable.bin cut short",
       {{"hash.bin", entries}, {"execpoint.bin", Le32(6)}, {"uomtable.bin", Le32(3) + "abc"}},
       "uomtable.bin refused: size 7 is not 8 + 32 x entries"},
      {"itemconv.bin with a unit count beyond its end",
       {{"hash.bin", entries},
        {"execpoint.bin", Le32(7)},
        {"uomtable.bin", Le32(uint32_t(-1)) + Le32(uint32_t(-1))},
        {"itemconv.bin", std::string(44, '\0') + Le32(1000) + std::string(16, '\0')}},
       "itemconv.bin refused: item entry 0 at byte 0: unit count 1000 beyond the end"},
  };
  for (const ResumeCase& c : cases) {
    for (const char* name : {"hash.bin", "execpoint.bin", "uomtable.bin", "itemconv.bin"})
      fs::remove(Logs() + "/" + name);
    for (const auto& [name, bytes] : c.files) std::ofstream(Logs() + "/" + name, std::ios::binary) << bytes;
    // The set's record is whole: what refuses the set is the file itself.
    SetResumeFileDir(Logs());
    SetResumeOwner(ResumeOwnerOf(happy.Folder() + "/ulvdb", "SQLSERVER", "standin", "target"));
    std::string point = ReadFile(Logs() + "/execpoint.bin");
    const int32_t saved =
        point.size() == 4 ? static_cast<int32_t>(GetLE32(reinterpret_cast<const unsigned char*>(point.data()))) : 0;
    ASSERT_EQ(WriteResumeSetWhole(saved, saved), Status::Ok());
    Expect({c.name, happy.Folder(), "ulvdb", {"/RESUME"}, 255, c.message});
  }
  ClearResumeOwner();
  EXPECT_NE(ReadFile(work_ + "/run.log").find("Error! Item conversion vector not restored."), std::string::npos);
}

}  // namespace

}  // namespace duvodu
