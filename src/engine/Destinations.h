#pragma once
#include <string>

#include "state/FolderTokens.h"

namespace tavora {

// The destination folder as the install run uses it, and the target of each install line.
struct ResolvedTargets {
  std::string InstallDir;  // the destination folder with its trailing backslash
  StringList Targets;      // one full path for each non-empty line, in line order
};

// Resolves finstall.cfg lines against the destination folder main_dir: each non-empty line's
// folder tokens (ParseInstallLine) build the folder, the name part of the rest is the file. A
// trailing backslash is added to main_dir first; the destination edit takes it back.
ResolvedTargets ResolveTargets(const StringList& install_files, const std::string& main_dir);

// Replaces the path macros ("<InstallDir>\", "<Windows>\", ...) at the front of text. A text that
// begins with no macro is kept as it is when absolute (drive or leading backslash) and taken
// relative to the installation folder install_dir otherwise.
std::string ExpandPathMacro(const std::string& text, const std::string& install_dir);

}  // namespace tavora
