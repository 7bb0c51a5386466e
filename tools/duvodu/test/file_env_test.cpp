// The file system's answers: every failed call names the file and the
// system's reason, a missing file apart from one that cannot be used, and a
// replacement that fails leaves the previous file whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "AtomicFile.h"
#include "Env.h"
#include "ResumeFolder.h"
#include "TestRun.h"

namespace duvodu {

namespace {

// An open's answer, and a file handed over exactly when it is Ok.
template <typename File>
Status Checked(const Status& opened, const std::unique_ptr<File>& file) {
  // A mismatch either way, Ok without a file or a failure with one, becomes a Failed status that
  // no case expects, so the comparison in the test reports it.
  return opened.IsOk() == (file != nullptr) ? opened : Status::Failed("a file and a failure, or neither");
}

// Checked takes the pointer by reference, so it looks at it only after the open has run, whichever
// argument is evaluated first. The file itself goes away on return; only the status is kept.
Status OpenToRead(Env& env, const std::string& path) {
  std::unique_ptr<SequentialFile> file;
  return Checked(env.NewSequentialFile(path, &file), file);
}

Status OpenToWrite(Env& env, const std::string& path) {
  std::unique_ptr<WritableFile> file;
  return Checked(env.NewWritableFile(path, &file), file);
}

class FileEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    // Known content, so that a call which truncates or replaces the file by mistake shows up when
    // it is read back.
    folder_.Write("file", "old");
    std::filesystem::create_directory(folder_.Path("sub"));
  }
  // Members are destroyed in reverse order, so the run outlives the folder as well.
  duvodutest::TestRun run_;  // first: the folder is its
  ResumeFolder folder_;
};

TEST_F(FileEnv, EachFailedCallNamesTheFileAndTheSystemsReason) {
  Env& env = Env::Default();
  const std::string missing = folder_.Path("missing"), sub = folder_.Path("sub"), link = folder_.Path("link");
  const std::string inMissingFolder = folder_.Path("none/file");
  // The link points at the existing file: a create that followed it would damage "old", which the
  // last check of this test reads back.
  ASSERT_EQ(::symlink(folder_.Path("file").c_str(), link.c_str()), 0);
  const std::string kNoEntry = "No such file or directory";
  struct Case {
    const char* name;
    std::function<Status()> call;
    Status expected;
  };
  const Case cases[] = {
      {"open a missing file", [&] { return OpenToRead(env, missing); }, Status::NotFound(missing, kNoEntry)},
      {"open a folder", [&] { return OpenToRead(env, sub); }, Status::IOError(sub, "Invalid argument")},
      {"open a file", [&] { return OpenToRead(env, folder_.Path("file")); }, Status::Ok()},
      {"read a folder whole",
       [&] {
         // Starts with one byte in it, so an empty vector afterwards proves that the failed read
         // cleared it rather than never touched it.
         std::vector<unsigned char> bytes{1};
         Status read = ReadWholeFile(env, sub, bytes);
         return bytes.empty() ? read : Status::Failed("bytes left");
       },
       Status::IOError(sub, "Invalid argument")},
      {"create in a missing folder", [&] { return OpenToWrite(env, inMissingFolder); },
       Status::NotFound(inMissingFolder, kNoEntry)},
      // A link is never followed nor replaced, whoever planted it.
      {"create over a link", [&] { return OpenToWrite(env, link); }, Status::IOError(link, "File exists")},
      {"rename a missing file", [&] { return env.RenameFile(missing, folder_.Path("other")); },
       Status::NotFound(missing, kNoEntry)},
      {"remove a missing file", [&] { return env.RemoveFile(missing); }, Status::NotFound(missing, kNoEntry)},
      {"sync a missing folder", [&] { return env.SyncFolder(inMissingFolder); },
       Status::NotFound(inMissingFolder, kNoEntry)},
      {"replace in a missing folder", [&] { return AtomicWriteFile(env, inMissingFolder, "x", 1); },
       Status::NotFound(inMissingFolder + ".tmp", kNoEntry)},
  };
  // The calls run here, in table order and on one shared folder, not while the table is built.
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
  EXPECT_EQ(folder_.Read("file"), "old");
}

TEST_F(FileEnv, AFailedReplacementNamesItsTemporaryAndKeepsThePreviousFile) {
  const std::string path = folder_.Path("file"), tmp = path + ".tmp";
  const Status fullDisk = Status::IOError(tmp, duvodutest::FaultInjectionEnv::kFullDisk);
  struct Case {
    const char* name;
    // Returns whether the content is complete; false abandons the replacement even when every
    // write went through.
    std::function<bool(AtomicFileWriter&)> produce;
    bool diskFull;
    Status expected;
  };
  const Case cases[] = {
      {"disk full half-way", [](AtomicFileWriter& w) { return w.Write("new bytes", 9); }, true, fullDisk},
      // Nothing written, yet the sync fails as a full disk's would.
      {"disk full, no bytes", [](AtomicFileWriter&) { return true; }, true, fullDisk},
      {"producer gives up",
       [](AtomicFileWriter& w) {
         // Bytes are handed over before giving up, so the case covers a temporary already begun,
         // not just an unused one.
         w.Write("ne", 2);
         return false;
       },
       false, Status::IOError(tmp, "given up before its end")},
      {"written whole", [](AtomicFileWriter& w) { return w.Write("new", 3); }, false, Status::Ok()},
  };
  for (const Case& c : cases) {
    // Written anew each round, so no case depends on what the one before left behind.
    folder_.Write("file", "old");
    run_.Files().FailWritesTo(c.diskFull ? "file" : "");
    EXPECT_EQ(AtomicWriteFileFrom(run_.Files(), path, c.produce), c.expected) << c.name;
    // Exactly one of the two texts may appear: "ne" or part of "new bytes" would mean that an
    // unfinished replacement reached the real name.
    EXPECT_EQ(folder_.Read("file"), c.expected.IsOk() ? "new" : "old") << c.name;
    // Holds for success and failure alike: no temporary may stay behind.
    EXPECT_FALSE(std::filesystem::exists(tmp)) << c.name;
  }
}

}  // namespace

}  // namespace duvodu
