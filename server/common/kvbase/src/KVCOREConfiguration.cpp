/*
 * Gives the program one shared configuration, read from the XML files found at first use and
 * upgraded from versions 1 to 5 before a value is returned. Reads go through Get, whose text the
 * typed getters convert, and the setters change the document in memory through Set. The password
 * is stored scrambled, so reading a non-empty one or writing one needs the configuration key. When
 * no file is found, a default one is written and then loaded like any other.
 */
#include "KVCOREConfiguration.h"

#include <cstdlib>

#include "KVCOREConfigFileImpl.h"
#include "KVCOREConfigTexts.h"
#include "KVCOREScrambler.h"
#include "KVCOREText.h"
#include "KVCOREThrow.h"

namespace {

constexpr const char* kFileName = "Vudurorir.cfg";
constexpr const char* kFolder = "Quillon/Vudurorir";

// Changes only a to z, whatever the locale, so accented Latin-1 letters keep their case.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string ConfigurationKeyOrThrow(const std::string& file, const char* doing) {
  const std::optional<std::string> key = KvConfigurationKey();
  if (!key)
    KvThrow(std::string("Cannot ") + doing + " the administration database password of '" + file +
                "': the configuration key is not set (KV_SCRAMBLE_CONFIG_KEY or KV_SCRAMBLE_CONFIG_KEY_FILE).",
            true);
  return *key;
}

// The default file goes beside the program. An installed program's folder is
// not the user's to write: the file then goes to the user's folder, the first
// place searched, and its log directory among the user's state files.
std::string WriteDefaultFile() {
  const std::string programFolder = GetModuleDirectory();
  const std::string userFolder = KvGetSpecialFolder(kKvFolderAppData);
  const std::string stateFolder = KvUserStateFolder();
  // An unknown user or state folder also leads here, because the other branch needs both.
  // GetModuleDirectory must end in a slash, as the file name is added straight to it.
  if (KvIsWritableDirectory(programFolder) || userFolder.empty() || stateFolder.empty()) {
    const std::string path = programFolder + kFileName;
    KvWriteDefaultConfiguration(path);
    return path;
  }
  const std::string path = userFolder + "/" + kFolder + "/" + kFileName;
  KvWriteDefaultConfiguration(path, stateFolder + "/" + kFolder + "/logfiles");
  return path;
}

}  // namespace

KvConfiguration& KvConfiguration::Instance() {
  // Built on the first call; if the constructor throws, the next call tries again.
  static KvConfiguration configuration;
  return configuration;
}

KvConfiguration::KvConfiguration() {
  std::vector<std::string> paths = KvLocateConfigFiles(kFileName, kFolder);
  // KvXmlConfigFile throws on an empty list, so the path of the new default file is added first.
  if (paths.empty()) paths.push_back(WriteDefaultFile());
  file_ = std::make_unique<KvXmlConfigFile>(paths);
  Upgrade();
}

KvConfiguration::~KvConfiguration() = default;

std::string KvConfiguration::Get(const std::string& key, const std::string& def) const { return file_->Get(key, def); }

std::string KvConfiguration::GetString(const std::string& key, const char* def) const {
  return Get(key, def != nullptr ? def : "");
}

int KvConfiguration::GetInt(const std::string& key, int def) const {
  return KvToIntClamped(Get(key, std::to_string(def)));
}

// Trims blanks and ignores case, so " yes " is true. A present but unknown word such as on gives
// false even when def is true; def counts only for a missing key.
bool KvConfiguration::GetBool(const std::string& key, bool def) const {
  std::string text = Upper(Get(key, def ? "true" : "false"));
  const std::size_t first = text.find_first_not_of(" \t");
  const std::size_t last = text.find_last_not_of(" \t");
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  return text == "TRUE" || text == "1" || text == "YES" || text == "Y";
}

void KvConfiguration::Set(const std::string& key, const std::string& value) { file_->Set(key, value); }

std::string KvConfiguration::GetLogDir() const {
  std::string dir = Get("logdir", KvParentDirectory() + "logfiles/");
  // A path without a final slash gets one, so a file name can be appended directly; an empty value
  // stays empty.
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  return dir;
}

std::string KvConfiguration::GetFileName() const { return file_->GetPaths().front(); }

std::string KvConfiguration::GetXml() const { return file_->GetXml(); }

std::string KvConfiguration::GetAdminServer() const { return Get("admindatabase/@server", ""); }
std::string KvConfiguration::GetAdminUser() const { return Get("admindatabase/@user", ""); }
std::string KvConfiguration::GetAdminDatabase() const { return Get("admindatabase/@database", ""); }
std::string KvConfiguration::GetAdminServerType() const { return Upper(Get("admindatabase/@servertype", "")); }

std::string KvConfiguration::GetAdminPassword() const {
  const std::string scrambled = Get("admindatabase/@password", "");
  // No password, or the seed pair of an empty one: nothing to unscramble.
  if (scrambled.size() <= 2 && (scrambled.empty() || KvIsScrambledText(scrambled))) return {};
  // Checked before the key is fetched, so an unscrambled text is reported as such even when no key
  // is set.
  if (!KvIsScrambledText(scrambled))
    KvThrow("The administration database password of '" + GetFileName() + "' is not a scrambled text.", true);
  return KvUnscramble(scrambled, ConfigurationKeyOrThrow(GetFileName(), "read"));
}

void KvConfiguration::SetAdminServer(const std::string& value) { Set("admindatabase/@server", value); }
void KvConfiguration::SetAdminUser(const std::string& value) { Set("admindatabase/@user", value); }
void KvConfiguration::SetAdminDatabase(const std::string& value) { Set("admindatabase/@database", value); }
void KvConfiguration::SetAdminServerType(const std::string& value) { Set("admindatabase/@servertype", value); }

void KvConfiguration::SetAdminPassword(const std::string& clearText) {
  // The key is fetched before Set runs, so without one the old password stays in place.
  Set("admindatabase/@password", KvScramble(clearText, ConfigurationKeyOrThrow(GetFileName(), "write")));
}

void KvConfiguration::Upgrade() {
  const int version = GetInt("@version", 0);
  // Version 0 stands for a missing number as well; such files and those at 6 or above are left
  // untouched.
  if (version < 1 || version > 5) return;
  pugi::xml_document& doc = file_->GetImpl().First();
  // Each case falls into the next, so a file at 3 runs cases 3, 4 and 5 and ends at version 6. The
  // order must stay, since later steps build on what earlier ones wrote.
  switch (version) {
    case 1:
      Set("@version", "2");
      KvAddElement(doc, "/configuration/sch/mostepchoicelog", "machines", "ALL");
      KvAppendToComment(doc, "/configuration/sch", kKvHelpMoStepChoiceLog, kKvHelpMachinesLine);
      [[fallthrough]];
    case 2:
      Set("@version", "3");
      for (const char* name : {"machines", "employees", "tools"})
        KvAddElement(doc, "/configuration/sch/rscchoicelog", name, "ALL");
      KvAppendToComment(doc, "/configuration/sch", kKvHelpRscChoiceLog,
                        std::string(kKvHelpMachinesLine) + kKvHelpEmployeesLine + kKvHelpToolsLine);
      [[fallthrough]];
    case 3:
      Set("@version", "4");
      if (pugi::xml_node sch = KvSelectNode(doc, "/configuration/sch").node()) {
        KvAppendComment(sch, kKvHelpOldBatchingLog);
        sch.append_child("oldbatchinglog").append_attribute("enabled").set_value("false");
        sch.append_child(pugi::node_pcdata).set_value("\n");
      }
      // The children go under the element added just above, so this loop must follow it.
      for (const char* name : {"mos", "mosteps", "horizons"})
        KvAddElement(doc, "/configuration/sch/oldbatchinglog", name, "ALL");
      [[fallthrough]];
    case 4:
      Set("@version", "5");
      KvAddElement(doc, "/configuration", "EngineExecution", "");
      [[fallthrough]];
    case 5:
      Set("@version", "6");
      // Looks for the comment as case 1 left it, with the machines line already added.
      KvAppendToComment(doc, "/configuration/sch", std::string(kKvHelpMoStepChoiceLog) + kKvHelpMachinesLine,
                        kKvHelpMosLine);
      KvAppendToComment(doc, "/configuration", kKvHelpEngine, kKvHelpWildcardNote);
      KvAddElement(doc, "/configuration/sch/mostepchoicelog", "mos", "ALL");
  }
  // A file the user cannot write (the common folder) still works upgraded
  // in memory; the failed save is logged by the exception and the file
  // stays as it was.
  try {
    file_->Save();
  } catch (const KvException&) {
  }
}
