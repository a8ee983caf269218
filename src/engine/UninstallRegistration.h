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
// created does not end the run: false, with the reason in why when given, and the caller lists
// it as a problem (an installation nobody can find to remove is never a silent success). A title
// that names no key of its own (empty, or only backslashes) is not registered: its values would
// land on the uninstall key that every program shares.
bool RegisterUninstaller(const std::string& install_dir, const std::string& title, InstallPageView& view,
                         std::string* why = nullptr);

// Deletes the registration of title with its subkeys and values. True when it is gone (deleted,
// or missing already); false when it could not be deleted (a damaged hive, a running
// wineserver), with the reason in why when given: the caller reports it. A title that names no
// key of its own (empty, or only backslashes) deletes nothing: its key would be the uninstall key
// itself, which every program shares.
bool DeleteUninstallRegistration(const std::string& title, std::string* why = nullptr);

}  // namespace tavora
