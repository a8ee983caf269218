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
