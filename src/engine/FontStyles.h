#pragma once
#include <string>

#include "engine/ScreenSettings.h"

namespace tavora {

// Reads a font-style value of install.cfg: names each followed by a comma ("fsBold,fsItalic,").
// Names compare exactly; unknown names and any text after the last comma are passed over.
TFontStyles StrToFontStyles(std::string text);

}  // namespace tavora
