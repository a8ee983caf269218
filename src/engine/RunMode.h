#pragma once
#include <string>
#include <vector>

namespace tavora {

// The key under HKEY_LOCAL_MACHINE that registers an installation for removal, before its title.
inline constexpr const char* kUninstallKeyPrefix =
    "Software\\Microsoft\\Windows\\currentversion\\uninstall\\";

// The arguments joined with single blanks: the product title that names the registration.
std::string JoinArguments(const std::vector<std::string>& arguments);

// The folder of the registered UninstallString of title (under UninstallKeyPath): the command
// before the title, up to and including its last backslash or colon; empty when there is no
// registration.
std::string RegisteredUninstallFolder(const std::string& title);

// With arguments, makes the folder of the installation they name the current folder; a missing
// registration or a folder that cannot be entered leaves the current folder as it is.
void ChangeToUninstallFolder(const std::vector<std::string>& arguments);

// Uninstall mode: any argument, or an uninstall log uninstaller.cfg in start_dir (the current
// folder as the system reports it).
bool ChooseUninstallMode(const std::vector<std::string>& arguments, const std::string& start_dir);

// The application title shown for the process.
inline const char* ApplicationTitle(bool uninstall_mode) {
  return uninstall_mode ? "Tavora - Uninstaller" : "Tavora";
}

}  // namespace tavora
