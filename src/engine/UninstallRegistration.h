#pragma once
#include <string>

namespace tavora {

// The key under HKEY_LOCAL_MACHINE that registers an installation for removal, before its title.
inline constexpr const char* kUninstallKeyPrefix =
    "Software\\Microsoft\\Windows\\currentversion\\uninstall\\";

class InstallPageView;

// The one key name under the uninstall key that registers title. A title is data, not a key
// path: a title that can stand as one key name is that name unchanged ("AC/DC Player 1.0",
// "100% Tool", ".."). A title holding a backslash or a control character, or a "%" followed by
// two hex digits, is written with each of those characters and every "%" as "%" and two upper-
// case hex digits ("A\B" -> "A%5CB", "50%AB" -> "50%25AB"). Unchanged names never hold "%HH"
// and changed ones always do, so two titles never share a key, and UninstallKeyTitle gives the
// title back. Empty for an empty title, which names no key of its own.
std::string UninstallKeyName(const std::string& title);
// The title a key name under the uninstall key registers: UninstallKeyName undone.
std::string UninstallKeyTitle(const std::string& key_name);

// The key under HKEY_LOCAL_MACHINE that registers title for removal (kUninstallKeyPrefix,
// UninstallKeyName(title)).
std::string UninstallKeyPath(const std::string& title);

// Registers the installation with the system's list of installed programs, with the status
// "Creating Uninstaller": under HKEY_LOCAL_MACHINE, key UninstallKeyPath(title), the values
// "DisplayName" (the title) and "UninstallString" (install_dir, "setup.exe ", the title; the path
// is not quoted). An install of the same title overwrites both. A key that cannot be opened or
// created does not end the run: false, with the reason in why when given, and the caller lists
// it as a problem (an installation nobody can find to remove is never a silent success). An empty
// title is not registered: its values would land on the uninstall key that every program shares.
bool RegisterUninstaller(const std::string& install_dir, const std::string& title, InstallPageView& view,
                         std::string* why = nullptr);

// Deletes the registration of title with its subkeys and values. True when it is gone (deleted,
// or missing already); false when it is still there afterwards (a damaged or unwritable hive, a
// running wineserver), with the reason in why when given: the caller reports it. An empty title
// deletes nothing: its key would be the uninstall key itself, which every program shares.
bool DeleteUninstallRegistration(const std::string& title, std::string* why = nullptr);

// The folder of the registered UninstallString of title (under UninstallKeyPath): the command
// before the title, up to and including its last backslash or colon; empty when there is no
// registration.
std::string RegisteredUninstallFolder(const std::string& title);

}  // namespace tavora
