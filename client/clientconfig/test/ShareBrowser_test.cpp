/*
 * Checks share listing and installation paths against real folders under the fixture's base, where
 * a computer is a folder and its shares are the folders inside it. The base is built once for the
 * suite, so tests that add folders remove them again before they end.
 */
#include <unistd.h>

#include "DirectoryShareBrowser.h"
#include "Fixture.h"
#include "InstallationRoot.h"
#include "PontivaError.h"

using Names = std::vector<std::string>;

TEST_F(ShareFixture, HiddenSharesAndDotFoldersAreLeftOut) {
  fs::create_directories(base_ + "/.snapshot/x");
  fs::create_directories(base_ + "/srv01/.trash");
  EXPECT_EQ(ListComputerShares("srv01"), (Names{"NoLib", "Sched"}));
  EXPECT_EQ(ListNetworkComputers(), (Names{"srv01"}));
  fs::remove_all(base_ + "/.snapshot");
  fs::remove_all(base_ + "/srv01/.trash");
  EXPECT_EQ(ListComputerShares("nosuch"), Names{});
  // The folder above the base exists and holds "net", so an empty list means the name was refused,
  // not merely missing.
  EXPECT_EQ(ListComputerShares(".."), Names{});
}

TEST_F(ShareFixture, EmptyComputerMeansThisHost) {
  const std::string host = LocalComputerName();
  // With an empty name the last line of this test would remove the whole base.
  ASSERT_FALSE(host.empty());
  fs::create_directories(base_ + "/" + host + "/Local");
  fs::create_directories(base_ + "/" + host + "/D$");
  EXPECT_EQ(ListComputerShares(""), (Names{"Local"}));
  EXPECT_EQ(InstallationRoot("", "Sched"), base_ + "/" + host + "/Sched/");
  fs::remove_all(base_ + "/" + host);
}

TEST_F(ShareFixture, RootAndItsChecks) {
  EXPECT_EQ(InstallationRoot("srv01", "Sched"), base_ + "/srv01/Sched/");
  struct Case {
    const char* computer;
    const char* share;
    const char* message;
  };
  const Case cases[] = {
      {"srv01", "", kNoShareName},
      {"", "", kNoShareName},
      {"srv01", "..", kInvalidInstallation},
      {"srv01", ".", kInvalidInstallation},
      {"srv01", "a/b", kInvalidInstallation},
      {"srv01", "x\"y", kInvalidInstallation},
      {"..", "Sched", kInvalidInstallation},
      {"a/b", "Sched", kInvalidInstallation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.computer) + "|" + c.share);
    try {
      InstallationRoot(c.computer, c.share);
      // Reached only when nothing was thrown; the loop still goes on to the next case.
      ADD_FAILURE() << "no error";
    } catch (const PontivaError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}
