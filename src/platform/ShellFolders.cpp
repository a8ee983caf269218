#include "platform/ShellFolders.h"

#include <array>
#include <utility>

#include "platform/Environment.h"
#include "platform/PlatformError.h"
#include "platform/Registry.h"
#include "platform/WinPath.h"

namespace tavora {

std::string ShellFolderFallback(std::string_view value_name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kFolders{{
      {"Desktop", "Desktop"},
      {"Programs", "Start Menu\\Programs"},
      {"Start Menu", "Start Menu"},
      {"Startup", "Start Menu\\Programs\\StartUp"},
      {"AppData", "Application Data"},
      {"Fonts", "Fonts"},
      {"Personal", "Personal"},
  }};
  for (const auto& [name, folder] : kFolders)
    if (winpath::EqualNoCase(name, value_name)) return std::string(folder);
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
