#pragma once

// The installation-wide settings file "Vudurorir.cfg" (XML, ISO-8859-1,
// root element `configuration`): search, default file, load, upgrade and
// typed lookups by a path below the root ("logdir", "admindatabase/@server",
// "@version"). Texts cross this interface as single-byte Latin-1 text.

#include <memory>
#include <string>
#include <vector>

// The loaded configuration documents, one per path, the first one first.
class KvXmlConfigFile {
 public:
  // Loads every file; a file that does not parse throws KvException with
  // the parse error text (which never shows a password).
  explicit KvXmlConfigFile(const std::vector<std::string>& paths);
  ~KvXmlConfigFile();
  KvXmlConfigFile(const KvXmlConfigFile&) = delete;
  KvXmlConfigFile& operator=(const KvXmlConfigFile&) = delete;

  // The text of the first node "/configuration/" + key selects, in the
  // first document that has one; else `def`.
  std::string Get(const std::string& key, const std::string& def) const;
  // Sets the node of the first document; "Invalid option '<key>'." when
  // there is none. Nothing is written until Save.
  void Set(const std::string& key, const std::string& value);
  // Writes the first document to the first path (atomically).
  void Save();
  const std::vector<std::string>& GetPaths() const;
  // The XML text of the first document. It holds the scrambled password:
  // never log it.
  std::string GetXml() const;

  struct Impl;
  Impl& GetImpl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

class KvConfiguration {
 public:
  static constexpr int kCurrentVersion = 6;

  // The process-wide configuration, created on the first call.
  static KvConfiguration& Instance();

  // Locates the file (user folder, common folder, program folder), writes
  // the default one when there is none (in the program folder, or in the
  // user folder when the program folder cannot be written), loads it and
  // upgrades it. Instance() holds one; tests build their own.
  KvConfiguration();
  ~KvConfiguration();
  KvConfiguration(const KvConfiguration&) = delete;
  KvConfiguration& operator=(const KvConfiguration&) = delete;

  std::string Get(const std::string& key, const std::string& def) const;
  std::string GetString(const std::string& key, const char* def) const;
  int GetInt(const std::string& key, int def) const;
  bool GetBool(const std::string& key, bool def) const;
  void Set(const std::string& key, const std::string& value);

  // "logdir", by default <parent of the program folder>logfiles/; always
  // ends in a separator when not empty.
  std::string GetLogDir() const;
  std::string GetFileName() const;
  std::string GetXml() const;

  std::string GetAdminServer() const;
  std::string GetAdminUser() const;
  std::string GetAdminDatabase() const;
  std::string GetAdminServerType() const;
  // The clear password. Throws KvException when the configuration key is
  // not set or the stored value is not a scrambled text.
  std::string GetAdminPassword() const;
  void SetAdminServer(const std::string& value);
  void SetAdminUser(const std::string& value);
  void SetAdminDatabase(const std::string& value);
  void SetAdminServerType(const std::string& value);
  // Needs the configuration key too.
  void SetAdminPassword(const std::string& clearText);

  // Raises a file of version 1 to 5 to the current version and writes it.
  void Upgrade();

  KvXmlConfigFile& GetFile() { return *file_; }

 private:
  std::unique_ptr<KvXmlConfigFile> file_;
};

// Candidates in search order: user folder, common folder (each skipped when
// the folder is unknown), then the program folder. Returns the one file in
// use, or an empty list when none can be read.
std::vector<std::string> KvLocateConfigFiles(const std::string& fileName, const std::string& folder);
std::vector<std::string> KvConfigCandidates(const std::string& fileName, const std::string& folder);

// Shell special folders: 26 per-user application data ($XDG_CONFIG_HOME, else
// $HOME/.config), 35 common application data (first of $XDG_CONFIG_DIRS, else
// /etc/xdg). Empty when unknown.
constexpr int kKvFolderAppData = 26;
constexpr int kKvFolderCommonAppData = 35;
std::string KvGetSpecialFolder(int folder);
// The user's state files: $XDG_STATE_HOME, else $HOME/.local/state; empty
// when unknown.
std::string KvUserStateFolder();
// Whether this process may create files in `directory`.
bool KvIsWritableDirectory(const std::string& directory);

// The folder of the running program, ending in '/'.
std::string GetModuleDirectory();
// Makes GetModuleDirectory return `directory` (tests); empty restores it.
void KvOverrideModuleDirectory(const std::string& directory);
// The program folder without its last component, up to the second-last '/'.
std::string KvParentDirectory();
// Creates every missing folder up to the last '/' of `path`.
void KvCreateDirectoryPath(const std::string& path);

// Writes the default configuration file (version 1; the upgrade raises it)
// whose logdir is <parent of the program folder>logfiles, or `logDir`.
void KvWriteDefaultConfiguration(const std::string& path);
void KvWriteDefaultConfiguration(const std::string& path, const std::string& logDir);
// A value under HKEY_LOCAL_MACHINE "SOFTWARE\Kalvex", unscrambled with the
// registry key when asked; any failure (no key configured included) gives "".
std::string KvReadSetupRegistryValue(const std::string& valueName, bool unscramble);
