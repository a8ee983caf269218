#pragma once
#include <QPoint>
#include <QSize>
#include <string>

#include "wizard/GradientPanel.h"

namespace tavora {

// Where the logo goes for a "Logo Pos" value: screen is the background's size, logo the frame's;
// text3_bottom is the first row below the third title line, text4_top the top of the bottom
// line. An unknown position keeps current. Halves are taken of each term, rounded toward zero.
QPoint LogoPlace(const std::string& logo_pos, QSize screen, QSize logo, int text3_bottom, int text4_top,
                 QPoint current);

// The background effect for a "Display Style" value; false (effect unchanged) for other text.
bool DisplayStyleEffect(const std::string& display_style, GradientEffect& effect);

}  // namespace tavora
