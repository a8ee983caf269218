#pragma once
#include <QColor>
#include <QFont>
#include <QString>
#include <string>

#include "engine/ScreenSettings.h"

namespace tavora {

// Texts below the toolkit are ANSI: bytes in the Windows-1252 code page, kept as they are. They
// become Unicode only here, at the toolkit's edge, and back. Every byte has a character (the five
// the code page leaves open stand for the control characters of the same number, as Windows
// maps them), so a text survives the round trip; a character outside the code page comes back
// as "?". Host file names are not ANSI texts and do not pass through here.
QString ToQString(const std::string& text);
std::string FromQString(const QString& text);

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
