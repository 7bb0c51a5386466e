// The configuration file: search, default file, upgrade, typed access.
// Every folder the search looks at is a temporary one.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "KVCOREConfiguration.h"
#include "KVCOREException.h"
#include "../src/KVCOREConfigTexts.h"
#include "KvCaptureSink.h"
#include "KvErrorOf.h"
#include "KvTestHelpers.h"
#include "KVCORERegistry.h"
#include "KVCOREScrambler.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a test that depends on the file should
// check its existence separately.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The unnamed stream is closed at the end of its statement, so the bytes are written before the
// function returns.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // Moving on by one character also counts overlapping matches: "aa" occurs twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The text of the first element of that name, tags included.
std::string Element(const std::string& xml, const std::string& name) {
  // Matches by prefix, so a longer element name that begins the same and comes earlier would be
  // found instead. When nothing matches, the second search starts at npos and fails as well,
  // giving the empty result.
  const std::size_t start = xml.find("<" + name);
  const std::size_t end = xml.find("</" + name + ">", start);
  return start == std::string::npos || end == std::string::npos ? std::string() : xml.substr(start, end - start);
}

// The fixture saves, clears and restores these around each test, so that settings of the machine
// running the tests cannot change the result. A variable newly set by a test of the fixture
// belongs here too.
const char* const kVariables[] = {"HOME",
                                  "XDG_CONFIG_HOME",
                                  "XDG_STATE_HOME",
                                  "XDG_CONFIG_DIRS",
                                  "KV_REGISTRY_FILE",
                                  "KV_SCRAMBLE_CONFIG_KEY",
                                  "KV_SCRAMBLE_CONFIG_KEY_FILE",
                                  "KV_SCRAMBLE_REGISTRY_KEY",
                                  "KV_SCRAMBLE_REGISTRY_KEY_FILE"};

// A program folder its user cannot write, as an installed program's is. Root
// takes nobody's effective ids for the guard's life (root could write
// anywhere); anyone else loses the folder's write permission. The folders of
// `own` are made the user's.
class ReadOnlyProgramFolder {
 public:
  // The folders in own are created while the process still has its full rights; after the drop it
  // may no longer be able to create them under the test root.
  ReadOnlyProgramFolder(const fs::path& folder, std::initializer_list<fs::path> own) : folder_(folder) {
    for (const fs::path& dir : own) fs::create_directories(dir);
    if (::geteuid() == 0) {
      for (const fs::path& dir : own) EXPECT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0) << dir;
      // The group goes first, because a process that has given up the root user id may no longer
      // change its group.
      dropped_ = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
      EXPECT_TRUE(dropped_);
    } else {
      fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::remove);
    }
  }
  ~ReadOnlyProgramFolder() {
    // Undoes the drop in the opposite order: the user id comes back first, and with it the right
    // to set the group.
    if (dropped_) {
      EXPECT_EQ(::seteuid(0), 0);
      EXPECT_EQ(::setegid(0), 0);
    } else {
      fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::add);
    }
  }
  // A copy would restore the ids or permissions a second time, possibly while the original still
  // relies on them.
  ReadOnlyProgramFolder(const ReadOnlyProgramFolder&) = delete;
  ReadOnlyProgramFolder& operator=(const ReadOnlyProgramFolder&) = delete;

 private:
  static constexpr uid_t kNobody = 65534;
  fs::path folder_;
  // Tells the destructor which of the two changes to undo.
  bool dropped_ = false;
};

// Gives each test an empty folder tree and points the user, common and program locations of the
// search into it. Files a test writes there are the only ones the search should meet, and TearDown
// removes them.
class Configuration : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kVariables) {
      const char* value = std::getenv(v);
      // An unset variable is kept as nullopt, distinct from one set to an empty text, so TearDown
      // can unset it again.
      saved_.emplace_back(v, value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(v);
    }
    // The process id keeps test processes running side by side out of each other's folders;
    // whatever an earlier process with the same id left is removed first.
    root_ = fs::temp_directory_path() / ("cfgtest_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "prog/bin");
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "user").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", ("relative:" + (root_ / "common").string() + ":/etc/xdg").c_str(), 1);
    // Makes the program folder a temporary one, so that a default file is not written beside the
    // test executable.
    KvOverrideModuleDirectory((root_ / "prog/bin").string());
  }
  void TearDown() override {
    // An empty path cancels the override, and the real module directory applies again.
    KvOverrideModuleDirectory("");
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    fs::remove_all(root_);
  }

  fs::path ProgramFile() const { return root_ / "prog/bin/Vudurorir.cfg"; }
  fs::path UserFile() const { return root_ / "user/Quillon/Vudurorir/Vudurorir.cfg"; }
  // This folder is the second entry of the XDG_CONFIG_DIRS value set in SetUp. The relative entry
  // before it has to be passed over for the file to be found.
  fs::path CommonFile() const { return root_ / "common/Quillon/Vudurorir/Vudurorir.cfg"; }

  // A file at `version`, made from the default file.
  std::string FileAtVersion(const std::string& version) {
    const fs::path path = root_ / "seed.cfg";
    KvWriteDefaultConfiguration(path.string());
    std::string bytes = ReadFile(path);
    fs::remove(path);
    const std::string from = "version=\"1\"";
    // Looking from the root element onwards skips the XML declaration, which has a version
    // attribute of its own.
    const std::size_t at = bytes.find(from, bytes.find("<configuration"));
    // An empty version takes the whole attribute out, giving a file with no version at all. Only
    // the number changes in the other cases; the content remains that of version 1.
    bytes.replace(at, from.size(), version.empty() ? "" : "version=\"" + version + "\"");
    return bytes;
  }

  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

TEST_F(Configuration, DefaultFileWhenThereIsNone) {
  // With no file in any folder the constructor writes the version 1 default, loads it and upgrades
  // it to version 6, so the checks below see the work of both steps.
  KvConfiguration config;
  EXPECT_EQ(config.GetFileName(), ProgramFile().string());
  ASSERT_TRUE(fs::exists(ProgramFile()));
  EXPECT_EQ(config.GetInt("@version", 0), 6);
  EXPECT_EQ(config.Get("@type", ""), "vudurorir");
  EXPECT_EQ(config.Get("language", ""), "ENU");
  // The log folder lies beside the program's bin folder, in its parent, while the gantt folder
  // lies inside bin.
  EXPECT_EQ(config.Get("logdir", ""), (root_ / "prog").string() + "/logfiles");
  EXPECT_EQ(config.Get("gnt/@dir", ""), (root_ / "prog/bin").string() + "/gantts");
  EXPECT_EQ(config.Get("sch/rscchoicelog/detail/@workteam", ""), "true");
  EXPECT_FALSE(config.GetBool("sch/mostepchoicelog/@enabled", true));
  EXPECT_TRUE(config.GetBool("sch/@useaveragesetup", false));
  // No registry: every attribute is empty and the password is a seed pair.
  for (const char* a : {"server", "servertype", "user", "database"})
    EXPECT_EQ(config.Get(std::string("admindatabase/@") + a, "x"), "") << a;
  const std::string password = config.Get("admindatabase/@password", "");
  // An empty password is still stored in scrambled form, as two characters, which is why the
  // attribute is not empty like the other four.
  EXPECT_EQ(password.size(), 2u);
  EXPECT_TRUE(KvIsScrambledText(password));
  EXPECT_EQ(config.GetAdminPassword(), "");  // no key needed for none

  // What the upgrade adds to the version 1 file.
  for (const char* key : {"sch/mostepchoicelog/machines", "sch/mostepchoicelog/mos", "sch/rscchoicelog/machines",
                          "sch/rscchoicelog/employees", "sch/rscchoicelog/tools", "sch/oldbatchinglog/mos",
                          "sch/oldbatchinglog/mosteps", "sch/oldbatchinglog/horizons"})
    EXPECT_EQ(config.Get(key, "missing"), "ALL") << key;
  EXPECT_EQ(config.Get("sch/oldbatchinglog/@enabled", ""), "false");
  EXPECT_EQ(config.Get("EngineExecution", "missing"), "");
  const std::string xml = config.GetXml();
  // The upgrade must put the help lines for machines and mos directly after the existing one for
  // MOSteps, with the same indentation, so the whitespace is part of the check.
  EXPECT_NE(xml.find("List of MOSteps to log (comma separated list).\n\t\t\n\t\t\tmachines:           List of Machines"
                     " to log (comma separated list).\n\t\t\n\t\t\tmos:                List of MOs to log"),
            std::string::npos);
  EXPECT_NE(xml.find("\tfixeddurationautofeedback:  Enables time remaining approximation for fixed duration "
                     "MOSteps.\n\t\n\t\tNOTE: wildcard is '*' for filters."),
            std::string::npos);
  EXPECT_NE(xml.find("oldBatchinglog: Logs old batching informations"), std::string::npos);
  // The version 1 file has seven comments, as DefaultFileTree lists them; the upgrade brings one
  // more, for the old batching log.
  EXPECT_EQ(Count(xml, "<!--"), 8u);
  // The header names this platform's folders.
  EXPECT_EQ(xml.find("Application Data"), std::string::npos);
  EXPECT_NE(xml.find("'~/.config/Quillon/Vudurorir'"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(ProgramFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // no password in it
}

TEST_F(Configuration, DefaultFileTree) {
  // The version 1 file as written, node by node (the upgrade runs on load).
  const fs::path path = root_ / "default/Vudurorir.cfg";
  // Calling the writer directly leaves the file at version 1, since no KvConfiguration loads it.
  KvWriteDefaultConfiguration(path.string());
  const std::string bytes = ReadFile(path);
  // The searched text is 10 characters long, so the position is that of the first character of the
  // value. The pair is read from the file and placed in the expected text, because the test does
  // not know it beforehand.
  const std::size_t at = bytes.find("password=\"") + 10;
  const std::string password = bytes.substr(at, 2);
  EXPECT_TRUE(KvIsScrambledText(password));
  auto comment = [](const char* text) { return std::string("<!--") + text + "-->\n"; };
  const std::string program = (root_ / "prog/bin").string() + "/";
  const std::string expected =
      std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n") +
      "<configuration type=\"vudurorir\" version=\"1\">\n" + comment(kKvHelpHeader) +
      "<admindatabase server=\"\" servertype=\"\" user=\"\" password=\"" + password + "\" database=\"\"/>\n" +
      "<language>ENU</language>\n<logdir>" + (root_ / "prog").string() + "/logfiles</logdir>\n\n" +
      comment(kKvHelpEngine) + "<sch useaveragesetup=\"true\" fixeddurationautofeedback=\"true\">\n" +
      comment(kKvHelpMoStepChoiceLog) +
      "<mostepchoicelog enabled=\"false\" tppfilteredout=\"false\" choicesonly=\"false\" teams=\"true\">\n"
      "<mosteps>ALL</mosteps>\n</mostepchoicelog>\n" +
      comment(kKvHelpRscChoiceLog) +
      "<rscchoicelog enabled=\"false\" deliveryschedule=\"true\" completeschedule=\"true\" devmode=\"false\">\n"
      "<detail machine=\"true\" employee=\"true\" tool=\"true\" workteam=\"true\" resourcelist=\"true\"/>\n"
      "<mos>ALL</mos>\n<mosteps>ALL</mosteps>\n<horizons>ALL</horizons>\n</rscchoicelog>\n" +
      comment(kKvHelpNewBatchingLog) + "<newbatchinglog enabled=\"false\"/>\n</sch>\n\n" +
      comment(kKvHelpRecommendation) +
      "<rcm ignorenodefaultprocess=\"false\" logtoscreen=\"false\" logtofile=\"false\"/>\n" + comment(kKvHelpGantt) +
      "<gnt dir=\"" + program + "gantts\" debug=\"false\"/>\n</configuration>\n";
  // Compares the whole file byte for byte, so a change to line breaks, attribute order or help
  // texts in the writer shows up here.
  EXPECT_EQ(bytes, expected);
}

TEST_F(Configuration, DefaultFileSeededFromTheRegistry) {
  // The two keys differ, so the password has to be read with the registry key and scrambled anew
  // with the configuration key. Key bytes are never 0, which would cut an environment value short.
  const std::string registryKey = KvRandomKey(6, true);
  const std::string configKey = KvRandomKey(32, false);
  ::setenv("KV_SCRAMBLE_REGISTRY_KEY", registryKey.c_str(), 1);
  ::setenv("KV_SCRAMBLE_CONFIG_KEY", configKey.c_str(), 1);
  // Mixes Latin-1 letters, characters that XML must escape, and the byte FF twice, to show that
  // scrambling and storing lose nothing.
  const std::string password = "p\xE4ss&<\"w\xFF\xFFrd";
  std::string reg = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kalvex]\n";
  for (const auto& [name, value] :
       std::initializer_list<std::pair<const char*, std::string>>{{"QARVEN6HOSTNAME", "dbhost"},
                                                                  {"QARVEN6DATABASETYPE", "sqlserver"},
                                                                  {"QARVEN6ADMACCOUNT", "admin"},
                                                                  {"QARVEN6ADMACCOUNTPASSWORD", password},
                                                                  {"QARVEN6ADMDATABASENAME", "admindb"}})
    reg += std::string("\"") + name + "\"=\"" + KvScramble(value, registryKey) + "\"\n";
  WriteFile(root_ / "registry.reg", reg);
  ::setenv(kKvRegistryFileVariable, (root_ / "registry.reg").c_str(), 1);

  KvConfiguration config;
  EXPECT_EQ(config.GetAdminServer(), "dbhost");
  // The registry file holds "sqlserver" in lower case; the accessor returns it in capitals.
  EXPECT_EQ(config.GetAdminServerType(), "SQLSERVER");
  EXPECT_EQ(config.GetAdminUser(), "admin");
  EXPECT_EQ(config.GetAdminDatabase(), "admindb");
  EXPECT_EQ(config.GetAdminPassword(), password);
  const std::string bytes = ReadFile(ProgramFile());
  EXPECT_EQ(bytes.find("p\xE4ss"), std::string::npos);  // never in clear
  struct stat st {};
  ASSERT_EQ(::stat(ProgramFile().c_str(), &st), 0);
  // With a password inside, the new file is readable and writable by its owner alone, compared
  // with 0644 in the test without one.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Without the key the password cannot be read, and nothing else is affected.
  ::unsetenv("KV_SCRAMBLE_CONFIG_KEY");
  // Loading succeeds without the key, because the password is unscrambled only when it is asked
  // for.
  KvConfiguration reloaded;
  EXPECT_EQ(reloaded.GetAdminServer(), "dbhost");
  const std::string error = ErrorOf([&] { reloaded.GetAdminPassword(); });
  EXPECT_EQ(error, "Cannot read the administration database password of '" + ProgramFile().string() +
                       "': the configuration key is not set (KV_SCRAMBLE_CONFIG_KEY or KV_SCRAMBLE_CONFIG_KEY_FILE).");
  // The first 49 characters are exactly the sentence opening compared here; the file name and
  // reason that follow are left out.
  EXPECT_EQ(ErrorOf([&] { reloaded.SetAdminPassword("x"); }).substr(0, 49),
            "Cannot write the administration database password");
}

TEST_F(Configuration, ReloadAtTheCurrentVersionWritesNothing) {
  { KvConfiguration first; }
  // Taken after the first object has created and upgraded the file, so the comparison below shows
  // that loading a version 6 file leaves its bytes alone.
  const std::string before = ReadFile(ProgramFile());
  KvConfiguration second;
  EXPECT_EQ(second.GetInt("@version", 0), 6);
  EXPECT_EQ(ReadFile(ProgramFile()), before);
}

TEST_F(Configuration, DefaultFileInTheUserFolderWhenTheProgramFolderIsReadOnly) {
  // Without XDG_STATE_HOME the log folder falls back to .local/state under HOME.
  struct Case {
    const char* stateHome;  // XDG_STATE_HOME, or unset
    fs::path logDir;
  } cases[] = {
      {"state", root_ / "state/Quillon/Vudurorir/logfiles"},
      {nullptr, root_ / "home/.local/state/Quillon/Vudurorir/logfiles"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stateHome ? c.stateHome : "unset");
    // Removes the file the previous round wrote there; otherwise the second case would find it and
    // create nothing.
    fs::remove_all(root_ / "user");
    if (c.stateHome)
      ::setenv("XDG_STATE_HOME", (root_ / c.stateHome).c_str(), 1);
    else
      ::unsetenv("XDG_STATE_HOME");
    // Declared inside the loop so that write access returns at the end of each round, before the
    // folders are cleared again. The three listed folders stay writable for the configuration file
    // and the state folder.
    ReadOnlyProgramFolder readOnly(root_ / "prog/bin", {root_ / "user", root_ / "home", root_ / "state"});
    {
      KvConfiguration config;
      EXPECT_EQ(config.GetFileName(), UserFile().string());
      // GetLogDir ends the path with a slash, which the stored text does not have.
      EXPECT_EQ(config.GetLogDir(), c.logDir.string() + "/");
      EXPECT_EQ(config.GetInt("@version", 0), 6);
    }
    EXPECT_FALSE(fs::exists(ProgramFile()));
    const std::string written = ReadFile(UserFile());
    KvConfiguration again;  // found now, not written again
    EXPECT_EQ(again.GetFileName(), UserFile().string());
    EXPECT_EQ(ReadFile(UserFile()), written);
  }
}

TEST_F(Configuration, UserFolderHidesTheOthers) {
  // Version 6 is current, so none of the three files is upgraded and each keeps the content given
  // here.
  const std::string file = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<configuration version=\"6\"><logdir>";
  WriteFile(ProgramFile(), file + "/program</logdir></configuration>\n");
  WriteFile(CommonFile(), file + "/common</logdir></configuration>\n");
  WriteFile(UserFile(), file + "/user</logdir><language>FRA</language></configuration>\n");
  {
    KvConfiguration config;
    EXPECT_EQ(config.GetFileName(), UserFile().string());
    EXPECT_EQ(config.GetLogDir(), "/user/");
    EXPECT_EQ(config.Get("language", ""), "FRA");
  }
  // With the user's file gone the common folder comes next; the program folder's file is still
  // there and still hidden, which gives the order user, common, program.
  fs::remove(UserFile());
  KvConfiguration config;
  EXPECT_EQ(config.GetFileName(), CommonFile().string());
  EXPECT_EQ(config.GetLogDir(), "/common/");
  EXPECT_EQ(config.Get("language", "none"), "none");  // only one file is ever loaded
}

TEST_F(Configuration, UpgradeTable) {
  // Each input is the version 1 content with just the number changed, so a count of 1 means that
  // an upgrade step ran and 0 that it was skipped. A file marked "3" gets the old batching log,
  // EngineExecution and the mos filter, but not the machines and tools of the earlier steps.
  // Version 0, a missing number and one that is not numeric are left unwritten, as is the newer 7.
  struct Case {
    const char* version;
    bool written;
    int finalVersion;
    std::size_t mostepMachines;   // added from 1
    std::size_t rscTools;         // added from 2
    std::size_t oldBatching;      // added from 3
    std::size_t engineExecution;  // added from 4
    std::size_t mostepMos;        // added from 5
  } cases[] = {
      {"", false, 0, 0, 0, 0, 0, 0},  {"0", false, 0, 0, 0, 0, 0, 0}, {"1", true, 6, 1, 1, 1, 1, 1},
      {"2", true, 6, 0, 1, 1, 1, 1},  {"3", true, 6, 0, 0, 1, 1, 1},  {"5", true, 6, 0, 0, 0, 0, 1},
      {"6", false, 6, 0, 0, 0, 0, 0}, {"7", false, 7, 0, 0, 0, 0, 0}, {"x", false, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string bytes = FileAtVersion(c.version);
    WriteFile(ProgramFile(), bytes);
    KvConfiguration config;
    EXPECT_EQ(ReadFile(ProgramFile()) != bytes, c.written) << "version " << c.version;
    EXPECT_EQ(config.GetInt("@version", 0), c.finalVersion) << "version " << c.version;
    const std::string xml = config.GetXml();
    // The filters for machines and mos also occur in rscchoicelog, so these two are counted within
    // this element alone.
    const std::string mostep = Element(xml, "mostepchoicelog");
    EXPECT_EQ(Count(mostep, "<machines>ALL</machines>"), c.mostepMachines) << "version " << c.version;
    EXPECT_EQ(Count(xml, "<tools>ALL</tools>"), c.rscTools) << "version " << c.version;
    EXPECT_EQ(Count(xml, "<oldbatchinglog enabled=\"false\">"), c.oldBatching) << "version " << c.version;
    EXPECT_EQ(Count(xml, "<EngineExecution"), c.engineExecution) << "version " << c.version;
    EXPECT_EQ(Count(mostep, "<mos>ALL</mos>"), c.mostepMos) << "version " << c.version;
    // A reload finds the file as the upgrade left it.
    if (c.written) {
      KvConfiguration again;
      // Compares the tree in memory after the upgrade with the one read back, which shows that the
      // saved file holds all of it and that no step is applied twice.
      EXPECT_EQ(again.GetXml(), xml);
    }
  }
}

TEST_F(Configuration, Latin1AndMarkupSurviveSetSaveAndReload) {
  // The bytes above 7F are single Latin-1 characters, and a lone E9 or FF would not be valid
  // UTF-8. The rest needs escaping in an element, in an attribute or in both.
  const std::string text = "C:\\d\xE9j\xE0 vu & <b> \"q\" '\xFF";
  {
    KvConfiguration config;
    config.Set("logdir", text);
    config.Set("admindatabase/@server", text);
    // Set changes only the tree in memory; without this call the second object would read the old
    // values.
    config.GetFile().Save();
  }
  const std::string bytes = ReadFile(ProgramFile());
  EXPECT_NE(bytes.find("d\xE9j\xE0"), std::string::npos);  // stored as ISO-8859-1
  KvConfiguration config;
  EXPECT_EQ(config.Get("logdir", ""), text);
  EXPECT_EQ(config.Get("admindatabase/@server", ""), text);
  // A slash is added even though the path is written with backslashes.
  EXPECT_EQ(config.GetLogDir(), text + "/");
}

TEST_F(Configuration, ParseErrorNamesTheLineAndHidesThePassword) {
  WriteFile(ProgramFile(),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<configuration version=\"6\">\n"
            "<logdir>\xE9</logdir>\n"
            "<admindatabase server=\"s\" password=\"0a1b2c3d\" user=\"u\" <oops/>\n"
            "</configuration>\n");
  KvCaptureSink log;
  const std::string error = ErrorOf([] { KvConfiguration config; });
  // The failure must be logged once, not again at each level it passes through.
  EXPECT_EQ(log.Reports(), 1);
  EXPECT_NE(log.Text().find("\nLine: 4\n"), std::string::npos);
  EXPECT_EQ(log.Text().find("0a1b2c3d"), std::string::npos);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(error.rfind("XML error: ", 0), 0u) << error;
  EXPECT_NE(error.find("\nLine: 4\nCharacter Position: "), std::string::npos) << error;
  // The line is still quoted to help find the mistake, with just the password value replaced by
  // asterisks.
  EXPECT_NE(error.find("\nSource Text: <admindatabase server=\"s\" password=\"***\""), std::string::npos) << error;
  EXPECT_EQ(error.find("0a1b2c3d"), std::string::npos) << error;
}

// Every form a password takes in the line a parse error shows is hidden.
TEST_F(Configuration, ParseErrorHidesEveryFormOfPassword) {
  struct Case {
    const char* what;
    const char* body;  // the broken part of the file, after its first two lines
  };
  // In the last case the failing line holds the value but not the word password, so hiding it
  // takes knowledge of the element opened on the line before.
  const Case cases[] = {
      {"unquoted attribute", "<admindatabase server=\"s\" password=0a1b2c3d user=\"u\"/>\n"},
      {"single quotes", "<admindatabase password = '0a1b2c3d' <oops/>\n"},
      {"element on the line", "<admindatabase><password>0a1b2c3d</password> <oops <//>\n</admindatabase>\n"},
      {"element over lines", "<admindatabase><password>\n0a1b2c3d <\n</password></admindatabase>\n"},
  };
  for (const Case& c : cases) {
    WriteFile(ProgramFile(),
              std::string("<?xml version=\"1.0\"?>\n<configuration version=\"6\">\n") + c.body + "</configuration>\n");
    // A new sink for each round, so that text logged for one case cannot affect the check of the
    // next.
    KvCaptureSink log;
    const std::string error = ErrorOf([] { KvConfiguration config; });
    EXPECT_EQ(error.rfind("XML error: ", 0), 0u) << c.what << ": " << error;
    EXPECT_EQ(error.find("0a1b2c3d"), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(log.Text().find("0a1b2c3d"), std::string::npos) << c.what;
  }
}

// A file that had no password keeps its mode until one is written into it.
TEST_F(Configuration, SavingAPasswordMakesTheFileOwnerOnly) {
  WriteFile(ProgramFile(),
            "<?xml version=\"1.0\"?>\n<configuration version=\"6\">"
            "<admindatabase server=\"s\" user=\"u\" password=\"\"/></configuration>\n");
  // Sets the starting mode explicitly, because the mode of a newly created file depends on the
  // umask.
  ASSERT_EQ(::chmod(ProgramFile().c_str(), 0644), 0);
  ::setenv("KV_SCRAMBLE_CONFIG_KEY", KvRandomKey(32, false).c_str(), 1);
  KvConfiguration config;
  // Changing another attribute and saving must leave the mode at 0644, as the password is still
  // empty.
  config.Set("admindatabase/@server", "other");
  config.GetFile().Save();
  struct stat st {};
  ASSERT_EQ(::stat(ProgramFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // Needs the configuration key set just above, since the password is scrambled before it is
  // stored. The mode is tightened when the file is saved, so it is read again only after Save.
  config.SetAdminPassword("s3cret");
  config.GetFile().Save();
  ASSERT_EQ(::stat(ProgramFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::unsetenv("KV_SCRAMBLE_CONFIG_KEY");
}

TEST_F(Configuration, TypedAccess) {
  WriteFile(ProgramFile(),
            "<?xml version=\"1.0\"?>\n<configuration version=\"6\">"
            "<a> yes\t</a><b>on</b><n>12abc</n><big>99999999999</big><logdir>C:\\logs</logdir>"
            "<t>x<i>y</i>z</t></configuration>\n");
  KvConfiguration config;
  // The white space around "yes" is ignored.
  EXPECT_TRUE(config.GetBool("a", false));
  // "on" is not among the accepted words for true and gives false. The default of true is not
  // used, because the element exists; it applies only to a missing one, as the next check shows.
  EXPECT_FALSE(config.GetBool("b", true));
  EXPECT_TRUE(config.GetBool("missing", true));
  EXPECT_EQ(config.GetInt("n", 0), 12);
  // 99999999999 does not fit in 32 bits and is held at the largest int.
  EXPECT_EQ(config.GetInt("big", 0), 2147483647);
  EXPECT_EQ(config.GetInt("missing", -3), -3);
  EXPECT_EQ(config.GetLogDir(), "C:\\logs/");
  EXPECT_EQ(config.Get("t", ""), "xyz");  // all the text below the element
  // Set does not create what it cannot find; a name without an element and a malformed path give
  // the same message.
  EXPECT_EQ(ErrorOf([&] { config.Set("x", "1"); }), "Invalid option 'x'.");
  EXPECT_EQ(ErrorOf([&] { config.Set("[", "1"); }), "Invalid option '['.");
}

TEST_F(Configuration, DefaultLogDirectory) {
  // Without a version attribute there is no upgrade, so logdir stays missing and GetLogDir has to
  // supply its own default, the logfiles folder beside bin.
  WriteFile(ProgramFile(), "<configuration/>");
  KvConfiguration config;
  EXPECT_EQ(config.GetLogDir(), (root_ / "prog").string() + "/logfiles/");
}

TEST(KvFolders, SpecialFoldersAndPaths) {
  ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  ::setenv("HOME", "/home/someone", 1);
  // The relative XDG_CONFIG_HOME is ignored in favour of .config under HOME.
  EXPECT_EQ(KvGetSpecialFolder(kKvFolderAppData), "/home/someone/.config");
  ::unsetenv("HOME");
  // With neither a usable XDG_CONFIG_HOME nor HOME the user folder is unknown and comes back
  // empty.
  EXPECT_EQ(KvGetSpecialFolder(kKvFolderAppData), "");
  ::unsetenv("XDG_CONFIG_DIRS");
  EXPECT_EQ(KvGetSpecialFolder(kKvFolderCommonAppData), "/etc/xdg");
  EXPECT_EQ(KvGetSpecialFolder(5), "");
  // An unknown folder skips its candidate instead of probing the root.
  const std::vector<std::string> candidates = KvConfigCandidates("Vudurorir.cfg", "Quillon/Vudurorir");
  // The user folder is unknown here, so the list holds only the common folder and then the program
  // folder. Had the empty text been joined in, the first path would have begun at "/Quillon".
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0], "/etc/xdg/Quillon/Vudurorir/Vudurorir.cfg");

  KvOverrideModuleDirectory("/opt/kv/bin");
  EXPECT_EQ(GetModuleDirectory(), "/opt/kv/bin/");
  EXPECT_EQ(KvParentDirectory(), "/opt/kv/");
  KvOverrideModuleDirectory("/");
  // The root has no parent, so it is returned itself and the path does not become empty.
  EXPECT_EQ(KvParentDirectory(), "/");
  KvOverrideModuleDirectory("");
  EXPECT_EQ(GetModuleDirectory().back(), '/');
}

TEST(KvFolders, CreateDirectoryPath) {
  const fs::path root = fs::temp_directory_path() / ("mkdirtest_" + std::to_string(::getpid()));
  fs::remove_all(root);
  // Everything before the last slash is created, and the last part is taken as a file name and
  // left alone.
  KvCreateDirectoryPath((root / "a/b/file.cfg").string());
  EXPECT_TRUE(fs::is_directory(root / "a/b"));
  EXPECT_FALSE(fs::exists(root / "a/b/file.cfg"));
  KvCreateDirectoryPath((root / "a/b/file.cfg").string());  // existing folders are fine
  // A plain file stands where a folder is needed, so f/g cannot be made. The message names f, the
  // part of the path that is in the way, and not the full path asked for.
  WriteFile(root / "f", "x");
  EXPECT_EQ(ErrorOf([&] { KvCreateDirectoryPath((root / "f/g/x").string()); }),
            "Error creating directory '" + (root / "f").string() + "': Not a directory");
  fs::remove_all(root);
}
