#pragma once
#include <string>

#include "engine/DestinationEdit.h"

namespace tavora {

// Rebuilds Global.TargetFiles from Global.InstallFiles: each non-empty line's folder tokens
// (tab-ended, then comma-ended) build the folder, the name part of the rest is the file.
// Adds a trailing backslash to the destination folder first (and writes it back to main_dir).
void ResolveTargets(DestinationEdit& main_dir);

// Replaces the path macros ("<InstallDir>\", "<Windows>\", ...) at the front of text. A text that
// begins with no macro is kept as it is when absolute (drive or leading backslash) and taken
// relative to the installation folder otherwise.
std::string ExpandPathMacro(const std::string& text, const DestinationEdit& main_dir);

}  // namespace tavora
