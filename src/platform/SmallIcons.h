#pragma once
#include <string_view>

// Our own small-icon list in place of the shell's system image list: five pictures, chosen for a
// path by what it is on this environment and by its extension. The front end owns the pictures;
// this table only fixes their order.
namespace tavora {

enum TSmallIcon : int {
  siApplication = 0,  // an existing program file (.exe, .com, .bat, .cmd, .pif, .scr)
  siDocument = 1,     // any other existing file
  siFolder = 2,       // an existing folder
  siLink = 3,         // an existing shell link (.lnk)
  siUnknown = 4,      // a path that cannot be examined: missing, unmapped drive, bad name
};
inline constexpr int kSmallIconCount = 5;

// The index of the small icon for path in the table above; siUnknown is the fixed fallback
// for a path the environment cannot examine (for instance a program missing from WorkDir).
int GetSmallIconIndex(std::string_view path);

}  // namespace tavora
