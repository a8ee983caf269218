#include <gtest/gtest.h>

#include "platform/Ansi.h"

namespace tavora {
namespace {

TEST(Ansi, EveryByteRoundTripsThroughUtf8AndUtf16) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
  EXPECT_EQ(AnsiFromUtf16(AnsiToUtf16(all)), all);
}

TEST(Ansi, ConvertsTheWindows1252Characters) {
  struct Case {
    std::string ansi;
    std::string utf8;
  };
  for (const Case& c : {Case{"Caf\xE9", "Caf\u00E9"}, Case{"\x80", "\u20AC"}, Case{"\x99", "\u2122"},
                        Case{"\x9F", "\u0178"}, Case{"\x81", "\xC2\x81"}, Case{"\xFF", "\u00FF"}}) {
    EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8);
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi);
  }
}

TEST(Ansi, RefusesWhatWindows1252CannotHold) {
  for (const char* utf8 : {"\u4E2D", "\xC3", "\xC0\x80", "\xED\xA0\x80x", "\xF0\x9F\x98\x80", "\x80"})
    EXPECT_EQ(Utf8ToAnsi(utf8), std::nullopt) << utf8;
  EXPECT_EQ(AnsiFromUtf16(u"a\u4E2D\U0001F600b"), "a??b");
}

}  // namespace
}  // namespace tavora

namespace tavora {
namespace {

// The packager's files: UTF-8 (after a mark, or valid UTF-8 with bytes above 127) is converted,
// anything else is Windows-1252 already.
TEST(Ansi, PackageTextIsUtf8WhenMarkedOrValidAndWindows1252Otherwise) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string ansi;
  };
  for (const Case& c : {
           Case{"ascii", "Text Line 1=Orrery\r\n", "Text Line 1=Orrery\r\n"},
           Case{"windows-1252", "f\xFCr \x80", "f\xFCr \x80"},
           Case{"utf-8", "f\u00FCr \u20AC", "f\xFCr \x80"},
           Case{"utf-8 with mark",
                "\xEF\xBB\xBF"
                "f\u00FCr",
                "f\xFCr"},
           Case{"mark alone", "\xEF\xBB\xBF", ""},
           Case{"utf-8 outside the code page", "\u4E2D\u00E4", "?\xE4"},
           Case{"mark before windows-1252",
                "\xEF\xBB\xBF"
                "f\xFCr",
                "f\xFCr"},
           Case{"windows-1252 that looks half like utf-8", "\xC3\xBC\xFC", "\xC3\xBC\xFC"},
       })
    EXPECT_EQ(AnsiOfPackageText(c.bytes), c.ansi) << c.label;
}

// Names across the host boundary: Windows-1252 to UTF-8 and back; a host name that is not UTF-8,
// or holds what the code page cannot, keeps its bytes (so looking it up finds it again).
TEST(Ansi, HostNamesAreTheUtf8SpellingOfWindowsNames) {
  std::string all;
  for (int b = 32; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_TRUE(IsUtf8(HostNameOf(all)));
  EXPECT_EQ(WindowsNameOf(HostNameOf(all)), all);
  EXPECT_EQ(HostNameOf("f\xFCr"), "f\u00FCr");
  EXPECT_EQ(WindowsNameOf("f\xFCr"), "f\xFCr");                            // raw bytes of an older root
  EXPECT_EQ(WindowsNameOf("\u4E2D.txt"), "\u4E2D.txt");                    // bytes kept
  EXPECT_EQ(AnsiOfHostText("/home/j\u00F6rg/\u4E2D"), "/home/j\xF6rg/?");  // for a message
}

// The registry's text: Windows-1252 characters as their UTF-16 units, anything else kept as
// UTF-8 so that it survives a read and a write.
TEST(Ansi, Utf16OfTextAndBackKeepsWhatWindows1252CannotHold) {
  EXPECT_EQ(Utf16OfText("\x80\xFC"), u"\u20AC\u00FC");
  EXPECT_EQ(TextOfUtf16(u"\u20AC\u00FC"), "\x80\xFC");
  EXPECT_EQ(Utf16OfText("a\u4E2D\U0001F600"), u"a\u4E2D\U0001F600");
  EXPECT_EQ(TextOfUtf16(u"a\u4E2D\U0001F600"), "a\u4E2D\U0001F600");
  EXPECT_EQ(TextOfUtf8("\u20AC \u4E2D"), "\x80 \u4E2D");
  EXPECT_EQ(FirstCharOutsideAnsi("f\u00FCr \u4E2D"), U'\u4E2D');
  EXPECT_EQ(FirstCharOutsideAnsi("f\u00FCr"), std::nullopt);
  EXPECT_EQ(CodePointName(0x4E2D), "U+4E2D");
  for (const char* bad : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "\xE4\xB8"})
    EXPECT_FALSE(IsUtf8(bad)) << bad;
}

TEST(Ansi, CaseOfTheWindows1252Letters) {
  const std::string lower = "az\xE0\xE4\xF6\xFC\xFE\x9A\x9C\x9E\xFF",
                    upper = "AZ\xC0\xC4\xD6\xDC\xDE\x8A\x8C\x8E\x9F";
  for (size_t i = 0; i < lower.size(); ++i) {
    EXPECT_EQ(AnsiUpper(lower[i]), upper[i]) << i;
    EXPECT_EQ(AnsiLower(upper[i]), lower[i]) << i;
  }
  for (char same : {'1', '\xDF', '\xD7', '\xF7', '\xB5', '\x80'}) {  // no case: digits, ß, ×, ÷, µ, €
    EXPECT_EQ(AnsiUpper(same), same);
    EXPECT_EQ(AnsiLower(same), same);
  }
}

}  // namespace
}  // namespace tavora
