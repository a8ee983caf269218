/*
 * Decides from paths and key names alone what an installation may write, remove or own. Windows
 * paths are compared in one spelling (NormalPath: expanded, upper-cased), and the folder tests
 * build on that comparison. ReachedThroughLink maps a path to the host and lstat-walks each
 * component below the drive folder, excusing links that are the prefix's shell folders.
 * SystemOwnedFolders builds the guarded list once, and IsSystemOwnedFolder refuses any folder on
 * it or any folder holding one. IsProtectedRegistryKey upper-cases a key path and refuses the
 * root, keys one level down, and every ancestor of a shared key.
 */
#include "engine/Ownership.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>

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
  // Each shell folder adds its default under the Windows folder, plus the registry's value when
  // one can be read, so both spellings are guarded.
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
    // When expansion fails, the raw path is still upper-cased so the comparisons can run.
    return winpath::ToUpper(ExpandFileName(path));
  } catch (const PlatformError&) {
    return winpath::ToUpper(path);
  }
}

bool IsInsideFolder(std::string_view path, std::string_view folder) {
  const std::string p = NormalPath(path);
  std::string f = NormalPath(folder);
  if (p == f) return true;
  // The appended backslash stops "C:\APP" from matching "C:\APPLE". A root "C:\" already ends in
  // one. Example: p "C:\APP\X" and f "C:\APP\" give a prefix match, so the result is true.
  if (f.empty() || f.back() != '\\') f += '\\';
  return p.size() > f.size() && p.compare(0, f.size(), f) == 0;
}

bool IsFullPath(std::string_view path) {
  return path.size() >= 3 && winpath::FoldCase(path[0]) >= 'a' && winpath::FoldCase(path[0]) <= 'z' &&
         path[1] == ':' && winpath::IsSeparator(path[2]);
}

bool OnForeignDrive(std::string_view path) {
  const std::string full = NormalPath(path);
  // A path without a drive letter counts as foreign.
  if (full.size() < 2 || full[1] != ':') return true;
  return Environment::Current().DriveMapsOutsideRoot(full[0]);
}

std::vector<std::string> FoldersToCreate(std::string_view folder) {
  std::vector<std::string> missing;
  std::string at;
  try {
    at = ExpandFileName(folder);
  } catch (const PlatformError&) {
    return missing;
  }
  // Walks upward until a folder exists, collecting parents deepest first. Example: for "C:\A\B"
  // where only C:\A exists, the result is {"C:\A\B\"}.
  while (!at.empty() && !DirectoryExists(at)) {
    // Both separators: FolderPart cuts at either, so a "/" left at the end would be cut at again.
    while (!at.empty() && winpath::IsSeparator(at.back())) at.pop_back();
    // Stops at the drive ("C:"), so a drive root is never listed.
    if (at.empty() || at.back() == ':') break;
    missing.push_back(at + "\\");
    at = winpath::FolderPart(at);
  }
  return missing;
}

bool ReachedThroughLink(std::string_view path) {
  const Environment& env = Environment::Current();
  std::filesystem::path host, drive;
  try {
    const std::string full = ExpandFileName(path);
    host = env.HostPath(full);
    drive = env.DriveFolder(full[0]);
  } catch (const PlatformError&) {
    // A path that cannot be mapped to the host counts as reached through a link.
    return true;
  }
  if (drive.empty()) return true;
  const std::filesystem::path rel = host.lexically_relative(drive);
  // When the path is the drive folder itself or lies outside it, there is no component below the
  // drive to walk.
  if (rel.empty() || rel.native().starts_with("..")) return false;
  std::vector<std::string> shell_hosts;  // the prefix's own links, found once when one is met
  bool shell_hosts_known = false;
  std::filesystem::path at = drive;
  for (const auto& part : rel) {
    at /= part;
    struct stat st {};
    // lstat does not follow links, so the link itself is what is tested at each step.
    if (::lstat(at.c_str(), &st) != 0) return false;  // nothing stands here (yet): no link either
    if (!S_ISLNK(st.st_mode)) continue;
    // Outside a Wine prefix every link counts, because no shell folder is excused.
    if (!env.IsWinePrefix()) return true;
    // The shell folders' host paths are computed only when the first link is met, since
    // AddShellFolders reads the registry.
    if (!shell_hosts_known) {
      std::vector<std::string> folders;
      AddShellFolders(folders);
      for (const std::string& folder : folders) {
        try {
          shell_hosts.push_back(env.HostPath(folder).lexically_normal().string());
        } catch (const PlatformError&) {
        }
      }
      shell_hosts_known = true;
    }
    // The comparison is between lexically normal host strings. A link that is not one of the shell
    // folders counts.
    if (std::find(shell_hosts.begin(), shell_hosts.end(), at.lexically_normal().string()) ==
        shell_hosts.end())
      return true;
  }
  return false;
}

std::vector<std::string> SystemOwnedFolders() {
  const std::string windows = GetWindowsDirectory();
  // The first three characters give the drive root, such as "C:\".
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
  // Normalizing every entry lets IsSystemOwnedFolder test with plain equality and prefixes.
  for (std::string& folder : folders) folder = NormalPath(folder);
  return folders;
}

bool IsSystemOwnedFolder(std::string_view folder, const std::vector<std::string>& system_owned) {
  const std::string normal = NormalPath(folder);
  if (normal.size() <= 3) return true;  // "C:\" and shorter: a drive root
  // A system folder itself, or a folder that holds one (C:\WINDOWS\Application Data, made on the
  // way to Quick Launch): such a folder is never the installation's to remove.
  const std::string below = normal + "\\";
  return std::any_of(system_owned.begin(), system_owned.end(), [&](const std::string& system) {
    return system == normal || system.starts_with(below);
  });
}

bool IsSystemOwnedFolder(std::string_view folder) {
  // Rebuilds the list, and rereads the registry, on every call.
  return IsSystemOwnedFolder(folder, SystemOwnedFolders());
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
  // Example: "Software" yields no backslash after joining, so it is protected.
  if (key.find('\\') == std::string::npos) return true;  // the root or one level below
  for (std::string_view shared : kSharedKeys)
    if (shared == key ||
        (shared.size() > key.size() && shared.starts_with(key) && shared[key.size()] == '\\'))
      return true;
  return false;
}

}  // namespace tavora
