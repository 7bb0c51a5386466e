// The registry stand-in: an export file named by KV_REGISTRY_FILE.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "KVCOREException.h"
#include "KVCORERegistry.h"

namespace {

// Gives each test a folder named after the process id and points the registry variable at a file
// in it. The file itself does not exist until a test calls WriteFile.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("regtest_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "registry.reg").string();
    ::setenv(kKvRegistryFileVariable, path_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv(kKvRegistryFileVariable);
    std::filesystem::remove_all(dir_);
  }
  // Binary mode keeps the bytes as given, and the temporary stream closes at the end of the
  // statement, so a following read sees the whole file.
  void WriteFile(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  // Folds both outcomes into one string: a value gets a leading "=", an error gives its message.
  // An empty value thus reads "=" and cannot be mistaken for a failure.
  static std::string Read(const std::string& key, const std::string& value) {
    try {
      return "=" + KvReadRegistryString(KvRegistryRoot::LocalMachine, key, value);
    } catch (const KvException& e) {
      return e.what();
    }
  }

  std::filesystem::path dir_;
  std::string path_;
};

// The key between Kalvex and Deep has no section of its own, which lets a test ask for a key known
// just through its sub-key.
const char* const kExport =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kalvex]\r\n"
    "\"QARVEN6HOSTNAME\"=\"0a1b2c\"\r\n"
    "\"Empty\"=\"\"\r\n"
    "\"Quoted\"=\"a \\\"b\\\" c:\\\\d\"\r\n"
    "\"Number\"=dword:00000001\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kalvex\\Vudurorir\\Deep]\r\n"
    "\"Other\"=\"x\"\r\n";

}  // namespace

// A variable naming an absent file and a variable that is not set give the same error.
TEST_F(Registry, NoFileIsKeyNotFound) {
  EXPECT_EQ(Read("SOFTWARE\\Kalvex", "QARVEN6HOSTNAME"), "RegOpenKeyEx failed (2).");
  ::unsetenv(kKvRegistryFileVariable);
  EXPECT_EQ(Read("SOFTWARE\\Kalvex", "QARVEN6HOSTNAME"), "RegOpenKeyEx failed (2).");
}

TEST_F(Registry, Values) {
  WriteFile(kExport);
  struct Case {
    const char* key;
    const char* value;
    const char* expected;
  } cases[] = {
      {"SOFTWARE\\Kalvex", "QARVEN6HOSTNAME", "=0a1b2c"},
      {"software\\KALVEX", "qarven6hostname", "=0a1b2c"},  // names compare without case
      {"SOFTWARE\\Kalvex", "Empty", "="},
      {"SOFTWARE\\Kalvex", "Quoted", "=a \"b\" c:\\d"},
      {"SOFTWARE\\Kalvex", "Missing", "RegQueryValueEx failed"},
      {"SOFTWARE\\Kalvex", "Number", "RegQueryValueEx failed"},           // only strings are read
      {"SOFTWARE\\Kalvex", "Other", "RegQueryValueEx failed"},            // a value of a sub-key
      {"SOFTWARE\\Kalvex\\Vudurorir", "PATH", "RegQueryValueEx failed"},  // the key exists through its sub-key
      {"SOFTWARE\\Nobody", "X", "RegOpenKeyEx failed (2)."},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.key, c.value), c.expected) << c.key << " " << c.value;
  // The same path under another root must not find the LocalMachine entry.
  EXPECT_THROW(KvReadRegistryString(KvRegistryRoot::CurrentUser, "SOFTWARE\\Kalvex", "Empty"), KvException);
}

TEST_F(Registry, Utf16ExportWithByteOrderMark) {
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kalvex]\r\n"
      "\"PATH\"=\"/opt/h\xE9te\"\r\n";
  // FF FE marks little-endian UTF-16, so the low byte of each unit comes first.
  std::string bytes = "\xFF\xFE";
  // Adding a zero byte is a full conversion here, since characters below 256 have their Latin-1
  // value as code point: E9 becomes E9 00 and must be read back as the single byte E9.
  for (char c : text) {
    bytes += c;
    bytes += '\0';
  }
  WriteFile(bytes);
  EXPECT_EQ(Read("SOFTWARE\\Kalvex", "PATH"), "=/opt/h\xE9te");
}

// The first line lacks the export header, and the error is 22 instead of the 2 of a missing file.
TEST_F(Registry, AFileThatIsNoExportIsRefused) {
  WriteFile("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kalvex]\n\"A\"=\"b\"\n");
  EXPECT_EQ(Read("SOFTWARE\\Kalvex", "A"), "RegOpenKeyEx failed (22).");
}
