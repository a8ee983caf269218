#pragma once
#include <QColor>
#include <QFont>
#include <QString>
#include <string>

#include "engine/ScreenSettings.h"

namespace tavora {

inline QString ToQString(const std::string& text) {
  return QString::fromStdString(text);
}
inline std::string FromQString(const QString& text) {
  return text.toStdString();
}

// A configuration colour on the screen; system colours take the classic Windows scheme.
QColor ToQColor(TColor color);

// The toolkit font for a configured font. A negative height is the pixel size of the characters,
// a positive one the height of the whole cell; names of Windows fonts find their metric twins.
QFont ToQFont(const FontSettings& font);
// A design font: name, height in the same sense, style bits.
QFont DesignFont(const std::string& name, int height, TFontStyles style = 0);

// Maps the Windows font names of the design ("MS Sans Serif", "Times New Roman", "Arial") to
// faces with the same metrics where the system has them (Liberation). Runs once.
void InstallFontSubstitutes();

}  // namespace tavora
