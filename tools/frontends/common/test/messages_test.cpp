// The default message source and the dictionaries it opens.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "KVFRONTInstall.h"
#include "KVFRONTMessages.h"
#include "KvErrorOf.h"
#include "KvFrontFixture.h"
#include "MldWriter.h"

namespace {

// Builds a dictionary file from a small catalogue and reads it back through two languages, so the
// writer and the reader are tested against each other.
TEST(FrontDictionary, TableReadsBackInEachLanguageAndAShortContextIsNoMessage) {
  KvFixtureInstall fixture;
  // Columns are split by tabs: the id, then one text for each language of the head line. The
  // second row leaves its French text empty, and the last has a MSGID: context before its number.
  const std::string table =
      "languages\ten\tfr\n"
      "900043\tUsage: Scenario\tUtilisation : Scenario\n"
      "810029\tUsage: Metric %s\t\n"
      "MSGID:900009\tdatabase\tbase\n";
  std::string path = fixture.Root() + "/t.mld";
  std::ofstream(path, std::ios::binary) << MldBytes(MldParseCatalogue(table, "t.cat"));

  KvMessageDictionary english(path, "ENU");
  EXPECT_EQ(english.GetText(900043), "Usage: Scenario");
  EXPECT_EQ(english.Format(810029, "x"), "Usage: Metric x");
  KvMessageDictionary french(path, "FRA");
  EXPECT_EQ(french.GetText(900043), "Utilisation : Scenario");
  EXPECT_EQ(french.GetText(810029), "Usage: Metric %s");  // empty falls back to English
  EXPECT_NE(ErrorOf([&] { english.GetText(900009); }), "(no error)");
}

// Both lists must grow with the front-ends: an id used there but absent here would go unnoticed
// until the program asks for its text.
TEST(FrontDictionary, ShippedDictionariesHoldEveryIdTheProgramsUse) {
  struct Case {
    const char* file;
    std::vector<int> ids;
  };
  const Case cases[] = {
      {"scenario.mld",
       {900009, 900015, 900024, 900026, 900031, 900034, 900035, 900037, 900038, 900039, 900040, 900041, 900042,
        900043}},
      {"metric.mld",
       {810001, 810002, 810003, 810008, 810011, 810013, 810015, 810017, 810022, 810024, 810025, 810026, 810027, 810028,
        810029}},
  };
  for (const Case& c : cases) {
    KvMessageDictionary dictionary(std::string(KV_BUILD_LANGUAGES_DIR) + "/" + c.file, "ENU");
    for (int id : c.ids) EXPECT_FALSE(dictionary.GetText(id).empty()) << c.file << " " << id;
  }
  KvMessageDictionary scenario(std::string(KV_BUILD_LANGUAGES_DIR) + "/scenario.mld", "ENU");
  EXPECT_EQ(scenario.Format(900024, "DB"), "Missing option /DB.");
}

// The layer's own failures, with an installation found beside the program.
class FrontMessageFile : public ::testing::Test {
 protected:
  // The installation is shared by the process, so dictionaries copied by earlier tests are deleted
  // first; otherwise the missing-file checks would find one.
  void SetUp() override {
    std::filesystem::remove_all(fixture_.Languages());
    KvDestroyDefaultMessageSource();
  }
  void TearDown() override { KvDestroyDefaultMessageSource(); }
  KvFixtureInstall& fixture_ = KvSharedInstall();
};

// The steps build on each other: no source, no file, a folder in its place, a good file, then a
// failed reopen.
TEST_F(FrontMessageFile, FailuresAndTheOpenSource) {
  EXPECT_EQ(ErrorOf([] { KvSourceMessage(900015); }), "Default message source not initialized.");
  // The path is compared as text, so "/bin/.." stays in it unresolved.
  const std::string missing = "Message file not found ('" + fixture_.Bin() + "/../Languages/scenario.mld').";
  EXPECT_EQ(ErrorOf([] { KvSetMessageFile("scenario.mld", "ENU"); }), missing);

  std::filesystem::create_directories(fixture_.Languages() + "/scenario.mld");  // a folder is no file
  EXPECT_EQ(ErrorOf([] { KvSetMessageFile("scenario.mld", "ENU"); }), missing);
  // The folder must go before the dictionary of the same name can be copied there.
  std::filesystem::remove(fixture_.Languages() + "/scenario.mld");

  fixture_.CopyDictionary("scenario.mld");
  KvSetMessageFile("scenario.mld", "ENU");
  EXPECT_EQ(KvSourceMessage(900024, "DB"), "Missing option /DB.");
  EXPECT_EQ(ErrorOf([] { KvThrowMessage(900024, "DB"); }), "Missing option /DB.");

  // A failed reopen leaves no source behind.
  EXPECT_NE(ErrorOf([] { KvSetMessageFile("metric.mld", "ENU"); }), "(no error)");
  // metric.mld was not copied here, so opening it failed, and the Scenario source that was open
  // before is gone too.
  EXPECT_EQ(ErrorOf([] { KvDefaultMessageSource(); }), "Default message source not initialized.");
}

}  // namespace
