/*
 * Builds a style bit set from comma-ended names, OR-ing one flag per exact match.
 */
#include "engine/FontStyles.h"

#include "state/Routines.h"

namespace tavora {

TFontStyles StrToFontStyles(std::string text) {
  TFontStyles styles = 0;
  std::string name;
  // A name counts only when a comma follows it: "fsBold,fsItalic" gives fsBold alone.
  while (text.find(',') != std::string::npos) {
    CutFirstToken(text, ',', name);
    if (name == "fsBold") styles |= fsBold;
    if (name == "fsItalic") styles |= fsItalic;
    if (name == "fsUnderline") styles |= fsUnderline;
    if (name == "fsStrikeOut") styles |= fsStrikeOut;
  }
  return styles;
}

}  // namespace tavora
