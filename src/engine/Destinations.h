#pragma once
#include <string>
#include <vector>

#include "state/FolderTokens.h"

namespace tavora {

// A finstall.cfg line that names a place the installation may not write, and why.
struct RefusedTarget {
  size_t Line = 0;     // its index in the lines resolved
  std::string Target;  // the path it names, as far as it could be built
  std::string Reason;
};

// The destination folder as the install run uses it, and the target of each install line.
struct ResolvedTargets {
  std::string InstallDir;  // the destination folder with its trailing backslash
  // One path for each non-empty line that is not refused, in line order: a full path, or the
  // bare file name of a line without any folder token (the run puts that into InstallDir).
  StringList Targets;
  std::vector<RefusedTarget> Refused;  // in line order
};

// Resolves finstall.cfg lines against the destination folder main_dir: each non-empty line's
// folder tokens (ParseInstallLine) build the folder, the name part of the rest is the file. A
// trailing backslash is added to main_dir first; the destination edit takes it back. A "/" in
// a token separates folders as "\" does. A line is refused when its folder is not a full path
// (its tokens name none of the reserved folders, so it would be taken from the current folder,
// the medium's) or when it lies on a drive that maps outside the root and not inside main_dir,
// the one folder there the user may have chosen.
ResolvedTargets ResolveTargets(const StringList& install_files, const std::string& main_dir);

// Replaces the path macros ("<InstallDir>\", "<Windows>\", ...) at the front of text. A text that
// begins with no macro is kept as it is when absolute (drive or leading backslash) and taken
// relative to the installation folder install_dir otherwise.
std::string ExpandPathMacro(const std::string& text, const std::string& install_dir);

}  // namespace tavora
