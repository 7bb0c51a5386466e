// The product's steps in whole runs on both stand-ins: the happy sample run
// and resumed, the alternate-routing sample with its import files, and the
// samples in the other shapes an old database may take.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "EndToEnd.h"
#include "OldDb.h"
#include "ProgramRunner.h"
#include "WholeRuns.h"

namespace duvodu {

using duvodutest::OldDb;
using namespace duvodutest;

namespace {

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

// The batch size changes when rows are written, never what they hold: the
// samples at small and odd batch sizes give the target of the default. In
// "happy+group" a group head and five members follow the sample's steps:
// thirteen steps and six member updates leave the last member's row held
// when the last update batch fills at sizes 2 and 3.
struct BatchRun {
  const char* sample;
  bool oracle;
};
class DuvoduBatchSizes : public DuvoduProgram, public ::testing::WithParamInterface<BatchRun> {};

OldDb BatchSample(const std::string& name) {
  if (name != "happy+group") return OldDb::Sample(name);
  return OldDb::FromPython("happy", R"(
db.add("BTS", "g0", {20063: "it1", 20064: "b11"}, num=110, sta=6, flg=1 << 19, tot=5.0, tpr=5.0, itm="37:1")
for k in range(1, 6):
    db.add("BTS", "g%d" % k, {20063: "it1", 20064: "b12"}, num=110 + 10 * k, sta=6, flg=1 << 18, tot=5.0,
           tpr=5.0, itm="37:1")
    db.add("BPS", "gl%d" % k, {20067: "g%d" % k, 20068: "g0"})
)");
}

TEST_P(DuvoduBatchSizes, EveryBatchSizeGivesTheTargetOfTheDefault) {
  const BatchRun& p = GetParam();
  const OldDb db = BatchSample(p.sample);
  const Result plain = RunConvert(SampleArgs(db, work_, p.oracle), work_);
  ASSERT_EQ(plain.exitCode, 0) << plain.out << plain.err;
  const auto expected = duvodutest::TargetSnapshot::Read(work_ + "/target.db");
  for (const char* size : {"/BATCHSIZE:1", "/BATCHSIZE:2", "/BATCHSIZE:3", "/BATCHSIZE:7"}) {
    std::vector<std::string> args = SampleArgs(db, work_, p.oracle);
    args.push_back(size);
    const Result r = RunConvert(args, work_);
    ASSERT_EQ(r.exitCode, 0) << size << "\n" << r.out << r.err;
    EXPECT_EQ(expected.Diff(duvodutest::TargetSnapshot::Read(work_ + "/target.db"), 400), "") << size;
  }
}

INSTANTIATE_TEST_SUITE_P(StandIns, DuvoduBatchSizes,
                         ::testing::Values(BatchRun{"happy", false}, BatchRun{"happy", true},
                                           BatchRun{"altrouting", false}, BatchRun{"altrouting", true},
                                           BatchRun{"happy+group", false}, BatchRun{"happy+group", true}),
                         [](const auto& info) {
                           std::string name;
                           for (const char* c = info.param.sample; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name + (info.param.oracle ? "_Oracle" : "_SqlServer");
                         });

INSTANTIATE_TEST_SUITE_P(StandIns, DuvoduAltRouting, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Oracle" : "SqlServer"); });

INSTANTIATE_TEST_SUITE_P(StandIns, DuvoduFlavours, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Oracle" : "SqlServer"); });

}  // namespace

}  // namespace duvodu
