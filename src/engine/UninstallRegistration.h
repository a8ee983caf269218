#pragma once
#include <string>

namespace tavora {

class InstallPageView;

// The key under HKEY_LOCAL_MACHINE that registers title for removal (kUninstallKeyPrefix, title).
std::string UninstallKeyPath(const std::string& title);

// Registers the installation with the system's list of installed programs, with the status
// "Creating Uninstaller": under HKEY_LOCAL_MACHINE, key UninstallKeyPath(title), the values
// "DisplayName" (the title) and "UninstallString" (install_dir, "setup.exe ", the title; the path
// is not quoted). An install of the same title overwrites both. A key that cannot be opened or
// created is passed over. A title that names no key of its own (empty, or only backslashes) is
// not registered: its values would land on the uninstall key that every program shares.
void RegisterUninstaller(const std::string& install_dir, const std::string& title, InstallPageView& view);

// Deletes the registration of title with its subkeys and values. False when it is still there
// afterwards (a damaged or unwritable hive); a missing key is no failure. A title that names no
// key of its own (empty, or only backslashes) deletes nothing: its key would be the uninstall key
// itself, which every program shares.
bool DeleteUninstallRegistration(const std::string& title);

}  // namespace tavora
