#include <sys/stat.h>

#include <map>
#include <set>

#include "ClientShortcuts.h"
#include "Fixture.h"
#include "PontivaError.h"

namespace {

const std::string kProgramsDir = "applications/Tavrin/Ostrel Halvern 6.3.7";
const std::string kDocsDir = kProgramsDir + "/Documentation (english versions only)";

struct Golden {
  std::string file;  // below the data folder
  std::string name;
  std::string exec;  // with R for the root, L for the log directory
  std::string path;
};

std::string Fill(std::string text, const std::string& root, const std::string& logs) {
  for (auto [mark, value] : {std::pair{'R', root}, std::pair{'L', logs}})
    for (size_t p; (p = text.find(std::string("<") + mark + ">")) != std::string::npos;) text.replace(p, 3, value);
  return text;
}

// All fourteen entries in their order: six programs, then eight documents.
const std::vector<Golden> kGolden = {
    {kProgramsDir + "/vudurorir-setup", "Vudurorir Setup", "\"<R>bin/Brenvale\"", "<R>bin"},
    {kProgramsDir + "/vudurorir-administration-module", "Vudurorir Administration Module",
     "\"<R>bin/Corvanta\" /Dresmont", "<R>bin"},
    {kProgramsDir + "/vudurorir-ostrel-halvern", "Vudurorir - Ostrel Halvern", "\"<R>bin/Corvanta\"", "<R>bin"},
    {kProgramsDir + "/central-deployment-client-configuration", "Central Deployment Client Configuration",
     "\"<R>bin/Pontiva\"", "<R>bin"},
    {kProgramsDir + "/job-server", "Job Server", "\"<R>bin/falwick\" /DBTYPE: /DSN: /USER: /PSW: /DB:", "<R>bin"},
    {kProgramsDir + "/log-directory", "Log Directory", "xdg-open \"<L>\"", "<L>"},
    {kDocsDir + "/api-guide", "API Guide", "xdg-open \"<R>Documentation/Enu/Vudurorir_APIUsersGuide.pdf\"",
     "<R>Documentation/Enu"},
    {kDocsDir + "/constraint-analysis-guide", "Constraint Analysis Guide",
     "xdg-open \"<R>Documentation/Enu/Vudurorir_ConstraintAnalysisGuide.pdf\"", "<R>Documentation/Enu"},
    {kDocsDir + "/import-utility-guide", "Import Utility Guide",
     "xdg-open \"<R>Documentation/Enu/Vudurorir_ImportUtilityGuide.pdf\"", "<R>Documentation/Enu"},
    {kDocsDir + "/quick-reference", "Quick Reference",
     "xdg-open \"<R>Documentation/Enu/Vudurorir_DataEntryQuickReference.pdf\"", "<R>Documentation/Enu"},
    {kDocsDir + "/release-notes", "Release Notes", "xdg-open \"<R>Documentation/Enu/Vudurorir_ReleaseNotes.pdf\"",
     "<R>Documentation/Enu"},
    {kDocsDir + "/schema", "Schema", "xdg-open \"<R>Documentation/Enu/schema.html\"", "<R>Documentation/Enu"},
    {kDocsDir + "/system-administration-guide", "System Administration Guide",
     "xdg-open \"<R>Documentation/Enu/Vudurorir_SystemAdministrationGuide.pdf\"", "<R>Documentation/Enu"},
    {kDocsDir + "/users-reference-guide", "User's Reference Guide",
     "xdg-open \"<R>Documentation/Enu/Vudurorir_UsersGuide.pdf\"", "<R>Documentation/Enu"},
};

std::map<std::string, std::string> Keys(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (auto eq = line.find('='); eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  return keys;
}

// Every file below a folder with its content and mode.
std::map<std::string, std::pair<std::string, unsigned>> Snapshot(const std::string& folder) {
  std::map<std::string, std::pair<std::string, unsigned>> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    struct stat st {};
    stat(e.path().c_str(), &st);
    files[e.path().string()] = {e.is_regular_file() ? ReadText(e.path()) : std::string("<dir>"), st.st_mode & 07777};
  }
  return files;
}

// desktop-file-validate on every entry below the folder, at once.
void ExpectValid(const std::string& folder) {
  std::string command = "desktop-file-validate";
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const auto ext = e.path().extension();
    if (ext != ".desktop" && ext != ".directory") continue;
    command += " '" + e.path().string() + "'";
    ++files;
  }
  ASSERT_EQ(files, 17);
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  EXPECT_EQ(pclose(pipe), 0) << output;
  EXPECT_EQ(output, "");
}

}  // namespace

TEST_F(ShareFixture, AllEntriesInOrderAndFolders) {
  const MenuFolders menu = FreshMenu("golden");
  const std::string root = base_ + "/srv01/Sched/";
  const std::string logs = top_ + "/out/logs/";
  CreateClientShortcuts(menu, root, logs);
  std::set<std::string> expectedFiles;
  std::string previous;
  const std::string menuText = ReadText(menu.config + "/menus/applications-merged/tavrin-ostrel-halvern-6.3.7.menu");
  size_t lastLayout = menuText.find("<Layout>");
  for (const auto& g : kGolden) {
    SCOPED_TRACE(g.file);
    const auto keys = Keys(ReadText(menu.data + "/" + g.file + ".desktop"));
    EXPECT_EQ(keys.at("Name"), g.name);
    EXPECT_EQ(keys.at("Exec"), Fill(g.exec, root, top_ + "/out/logs"));
    EXPECT_EQ(keys.at("Path"), Fill(g.path, root, top_ + "/out/logs"));
    expectedFiles.insert(menu.data + "/" + g.file + ".desktop");
    // The menu lists the entries in this order.
    const std::string id = g.file.substr(g.file.find("Tavrin"));
    std::string desktopId = id;
    std::replace(desktopId.begin(), desktopId.end(), '/', '-');
    const size_t at = menuText.find("<Filename>" + desktopId + ".desktop</Filename>", lastLayout);
    ASSERT_NE(at, std::string::npos) << desktopId;
    lastLayout = at;
  }
  std::set<std::string> written;
  for (const auto& e : fs::recursive_directory_iterator(menu.data + "/applications"))
    if (e.is_regular_file()) written.insert(e.path().string());
  EXPECT_EQ(written, expectedFiles);
  for (const char* name : {"tavrin", "tavrin-ostrel-halvern-6.3.7", "tavrin-ostrel-halvern-6.3.7-documentation"})
    EXPECT_TRUE(fs::is_regular_file(menu.data + "/desktop-directories/" + name + ".directory")) << name;
  EXPECT_EQ(Keys(ReadText(menu.data + "/desktop-directories/tavrin-ostrel-halvern-6.3.7.directory")).at("Name"),
            "Ostrel Halvern 6.3.7");
  ExpectValid(menu.data);
}

TEST_F(ShareFixture, CreatingTwiceLeavesTheSameFilesAndModes) {
  const MenuFolders menu = FreshMenu("twice");
  const std::string root = base_ + "/srv01/Sched/";
  const mode_t old = umask(077);
  CreateClientShortcuts(menu, root, "/var/log/x/");
  const auto first = Snapshot(top_ + "/twice");
  CreateClientShortcuts(menu, root, "/var/log/x/");
  umask(old);
  EXPECT_EQ(Snapshot(top_ + "/twice"), first);
  for (const auto& [path, content] : first) EXPECT_EQ(content.second, content.first == "<dir>" ? 0755u : 0644u) << path;
}

TEST_F(ShareFixture, ExecQuotingSurvivesOddCharacters) {
  struct Case {
    const char* share;
    const char* exec;
  };
  const Case cases[] = {
      {"With Space", R"("B/With Space/bin/Brenvale")"},
      {"cost$", R"("B/cost\\$/bin/Brenvale")"},
      {"back`tick", R"("B/back\\`tick/bin/Brenvale")"},
      {"back\\slash", R"("B/back\\\\slash/bin/Brenvale")"},
      {"100%", R"("B/100%%/bin/Brenvale")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.share);
    const MenuFolders menu = FreshMenu("quote");
    const std::string root = base_ + "/" + c.share + "/";
    CreateClientShortcuts(menu, root, "/var/log/a \"b\"/");
    std::string expected = c.exec;
    expected.replace(expected.find('B'), 1, base_);
    EXPECT_EQ(Keys(ReadText(menu.data + "/" + kProgramsDir + "/vudurorir-setup.desktop")).at("Exec"), expected);
    EXPECT_EQ(Keys(ReadText(menu.data + "/" + kProgramsDir + "/log-directory.desktop")).at("Exec"),
              R"(xdg-open "/var/log/a \\"b\\"")");
    ExpectValid(menu.data);
  }
  EXPECT_EQ(QuoteExecArgument("a\"b"), R"("a\\"b")");
}

TEST_F(ShareFixture, AFileInTheWayIsNamed) {
  const MenuFolders menu = FreshMenu("blocked");
  WriteText(menu.data + "/applications/Tavrin", "not a folder");
  try {
    CreateClientShortcuts(menu, base_ + "/srv01/Sched/", "/tmp/");
    FAIL() << "no error";
  } catch (const PontivaError& e) {
    EXPECT_NE(std::string(e.what()).find(menu.data + "/applications/Tavrin is not a directory"), std::string::npos)
        << e.what();
  }
}

TEST_F(ShareFixture, RemovalKeepsAUsersFolderAndAnotherProduct) {
  const MenuFolders menu = FreshMenu("keep");
  CreateClientShortcuts(menu, base_ + "/srv01/Sched/", "/tmp/");
  const std::string programs = ClientProgramsFolder(menu);
  fs::create_directories(programs + "/Mine");
  WriteText(programs + "/Mine/own.desktop", "x");
  EXPECT_EQ(RemoveClientShortcuts(menu), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(programs + "/Mine/own.desktop"));
  EXPECT_FALSE(fs::exists(programs + "/vudurorir-setup.desktop"));
  EXPECT_FALSE(fs::exists(programs + "/Documentation (english versions only)"));
  EXPECT_TRUE(fs::exists(menu.data + "/desktop-directories/tavrin.directory"));
  EXPECT_TRUE(fs::exists(menu.data + "/desktop-directories/tavrin-ostrel-halvern-6.3.7.directory"));
  EXPECT_FALSE(fs::exists(menu.data + "/desktop-directories/tavrin-ostrel-halvern-6.3.7-documentation.directory"));
  EXPECT_FALSE(fs::exists(menu.config + "/menus/applications-merged/tavrin-ostrel-halvern-6.3.7.menu"));
}
