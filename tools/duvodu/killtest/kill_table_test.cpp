// The kill table: duvodu over the happy and altrouting samples (the
// product's steps with the kill switch, duvodu_killable), killed at one
// point of the run, then resumed with /RESUME until it ends with 0 - or,
// where a resume cannot go on, refused and run afresh on the same target.
// The target must then equal the uninterrupted run's: the same rows, no
// duplicate key, every counter above its table's ids, no note nothing
// refers to, and no resume file left.
//
// The uninterrupted runs are made once per ctest run: `duvodu_killtest
// --reference SAMPLE` (the fixture's setup tests) stores them in the build
// tree. DUVODU_KILL_TABLE_ORACLE=1 in the environment runs the references
// and the table on the Oracle stand-in instead of the SQL Server one (a run
// by hand: the suite keeps one stand-in, for its time).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ConvertWork.h"
#include "OldDb.h"
#include "ProgramRunner.h"

namespace duvodu {

using duvodutest::OldDb;
using killtest::ConvertWork;
using killtest::RunResult;

namespace {

// Batches of one row: a kill at a step's second row falls after its first
// batch was sent (the sample's steps write few rows).
const std::vector<std::string> kOptions = {"/BATCHSIZE:1"};
constexpr int kKilled = 128 + 9;

const char* const kNoHash = "Error! Hash table not restored.";
const char* const kAltRouting =
    "Resume not supported when revising LineItems linked to process with alternate routing.";

bool OnOracle() {
  const char* value = std::getenv("DUVODU_KILL_TABLE_ORACLE");
  return value && std::string(value) == "1";
}

// A sample in another shape ("happy:fieldless") must give the rows of the
// sample itself: it shares its reference run. The stand-ins' references are
// apart: their snapshots differ (an empty text is NULL on Oracle).
std::string ReferencePath(const std::string& sample) {
  return std::string(KV_KILL_REFERENCE_DIR) + "/" + sample.substr(0, sample.find(':')) + (OnOracle() ? ".oracle" : "") +
         ".snapshot";
}

struct KillRun {
  enum Kind { kFresh, kResume, kRestart } kind;  // kRestart: a fresh run on the kept target
  std::string kill;
  int code;
  const char* text = nullptr;  // in the log when set
};

struct KillCase {
  std::string sample;
  std::vector<KillRun> runs;
  bool underAsan = false;
};

std::string NameOf(const KillCase& c) {
  std::string name;
  for (char ch : c.sample) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  for (const KillRun& r : c.runs) {
    if (r.kill.empty()) continue;
    name += "_";
    for (char ch : r.kill) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  }
  return name;
}

void PrintTo(const KillCase& c, std::ostream* os) { *os << NameOf(c); }

// Killed, then resumed to the end.
KillCase Resumed(const std::string& sample, const std::string& kill) {
  return {sample, {{KillRun::kFresh, kill, kKilled}, {KillRun::kResume, "", 0}}};
}

// Killed where nothing can be resumed from: the resume's refusal, then a
// fresh run on the same target.
KillCase Refused(const std::string& sample, const std::string& kill, const char* text, int code) {
  return {sample, {{KillRun::kFresh, kill, kKilled}, {KillRun::kResume, "", code, text}, {KillRun::kRestart, "", 0}}};
}

// The points of save point P: before and after each of its files (after
// "hash.bin" is before "execpoint.bin"); after the last one where `done`.
std::vector<std::string> SavePoints(int p, bool done) {
  const std::string s = "save:" + std::to_string(p) + ":";
  std::vector<std::string> out;
  if (p == 6) out.insert(out.end(), {s + "before:uomtable.bin", s + "after:uomtable.bin"});
  if (p == 7) out.insert(out.end(), {s + "before:itemconv.bin", s + "after:itemconv.bin"});
  if (p != 6 && p != 7) out.push_back(s + "before:hash.bin");
  out.push_back(s + "after:hash.bin");
  if (done) out.push_back(s + "after:execpoint.bin");
  return out;
}

// After the step's first batch; the sub-assembly link and the item-unit
// steps write one row only in both samples.
std::string RowPoint(int step) {
  return "step:" + std::to_string(step) + (step == 22 || step == 28 ? ":row:1" : ":row:2");
}

std::vector<KillCase> Table() {
  std::vector<KillCase> t;
  const std::string happy = "happy", alt = "altrouting";
  // Before save point 1 is whole nothing can be resumed.
  for (const char* kill : {"truncate:1", "truncate:60", "step:1:row:2", "step:1:after-commit", "save:1:before:hash.bin",
                           "save:1:mid:hash.bin"})
    t.push_back(Refused(happy, kill, kNoHash, 255));
  // "hash.bin" whole, "execpoint.bin" missing: point 0.
  t.push_back(Resumed(happy, "save:1:after:hash.bin"));
  t.push_back(Resumed(happy, "save:1:after:execpoint.bin"));
  for (int step = 2; step <= 28; ++step) t.push_back(Resumed(happy, RowPoint(step)));
  for (int p = 2; p <= 19; ++p)
    for (const std::string& kill : SavePoints(p, p == 7 || p == 19)) t.push_back(Resumed(happy, kill));
  for (const char* kill : {"save:9:before:execpoint.bin", "save:13:mid:hash.bin", "quantity:loaded", "quantity:items",
                           "quantity:transactions", "indexes:1", "indexes:70"})
    t.push_back(Resumed(happy, kill));
  // Kills during the resume itself.
  t.push_back({happy,
               {{KillRun::kFresh, "step:14:row:2", kKilled},
                {KillRun::kResume, "purge:2", kKilled},
                {KillRun::kResume, "step:14:row:2", kKilled},
                {KillRun::kResume, "", 0}}});
  t.push_back({happy,
               {{KillRun::kFresh, "save:6:after:uomtable.bin", kKilled},
                {KillRun::kResume, "step:7:row:2", kKilled},
                {KillRun::kResume, "", 0}}});
  t.push_back({happy,
               {{KillRun::kFresh, "save:1:after:hash.bin", kKilled},
                {KillRun::kResume, "truncate:20", kKilled},
                {KillRun::kResume, "", 0}}});
  t.push_back({happy,
               {{KillRun::kFresh, "truncate:30", kKilled},
                {KillRun::kResume, "", 255, kNoHash},
                {KillRun::kRestart, "step:3:row:2", kKilled},
                {KillRun::kResume, "", 0}}});
  t.push_back({happy,
               {{KillRun::kFresh, "step:26:row:2", kKilled},
                {KillRun::kResume, "quantity:items", kKilled},
                {KillRun::kResume, "indexes:1", kKilled},
                {KillRun::kResume, "", 0}}});
  // The alternate-routing sample: a resume that would redo the line items is
  // refused; past them it goes on.
  t.push_back(Refused(alt, "step:20:row:2", kAltRouting, 1));
  // Until "execpoint.bin" of point 16 is whole a resume redoes the line items.
  for (const std::string& kill : SavePoints(16, false)) t.push_back(Refused(alt, kill, kAltRouting, 1));
  t.push_back(Resumed(alt, "save:16:after:execpoint.bin"));
  for (int p = 17; p <= 19; ++p)
    for (const std::string& kill : SavePoints(p, p == 19)) t.push_back(Resumed(alt, kill));
  for (int step = 21; step <= 28; ++step) t.push_back(Resumed(alt, RowPoint(step)));
  t.push_back(Resumed(alt, "quantity:items"));
  t.push_back({alt,
               {{KillRun::kFresh, "step:21:row:2", kKilled},
                {KillRun::kResume, "step:21:row:2", kKilled},
                {KillRun::kResume, "", 0}}});
  // Record types read for their address only, without fields: the steps
  // that walk them, after their first row.
  const std::string fieldless = "happy:fieldless";
  for (int step : {3, 14, 15, 17, 21, 23}) t.push_back(Resumed(fieldless, RowPoint(step)));
  t.push_back(Resumed(fieldless, "save:13:after:hash.bin"));
  // The subset that also runs under the sanitizers.
  for (KillCase& c : t) {
    const std::string name = NameOf(c);
    for (const char* pick :
         {"happy_save_1_mid_hash_bin", "happy_save_1_after_hash_bin", "happy_step_2_row_2",
          "happy_save_6_before_uomtable_bin", "happy_save_7_after_itemconv_bin", "happy_save_12_after_hash_bin",
          "happy_step_14_row_2_purge_2_step_14_row_2", "happy_step_20_row_2", "happy_quantity_items",
          "happy_indexes_70", "altrouting_step_20_row_2", "altrouting_save_16_after_execpoint_bin",
          "altrouting_step_23_row_2", "happy_fieldless_step_15_row_2", "happy_fieldless_step_23_row_2"})
      if (name == pick) c.underAsan = true;
  }
  return t;
}

std::vector<KillCase> Selected() {
  std::vector<KillCase> out;
  for (const KillCase& c : Table())
    if (KV_KILL_TABLE_ALL || c.underAsan) out.push_back(c);
  return out;
}

class KillTable : public ::testing::TestWithParam<KillCase> {};

TEST_P(KillTable, ResumesToTheUninterruptedTarget) {
  const KillCase& c = GetParam();
  const std::string reference = duvodutest::ReadFile(ReferencePath(c.sample));
  ASSERT_FALSE(reference.empty()) << "no reference run at " << ReferencePath(c.sample)
                                  << ": the fixture's setup test (duvodu_killtest --reference SAMPLE) makes it";
  const OldDb db = OldDb::Sample(c.sample);
  ConvertWork work(db.SchemaPath(), OnOracle(), kOptions);
  for (size_t i = 0; i < c.runs.size(); ++i) {
    const KillRun& r = c.runs[i];
    const RunResult result =
        r.kind == KillRun::kFresh ? work.Fresh(r.kill) : work.Again(r.kind == KillRun::kResume, r.kill);
    SCOPED_TRACE("run " + std::to_string(i + 1) + (r.kill.empty() ? "" : " killed at " + r.kill));
    if (result.exitCode != r.code) work.Keep();
    ASSERT_EQ(result.exitCode, r.code) << (r.code == kKilled ? "the kill point was not reached\n" : "") << result.log
                                       << "\nkept: " << work.Folder();
    if (r.text) {
      EXPECT_NE(result.log.find(r.text), std::string::npos) << result.log;
    }
  }
  EXPECT_EQ(killtest::SnapshotDiff(work.Snapshot(), reference), "");
  EXPECT_EQ(killtest::FaultLines(work.Check()), "");
  EXPECT_EQ(work.DanglingReferences(), "");
  EXPECT_EQ(work.LeftoverResumeFiles(), std::vector<std::string>{});
  if (HasFailure()) work.Keep();
}

INSTANTIATE_TEST_SUITE_P(Points, KillTable, ::testing::ValuesIn(Selected()),
                         [](const auto& info) { return NameOf(info.param); });

// Random kills over the happy sample: each case draws a point of the whole
// run (often one a run never reaches: it then ends whole), and sometimes a
// second one for its resume; then /RESUME until the run ends, or, where
// nothing could be saved, a fresh run on the same target. The target must
// equal the uninterrupted run's, ids included. The draws are fixed (the
// seed is DUVODU_RANDOM_KILL_SEED when set), so a failure can be run again.
constexpr int kRandomKills = 320;  // some 300 of them reached

std::string RandomPoint(std::mt19937& random) {
  const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  switch (pick(0, 6)) {
    case 0:
      return "truncate:" + std::to_string(pick(1, 80));
    case 1:
    case 2:
      return "step:" + std::to_string(pick(1, 28)) + ":row:" + std::to_string(pick(1, 4));
    case 3: {
      const int p = pick(1, 19);
      const char* moments[] = {"before", "mid", "after"};
      std::vector<std::string> files = {"resumeset.txt", "hash.bin", "execpoint.bin"};
      if (p == 6) files.push_back("uomtable.bin");
      if (p == 7) files.push_back("itemconv.bin");
      return "save:" + std::to_string(p) + ":" + moments[pick(0, 2)] + ":" + files[pick(0, int(files.size()) - 1)];
    }
    case 4:
      return "step:" + std::to_string(pick(1, 28)) + ":after-commit";
    case 5: {
      const char* late[] = {"quantity:loaded",      "quantity:items", "quantity:transactions",
                            "finish:indexes",       "end:ended",      "end:removed:execpoint.bin",
                            "end:removed:hash.bin", "purge:1",        "purge:3"};
      return late[pick(0, 8)];
    }
    default:
      return "indexes:" + std::to_string(pick(1, 80));
  }
}

class RandomKills : public ::testing::TestWithParam<int> {};

TEST_P(RandomKills, ResumeToTheUninterruptedTarget) {
  const char* seedText = std::getenv("DUVODU_RANDOM_KILL_SEED");
  std::mt19937 random(static_cast<unsigned>((seedText ? std::atoi(seedText) : 54) * 1000 + GetParam()));
  const std::string reference = duvodutest::ReadFile(ReferencePath("happy"));
  ASSERT_FALSE(reference.empty()) << "no reference run at " << ReferencePath("happy");
  const OldDb db = OldDb::Sample("happy");
  ConvertWork work(db.SchemaPath(), OnOracle(), kOptions);
  const std::string first = RandomPoint(random);
  std::string trail = "fresh killed at " + first;
  RunResult r = work.Fresh(first);
  for (int run = 0; run < 4 && r.exitCode != 0; ++run) {
    SCOPED_TRACE(trail);
    if (r.exitCode == 255 && r.log.find(kNoHash) != std::string::npos) {
      trail += ", refused, fresh";
      r = work.Again(false);
      continue;
    }
    ASSERT_EQ(r.exitCode, kKilled) << r.log << "\nkept: " << work.Folder();
    const std::string again = run == 0 && random() % 3 == 0 ? RandomPoint(random) : "";
    trail += ", resumed" + (again.empty() ? std::string() : " killed at " + again);
    r = work.Again(true, again);
  }
  SCOPED_TRACE(trail);
  RecordProperty("runs", trail);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  EXPECT_EQ(killtest::SnapshotDiff(work.Snapshot(), reference), "");
  EXPECT_EQ(killtest::FaultLines(work.Check()), "");
  EXPECT_EQ(work.DanglingReferences(), "");
  EXPECT_EQ(work.LeftoverResumeFiles(), std::vector<std::string>{});
  if (HasFailure()) work.Keep();
}

// Not under the sanitizers: the marked points of the table cover them there.
INSTANTIATE_TEST_SUITE_P(Draws, RandomKills, ::testing::Range(0, KV_KILL_TABLE_ALL ? kRandomKills : 0));
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RandomKills);

// The fixture's setup: the uninterrupted run of a sample, checked and stored.
int MakeReference(const std::string& sample) {
  std::filesystem::create_directories(KV_KILL_REFERENCE_DIR);
  std::filesystem::remove(ReferencePath(sample));
  const OldDb db = OldDb::Sample(sample);
  ConvertWork work(db.SchemaPath(), OnOracle(), kOptions);
  const RunResult r = work.Fresh();
  if (r.exitCode != 0) {
    std::fprintf(stderr, "%s: the uninterrupted run ended with %d\n%s\n", sample.c_str(), r.exitCode, r.log.c_str());
    return 1;
  }
  const std::string faults = killtest::FaultLines(work.Check()) + work.DanglingReferences();
  if (!faults.empty() || !work.LeftoverResumeFiles().empty()) {
    std::fprintf(stderr, "%s: the uninterrupted run's target is not sound:\n%s\n", sample.c_str(), faults.c_str());
    return 1;
  }
  std::ofstream(ReferencePath(sample)) << work.Snapshot();
  std::printf("%s: reference stored in %s\n", sample.c_str(), ReferencePath(sample).c_str());
  return 0;
}

}  // namespace

}  // namespace duvodu

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--reference") try {
      return duvodu::MakeReference(argv[2]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
