#pragma once
#include <string>
#include <string_view>

namespace tavora {

// Output is never written through a symbolic link that somebody planted in a target folder.
// A file created with fmCreate replaces a link in its own place (see TFileStream); a folder on
// the way to it cannot be replaced without losing what it holds, so writers ask first.

// The first folder of path below folder (both Windows paths; path's own name is not looked at)
// that is a symbolic link on the host; empty when there is none. folder itself may be a link: it
// is the place the user chose.
std::string LinkedFolderBelow(std::string_view folder, std::string_view path);

}  // namespace tavora
