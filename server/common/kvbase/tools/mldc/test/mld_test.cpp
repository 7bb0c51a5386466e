// The message dictionary read back from files that the catalogue compiler
// writes: lookups, languages, formatting, and damaged files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "KVCOREConfiguration.h"
#include "KVCOREException.h"
#include "KVCOREMessageDictionary.h"
#include "KVCOREMessages.h"
#include "KVCORETypeStatus.h"
#include "KvErrorOf.h"
#include "MldWriter.h"

namespace {

const char* const kCatalogue =
    "# test catalogue\n"
    "languages\ten\tfr\n"
    "100\tHello %s\tBonjour %s\n"
    "101\tOnly in English\t\n"
    "100\tSecond record of 100\tSecond\n"
    "MSGID:5\tnot a message\n"
    "102\tNumber %d: \tNum\xe9ro %d : \n"
    "103\tno placeholder\tsans\n"
    "104\ttab\\there\\nline\\\\\n"
    "section:SCH/type:param/number:1000\n"
    "MSGID:227002/type:param/section:SCH/name:X/valueType:P_INTEGER/group:GRP_SCH\tparam\n";

std::string TempPath(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / ("mldtest_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

std::string Write(const std::string& name, const std::string& bytes) {
  const std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string CatalogueBytes(const char* text = kCatalogue) { return MldBytes(MldParseCatalogue(text, "test.cat")); }

}  // namespace

TEST(MessageDictionary, RoundTripWithFallbacks) {
  const std::string path =
      Write("a.mld",
            CatalogueBytes("languages\ten\tfr\n100\tHello %s\tBonjour %s\n101\tOnly in English\t\n100\tsecond\tsecond\n"
                           "MSGID:5\tnot a message\n"));
  KvMessageDictionary d(path, "enu");
  EXPECT_EQ(d.GetLanguage(), "ENU");
  EXPECT_EQ(d.GetText(100), "Hello %s");  // the first record of an id counts
  d.SetLanguage("fra");
  EXPECT_EQ(d.GetLanguage(), "FRA");
  EXPECT_EQ(d.GetText(100), "Bonjour %s");
  EXPECT_EQ(d.GetText(101), "Only in English");
  EXPECT_EQ(ErrorOf([&] { d.GetText(5); }), "Invalid message id: 5.");
  EXPECT_EQ(ErrorOf([&] { d.GetText(999); }), "Invalid message id: 999.");
}

TEST(MessageDictionary, Languages) {
  const std::string path = Write("b.mld", CatalogueBytes());
  EXPECT_NO_THROW(KvMessageDictionary(path, "fra"));
  EXPECT_EQ(ErrorOf([&] { KvMessageDictionary(path, "NLD"); }), "Invalid language NLD");
  EXPECT_EQ(ErrorOf([&] { KvMessageDictionary(path, "XYZ"); }), "Language not found: XYZ");
  KvMessageDictionary d(path, "ENU");
  EXPECT_EQ(ErrorOf([&] { d.SetLanguage("deu"); }), "Invalid language DEU");
  EXPECT_EQ(d.GetLanguage(), "ENU");  // a failed change keeps the language
  EXPECT_EQ(d.GetText(100), "Hello %s");
}

TEST(MessageDictionary, CatalogueEscapes) {
  KvMessageDictionary d(Write("c.mld", CatalogueBytes()), "ENU");
  EXPECT_EQ(d.GetText(104), "tab\there\nline\\");
}

TEST(MessageDictionary, Formatting) {
  KvMessageDictionary d(Write("d.mld", CatalogueBytes()), "ENU");
  EXPECT_EQ(d.Format(100, "world"), "Hello world");
  // A text whose conversion does not match its argument prints it as it stands.
  EXPECT_EQ(d.Format(100, 42), "Hello %s");
  EXPECT_EQ(d.Format(100), "Hello %s");
  const std::string longText(2000, 'x');
  EXPECT_EQ(d.Format(100, longText), ("Hello " + longText).substr(0, 1023));
  EXPECT_EQ(d.FormatPair(102, 103, {}), "Number 103: no placeholder");
}

TEST(MessageDictionary, HeaderChecks) {
  const std::string good = CatalogueBytes();
  struct Case {
    std::size_t offset;
    char value;
    const char* reason;
  } cases[] = {
      {2, 'E', "file type must be 'MLD'."},
      {3, 2, "version must be '3'."},
      {4, 0, "byte order must be 'little endian'."},
      {5, 2, "character set must be 'code page'."},
      {6, 0, "context sensitive strings must be enabled."},
      {24, 0, "invalid language entry."},  // entry size 0 would never move on
      {24, 5, "invalid language entry."},
      {25, 0x7f, "file is truncated."},  // entry larger than the file
      {17, 0x7f, "file is truncated."},  // language table far past the end
      {23, 0x7f, "file is truncated."},  // records far past the end
      {19, 0x7f, "file is truncated."},  // more records than the file holds
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    bytes[c.offset] = c.value;
    if (c.offset == 24) bytes[25] = 0;
    EXPECT_EQ(ErrorOf([&] { KvMessageDictionary(Write("h.mld", bytes), "ENU"); }),
              std::string("Invalid Multilizer binary dictionary: ") + c.reason)
        << "offset " << c.offset;
  }
}

TEST(MessageDictionary, CutFilesAreRefused) {
  const std::string good = CatalogueBytes();
  KvClearTypeStatusRegistry();
  for (std::size_t length = 0; length < good.size(); ++length) {
    // Every cut is refused whole: a string cut short is never read past the end.
    EXPECT_EQ(ErrorOf([&] { KvMessageDictionary(Write("cut.mld", good.substr(0, length)), "ENU"); }),
              "Invalid Multilizer binary dictionary: file is truncated.")
        << "length " << length;
  }
  EXPECT_TRUE(KvTypeStatusItems().empty());  // a refused file registers nothing
}

TEST(MessageDictionary, RegistersTypeStatusItemsOfTheFirstMap) {
  KvClearTypeStatusRegistry();
  KvMessageDictionary d(Write("t.mld", CatalogueBytes()), "ENU");
  ASSERT_EQ(KvTypeStatusSections().size(), 1u);
  const KvParamDef* param = nullptr;
  for (const auto& item : KvTypeStatusItems())
    if (item->code == 227002) param = dynamic_cast<const KvParamDef*>(item.get());
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param->number, 0);
  EXPECT_EQ(param->name, "X");
  EXPECT_EQ(param->sectionName, "SCH");
  EXPECT_EQ(param->ValueTypeCode(), 1);
  EXPECT_EQ(param->GroupCode(), 1);
  EXPECT_EQ(param->section, KvTypeStatusSections()[0].get());
  const std::size_t count = KvTypeStatusItems().size();
  KvMessageDictionary again(Write("t2.mld", CatalogueBytes()), "ENU");
  EXPECT_EQ(KvTypeStatusItems().size(), count);  // later maps add nothing
}

TEST(MessageApi, DefaultDictionaryOfTheBuild) {
  // A failed open leaves no dictionary; the next lookup opens the default
  // one, Languages/Vudurorir.mld beside the program's folder, in English.
  EXPECT_EQ(ErrorOf([] { KvOpenMessageDictionary("/nonexistent/x.mld", "ENU"); }),
            "Message file not found ('/nonexistent/x.mld').");
  std::string text;
  KvGetMessage(text, 226004, "db", "dsn", "user");
  EXPECT_EQ(text, "Connecting to database db on dsn as user... ");
  KvGetLanguage(text);
  EXPECT_EQ(text, "ENU");
}

TEST(MessageApi, SetLanguage) {
  KvOpenMessageDictionary(Write("l.mld", CatalogueBytes()), "ENU");
  EXPECT_EQ(ErrorOf([] { KvSetLanguage("fr"); }), "Invalid language.");
  KvSetLanguage("fra");
  std::string text;
  KvGetMessage(text, 100, "monde");
  EXPECT_EQ(text, "Bonjour monde");
  KvGetMessagePair(text, 102, 103);
  EXPECT_EQ(text, "Num\xe9ro 103 : sans");
}

TEST(MessageCatalogue, FaultsNameTheLine) {
  auto errorOf = [](const char* text) { return ErrorOf([&] { MldParseCatalogue(text, "x.cat"); }); };
  EXPECT_EQ(errorOf("languages\ten\n1\tbad \\q\n"), "x.cat:2: unknown escape \\q");
  EXPECT_EQ(errorOf("# c\nlanguages\ten\n\n1\ta\tb\n"), "x.cat:4: more texts than languages");
  EXPECT_EQ(errorOf("1\ta\n"), "x.cat:1: the first line must be 'languages' and the two-letter codes");
}

TEST(MessageApi, DefaultPathBesideTheProgramFolder) {
  const auto root = std::filesystem::path(TempPath("root"));
  std::filesystem::create_directories(root / "bin");
  KvOverrideModuleDirectory((root / "bin").string());
  const std::string cwdPath = std::filesystem::current_path().string() + "/../Languages/Vudurorir.mld";
  EXPECT_EQ(KvDefaultMessageFilePath(), cwdPath);  // nothing beside the program
  std::filesystem::create_directories(root / "Languages");
  std::ofstream(root / "Languages/Vudurorir.mld") << "x";
  EXPECT_EQ(KvDefaultMessageFilePath(), (root / "bin").string() + "/../Languages/Vudurorir.mld");
  KvOverrideModuleDirectory("");
  std::filesystem::remove_all(root);
}
