/*
 * Drives the setup from a computer and share name through to the directories and menu entries it
 * leaves, and runs the built program for the uninstall. Many tests build an installation whose
 * configuration names a Gantt-chart and a log directory, call ConfigureWorkstation through ErrorOf
 * to get its message as text, and then look at the disk. Refused setups must leave nothing behind,
 * so new checks in the setup belong before its first write.
 */
#include <sys/wait.h>

#include <algorithm>
#include <functional>

#include "ConfigureWorkstation.h"
#include "Fixture.h"
#include "KvErrorOf.h"
#include "PontivaError.h"

TEST_F(ShareFixture, ConfiguresFromTheInstallationsConfiguration) {
  const MenuFolders menu = FreshMenu("configure");
  // Without this, directories left from an earlier run could pass for ones the setup created.
  fs::remove_all(top_ + "/out");
  ConfigureWorkstation("srv01", "Sched", menu);
  EXPECT_TRUE(fs::is_directory(top_ + "/out/gantt/charts"));
  EXPECT_TRUE(fs::is_directory(top_ + "/out/logs"));
  const std::string entry = ReadText(ClientProgramsFolder(menu) + "/vudurorir-setup.desktop");
  // The line breaks tie the match to a whole line, so neither a longer key ending in Exec nor a
  // longer value passes.
  EXPECT_NE(entry.find("\nExec=\"" + base_ + "/srv01/Sched/bin/Brenvale\"\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nPath=" + base_ + "/srv01/Sched/bin\n"), std::string::npos) << entry;
  EXPECT_NE(ReadText(ClientProgramsFolder(menu) + "/log-directory.desktop").find("xdg-open \"" + top_ + "/out/logs\""),
            std::string::npos);
}

TEST_F(ShareFixture, BadSharesWriteAndLoadNothing) {
  // Links to a share without the library, and to nothing.
  fs::create_directory_symlink("NoLib", base_ + "/srv01/LinkNoLib");
  // The link itself exists and only its target is missing.
  fs::create_directory_symlink(top_ + "/missing", base_ + "/srv01/Dangling");
  // A library without GetOption.
  fs::create_directories(base_ + "/srv01/NoExport/bin");
  // The test's own executable takes the library's name. The file is there, so the refusal has to
  // come from more than its existence.
  fs::copy_file("/proc/self/exe", base_ + "/srv01/NoExport/bin/libquorlib.so");
  struct Case {
    const char* share;
    const char* message;
  };
  // Only the empty name has a message of its own. ".." and "a/b" are paths rather than the name of
  // one folder below the computer, and are refused like a share without the library.
  const Case cases[] = {{"", kNoShareName},
                        {"NoLib", kInvalidInstallation},
                        {"..", kInvalidInstallation},
                        {"a/b", kInvalidInstallation},
                        {"x\"y", kInvalidInstallation},
                        {"LinkNoLib", kInvalidInstallation},
                        {"Dangling", kInvalidInstallation},
                        {"NoExport", kInvalidInstallation}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.share);
    const MenuFolders menu = FreshMenu("bad");
    EXPECT_EQ(ErrorOf([&] { ConfigureWorkstation("srv01", c.share, menu); }), c.message);
    // Not even the top folder of the menus may appear.
    EXPECT_FALSE(fs::exists(top_ + "/bad"));
  }
  // Removing a link leaves its target alone, so NoLib stays for other tests.
  fs::remove(base_ + "/srv01/LinkNoLib");
  fs::remove(base_ + "/srv01/Dangling");
  fs::remove_all(base_ + "/srv01/NoExport");
}

TEST_F(ShareFixture, SharesBehindLinksAreCheckedAndUsedWhereTheyLie) {
  MakeInstallation(top_ + "/elsewhere/", top_ + "/out/g", top_ + "/out/l/");
  fs::create_directory_symlink(top_ + "/elsewhere", base_ + "/srv01/Linked");
  // A relative target counts from the folder the link lies in, so this leads to the Sched beside
  // it.
  fs::create_directory_symlink("Sched", base_ + "/srv01/Alias");
  fs::create_directory_symlink(base_ + "/srv01", base_ + "/srv02");  // a computer that is a link
  struct Case {
    const char* computer;
    const char* share;
    // The entries must hold the resolved path: configuring Alias writes the path of Sched, and
    // they keep working once the link is gone.
    std::string root;  // where the entries point
  };
  const Case cases[] = {{"srv01", "Linked", top_ + "/elsewhere/"},
                        {"srv01", "Alias", base_ + "/srv01/Sched/"},
                        {"srv02", "Sched", base_ + "/srv01/Sched/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.share);
    const MenuFolders menu = FreshMenu("linked");
    EXPECT_EQ(ErrorOf([&] { ConfigureWorkstation(c.computer, c.share, menu); }), kNoError);
    const std::string entry = ReadText(ClientProgramsFolder(menu) + "/vudurorir-setup.desktop");
    EXPECT_NE(entry.find("\nExec=\"" + c.root + "bin/Brenvale\"\n"), std::string::npos) << entry;
  }
  for (const char* link : {"/srv01/Linked", "/srv01/Alias", "/srv02"}) fs::remove(base_ + link);
}

namespace {

// An absolute path of exactly `length` characters below `folder`.
std::string PathOfLength(const std::string& folder, size_t length) {
  // A folder already as long as asked for, or longer, comes back unchanged.
  std::string path = folder;
  while (path.size() < length) {
    const size_t room = length - path.size();
    // Names stay far below the usual limit of 255 characters. With one character left, a slash
    // would end the path without a name, so a letter is added to the last name instead: 62 missing
    // characters become a slash, 60 letters and then "b".
    path += room == 1 ? std::string("b") : "/" + std::string(std::min<size_t>(room - 1, 60), 'a');
  }
  return path;
}

}  // namespace

TEST_F(ShareFixture, ValuesTooLongForTheBufferAreRefused) {
  struct Case {
    const char* key;
    size_t length;
    bool fits;
  };
  // GetOption fills at most 300 characters: a value that long may have been cut.
  const Case cases[] = {
      {"logdir", 299, true}, {"logdir", 300, false}, {"logdir", 450, false}, {"gnt/@dir", 300, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.length));
    fs::remove_all(top_ + "/long");
    const std::string value = PathOfLength(top_ + "/long", c.length);
    // Only the key under test gets the long value; the other gets a short, usable directory, so
    // the message can come from one key alone.
    const bool log = std::string(c.key) == "logdir";
    MakeInstallation(base_ + "/srv01/Long/", log ? top_ + "/long/g" : value, log ? value : top_ + "/long/l");
    const MenuFolders menu = FreshMenu("longval");
    const std::string error = ErrorOf([&] { ConfigureWorkstation("srv01", "Long", menu); });
    if (c.fits) {
      EXPECT_EQ(error, kNoError);
      // The directory must exist under its full name; a value cut on the way would have created a
      // different one.
      EXPECT_TRUE(fs::is_directory(value));
    } else {
      EXPECT_EQ(error, "The installation's configuration value of " + std::string(c.key) +
                           " is too long: at most 299 characters can be read");
      EXPECT_FALSE(fs::exists(top_ + "/long"));
      EXPECT_FALSE(fs::exists(top_ + "/longval"));
    }
  }
  fs::remove_all(base_ + "/srv01/Long");
}

TEST_F(ShareFixture, NothingIsCreatedWithoutTheRightsForEveryFolder) {
  const std::string ro = top_ + "/rights/ro";
  const std::string w = top_ + "/rights/w";
  struct Case {
    const char* name;
    std::string data, config, gantt;
    std::string blocked;  // the folder without write access; empty: all may be written
  };
  // The folder named in the message is the nearest one that exists: for ro/d, which is missing,
  // that is ro.
  const Case cases[] = {
      {"menu data", ro + "/d", w + "/c", w + "/gantt", ro},
      {"menu config", w + "/d", ro + "/xdg", w + "/gantt", ro},
      {"existing menu folder", w + "/d", w + "/c", w + "/gantt", w + "/c/menus/applications-merged"},
      {"gantt", w + "/d", w + "/c", ro + "/gantt", ro},
      {"all writable", w + "/d", w + "/c", w + "/gantt", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(top_ + "/rights");
    fs::create_directories(ro);
    fs::create_directories(w);
    fs::permissions(ro, fs::perms(0555));
    // The mode is set explicitly because the setup runs as a different user from the one who made
    // the folder.
    fs::permissions(w, fs::perms(0777));
    // Here the innermost menu folder exists but is closed, while the configured one above it is
    // open, so checking only the top would miss it.
    if (c.name == std::string("existing menu folder")) {
      fs::create_directories(c.blocked);
      fs::permissions(c.blocked, fs::perms(0555));
      fs::permissions(w + "/c", fs::perms(0777));
    }
    MakeInstallation(base_ + "/srv01/Rights/", c.gantt, w + "/logs/");
    const MenuFolders menu{c.data, c.config};
    // ErrorOf sits inside, so the exception becomes text before it has to leave Unprivileged.
    const std::string error =
        Unprivileged([&] { return ErrorOf([&] { ConfigureWorkstation("srv01", "Rights", menu); }); });
    // This case shows that the unprivileged user can complete the setup, so the refusals in the
    // others come from the blocked folder.
    if (c.blocked.empty()) {
      EXPECT_EQ(error, kNoError);
      EXPECT_TRUE(fs::is_directory(w + "/logs"));
      continue;
    }
    EXPECT_EQ(error, "Cannot write in " + c.blocked +
                         ": Permission denied. Setting the workstation up creates the installation's Gantt-chart and "
                         "log directories and writes the menu entries of all users of this computer into " +
                         c.data + " and " + c.config + ": run Pontiva as a user who may write there (usually root).");
    // These places lie in the writable part, so their absence shows that all rights are checked
    // before anything is created. The menu is looked for as a file because one case makes its
    // folder beforehand.
    for (const char* made : {"/d", "/c/menus/applications-merged/tavrin-ostrel-halvern-6.3.7.menu", "/gantt", "/logs"})
      EXPECT_FALSE(fs::exists(w + made)) << made;
  }
  fs::remove_all(top_ + "/rights");
  fs::remove_all(base_ + "/srv01/Rights");
}

TEST_F(ShareFixture, ConfigurationFaultsAreReported) {
  struct Case {
    const char* share;
    std::string gantt;
    std::string message;
  };
  WriteText(top_ + "/out/file", "x");
  // In the first case the fault lies one level up: the message names the file that stands where a
  // parent folder is needed, not the configured path.
  const Case cases[] = {
      {"GanttIsFile", top_ + "/out/file/sub", top_ + "/out/file is not a directory"},
      {"GanttRelative", "relative/dir", "no usable directory for gnt/@dir: relative/dir"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.share);
    MakeInstallation(base_ + "/srv01/" + c.share + "/", c.gantt, top_ + "/out/logs/");
    const MenuFolders menu = FreshMenu("faults");
    const std::string error = ErrorOf([&] { ConfigureWorkstation("srv01", c.share, menu); });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // A fault in the configuration has to surface before the menu is touched.
    EXPECT_FALSE(fs::exists(top_ + "/faults"));
    fs::remove_all(base_ + "/srv01/" + c.share);
  }
}

namespace {

// The code is -1 if the program did not exit by itself, for instance when a signal ended it.
struct ProgramRun {
  int code;
  std::string output;
};

// The arguments reach the shell unquoted, so "/UnInstall ignored" arrives as two. The variables
// hold for this one command and name the d and c folders that the tests' menus use below their
// top.
ProgramRun Pontiva(const std::string& menuTop, const std::string& args) {
  const std::string command = "XDG_DATA_DIRS='" + menuTop + "/d' XDG_CONFIG_DIRS='" + menuTop +
                              "/c' '" PONTIVA_PATH "' " + args + " </dev/null 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace

TEST_F(ShareFixture, UninstallRemovesEverythingAndIsQuietWhenDone) {
  const MenuFolders menu = FreshMenu("uninstall");
  CreateClientShortcuts(menu, base_ + "/srv01/Sched/", "/tmp/");
  // The second run finds nothing left and must still succeed without a word. It also shows that
  // further arguments do not matter.
  for (const char* args : {"/uninstall", "/UnInstall ignored"}) {
    SCOPED_TRACE(args);
    const ProgramRun run = Pontiva(top_ + "/uninstall", args);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_FALSE(fs::exists(menu.data + "/applications/Tavrin"));
    // The folders shared with other programs stay, emptied of this product's files.
    EXPECT_TRUE(fs::is_empty(menu.data + "/desktop-directories"));
    EXPECT_TRUE(fs::is_empty(menu.config + "/menus/applications-merged"));
  }
}

TEST_F(ShareFixture, UninstallReportsAProductFolderThatIsAFile) {
  const MenuFolders menu = FreshMenu("uninstfile");
  CreateClientShortcuts(menu, base_ + "/srv01/Sched/", "/tmp/");
  const std::string programs = ClientProgramsFolder(menu);
  fs::remove_all(programs);
  // The file stands where removal expects a folder, which makes that one step fail.
  WriteText(programs, "user's file");
  const ProgramRun run = Pontiva(top_ + "/uninstfile", "/UNINSTALL");
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.output.find("Pontiva: Cannot remove " + programs + ": Not a directory"), std::string::npos)
      << run.output;
  // One failure does not stop the removal: the menu file and the documentation's .directory file
  // still go, though the exit code is 1.
  EXPECT_TRUE(fs::is_empty(menu.config + "/menus/applications-merged"));
  EXPECT_FALSE(fs::exists(menu.data + "/desktop-directories/tavrin-ostrel-halvern-6.3.7-documentation.directory"));
}
