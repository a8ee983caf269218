/*
 * Builds an output path by splitting the stored name on either slash and keeping only the parts
 * that remain after dropping empty and "." parts and resolving "..".
 */
#include "archive/ConfinedPath.h"

#include <cctype>
#include <vector>

namespace tavora {

std::optional<std::string> ConfinedPath(std::string_view folder, std::string_view stored_name) {
  std::string_view rest = stored_name;
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0])))
    rest.remove_prefix(2);
  std::vector<std::string_view> parts;
  while (!rest.empty()) {
    size_t cut = rest.find_first_of("\\/");
    std::string_view part = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." with nothing left to pop would climb above folder, so the whole name is refused;
      // "a\..\..\b" fails at the second "..".
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  // A name of only separators, dots or a drive, such as "C:\.", leaves no part.
  if (parts.empty()) return std::nullopt;
  std::string path(folder);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) path += '\\';
    path += parts[i];
  }
  return path;
}

}  // namespace tavora
