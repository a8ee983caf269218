#include "engine/Ownership.h"

#include <array>

#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/Registry.h"
#include "platform/ShellFolders.h"
#include "platform/WinPath.h"

namespace tavora {

namespace {

// Keys below a hive that hold what every program shares; each is protected with its parents.
constexpr std::array<std::string_view, 6> kSharedKeys{
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER\\SHELL FOLDERS",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER\\USER SHELL FOLDERS",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL",
    "SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION",
    "SOFTWARE\\WOW6432NODE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL",
    "SOFTWARE\\CLASSES",
};

// The shell folders' places: the environment's values (when it can be read) and our defaults.
void AddShellFolders(std::vector<std::string>& folders) {
  const std::string windows = GetWindowsDirectory();
  for (const ShellFolder& folder : kShellFolders) {
    folders.push_back(windows + "\\" + std::string(folder.fallback));
    try {
      const std::string path = ShellFolderPath(folder.value_name);
      if (!path.empty()) folders.push_back(path);
    } catch (const PlatformError&) {
      // A damaged hive names no shell folder; the defaults still stand guard.
    }
  }
  folders.push_back(windows + "\\Application Data\\Microsoft\\Internet Explorer\\Quick Launch");
}

}  // namespace

std::string NormalPath(std::string_view path) {
  try {
    return winpath::ToUpper(ExpandFileName(path));
  } catch (const PlatformError&) {
    return winpath::ToUpper(path);
  }
}

bool IsInsideFolder(std::string_view path, std::string_view folder) {
  const std::string p = NormalPath(path);
  std::string f = NormalPath(folder);
  if (p == f) return true;
  if (f.empty() || f.back() != '\\') f += '\\';
  return p.size() > f.size() && p.compare(0, f.size(), f) == 0;
}

bool IsFullPath(std::string_view path) {
  return path.size() >= 3 && winpath::FoldCase(path[0]) >= 'a' && winpath::FoldCase(path[0]) <= 'z' &&
         path[1] == ':' && winpath::IsSeparator(path[2]);
}

bool OnForeignDrive(std::string_view path) {
  const std::string full = NormalPath(path);
  if (full.size() < 2 || full[1] != ':') return true;
  return Environment::Current().DriveMapsOutsideRoot(full[0]);
}

bool IsSystemOwnedFolder(std::string_view folder) {
  const std::string normal = NormalPath(folder);
  if (normal.size() <= 3) return true;  // "C:\" and shorter: a drive root
  const std::string windows = GetWindowsDirectory();
  const std::string drive = windows.substr(0, 3);
  std::vector<std::string> folders = {windows,
                                      windows + "\\System",
                                      windows + "\\System32",
                                      windows + "\\Fonts",
                                      windows + "\\Temp",
                                      drive + "Program Files",
                                      drive + "Program Files\\Common Files",
                                      drive + "Program Files (x86)",
                                      drive + "Program Files (x86)\\Common Files"};
  AddShellFolders(folders);
  for (const std::string& system : folders)
    if (NormalPath(system) == normal) return true;
  return false;
}

std::string RefusedInstallFolder(std::string_view folder) {
  if (folder.empty()) return "no installation folder was given";
  if (!IsFullPath(folder))
    return std::string(folder) +
           " is not a full path (a drive and the folders from its root): it would be taken from the "
           "current folder";
  if (IsSystemOwnedFolder(folder))
    return std::string(folder) +
           " is a folder of the system (a drive root, the Windows folder or one of "
           "its own folders, Program Files, Common Files or a shell folder), not a "
           "folder of its own for the installation";
  return {};
}

bool IsProtectedRegistryKey(std::string_view key_path) {
  std::string key;
  for (const std::string& name : SplitKeyPath(key_path)) {
    if (!key.empty()) key += '\\';
    key += winpath::ToUpper(name);
  }
  if (key.find('\\') == std::string::npos) return true;  // the root or one level below
  for (std::string_view shared : kSharedKeys)
    if (shared == key ||
        (shared.size() > key.size() && shared.starts_with(key) && shared[key.size()] == '\\'))
      return true;
  return false;
}

}  // namespace tavora
