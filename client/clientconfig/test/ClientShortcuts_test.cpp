/*
 * Checks the menu entries as they lie on disk: created, created again, quoted, launched, removed,
 * and placed in folders chosen from the environment. A golden table holds the expected entries
 * with markers for the share root and the log directory. Fill puts the real paths in, Keys reads a
 * written file back, and ExecArgv splits an Exec value so that words can be compared instead of
 * escaped text. ExpectValid adds the verdict of an outside tool.
 */
#include <sys/stat.h>

#include <map>
#include <set>

#include "ClientShortcuts.h"
#include "Fixture.h"
#include "PontivaError.h"

namespace {

const std::string kProgramsDir = "applications/Tavrin/Ostrel Halvern 6.3.7";
const std::string kDocsDir = kProgramsDir + "/Documentation (english versions only)";

// One expected entry. The paths differ from run to run, so the texts carry the markers R and L in
// angle brackets until Fill replaces them.
struct Golden {
  std::string file;  // below the data folder
  std::string name;
  std::string exec;  // with R for the root, L for the log directory
  std::string path;
};

// The root must end in a slash, since the golden texts put "bin" straight after the marker: with
// root "/s/" the program folder becomes "/s/bin".
std::string Fill(std::string text, const std::string& root, const std::string& logs) {
  // The search starts again at the front after each replacement, so a value must not hold its own
  // marker or the loop would not end. The 3 is the length of a marker with its brackets.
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

// Splits at the first '=', so a value may hold further ones. Group headers and other lines without
// '=' are left out, and of a repeated key the last value wins.
std::map<std::string, std::string> Keys(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (auto eq = line.find('='); eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  return keys;
}

// The words of an Exec value as a launcher hands them to the program: the
// string escapes undone, quoted and plain words split, "%%" made '%'.
std::vector<std::string> ExecArgv(const std::string& value) {
  // First pass: the escapes that apply to any string value in a desktop file. It has to run before
  // the quotes are read, because the quoting was written first and then escaped again.
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    const char c = value[++i];
    // An unlisted character stands for itself, so two backslashes become one: the file's \\$ turns
    // into \$ here, and the second pass makes that a plain $.
    text += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  // Second pass: splits at spaces outside quotes. Several spaces in a row yield no empty words.
  std::vector<std::string> words;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::string word;
    if (text[i] == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // Inside quotes a backslash escapes only the quote, backtick, dollar and backslash; before
        // any other character it is an ordinary character and stays in the word.
        if (text[i] == '\\' && i + 1 < text.size() && std::string("\"`$\\").find(text[i + 1]) != std::string::npos) ++i;
        word += text[i];
      }
      ++i;  // the closing quote
    } else {
      while (i < text.size() && text[i] != ' ') word += text[i++];
    }
    // Stepping past the kept '%' stops it from pairing with the next one: "%%%%" becomes "%%", not
    // "%".
    for (size_t p = 0; (p = word.find("%%", p)) != std::string::npos; ++p) word.erase(p, 1);
    words.push_back(word);
  }
  return words;
}

// Every entry's Exec names its program and arguments: those of the golden
// list, with env in front of a program whose path holds '%'.
void ExpectStartsAsGolden(const MenuFolders& menu, const std::string& root, const std::string& logs) {
  for (const auto& g : kGolden) {
    SCOPED_TRACE(g.file);
    std::vector<std::string> expected;
    // The golden text is split before the paths go in, so a root with spaces, quotes or '%' stays
    // inside one word and needs no escaping here.
    for (const std::string& word : ExecArgv(g.exec)) expected.push_back(Fill(word, root, logs));
    // In the xdg-open entries the path is an argument and not the program, so a '%' in it brings
    // no env.
    if (expected[0] != "xdg-open" && expected[0].find('%') != std::string::npos)
      expected.insert(expected.begin(), "env");
    EXPECT_EQ(ExecArgv(Keys(ReadText(menu.data + "/" + g.file + ".desktop")).at("Exec")), expected);
  }
}

// Every file below a folder with its content and mode.
std::map<std::string, std::pair<std::string, unsigned>> Snapshot(const std::string& folder) {
  // The folder itself is not among the keys, only what lies below it.
  std::map<std::string, std::pair<std::string, unsigned>> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    struct stat st {};
    stat(e.path().c_str(), &st);
    // Directories get a fixed text as content, which keeps their modes in the comparison and lets
    // a caller tell them from files.
    files[e.path().string()] = {e.is_regular_file() ? ReadText(e.path()) : std::string("<dir>"), st.st_mode & 07777};
  }
  return files;
}

// desktop-file-validate on every entry below the folder, at once.
void ExpectValid(const std::string& folder) {
  // The paths go into single quotes for the shell, so the folder's own path must not contain one.
  std::string command = "desktop-file-validate";
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const auto ext = e.path().extension();
    if (ext != ".desktop" && ext != ".directory") continue;
    command += " '" + e.path().string() + "'";
    ++files;
  }
  // Fourteen entries plus three .directory files. The count also keeps an empty or half-written
  // folder from passing as valid.
  ASSERT_EQ(files, 17);
  // popen reads only standard output, so the error stream is joined to it to get into the failure
  // message.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  EXPECT_EQ(pclose(pipe), 0) << output;
  // Warnings can come with exit status 0, so any output at all counts as a failure.
  EXPECT_EQ(output, "");
}

}  // namespace

TEST_F(ShareFixture, AllEntriesInOrderAndFolders) {
  const MenuFolders menu = FreshMenu("golden");
  const std::string root = base_ + "/srv01/Sched/";
  // The directory is passed with a trailing slash, while the entries are expected without it: Exec
  // and Path below are compared with "/out/logs".
  const std::string logs = top_ + "/out/logs/";
  CreateClientShortcuts(menu, root, logs);
  std::set<std::string> expectedFiles;
  std::string previous;
  const std::string menuText = ReadText(menu.config + "/menus/applications-merged/tavrin-ostrel-halvern-6.3.7.menu");
  // The search begins at the layout, so a file name listed earlier in the menu text cannot satisfy
  // it. Without a layout this is npos, and the first lookup below fails.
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
    // A menu names an entry by its path below applications with '-' for '/': "Tavrin/Ostrel
    // Halvern 6.3.7/job-server" is listed as "Tavrin-Ostrel Halvern 6.3.7-job-server.desktop".
    std::string desktopId = id;
    std::replace(desktopId.begin(), desktopId.end(), '/', '-');
    // Each search starts where the previous entry was found, so an entry out of order is not
    // found.
    const size_t at = menuText.find("<Filename>" + desktopId + ".desktop</Filename>", lastLayout);
    ASSERT_NE(at, std::string::npos) << desktopId;
    lastLayout = at;
  }
  std::set<std::string> written;
  for (const auto& e : fs::recursive_directory_iterator(menu.data + "/applications"))
    if (e.is_regular_file()) written.insert(e.path().string());
  // Comparing whole sets also catches an extra file, which the loop over the golden list would
  // miss.
  EXPECT_EQ(written, expectedFiles);
  for (const char* name : {"tavrin", "tavrin-ostrel-halvern-6.3.7", "tavrin-ostrel-halvern-6.3.7-documentation"})
    EXPECT_TRUE(fs::is_regular_file(menu.data + "/desktop-directories/" + name + ".directory")) << name;
  EXPECT_EQ(Keys(ReadText(menu.data + "/desktop-directories/tavrin-ostrel-halvern-6.3.7.directory")).at("Name"),
            "Ostrel Halvern 6.3.7");
  ExpectValid(menu.data);
  ExpectStartsAsGolden(menu, root, top_ + "/out/logs");
}

TEST_F(ShareFixture, CreatingTwiceLeavesTheSameFilesAndModes) {
  const MenuFolders menu = FreshMenu("twice");
  const std::string root = base_ + "/srv01/Sched/";
  // Under this umask new files would come out as 0600 and folders as 0700, so the modes expected
  // below appear only if they are set explicitly.
  const mode_t old = umask(077);
  CreateClientShortcuts(menu, root, "/var/log/x/");
  const auto first = Snapshot(top_ + "/twice");
  CreateClientShortcuts(menu, root, "/var/log/x/");
  // The umask belongs to the whole process; it is put back before the checks so that later tests
  // do not inherit it.
  umask(old);
  EXPECT_EQ(Snapshot(top_ + "/twice"), first);
  // The entries serve all users of the computer, so everyone must be able to read the files and
  // enter the folders.
  for (const auto& [path, content] : first) EXPECT_EQ(content.second, content.first == "<dir>" ? 0755u : 0644u) << path;
}

TEST_F(ShareFixture, ExecQuotingSurvivesOddCharacters) {
  struct Case {
    const char* share;
    const char* exec;
  };
  // B stands for the share base. The texts are what the file holds, after both layers: the share
  // cost$ is quoted as cost\$, and the string escape then doubles the backslash. One backslash in
  // a name therefore ends up as four, and '%' is doubled without a backslash.
  const Case cases[] = {
      {"With Space", R"("B/With Space/bin/Brenvale")"}, {"cost$", R"("B/cost\\$/bin/Brenvale")"},
      {"back`tick", R"("B/back\\`tick/bin/Brenvale")"}, {"back\\slash", R"("B/back\\\\slash/bin/Brenvale")"},
      {"100%", R"(env "B/100%%/bin/Brenvale")"},        {"5% \"$x\"", R"(env "B/5%% \\"\\$x\\"/bin/Brenvale")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.share);
    const MenuFolders menu = FreshMenu("quote");
    const std::string root = base_ + "/" + c.share + "/";
    CreateClientShortcuts(menu, root, "/var/log/a \"b\" 5%/");
    std::string expected = c.exec;
    // Only the first B is replaced; the one in Brenvale comes later in each text and stays.
    expected.replace(expected.find('B'), 1, base_);
    EXPECT_EQ(Keys(ReadText(menu.data + "/" + kProgramsDir + "/vudurorir-setup.desktop")).at("Exec"), expected);
    // This path holds '%' too, but as the argument of xdg-open, so no env is expected.
    EXPECT_EQ(Keys(ReadText(menu.data + "/" + kProgramsDir + "/log-directory.desktop")).at("Exec"),
              R"(xdg-open "/var/log/a \\"b\\" 5%%")");
    ExpectValid(menu.data);
    ExpectStartsAsGolden(menu, root, "/var/log/a \"b\" 5%");
  }
  // The function returns both layers at once, the quotes included.
  EXPECT_EQ(QuoteExecArgument("a\"b"), R"("a\\"b")");
}

TEST_F(ShareFixture, TheDesktopsLauncherStartsProgramsOfAShareWithPercent) {
  ASSERT_EQ(std::system("command -v gio >/dev/null"), 0) << "gio (libglib2.0-bin) is needed";
  // The space and the '%' make one launch depend on the quoting, the doubled '%' and the env in
  // front together.
  const std::string root = base_ + "/srv01/100% plan/";
  const std::string marker = top_ + "/launched";
  for (const char* program : {"Brenvale", "Corvanta"}) {
    // The script writes to a temporary name and renames it, so the waiting loop below cannot see a
    // marker that is only half written.
    WriteText(root + "bin/" + program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + marker + ".tmp' && mv '" +
                                           marker + ".tmp' '" + marker + "'\n");
    fs::permissions(root + "bin/" + program, fs::perms(0755));
  }
  const MenuFolders menu = FreshMenu("percent");
  CreateClientShortcuts(menu, root, "/tmp/");
  ExpectValid(menu.data);
  struct Case {
    const char* entry;
    std::string started;  // the program's $0 and arguments, one a line
  };
  const Case cases[] = {{"vudurorir-setup", root + "bin/Brenvale\n"},
                        {"vudurorir-administration-module", root + "bin/Corvanta\n/Dresmont\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    // A marker left by the previous case would end the wait at once and be compared with the wrong
    // program.
    fs::remove(marker);
    const std::string command =
        "gio launch '" + ClientProgramsFolder(menu) + "/" + c.entry + ".desktop' </dev/null >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    // The launched program may still be running when gio returns. The wait is at most 100 times 50
    // ms, five seconds.
    for (int i = 0; i < 100 && !fs::exists(marker); ++i) usleep(50000);
    EXPECT_EQ(ReadText(marker), c.started);
  }
  fs::remove_all(base_ + "/srv01/100% plan");
}

TEST_F(ShareFixture, AFileInTheWayIsNamed) {
  const MenuFolders menu = FreshMenu("blocked");
  // A regular file takes the place where the product's parent folder has to be created.
  WriteText(menu.data + "/applications/Tavrin", "not a folder");
  try {
    CreateClientShortcuts(menu, base_ + "/srv01/Sched/", "/tmp/");
    // FAIL returns from the test instead of throwing, so the handler below does not catch it.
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
  // A folder of the user's own inside the product folder: removal may delete its own entries but
  // has to leave this and the folders above it.
  fs::create_directories(programs + "/Mine");
  WriteText(programs + "/Mine/own.desktop", "x");
  // Folders that stay because they still hold something are not reported as failures.
  EXPECT_EQ(RemoveClientShortcuts(menu), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(programs + "/Mine/own.desktop"));
  EXPECT_FALSE(fs::exists(programs + "/vudurorir-setup.desktop"));
  EXPECT_FALSE(fs::exists(programs + "/Documentation (english versions only)"));
  // A .directory file stays as long as its menu folder does. The programs folder survives through
  // Mine, so its file and its parent's are kept, while the documentation folder and its file both
  // go.
  EXPECT_TRUE(fs::exists(menu.data + "/desktop-directories/tavrin.directory"));
  EXPECT_TRUE(fs::exists(menu.data + "/desktop-directories/tavrin-ostrel-halvern-6.3.7.directory"));
  EXPECT_FALSE(fs::exists(menu.data + "/desktop-directories/tavrin-ostrel-halvern-6.3.7-documentation.directory"));
  EXPECT_FALSE(fs::exists(menu.config + "/menus/applications-merged/tavrin-ostrel-halvern-6.3.7.menu"));
}

TEST_F(ShareFixture, MenuFoldersAreTheFirstAbsoluteWritableEntries) {
  const std::string x = top_ + "/xdg";
  fs::remove_all(x);
  fs::create_directories(x + "/ro");
  // The cases marked unprivileged run as another user, who must be able to create folders here but
  // not in ro.
  fs::permissions(x, fs::perms(0777));
  fs::permissions(x + "/ro", fs::perms(0555));
  WriteText(x + "/file", "in the way");
  struct Case {
    const char* data;  // nullptr: unset
    const char* config;
    std::string expectedData, expectedConfig;
    // Root may write regardless of permission bits, so the cases with the read-only folder mean
    // something only without its rights.
    bool unprivileged = false;
  };
  // Unset, empty and wholly relative lists give the defaults. Otherwise empty and relative items
  // are skipped and trailing slashes dropped: "share:rel/x:" followed by /a/ gives /a. An item
  // below a regular file can never be created, so the next one is taken.
  const Case cases[] = {
      {nullptr, nullptr, "/usr/local/share", "/etc/xdg"},
      {"", "", "/usr/local/share", "/etc/xdg"},
      {":<R>/a:<R>/b", ":<R>/c", x + "/a", x + "/c"},
      {"share:rel/x:<R>/a/", "./xdg::<R>/c//", x + "/a", x + "/c"},
      {"relative", "relative", "/usr/local/share", "/etc/xdg"},
      {"<R>/file/sub:<R>/b", "<R>/file:<R>/c", x + "/b", x + "/c"},
      {"<R>/ro/d:<R>/b", "<R>/ro:<R>/c", x + "/b", x + "/c", true},
      // Nothing writable: the first absolute entry, for the write check to report.
      {"rel:<R>/ro/d", "<R>/ro", x + "/ro/d", x + "/ro", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.data ? c.data : "<unset>") + " | " + (c.config ? c.config : "<unset>"));
    for (auto [name, list] : {std::pair{"XDG_DATA_DIRS", c.data}, std::pair{"XDG_CONFIG_DIRS", c.config}})
      list ? setenv(name, Fill(list, x, "").c_str(), 1) : unsetenv(name);
    // Both folders go into one string, so a single comparison serves the direct call and the one
    // through Unprivileged.
    const auto chosen = [] {
      const MenuFolders f = CurrentMenuFolders();
      return f.data + "|" + f.config;
    };
    EXPECT_EQ(c.unprivileged ? Unprivileged(chosen) : chosen(), c.expectedData + "|" + c.expectedConfig);
  }
  // The environment outlives the test, and later tests or programs started by them would look for
  // menus in the deleted folder.
  unsetenv("XDG_DATA_DIRS");
  unsetenv("XDG_CONFIG_DIRS");
  fs::remove_all(x);
}
