#include <gtest/gtest.h>

#include "engine/FontStyles.h"

namespace tavora {
namespace {

TEST(StrToFontStylesTest, NamesEndedByCommasCount) {
  const std::pair<const char*, TFontStyles> cases[] = {
      {"fsBold,fsItalic,", fsBold | fsItalic},
      {"fsBold,fsItalic", fsBold},  // text after the last comma is passed over
      {"fsBold", 0},
      {"fsbold,", 0},  // names compare exactly
      {"fsBold,fsBold,", fsBold},
      {"fsUnderline,fsStrikeOut,", fsUnderline | fsStrikeOut},
      {"fsBold,,fsItalic,", fsBold | fsItalic},
      {" fsBold,", 0},
      {"", 0},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(StrToFontStyles(text), want) << text;
}

TEST(FontSettingsTest, SizeAndHeightFollowPixelsPerInch) {
  FontSettings font;
  font.PixelsPerInch = 96;
  font.SetSize(12);
  EXPECT_EQ(font.Height, -16);
  EXPECT_EQ(font.Size(), 12);
  font.PixelsPerInch = 120;  // a new figure changes the size read back, not the height
  EXPECT_EQ(font.Height, -16);
  EXPECT_EQ(font.Size(), 10);
  font.Height = -13;
  font.PixelsPerInch = 96;
  EXPECT_EQ(font.Size(), 10);  // 9.75 rounds to 10
}

}  // namespace
}  // namespace tavora
