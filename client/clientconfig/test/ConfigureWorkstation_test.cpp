#include <sys/wait.h>

#include <functional>

#include "ConfigureWorkstation.h"
#include "Fixture.h"
#include "PontivaError.h"

namespace {

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const PontivaError& e) {
    return e.what();
  }
  return "<no error>";
}

}  // namespace

TEST_F(ShareFixture, ConfiguresFromTheInstallationsConfiguration) {
  const MenuFolders menu = FreshMenu("configure");
  fs::remove_all(top_ + "/out");
  ConfigureWorkstation("srv01", "Sched", menu);
  EXPECT_TRUE(fs::is_directory(top_ + "/out/gantt/charts"));
  EXPECT_TRUE(fs::is_directory(top_ + "/out/logs"));
  const std::string entry = ReadText(ClientProgramsFolder(menu) + "/vudurorir-setup.desktop");
  EXPECT_NE(entry.find("\nExec=\"" + base_ + "/srv01/Sched/bin/Brenvale\"\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nPath=" + base_ + "/srv01/Sched/bin\n"), std::string::npos) << entry;
  EXPECT_NE(ReadText(ClientProgramsFolder(menu) + "/log-directory.desktop").find("xdg-open \"" + top_ + "/out/logs\""),
            std::string::npos);
}

TEST_F(ShareFixture, BadSharesWriteAndLoadNothing) {
  // A share that links to an installation outside the base loads nothing either.
  MakeInstallation(top_ + "/elsewhere/", top_ + "/out/g", top_ + "/out/l/");
  fs::create_directory_symlink(top_ + "/elsewhere", base_ + "/srv01/Linked");
  // A library without GetOption.
  fs::create_directories(base_ + "/srv01/NoExport/bin");
  fs::copy_file("/proc/self/exe", base_ + "/srv01/NoExport/bin/libquorlib.so");
  struct Case {
    const char* share;
    const char* message;
  };
  const Case cases[] = {{"", kNoShareName},
                        {"NoLib", kInvalidInstallation},
                        {"..", kInvalidInstallation},
                        {"a/b", kInvalidInstallation},
                        {"x\"y", kInvalidInstallation},
                        {"Linked", kInvalidInstallation},
                        {"NoExport", kInvalidInstallation}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.share);
    const MenuFolders menu = FreshMenu("bad");
    EXPECT_EQ(ErrorOf([&] { ConfigureWorkstation("srv01", c.share, menu); }), c.message);
    EXPECT_FALSE(fs::exists(top_ + "/bad"));
  }
  fs::remove(base_ + "/srv01/Linked");
  fs::remove_all(base_ + "/srv01/NoExport");
}

TEST_F(ShareFixture, ConfigurationFaultsAreReported) {
  struct Case {
    const char* share;
    std::string gantt;
    std::string message;
  };
  WriteText(top_ + "/out/file", "x");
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
    EXPECT_FALSE(fs::exists(top_ + "/faults"));
    fs::remove_all(base_ + "/srv01/" + c.share);
  }
}

namespace {

struct ProgramRun {
  int code;
  std::string output;
};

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
  for (const char* args : {"/uninstall", "/UnInstall ignored"}) {
    SCOPED_TRACE(args);
    const ProgramRun run = Pontiva(top_ + "/uninstall", args);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_FALSE(fs::exists(menu.data + "/applications/Tavrin"));
    EXPECT_TRUE(fs::is_empty(menu.data + "/desktop-directories"));
    EXPECT_TRUE(fs::is_empty(menu.config + "/menus/applications-merged"));
  }
}

TEST_F(ShareFixture, UninstallReportsAProductFolderThatIsAFile) {
  const MenuFolders menu = FreshMenu("uninstfile");
  CreateClientShortcuts(menu, base_ + "/srv01/Sched/", "/tmp/");
  const std::string programs = ClientProgramsFolder(menu);
  fs::remove_all(programs);
  WriteText(programs, "user's file");
  const ProgramRun run = Pontiva(top_ + "/uninstfile", "/UNINSTALL");
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.output.find("Pontiva: Cannot remove " + programs + ": Not a directory"), std::string::npos)
      << run.output;
  EXPECT_TRUE(fs::is_empty(menu.config + "/menus/applications-merged"));
  EXPECT_FALSE(fs::exists(menu.data + "/desktop-directories/tavrin-ostrel-halvern-6.3.7-documentation.directory"));
}
