// Checked formatting: a conversion runs only when its argument fits it.

#include <gtest/gtest.h>

#include "KVCOREFormat.h"
#include "KVCOREMessages.h"
#include "KVCORETypeStatus.h"

TEST(KvFormat, ConversionsThatFitTheirArguments) {
  EXPECT_EQ(KvFormat("%s and %d", "text", 42), "text and 42");
  EXPECT_EQ(KvFormat("[%5s|%-5s|%.2s]", "ab", "ab", "abcd"), "[   ab|ab   |ab]");
  EXPECT_EQ(KvFormat("%05d %+d %x %X %o %u", 42, 7, 255, 255, 8, 3u), "00042 +7 ff FF 10 3");
  EXPECT_EQ(KvFormat("%ld %lld %I64d %hd", 1L, 2LL, 3LL, 70000), "1 2 3 4464");
  EXPECT_EQ(KvFormat("%.2f %e %g", 1.005, 1.0, 0.5), "1.00 1.000000e+00 0.5");
  EXPECT_EQ(KvFormat("%c%c", 'o', 'k'), "ok");
  EXPECT_EQ(KvFormat("%*d|%-*d|%.*s", 4, 1, 3, 2, 2, "abc"), "   1|2  |ab");
  EXPECT_EQ(KvFormat("100%% %s", std::string("sure")), "100% sure");
  EXPECT_EQ(KvFormat("%s", static_cast<const char*>(nullptr)), "(null)");
  EXPECT_EQ(KvFormat("no conversions"), "no conversions");
}

TEST(KvFormat, MismatchesPrintLiterally) {
  struct Case {
    const char* expected;
    std::string actual;
  } cases[] = {
      {"Hello %s", KvFormat("Hello %s", 42)},       // an int for a text
      {"%d of b", KvFormat("%d of %s", "a", "b")},  // a text for an int, the next one still fits
      {"1.5 %d", KvFormat("%g %d", 1.5, 2.5)},      // a double for an int
      {"%f", KvFormat("%f", 1)},                    // an int for a double
      {"a %s %d", KvFormat("%s %s %d", "a")},       // missing arguments
      {"%n", KvFormat("%n", 1)},                    // never executed
      {"%*d", KvFormat("%*d", "w", 1)},             // a text for a width
      {"50% off", KvFormat("50% off")},             // not a conversion at all
      {"end %", KvFormat("end %")},
      {"%lld", KvFormat("%lld", "x")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
  // A NUL after '%' is no flag: the '%' stands for itself.
  EXPECT_EQ(KvFormat(std::string_view("%\0d %d", 6), 1), std::string("%\0d 1", 5));
}

TEST(KvFormat, HugeWidthsAreBounded) { EXPECT_EQ(KvFormat("%999999999d", 1).size(), 4096u); }

TEST(KvSystemErrorText, KnownAndUnknownCodes) {
  EXPECT_EQ(KvSystemErrorText(2), "No such file or directory");
  EXPECT_EQ(KvSystemErrorText(123456), "Message not found for error 0x1e240");
}

TEST(KvTypeStatus, DefinitionTexts) {
  KvClearTypeStatusRegistry();
  EXPECT_EQ(KvParseTypeStatusItem("MSGID:100", true), 0);
  EXPECT_EQ(KvParseTypeStatusItem("MSGID:100/type:message", true), 0);
  EXPECT_EQ(KvParseTypeStatusItem("MSGID:7/type:other/name:x", true), 7);  // no item for another kind
  EXPECT_TRUE(KvTypeStatusItems().empty());
  KvParseTypeStatusSection("section:SCH/type:param/number:1000");
  ASSERT_EQ(KvParseTypeStatusItem(
                "MSGID:227002/type:param/section:SCH/name:X/valueType:P_INTEGER/group:GRP_SCH/number:5", true),
            227002);
  ASSERT_EQ(KvParseTypeStatusItem("MSGID:300/type:message/name:Lone", true), 300);
  KvLinkTypeStatusSections();
  ASSERT_EQ(KvTypeStatusItems().size(), 2u);
  EXPECT_EQ(KvTypeStatusItems()[0]->ToText(),
            "MSGID:1005/type:param/section:SCH/name:X/number:5"
            "/valueType:P_INTEGER/group:GRP_SCH/defValue:/minValue:/maxValue:/typeStatus:");
  // An item without a section has no kind name.
  EXPECT_EQ(KvTypeStatusItems()[1]->ToText(), "MSGID:0/type:/section:/name:Lone/number:0");
  EXPECT_EQ(KvTypeStatusSections()[0]->ToText(), "section:SCH/type:param/number:1000");
  KvClearTypeStatusRegistry();
}
