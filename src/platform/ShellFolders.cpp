/*
 * Resolves per-user shell folders from the Shell Folders key of HKEY_CURRENT_USER, falling back to
 * the table's place below the Windows folder when the value is missing, empty or not a string.
 */
#include "platform/ShellFolders.h"

#include "platform/Environment.h"
#include "platform/PlatformError.h"
#include "platform/Registry.h"
#include "platform/WinPath.h"

namespace tavora {

std::string ShellFolderFallback(std::string_view value_name) {
  for (const ShellFolder& folder : kShellFolders)
    if (winpath::EqualNoCase(folder.value_name, value_name)) return std::string(folder.fallback);
  return {};
}

std::string ShellFolderPath(std::string_view value_name) {
  TRegistry reg(Hive::CurrentUser);
  std::optional<std::string> value;
  if (reg.OpenKeyReadOnly("\\" + std::string(kShellFoldersKey))) {
    try {
      value = reg.ReadStringValue(value_name);
    } catch (const PlatformError&) {
      // A value of another type names no folder; the fallback serves.
    }
  }
  if (value && !value->empty()) {
    std::string path = *value;
    while (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
  }
  std::string fallback = ShellFolderFallback(value_name);
  if (fallback.empty()) return {};
  return Environment::Current().WindowsDir() + "\\" + fallback;
}

}  // namespace tavora
