/*
 * Finds the first folder between a chosen folder and a path that is a host symbolic link. Both
 * paths are made full, and path must lie strictly below folder on the same drive. Each folder
 * between the two is then checked with lstat in order: for C:\out and C:\out\a\b\f.txt, those are
 * C:\out\a and then C:\out\a\b.
 */
#include "platform/Links.h"

#include <sys/stat.h>

#include "platform/Environment.h"
#include "platform/WinPath.h"

namespace tavora {

std::string LinkedFolderBelow(std::string_view folder, std::string_view path) {
  const Environment& env = Environment::Current();
  const winpath::Parsed base = winpath::Parse(env.FullPath(folder));
  const winpath::Parsed full = winpath::Parse(env.FullPath(path));
  if (full.drive != base.drive || full.parts.size() <= base.parts.size()) return {};
  for (size_t i = 0; i < base.parts.size(); ++i)
    if (!winpath::EqualNoCase(full.parts[i], base.parts[i])) return {};
  winpath::Parsed prefix = base;
  for (size_t i = base.parts.size(); i + 1 < full.parts.size(); ++i) {
    prefix.parts.push_back(full.parts[i]);
    const std::string win = winpath::Join(prefix);
    struct stat st {};
    if (::lstat(env.HostPath(win).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return win;
  }
  return {};
}

}  // namespace tavora
