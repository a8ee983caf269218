#include "wizard/QtConversions.h"

#include <QFontMetrics>
#include <array>

namespace tavora {

namespace {

// The characters of the bytes 0x80 to 0x9F in Windows-1252; the rest match Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char AnsiOf(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (size_t i = 0; i < kCp1252High.size(); ++i)
    if (kCp1252High[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

QString ToQString(const std::string& text) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  for (char byte : text) {
    const auto b = static_cast<unsigned char>(byte);
    out.append(QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b)));
  }
  return out;
}

std::string FromQString(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // A character beyond the basic plane is one character, however many units it takes.
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      out += '?';
      ++i;
      continue;
    }
    out += AnsiOf(c.unicode());
  }
  return out;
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
    color = index < static_cast<int>(kSystem.size()) ? kSystem[index] : 0;
  }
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
