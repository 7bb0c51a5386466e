// Finding the installation: Quorlib beside the program, else the registry.
// One sequence, since a library once found stays found for the process.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "KVCOREException.h"
#include "KVFRONTInstall.h"
#include "KvFrontFixture.h"

namespace {

std::string InstallOrError() {
  try {
    return KvInstallDirectory();
  } catch (const KvException& e) {
    return std::string("error: ") + e.what();
  }
}

TEST(FrontInstall, LibraryBesideTheProgramWinsOverTheRegistryAndIsRetried) {
  KvFixtureInstall fixture;
  KvSetProgramPathForTesting(fixture.Bin() + "/program");
  unsetenv("KV_REGISTRY_FILE");

  EXPECT_EQ(KvUtilityLibrary(), nullptr);
  EXPECT_EQ(InstallOrError(), "error: RegOpenKeyEx failed (2).");

  std::string registry = fixture.WriteRegistry("/opt/vudurorir");
  setenv("KV_REGISTRY_FILE", registry.c_str(), 1);
  EXPECT_EQ(InstallOrError(), "/opt/vudurorir");

  fixture.CopyFromBuild(kKvUtilityLibraryName);  // the failure before is not remembered
  EXPECT_EQ(InstallOrError(), fixture.Bin() + "/..");
  ASSERT_NE(KvUtilityLibrary(), nullptr);
  EXPECT_EQ(KvUtilityLibrary(), KvUtilityLibrary());

  KvSetProgramPathForTesting("");
  unsetenv("KV_REGISTRY_FILE");
}

TEST(FrontInstall, ProgramPathIsTheRunningFile) {
  EXPECT_EQ(KvProgramPath(), std::filesystem::canonical("/proc/self/exe").string());
}

TEST(FrontInstall, FileExistsOnlyForReadableRegularFiles) {
  KvFixtureInstall fixture;
  std::string file = fixture.Root() + "/f";
  std::ofstream(file) << "x";
  EXPECT_TRUE(KvFileExists(file));
  EXPECT_FALSE(KvFileExists(fixture.Root()));
  EXPECT_FALSE(KvFileExists(fixture.Root() + "/none"));
  EXPECT_FALSE(KvFileExists(""));
}

TEST(FrontInstall, LibraryThatCannotBeLoadedThrows) {
  EXPECT_THROW(Library("/nonexistent/libnone.so"), Library::NotLoadedException);
  Library libc("libc.so.6");  // loaded already: taken as it is
  EXPECT_FALSE(libc.GetDirectory().empty());
}

}  // namespace
