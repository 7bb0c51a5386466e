// The resume files: what a /RESUME accepts, and a save that fails part-way
// leaving the previous point and map whole so the interrupted step is redone.
#include <gtest/gtest.h>

#include <vector>

#include "AtomicFile.h"
#include "ExecPoint.h"
#include "TestRun.h"
#include "IdMap.h"
#include "ResumeFolder.h"
#include "SequenceTable.h"
#include "SavePoints.h"

namespace duvodu {

using duvodutest::HashRecord;
using duvodutest::ResumeFolder;

namespace {

std::string Point(int32_t v) { return HashRecord(static_cast<uint32_t>(v), 0, 0, 0).substr(0, 4); }

class ResumeFiles : public ::testing::Test {
 protected:
  void SetUp() override { CreateIdMap(); }
  duvodutest::TestRun run_;  // first: the folder is its
  ResumeFolder folder_;
};

TEST_F(ResumeFiles, WhatAResumeAccepts) {
  const std::string goodMap = HashRecord(5, 50, 0, -1);
  struct Case {
    const char* name;
    std::string hash;       // "<none>": no file
    std::string execpoint;  // "<none>": no file; "<folder>": one that cannot be read
    int result;
    int point;
    const char* message;
  };
  const Case cases[] = {
      {"33-byte map", goodMap + goodMap + "x", Point(3), 255, 0, "Error! Hash table not restored.\n"},
      {"no map", "<none>", Point(3), 255, 0, "Error! Hash table not restored.\n"},
      {"3-byte point", goodMap, std::string("\x05\0\0", 3), 255, 0, "\nError! Exec point not restored.\n"},
      {"point 25", goodMap, Point(25), 255, 0, "\nError! Exec point not restored.\n"},
      {"point -1", goodMap, Point(-1), 255, 0, "\nError! Exec point not restored.\n"},
      {"no point file", goodMap, "<none>", 0, 0, "\nDone.\n"},
      {"unreadable point file", goodMap, "<folder>", 255, 0, "\nError! Exec point not restored.\n"},
      {"point 5", goodMap, Point(5), 0, 5, "\nDone.\n"},
      {"point 19, empty map", "", Point(19), 0, 19, "\nDone.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder_.Path("hash.bin"));
    std::filesystem::remove(folder_.Path("execpoint.bin"));
    if (c.hash != "<none>") folder_.Write("hash.bin", c.hash);
    if (c.execpoint == "<folder>")
      std::filesystem::create_directory(folder_.Path("execpoint.bin"));
    else if (c.execpoint != "<none>")
      folder_.Write("execpoint.bin", c.execpoint);
    SetExecPoint(0);
    ResumeFolder::Messages().clear();
    EXPECT_EQ(ExitCodeOf(LoadResumeFiles(duvodutest::CurrentTestRun())), c.result);
    EXPECT_EQ(GetExecPoint(), c.point);
    const std::string& text = ResumeFolder::Messages();
    EXPECT_EQ(text.substr(text.size() - std::string(c.message).size()), c.message) << text;
  }
  EXPECT_EQ(NextExecStep(GetExecPoint()), 20);
}

TEST_F(ResumeFiles, AFailedSaveKeepsThePreviousFilesAndTheResumeRedoesTheStep) {
  struct Case {
    const char* failing;  // the file whose write fails
    const char* message;
    bool mapKept;  // "hash.bin" still the one of point 3
  };
  const Case cases[] = {
      {"hash.bin", "\n\nError! Hash table not saved\n", true},
      {"execpoint.bin", "\n\nError! Exec point not saved\n", false},
      {"uomtable.bin", "\n\nError! uomtable.bin not saved\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    ClearResumeFileWritersForTest();
    CreateIdMap();
    AddPendingId(1, SQLId(10), IdKind::kPrimary);
    MovePendingIds();
    SaveExecPoint(duvodutest::CurrentTestRun(), 3);
    const std::string map3 = folder_.Read("hash.bin"), point3 = folder_.Read("execpoint.bin");
    ASSERT_EQ(point3, Point(3));

    const std::string uomPath = folder_.Path("uomtable.bin");
    RegisterResumeFileWriter({4, "uomtable.bin", [uomPath] {
                                const std::string bytes = "unit table";
                                return AtomicWriteFile(ResumeEnv(), uomPath, bytes.data(), bytes.size());
                              }});
    AddPendingId(2, SQLId(20), IdKind::kPrimary);  // the step of point 4
    MovePendingIds();
    run_.Files().FailWritesTo(c.failing);
    ResumeFolder::Messages().clear();
    EXPECT_THROW(SaveExecPoint(duvodutest::CurrentTestRun(), 4), ResumeSaveError);
    run_.Files().FailWritesTo("");
    EXPECT_EQ(ResumeFolder::Messages(), c.message);
    EXPECT_EQ(folder_.Read("execpoint.bin"), point3);
    if (c.mapKept) {
      EXPECT_EQ(folder_.Read("hash.bin"), map3);
    }
    EXPECT_FALSE(std::filesystem::exists(folder_.Path(std::string(c.failing) + ".tmp")));
    EXPECT_EQ(GetExecPoint(), 3);

    // /RESUME: point 3, so step 4 is purged and redone with the map of point 3.
    DestroyIdMap();
    SetExecPoint(0);
    ASSERT_EQ(LoadResumeFiles(duvodutest::CurrentTestRun()), Status::Ok());
    EXPECT_EQ(GetExecPoint(), 3);
    EXPECT_EQ(NextExecStep(GetExecPoint()), 4);
    EXPECT_EQ(LookupNewId(1, IdKind::kPrimary).value, 10);
    if (c.mapKept) {
      EXPECT_TRUE(LookupNewId(2, IdKind{5}).IsNull());
    }
  }
}

TEST_F(ResumeFiles, RegisteredFilesPrecedeTheMapAndTheEndDeletesAllFour) {
  std::vector<std::string> seen;  // "hash.bin" as each writer found it
  const std::string hashPath = folder_.Path("hash.bin");
  for (const char* name : {"uomtable.bin", "itemconv.bin"}) {
    const int point = std::string(name) == "uomtable.bin" ? 6 : 7;
    const std::string path = folder_.Path(name);
    RegisterResumeFileWriter({point, name, [&seen, path, hashPath, this] {
                                seen.push_back(folder_.Read("hash.bin"));
                                return AtomicWriteFile(ResumeEnv(), path, "x", 1);
                              }});
  }
  SaveExecPoint(duvodutest::CurrentTestRun(), 5);
  EXPECT_TRUE(seen.empty());
  AddPendingId(6, SQLId(60), IdKind::kPrimary);
  MovePendingIds();
  SaveExecPoint(duvodutest::CurrentTestRun(), 6);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "");  // still the map of point 5: the unit table came first
  SaveExecPoint(duvodutest::CurrentTestRun(), 7);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(folder_.Read("execpoint.bin"), Point(7));

  ResumeFolder::Messages().clear();
  DeleteResumeFiles();
  EXPECT_EQ(ResumeFolder::Messages(), "\n\nDeleting unnecessary files...Done\n");
  for (const char* name : {"execpoint.bin", "hash.bin", "uomtable.bin", "itemconv.bin"})
    EXPECT_EQ(folder_.Read(name), "<missing>") << name;
  DeleteResumeFiles();  // nothing left to delete is no error
}

// The moments a test file system tells of a save are the kill table's
// points: each replaced file before, half-way and after, in the save's order.
TEST_F(ResumeFiles, ASaveTellsTheMomentsOfEachFileItReplacesInOrder) {
  std::vector<std::string> moments;
  run_.Files().SetProbe([&moments](const std::string& point) { moments.push_back(point); });
  const std::string uomPath = folder_.Path("uomtable.bin");
  RegisterResumeFileWriter(
      {6, "uomtable.bin", [uomPath] { return AtomicWriteFile(ResumeEnv(), uomPath, "units", 5); }});
  AddPendingId(1, SQLId(10), IdKind::kPrimary);
  MovePendingIds();
  WriteExecPointFile();  // outside a save: no moments
  EXPECT_TRUE(moments.empty());
  SaveExecPoint(duvodutest::CurrentTestRun(), 6);
  std::vector<std::string> expected;
  for (const char* file : {"uomtable.bin", "hash.bin", "execpoint.bin"})
    for (const char* moment : {"before", "mid", "after"})
      expected.push_back(std::string("save:6:") + moment + ":" + file);
  EXPECT_EQ(moments, expected);
  EXPECT_EQ(SavingPoint(), 0);
}

TEST(ResumeRoutines, SmallRoutines) {
  struct Case {
    int point, next;
  };
  for (const Case& c : {Case{0, 1}, Case{5, 6}, Case{19, 20}, Case{20, 0}, Case{-1, 0}})
    EXPECT_EQ(NextExecStep(c.point), c.next) << c.point;
  EXPECT_EQ(FormatInList({"A", "B"}), " in ('A','B')");
  EXPECT_EQ(FormatInList({}), " in ()");
  EXPECT_EQ(FormatInList({"O'K"}), " in ('O''K')");
}

// The file is checksummed in the pieces its writer or reader hands over:
// any cut of the bytes gives the value of the whole.
TEST(ResumeRoutines, TheChecksumOfPiecesIsTheChecksumOfTheWhole) {
  std::vector<unsigned char> bytes(37);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 151 + 7);
  for (size_t size : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(9), size_t(16), size_t(37)}) {
    WordChecksum whole;
    whole.Add(bytes.data(), size);
    for (size_t cut = 0; cut <= size; ++cut)
      for (size_t second = cut; second <= size; ++second) {
        WordChecksum pieces;
        pieces.Add(bytes.data(), cut);
        pieces.Add(bytes.data() + cut, second - cut);
        pieces.Add(bytes.data() + second, size - second);
        ASSERT_EQ(pieces.Value(), whole.Value()) << size << " cut at " << cut << " and " << second;
      }
  }
  // An empty piece may come without bytes at all (an empty vector's data()).
  WordChecksum none, empty;
  none.Add(nullptr, 0);
  EXPECT_EQ(none.Value(), empty.Value());
  // A byte more, or one changed, changes the value.
  WordChecksum shorter, changed, all;
  shorter.Add(bytes.data(), 36);
  all.Add(bytes.data(), 37);
  bytes[3] ^= 0x80;
  changed.Add(bytes.data(), 37);
  EXPECT_NE(shorter.Value(), all.Value());
  EXPECT_NE(changed.Value(), all.Value());
}

TEST(ResumeRoutines, AnUnwritableFolderFailsTheSaveWithoutAnException) {
  duvodutest::TestRun run;
  SetResumeFileDir("/nonexistent-folder/");
  // Each names the file it could not create or open and the system's reason.
  EXPECT_EQ(WriteExecPointFile(),
            Status::NotFound("/nonexistent-folder/execpoint.bin.tmp", "No such file or directory"));
  CreateIdMap();
  EXPECT_EQ(SaveIdMap(), Status::NotFound("/nonexistent-folder/hash.bin.tmp", "No such file or directory"));
  EXPECT_EQ(LoadIdMap(), Status::NotFound("/nonexistent-folder/hash.bin", "No such file or directory"));
}

}  // namespace

}  // namespace duvodu
