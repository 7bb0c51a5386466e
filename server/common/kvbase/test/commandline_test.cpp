/*
 * Covers the two ways to build a KvCommandLine, from an argument array and from one command text,
 * and the lookups on the result. Arguments after the program name become options in their order,
 * so option i comes from argument i + 1. Named lookups then take the first option that matches and
 * fall back to the given default only when there is none.
 */
#include "KVCORECommandLine.h"

#include <gtest/gtest.h>

#include <vector>

TEST(KvCommandLine, ParsesArgumentsIntoOptions) {
  const char* argv[] = {"duvodu", "/DSN:server:1", "/RESUME",        "/DB:",       "/",     "?", "/dsn:second",
                        "/X:1",   "/X:2",          "/N:99999999999", "/N2:-12abc", "plain", ""};
  KvCommandLine cl(static_cast<int>(std::size(argv)), argv, '/', ':', false);
  EXPECT_EQ(cl.AppName, "duvodu");
  ASSERT_EQ(cl.Options().size(), std::size(argv) - 1);

  // The kinds seen here are 0 for a switch without separator, 1 for one with a separator even if
  // its value is empty, 2 for a plain argument and 3 for an empty one. A value starts after the
  // first separator, so "server:1" keeps its own colon.
  const struct {
    int index, kind;
    const char *name, *value;
  } parsed[] = {
      {0, 1, "DSN", "server:1"}, {1, 0, "RESUME", ""},    {2, 1, "DB", ""},     {3, 0, "", ""},
      {4, 2, "?", ""},           {5, 1, "dsn", "second"}, {10, 2, "plain", ""}, {11, 3, "", ""},
  };
  for (const auto& p : parsed) {
    const KvCommandLineOption& o = cl.Options()[p.index];
    EXPECT_EQ(o.kind, p.kind) << p.index;
    EXPECT_EQ(o.name, p.name) << p.index;
    EXPECT_EQ(o.value, p.value) << p.index;
  }

  // Integers read the leading digits and stop at the first other character, and a number too large
  // is held at 2147483647.
  const struct {
    const char* name;
    bool has;
    const char* string;
    int integer;
  } lookups[] = {
      {"DSN", true, "server:1", 0},  // first match wins, names compared ignoring case
      {"dsn", true, "server:1", 0},
      {"?", true, "", 0},       // a plain argument is found by its text
      {"RESUME", true, "", 0},  // a bare switch: its empty value reads as 0, not the default
      {"DB", true, "", 0},
      {"X", true, "1", 1},
      {"N", true, "99999999999", 2147483647},
      {"N2", true, "-12abc", -12},
      {"MISSING", false, "default", -7},
  };
  for (const auto& l : lookups) {
    EXPECT_EQ(cl.Has(l.name), l.has) << l.name;
    EXPECT_EQ(cl.GetString(l.name, "default"), l.string) << l.name;
    EXPECT_EQ(cl.GetInt(l.name, -7), l.integer) << l.name;
  }
  EXPECT_EQ(cl.GetArgument(0), "?");
  EXPECT_EQ(cl.GetArgument(1), "plain");
  EXPECT_EQ(cl.GetArgument(2), "");

  std::vector<std::string> unknown;
  // The lone "/" is the one unknown option, with an empty name; plain arguments such as "?" are
  // not counted, and the known names match without regard to case.
  EXPECT_EQ(cl.GetUnknownOptions({"dsn", "resume", "db", "x", "n", "n2"}, unknown), 1);
  EXPECT_EQ(unknown, std::vector<std::string>{""});
}

TEST(KvCommandLine, CaseSensitiveNamesMustMatchExactly) {
  const char* argv[] = {"p", "/Dsn:a"};
  KvCommandLine cl(2, argv, '/', ':', true);
  EXPECT_FALSE(cl.Has("DSN"));
  EXPECT_TRUE(cl.Has("Dsn"));
}

TEST(KvCommandLine, NumericTextsDoNotTrap) {
  const char* argv[] = {"p", "/F:1e999", "/G:2.5"};
  KvCommandLine cl(3, argv);
  EXPECT_EQ(cl.GetDouble("G", 0), 2.5);
  // 1e999 is beyond the range of a double and must come back as a huge value, not as an error or
  // the default.
  EXPECT_TRUE(cl.GetDouble("F", 0) > 1e308);
  EXPECT_EQ(cl.GetDouble("H", 4.0), 4.0);
}

TEST(KvCommandLine, SplitsOneCommandText) {
  const struct {
    const char* text;
    std::vector<std::string> args;  // entry 0 is the program name
  } cases[] = {
      {R"(tool "two words" say""hi)", {"tool", "two words", "say\"hi"}},
      {"/x:1 /y", {"", "/x:1", "/y"}},
      {"/usr/bin/tool /y", {"/usr/bin/tool", "/y"}},
      {"/tool /y", {"", "/tool", "/y"}},
      {"", {""}},
      {"  \t ", {""}},
      {"p \t a\tb  ", {"p", "a", "b"}},
      {R"(p "a ""q"" b")", {"p", "a \"q\" b"}},
  };
  for (const auto& c : cases) {
    KvCommandLine cl(std::string(c.text));
    ASSERT_EQ(cl.ArgCount, static_cast<int>(c.args.size())) << c.text;
    for (int i = 0; i < cl.ArgCount; ++i) EXPECT_EQ(cl.ArgValues[i], c.args[i]) << c.text << " #" << i;
    // The array ends with a null pointer, as main's argv does.
    EXPECT_EQ(cl.ArgValues[cl.ArgCount], nullptr);
    EXPECT_EQ(cl.AppName, c.args[0]);
  }
  KvCommandLine first("/x:1");
  EXPECT_EQ(first.GetString("x", ""), "1");
  KvCommandLine empty("");
  EXPECT_TRUE(empty.Options().empty());
}
