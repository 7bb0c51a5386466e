/*
 * Builds the suite's menu from fixed tables of programs, documents and folders, and takes it away
 * again. The tables, with the maker, product and documentation names, give both the file paths and
 * the ids in the menu file, so a change there moves both together. Creation first checks that the
 * target folders can be written, then writes the entries, the folder descriptions and last the
 * menu file that refers to them; the first failure throws. Removal works from the innermost folder
 * outwards and collects its failures instead.
 */
#include "ClientShortcuts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "ConfigureWorkstation.h"
#include "PontivaError.h"

namespace {

constexpr char kMaker[] = "Tavrin";
constexpr char kProduct[] = "Ostrel Halvern 6.3.7";
constexpr char kDocumentation[] = "Documentation (english versions only)";
constexpr char kMenuFile[] = "tavrin-ostrel-halvern-6.3.7.menu";

struct Entry {
  const char* name;
  const char* file;  // the entry's file name without ".desktop"
};

struct Program {
  Entry entry;
  const char* target;  // below the root; empty: the log directory
  // Appended to the Exec line unquoted, so the text must already be valid there.
  const char* arguments;
};

// The order here is the order in the menu, since MenuText writes its layout from this table.
const Program kPrograms[] = {
    {{"Vudurorir Setup", "vudurorir-setup"}, "bin/Brenvale", ""},
    {{"Vudurorir Administration Module", "vudurorir-administration-module"}, "bin/Corvanta", "/Dresmont"},
    {{"Vudurorir - Ostrel Halvern", "vudurorir-ostrel-halvern"}, "bin/Corvanta", ""},
    {{"Central Deployment Client Configuration", "central-deployment-client-configuration"}, "bin/Pontiva", ""},
    {{"Job Server", "job-server"}, "bin/falwick", "/DBTYPE: /DSN: /USER: /PSW: /DB:"},
    {{"Log Directory", "log-directory"}, "", ""},
};

struct Document {
  Entry entry;
  // Below Documentation/Enu of the installation root.
  const char* file;
};

const Document kDocuments[] = {
    {{"API Guide", "api-guide"}, "Vudurorir_APIUsersGuide.pdf"},
    {{"Constraint Analysis Guide", "constraint-analysis-guide"}, "Vudurorir_ConstraintAnalysisGuide.pdf"},
    {{"Import Utility Guide", "import-utility-guide"}, "Vudurorir_ImportUtilityGuide.pdf"},
    {{"Quick Reference", "quick-reference"}, "Vudurorir_DataEntryQuickReference.pdf"},
    {{"Release Notes", "release-notes"}, "Vudurorir_ReleaseNotes.pdf"},
    {{"Schema", "schema"}, "schema.html"},
    {{"System Administration Guide", "system-administration-guide"}, "Vudurorir_SystemAdministrationGuide.pdf"},
    {{"User's Reference Guide", "users-reference-guide"}, "Vudurorir_UsersGuide.pdf"},
};

// The .directory files of the three menu folders, outermost first.
const Entry kDirectories[] = {
    {kMaker, "tavrin"},
    {kProduct, "tavrin-ostrel-halvern-6.3.7"},
    {kDocumentation, "tavrin-ostrel-halvern-6.3.7-documentation"},
};

// The folder of an XDG list that the menu goes into: its first absolute entry
// that can be written (empty and relative entries do not count), else its
// first absolute entry, which the write check then reports; a list without
// one is taken as unset.
std::string ChooseFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  std::vector<std::string> absolute;
  // The fallback is read only when the variable yields no absolute entry: "etc::/opt/xdg/" gives
  // just "/opt/xdg", while "etc" alone leads to the fallback.
  for (const std::string& list : {std::string(value != nullptr ? value : ""), std::string(fallback)}) {
    // For "/a:/b" start goes 0, 3, 6 and the loop ends, 6 being past the size of 5.
    for (size_t start = 0; start <= list.size();) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      std::string entry = list.substr(start, end - start);
      start = end + 1;
      if (entry.empty() || entry[0] != '/') continue;
      while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
      absolute.push_back(entry);
    }
    if (!absolute.empty()) break;
  }
  for (const std::string& entry : absolute)
    if (FolderWriteProblem(entry).text.empty()) return entry;
  // There is a first entry to return because both fallbacks passed in hold absolute paths.
  return absolute.front();
}

// A desktop entry string value: backslash and control characters escaped.
std::string EscapeValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The parent of a path, one trailing '/' ignored: the search starts at the last character but one,
// so "/a/b" and "/a/b/" both give "/a". "/a" gives "/", as does a path without any slash.
std::string Folder(const std::string& path) {
  const auto slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// exec goes in as it stands because QuoteExecArgument has already escaped it; a second pass would
// double its backslashes. The name and the working directory are escaped here.
std::string DesktopEntry(const std::string& name, const std::string& exec, const std::string& workingDir) {
  return "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + EscapeValue(name) + "\nExec=" + exec +
         "\nPath=" + EscapeValue(workingDir) + "\nTerminal=false\n";
}

// Written beside its final name and renamed, so that a reader never sees half a file.
void WriteFile(const std::string& path, const std::string& text) {
  // It lies in the same folder because rename cannot cross file systems; the process id keeps two
  // running instances from sharing it.
  const std::string temporary = Folder(path) + "/.pontiva-tmp-" + std::to_string(getpid());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw PontivaError("Cannot write " + path + ": " + std::strerror(errno));
  // The umask may have narrowed the mode given to open, and other users' desktops must be able to
  // read the file.
  bool ok = fchmod(fd, 0644) == 0;
  // write may take only part of the text, so the loop goes on from what is done; an interrupted
  // call is repeated, and any other result without progress ends it as a failure.
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // Kept before close, which can change errno.
  const int error = errno;
  if (close(fd) != 0) ok = false;
  if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
    // When ok is still true it was rename that failed, and errno is read before unlink can
    // overwrite it.
    const int failure = ok ? errno : error;
    unlink(temporary.c_str());
    throw PontivaError("Cannot write " + path + ": " + std::strerror(failure));
  }
}

// Nests maker, product and documentation menus inside Applications. Names and ids go into the XML
// unescaped, so the constants and the tables' file names must stay free of '&' and '<'.
std::string MenuText() {
  auto includes = [](const auto& entries, const std::string& prefix) {
    // Sub-menus come first, then the entries in table order; without a layout the desktop would
    // choose the order.
    std::string layout = "      <Layout>\n        <Merge type=\"menus\"/>\n";
    std::string include = "      <Include>\n";
    for (const auto& e : entries) {
      // The id of a desktop file is its path below "applications" with each '/' turned into '-':
      // Tavrin/Ostrel Halvern 6.3.7/job-server.desktop becomes "Tavrin-Ostrel Halvern
      // 6.3.7-job-server.desktop". The prefix must therefore follow the folders of
      // ClientProgramsFolder.
      const std::string id = prefix + e.entry.file + ".desktop";
      include += "        <Filename>" + id + "</Filename>\n";
      layout += "        <Filename>" + id + "</Filename>\n";
    }
    return include + "      </Include>\n" + layout + "      </Layout>\n";
  };
  const std::string productId = std::string(kMaker) + "-" + kProduct + "-";
  const std::string docsId = productId + kDocumentation + "-";
  // The .directory names written out here must match the file names in kDirectories.
  return std::string(
             "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
             " \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
             "<Menu>\n  <Name>Applications</Name>\n  <Menu>\n    <Name>") +
         kMaker + "</Name>\n    <Directory>tavrin.directory</Directory>\n    <Menu>\n      <Name>" + kProduct +
         "</Name>\n      <Directory>tavrin-ostrel-halvern-6.3.7.directory</Directory>\n" +
         includes(kPrograms, productId) + "      <Menu>\n        <Name>" + kDocumentation +
         "</Name>\n        <Directory>tavrin-ostrel-halvern-6.3.7-documentation.directory</Directory>\n" +
         includes(kDocuments, docsId) + "      </Menu>\n    </Menu>\n  </Menu>\n</Menu>\n";
}

// A file that is already gone counts as removed; any other failure is noted and the caller carries
// on.
void Remove(const std::string& path, std::vector<std::string>& failures) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT)
    failures.push_back("Cannot remove " + path + ": " + std::strerror(errno));
}

// Every file directly in the folder, then the folder itself when that leaves it
// empty; sub-folders stay.
void DeleteFolderFiles(const std::string& folder, std::vector<std::string>& failures) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    if (errno != ENOENT) failures.push_back("Cannot remove " + folder + ": " + std::strerror(errno));
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    // lstat does not follow links, so a link to a folder is removed like a file and its target is
    // left alone.
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    Remove(path, failures);
  }
  closedir(dir);
  // ENOTEMPTY and EEXIST both mean that something is left inside, which is no failure here.
  if (rmdir(folder.c_str()) != 0 && errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT)
    failures.push_back("Cannot remove " + folder + ": " + std::strerror(errno));
}

}  // namespace

MenuFolders CurrentMenuFolders() {
  // The fallbacks are the defaults that the XDG base directory specification gives for these
  // variables.
  return {ChooseFolder("XDG_DATA_DIRS", "/usr/local/share/:/usr/share/"), ChooseFolder("XDG_CONFIG_DIRS", "/etc/xdg")};
}

std::string ClientProgramsFolder(const MenuFolders& folders) {
  return folders.data + "/applications/" + kMaker + "/" + kProduct;
}

// CreateClientShortcuts checks exactly this list before it writes, so a new target folder has to
// be added here too.
std::vector<std::string> MenuFolderPaths(const MenuFolders& folders) {
  const std::string programs = ClientProgramsFolder(folders);
  return {programs, programs + "/" + kDocumentation, folders.data + "/desktop-directories",
          folders.config + "/menus/applications-merged"};
}

// Two layers of escaping: first the Exec quoting, then that of any string value. /a$b% becomes
// "/a\$b%%" and then "/a\\$b%%"; a single backslash ends up as four.
std::string QuoteExecArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return EscapeValue(quoted + "\"");
}

void CreateClientShortcuts(const MenuFolders& folders, const std::string& root, const std::string& logDir) {
  const std::string programs = ClientProgramsFolder(folders);
  const std::string documents = programs + "/" + kDocumentation;
  // Checked before anything is created, so that a missing right does not leave half a menu behind.
  CheckFoldersWritable(MenuFolderPaths(folders), folders);
  // This also makes the programs folder, its parent.
  CreateDirectories(documents);
  for (const auto& p : kPrograms) {
    std::string exec;
    std::string workingDir;
    if (*p.target == '\0') {
      // The folder opens in the desktop's file manager.
      exec = "xdg-open " + QuoteExecArgument(WithoutSlash(logDir));
      workingDir = WithoutSlash(logDir);
    } else {
      // The root ends in '/': "/net/h/s/" and "bin/Pontiva" give "/net/h/s/bin/Pontiva", with
      // "/net/h/s/bin" as the working directory.
      const std::string target = root + p.target;
      // Launchers look the program up before they undo the "%%" of a '%', so
      // such a path is handed to env, which they find.
      exec = (target.find('%') != std::string::npos ? "env " : "") + QuoteExecArgument(target);
      if (*p.arguments != '\0') exec += std::string(" ") + p.arguments;
      workingDir = Folder(target);
    }
    // An entry from an earlier run is replaced, so configuring again with another share redirects
    // it.
    WriteFile(programs + "/" + p.entry.file + ".desktop", DesktopEntry(p.entry.name, exec, workingDir));
  }
  const std::string docRoot = root + "Documentation/Enu";
  for (const auto& d : kDocuments) {
    const std::string target = docRoot + "/" + d.file;
    WriteFile(documents + "/" + d.entry.file + ".desktop",
              DesktopEntry(d.entry.name, "xdg-open " + QuoteExecArgument(target), docRoot));
  }
  const std::string directories = folders.data + "/desktop-directories";
  CreateDirectories(directories);
  for (const auto& d : kDirectories)
    WriteFile(directories + "/" + d.file + ".directory",
              std::string("[Desktop Entry]\nType=Directory\nVersion=1.0\nName=") + EscapeValue(d.name) + "\n");
  const std::string merged = folders.config + "/menus/applications-merged";
  CreateDirectories(merged);
  // Written last, when the entries and folder descriptions it names exist.
  WriteFile(merged + "/" + kMenuFile, MenuText());
}

std::vector<std::string> RemoveClientShortcuts(const MenuFolders& folders) {
  std::vector<std::string> failures;
  const std::string programs = ClientProgramsFolder(folders);
  // The documentation folder goes first, as rmdir takes the programs folder only once it is empty.
  DeleteFolderFiles(programs + "/" + kDocumentation, failures);
  DeleteFolderFiles(programs, failures);
  // Only removed when empty; files lying directly in it are not deleted.
  const std::string maker = Folder(programs);
  if (rmdir(maker.c_str()) != 0 && errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT)
    failures.push_back("Cannot remove " + maker + ": " + std::strerror(errno));
  // A folder's entry stays while the folder does (a user's or another
  // product's entries keep it).
  const std::string kept[] = {maker, programs, programs + "/" + kDocumentation};
  for (size_t i = 0; i < std::size(kDirectories); ++i) {
    struct stat st {};
    if (lstat(kept[i].c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      Remove(folders.data + "/desktop-directories/" + kDirectories[i].file + ".directory", failures);
  }
  Remove(folders.config + "/menus/applications-merged/" + kMenuFile, failures);
  return failures;
}
