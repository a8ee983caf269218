/*
 * Picks the small-icon index for a path: unknown when the path is empty or missing, folder for a
 * folder, and otherwise by its upper-cased last extension, so a name without a dot counts as a
 * document.
 */
#include "platform/SmallIcons.h"

#include <string>

#include "platform/Files.h"
#include "platform/WinPath.h"

namespace tavora {

int GetSmallIconIndex(std::string_view path) {
  if (path.empty()) return siUnknown;
  uint32_t attributes = GetFileAttributes(path);
  if (attributes == 0xFFFFFFFFu) return siUnknown;
  if (attributes & faDirectory) return siFolder;
  std::string name = winpath::NamePart(path);
  size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : winpath::ToUpper(name.substr(dot));
  if (ext == ".LNK") return siLink;
  for (const char* program : {".EXE", ".COM", ".BAT", ".CMD", ".PIF", ".SCR"})
    if (ext == program) return siApplication;
  return siDocument;
}

}  // namespace tavora
