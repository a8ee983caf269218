/*
 * Converts the engine's ANSI strings, colour numbers and font settings to Qt's types and back,
 * going through the platform's UTF-16 conversions for text. Colour numbers carry red in the low
 * byte, and system colours are first looked up in a fixed table. The sign of a font height chooses
 * between character size and cell size. InstallFontSubstitutes registers face substitutions once
 * per process.
 */
#include "wizard/QtConversions.h"

#include <QFontMetrics>
#include <array>
#include <string_view>

#include "platform/Ansi.h"

namespace tavora {

QString ToQString(const std::string& text) {
  return QString::fromStdU16String(AnsiToUtf16(text));
}

std::string FromQString(const QString& text) {
  // The view spans size() UTF-16 code units, so a surrogate pair is passed on as two units.
  return AnsiFromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

QColor ToQColor(TColor color) {
  if (IsSystemColor(color)) {
    // The classic Windows scheme, indexed by the system colour number.
    static constexpr std::array<uint32_t, 31> kSystem = {
        0xC0C0C0, 0x808000, 0x800000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000000, 0x000000,
        0x000000, 0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0x808080, 0x800000, 0xFFFFFF, 0xC0C0C0,
        0x808080, 0x808080, 0x000000, 0xC0C0C0, 0xFFFFFF, 0x000000, 0xC0C0C0, 0x000000,
        0xE1FFFF, 0xB5B5B5, 0x800000, 0xD1A60A, 0xC0C0C0, 0x800000, 0xC0C0C0};
    const int index = SystemColorIndex(color);
    // Any index past the table's 31 entries gives black (0).
    color = index < static_cast<int>(kSystem.size()) ? kSystem[index] : 0;
  }
  // Red sits in bits 0–7, green in 8–15 and blue in 16–23. For example, 0x808000 gives red 0,
  // green 0x80 and blue 0x80.
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

QFont DesignFont(const std::string& name, int height, TFontStyles style) {
  QFont font(ToQString(name));
  font.setStyleStrategy(QFont::PreferAntialias);
  if (height < 0) {
    font.setPixelSize(-height);
  } else if (height > 0) {
    // Scale a probe so that ascent plus descent makes the requested cell height.
    font.setPixelSize(100);
    const int cell = QFontMetrics(font).height();
    // Worked example: for height 20 with a 115 px cell at the 100 px probe, the size is
    // (2000+57)/115 = 17 px, rounded to nearest and never below 1. A zero cell falls back to
    // height, and height 0 keeps the font's default size.
    font.setPixelSize(std::max(1, cell > 0 ? (height * 100 + cell / 2) / cell : height));
  }
  font.setBold(style & fsBold);
  font.setItalic(style & fsItalic);
  font.setUnderline(style & fsUnderline);
  font.setStrikeOut(style & fsStrikeOut);
  return font;
}

QFont ToQFont(const FontSettings& font) {
  return DesignFont(font.Name, font.Height, font.Style);
}

void InstallFontSubstitutes() {
  static bool done = false;
  if (done) return;
  done = true;
  QFont::insertSubstitutions("MS Sans Serif", {"Liberation Sans", "Arimo", "DejaVu Sans"});
  QFont::insertSubstitutions("Arial", {"Liberation Sans", "Arimo", "DejaVu Sans"});
  QFont::insertSubstitutions("Times New Roman", {"Liberation Serif", "Tinos", "DejaVu Serif"});
}

}  // namespace tavora
