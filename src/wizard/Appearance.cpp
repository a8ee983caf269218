/*
 * Turns the wizard's textual appearance settings into concrete values: a "Logo Pos" name into a
 * top-left point, and a "Display Style" name into a gradient effect. Both compare whole strings
 * exactly and case-sensitively, and unknown text falls back quietly.
 */
#include "wizard/Appearance.h"

#include <array>
#include <utility>

namespace tavora {

QPoint LogoPlace(const std::string& logo_pos, QSize screen, QSize logo, int text3_bottom, int text4_top,
                 QPoint current) {
  const int W = screen.width(), H = screen.height(), w = logo.width(), h = logo.height();
  // The corner positions keep a 5-pixel margin: with a 640 by 480 screen and a 100 by 50 logo,
  // "Upper Right" gives (535, 5).
  if (logo_pos == "Upper Right") return {W - w - 5, 5};
  if (logo_pos == "Bottom Right") return {W - w - 5, H - h - 5};
  // The upper positions sit 10 pixels below the third title line rather than at the screen top, so
  // the logo clears the title.
  if (logo_pos == "Upper Left (Under Text)") return {5, text3_bottom + 10};
  if (logo_pos == "Bottom Left") return {5, H - h - 5};
  if (logo_pos == "Upper Center") return {W / 2 - w / 2, text3_bottom + 10};
  // The logo's bottom edge stays 5 pixels above the bottom text line: with text4_top 450 and h 50,
  // y is 395.
  if (logo_pos == "Lower Center") return {W / 2 - w / 2, text4_top - h - 5};
  if (logo_pos == "Center") return {W / 2 - w / 2, H / 2 - h / 2};
  return current;
}

bool DisplayStyleEffect(const std::string& display_style, GradientEffect& effect) {
  static const std::array<std::pair<const char*, GradientEffect>, 11> kStyles = {{
      {"Solid Color", GradientEffect::Solid},
      {"Horizontal In", GradientEffect::HorizontalIn},
      {"Horizontal Out", GradientEffect::HorizontalOut},
      {"Vertical In", GradientEffect::VerticalIn},
      {"Vertical Out", GradientEffect::VerticalOut},
      {"Left", GradientEffect::Left},
      {"Right", GradientEffect::Right},
      {"Up", GradientEffect::Up},
      {"Down", GradientEffect::Down},
      {"Stretch Bitmap Image", GradientEffect::StretchBitmap},
      {"Tile Bitmap Image", GradientEffect::TileBitmap},
  }};
  // The scan is linear over the eleven pairs and stops at the first equal name; effect is written
  // only on a match.
  for (const auto& [name, value] : kStyles) {
    if (display_style == name) {
      effect = value;
      return true;
    }
  }
  return false;
}

}  // namespace tavora
