#pragma once
#include <cstdint>

namespace tavora {

// A colour as the configuration writes it: 0x00BBGGRR with red in the low byte, or, with the top
// bit set, one of the system's colours whose index is the low byte (0x8000000F is button face).
using TColor = uint32_t;

inline constexpr TColor clSystemColor = 0x80000000u;
inline constexpr TColor clBtnFace = 0x8000000Fu;
inline constexpr TColor clBlack = 0x000000u;
inline constexpr TColor clWhite = 0xFFFFFFu;
inline constexpr TColor clBlue = 0xFF0000u;
inline constexpr TColor clRed = 0x0000FFu;
inline constexpr TColor clLime = 0x00FF00u;

inline bool IsSystemColor(TColor color) {
  return (color & clSystemColor) != 0;
}
inline int SystemColorIndex(TColor color) {
  return static_cast<int>(color & 0xFF);
}

}  // namespace tavora
