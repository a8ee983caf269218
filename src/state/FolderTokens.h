#pragma once
#include <array>
#include <string>
#include <vector>

namespace tavora {

using StringList = std::vector<std::string>;

// Folder tokens of finstall.cfg lines and path macros of [Desktop] entries, index 0 to 6; the
// same index stands for the same folder in both tables.
inline constexpr std::array<const char*, 7> DirTokenNames = {
    "Installation Directory", "Program Files", "Windows", "System", "System32", "Fonts", "Root"};
inline constexpr std::array<const char*, 7> PathMacros = {
    "<InstallDir>\\",        "<ProgramFiles>\\", "<Windows>\\", "<Windows>\\System\\",
    "<Windows>\\System32\\", "<Windows>\\Fonts", "<Root>\\"};

}  // namespace tavora
