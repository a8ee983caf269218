#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "engine/ScreenColor.h"

namespace tavora {

// Font-style set of a title line: one bit per style.
enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

// A font as the configuration describes it. Size (points) and height (pixels) are two views of
// one value, linked by the pixels-per-inch figure: height = -(size * ppi / 72), rounded. A negative height is
// the character height without internal leading, a positive one the full cell height.
struct FontSettings {
  std::string Name;
  int Height = -11;
  int PixelsPerInch = 96;
  TColor Color = clBlack;
  TFontStyles Style = 0;

  int Size() const { return -MulDiv(Height, 72, PixelsPerInch); }
  // Setting the size rewrites the height with the pixels-per-inch figure in force now.
  void SetSize(int size) { Height = -MulDiv(size, PixelsPerInch, 72); }

  // a * b / c rounded to the nearest, as the Windows MulDiv does; 0 for c == 0.
  static int MulDiv(int a, int b, int c) {
    if (c == 0) return 0;
    const int64_t product = static_cast<int64_t>(a) * b;
    const int64_t half = (c > 0 ? c : -c) / 2;
    const bool negative = (product < 0) != (c < 0);
    const int64_t magnitude = ((product < 0 ? -product : product) + half) / (c > 0 ? c : -c);
    return static_cast<int>(negative ? -magnitude : magnitude);
  }
};

// One of the four title lines TextInfo1 to TextInfo4 (shadowed labels on the background).
struct TitleLineSettings {
  std::string Caption;
  FontSettings Font;
  TColor ShadowColor = clBlack;
};

// The selected choice of the Finished page.
enum class FinishedChoice { None, Reboot, LaunchItOption, ReturnToWindows };

// Everything a configuration sets on the wizard screen, as plain values, so that the
// configuration reader stays free of the toolkit. The session makes it from a Configuration
// (ScreenSettingsFor) and hands it to the screen view; the screen hands out what it shows now
// (ScreenView::CurrentScreenSettings), because a title line's font keys default to the label's
// current font. The appearance values that the setup state keeps (display style, logo position
// and file, background bitmap name) are not repeated here: the screen reads them from the record.
struct ScreenSettings {
  std::array<TitleLineSettings, 4> TitleLines;  // TextInfo1 .. TextInfo4

  TColor FromColor = clBlue;            // start colour of the background gradient
  TColor ToColor = clBlack;             // end colour of the background gradient
  TColor ImageBorderColor = clBtnFace;  // frame panel ImageHolder1 around an animated logo

  // Full path of the background bitmap to load, or empty to keep the current one. A bitmap that
  // cannot be read also keeps the current one.
  std::string BitMapPath;

  std::string MainDir;              // text of the destination edit Main_Dir
  std::string CreateFolderCaption;  // caption of CreateFolder on the shortcut page

  // Finished page: the three choices and the label naming the program to launch.
  bool RebootVisible = false;
  bool LaunchItOptionVisible = false;
  bool LaunchItVisible = false;
  std::string LaunchItCaption;
  bool ReturnToWindowsVisible = true;
  FinishedChoice Selected = FinishedChoice::ReturnToWindows;
};

}  // namespace tavora
