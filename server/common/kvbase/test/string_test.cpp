/*
 * Checks the string helpers: comparing, searching, trimming, replacing, bounded copying,
 * tokenizing, path splitting and the string stream. The first tests use single-byte text. The
 * KvStringBig5 fixture then switches the process to a Big5 locale and repeats the risky operations
 * on characters whose second byte looks like a backslash or a letter. If that locale is neither
 * present nor can be built, its tests are skipped with a reason.
 */
#include "KVCOREString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

TEST(KvString, SingleByteCases) {
  EXPECT_EQ(KvStrICmp("Abc", "aBC"), 0);
  EXPECT_LT(KvStrICmp("abc", "abd"), 0);
  EXPECT_GT(KvStrICmp("abcd", "ABC"), 0);
  EXPECT_EQ(KvStrNICmp("abcX", "ABCy", 3), 0);

  KvString s("a,b;c");
  // An empty search set or search text finds nothing, unlike std::string::find, which returns 0
  // for an empty text.
  EXPECT_EQ(s.FindFirstOf(""), KVNPOS);
  EXPECT_EQ(KvString().FindFirstOf(","), KVNPOS);
  EXPECT_EQ(s.FindFirstOf(";,"), 1);
  // The start index skips the comma at 1 and finds the semicolon at 3. For the backward searches
  // the second argument is the highest index considered.
  EXPECT_EQ(s.FindFirstOf(";,", 2), 3);
  EXPECT_EQ(s.FindLastOf(";,"), 3);
  EXPECT_EQ(s.FindLastOf(";,", 2), 1);
  EXPECT_EQ(s.FindFirstNotOf("a,"), 2);
  EXPECT_EQ(s.FindLastNotOf("c;"), 2);
  EXPECT_EQ(s.Find("b;"), 2);
  EXPECT_EQ(s.Find(""), KVNPOS);
  EXPECT_EQ(KvString("abab").RFind("ab"), 2);
  EXPECT_EQ(KvString("abab").RFind("ab", 1), 0);
  // The terminating zero is not part of the searchable text, although strchr would find it.
  EXPECT_EQ(s.FindChar('\0'), KVNPOS);
  EXPECT_EQ(KvString("x.y.z").RFindChar('.'), 3);

  KvString blanks("  \t ");
  EXPECT_EQ(blanks.TrimRight(" \t"), "");
  EXPECT_EQ(KvString("  ab c\t").Trim(), "ab c");
  EXPECT_EQ(KvString("xxabx").TrimLeft("x"), "abx");
  EXPECT_EQ(KvString("keep").TrimLeft(""), "keep");
  EXPECT_TRUE(KvString("Name").Equals("NAME", true));
  EXPECT_FALSE(KvString("Name").Equals("NAME", false));

  std::string r = "abcABC";
  // With false the match ignores case, and the whole result comes back in upper case, including
  // the inserted text and the letters that did not match.
  KvReplaceAll(r, "b", "x", false);
  EXPECT_EQ(r, "AXCAXC");
  r = "aaa";
  // Inserted text is not searched again: three letters become six, where a rescan would not end.
  KvReplaceAll(r, "a", "aa", true);
  EXPECT_EQ(r, "aaaaaa");

  char buf[8];
  // Copies up to four characters and adds a terminator, which strncpy would not do here, so the
  // buffer needs one byte more than the count.
  KvStrNCpy(buf, "abcdef", 4);
  EXPECT_STREQ(buf, "abcd");
  std::strcpy(buf, "ab");
  KvStrNCat(buf, "cdef", 2);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(KvMemCompare("ab", "ac", 2), -1);
  // Bytes compare as unsigned: 0xFF ranks above "a", though it is negative as a signed char.
  EXPECT_EQ(KvMemCompare("\xff", "a", 1), 1);
  EXPECT_STREQ(KvStrRStr("abcabc", "bc"), "bc");
  EXPECT_EQ(KvStrStr("abc", "cd"), nullptr);

  // Tokenizing writes into the text, so it needs a writable array. Leading delimiters are skipped,
  // and a null argument continues with the same text.
  char tok[] = ",,one,two";
  EXPECT_STREQ(KvStrTok(tok, ","), "one");
  EXPECT_STREQ(KvStrTok(nullptr, ","), "two");
  EXPECT_EQ(KvStrTok(nullptr, ","), nullptr);
}

// The extension starts at the first dot of the file name, giving ".tar.gz", and dots in the folder
// part do not count. The folder keeps its closing separator.
TEST(KvSplitPath, Cases) {
  const struct {
    const char *path, *dir, *base, *ext;
  } cases[] = {
      {"d:\\dir\\name.tar.gz", "d:\\dir\\", "name", ".tar.gz"},
      {"/usr/lib/x.so", "/usr/lib/", "x", ".so"},
      {"/name.x", "/", "name", ".x"},
      {"name", "", "name", ""},
      {"dir.d/name", "dir.d/", "name", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    std::string dir, base, ext;
    KvSplitPath(c.path, dir, base, ext);
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(base, c.base) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
  }
}

TEST(KvStringStream, FlushKeepsTheText) {
  struct Counting : KvStringStream {
    int flushes = 0;
    // Both s.flush() and the std::flush manipulator must arrive here, hence the expected count of
    // 2.
    void OnFlush() override { ++flushes; }
  } s;
  s << "Stack: " << 42 << '\n';
  s.flush();
  s << "more";
  s << std::flush;
  EXPECT_EQ(s.Str(), "Stack: 42\nmore");
  EXPECT_EQ(s.flushes, 2);
  EXPECT_TRUE(s.good());
}

// A double-byte code page whose trail bytes include '\\' and ASCII letters.
class KvStringBig5 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // An installed locale is used directly; building one with localedef is the fallback.
    if (std::setlocale(LC_CTYPE, "zh_TW.BIG5")) {
      ready = true;
      return;
    }
    if (std::system("command -v localedef >/dev/null 2>&1") != 0) {
      skipReason = "localedef is not installed: cannot build the Big5 locale";
      return;
    }
    char dir[] = "/tmp/kvbig5XXXXXX";
    if (!mkdtemp(dir)) {
      skipReason = "no temporary folder";
      return;
    }
    // A non-empty localeDir tells the teardown that there is a folder to remove. It is set before
    // the build, so a failed build is cleaned up too.
    localeDir = dir;
    std::string cmd = "localedef -f BIG5 -i zh_TW " + localeDir + "/zh_TW.BIG5 >/dev/null 2>&1";
    (void)std::system(cmd.c_str());  // exit code 1 means warnings only
    const char* old = std::getenv("LOCPATH");
    // Copied before setenv, which may invalidate the pointer from getenv. hadLocPath separates a
    // variable that was empty from one that was not set.
    oldLocPath = old ? old : "";
    hadLocPath = old != nullptr;
    setenv("LOCPATH", localeDir.c_str(), 1);
    ready = std::setlocale(LC_CTYPE, "zh_TW.BIG5") != nullptr;
    // With localedef available, a missing result is a failure and not a reason to skip.
    ASSERT_TRUE(ready) << "localedef did not build zh_TW.BIG5 (is the locales package installed?)";
  }
  static void TearDownTestSuite() {
    // The locale belongs to the whole process, so later tests would otherwise run under Big5.
    std::setlocale(LC_CTYPE, "C");
    if (!localeDir.empty()) {
      if (hadLocPath)
        setenv("LOCPATH", oldLocPath.c_str(), 1);
      else
        unsetenv("LOCPATH");
      std::filesystem::remove_all(localeDir);
    }
  }
  void SetUp() override {
    if (!ready) GTEST_SKIP() << skipReason;
    // Guards the premise of the tests: in a single-byte locale they would check nothing about
    // trail bytes.
    ASSERT_EQ(MB_CUR_MAX, 2u);
  }

  static inline bool ready = false;
  static inline bool hadLocPath = false;
  static inline std::string skipReason, localeDir, oldLocPath;
};

TEST_F(KvStringBig5, SearchesStepOverTrailBytes) {
  // "\xB3\x5C" is one character whose trail byte is a backslash.
  const std::string text = "\xB3\x5C\\";
  const struct {
    const char* what;
    int got, want;
  } cases[] = {
      {"FindChar", KvString(text).FindChar('\\'), 2},
      {"FindFirstOf", KvString(text).FindFirstOf("\\/"), 2},
      {"FindLastOf limit 1", KvString(text).FindLastOf("\\", 1), KVNPOS},
      {"FindFirstNotOf", KvString("\xB3\x5C").FindFirstNotOf("\\\xB3"), 0},
      {"Find",
       KvString("\xA4\x61"
                "a")
           .Find("a"),
       2},
      {"RFindChar", KvString("a\xA4\x61").RFindChar('a'), 0},
      {"KvStrChr", static_cast<int>(KvStrChr(text.c_str(), '\\') - text.c_str()), 2},
      {"KvStrRChr", static_cast<int>(KvStrRChr("\\\xB3\x5C", '\\') - "\\\xB3\x5C"), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  std::string dir, base, ext;
  KvSplitPath("d\xB3\x5C\\n.x", dir, base, ext);
  EXPECT_EQ(dir, "d\xB3\x5C\\");
  EXPECT_EQ(base, "n");
  EXPECT_EQ(ext, ".x");

  char tok[] = "\xB3\x5C\\x";
  EXPECT_STREQ(KvStrTok(tok, "\\"), "\xB3\x5C");
  char cut[4];
  // Two bytes would take "a" and half of the next character, so the copy stops after "a".
  KvStrNCpy(cut, "a\xB3\x5C", 2);
  EXPECT_STREQ(cut, "a");
}

// The trail byte 0x61 equals "a" and 0x41 equals "A". Changing its case would turn the character
// into a different one, so just the single-byte letters around it may change.
TEST_F(KvStringBig5, CaseChangesLeaveTrailBytesAlone) {
  char upper[] = "a\xA4\x61z";
  EXPECT_STREQ(KvStrUpper(upper), "A\xA4\x61Z");
  char lower[] = "A\xA4\x41Z";
  EXPECT_STREQ(KvStrLower(lower), "a\xA4\x41z");
  KvString s("b\xA4\x61");
  EXPECT_EQ(s.ToUpper(), "B\xA4\x61");
  // Different characters, though a byte-wise case-blind compare calls them equal.
  EXPECT_NE(KvStrICmp("\xA4\x61", "\xA4\x41"), 0);
  EXPECT_EQ(KvStrICmp("x\xA4\x61Y", "X\xA4\x61y"), 0);
  EXPECT_TRUE(KvString("\xA4\x61q").Equals("\xA4\x61Q", true));
}
