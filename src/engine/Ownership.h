#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/Environment.h"

// What an installation may touch. A medium, an uninstall log, a manifest, a title and a hive are
// all outside input: these rules decide, from the paths alone, what a run may never write,
// remove or own, whatever those files name. docs/uninstall.md states the rule as a whole.
namespace tavora {

// The one spelling in which two Windows paths are compared: the full path ("." and ".."
// resolved, both separators, repeated separators folded), upper-cased, without a trailing
// backslash except on a drive root ("C:\"). A path that cannot be made full (no drive, no
// current folder) is upper-cased as it stands.
std::string NormalPath(std::string_view path);

// Whether path is folder itself or lies below it, both compared in their normal spelling.
bool IsInsideFolder(std::string_view path, std::string_view folder);

// Whether path names its drive and starts at that drive's root ("C:\x", "C:/x", "C:\"): the
// only kind of path an installation takes from a medium. "x", "\x" and "C:x" depend on the
// current folder, which is the medium's own.
bool IsFullPath(std::string_view path);

// Whether path lies on a drive that maps outside the root (Environment::DriveMapsOutsideRoot):
// the host's own files. A path that names no drive counts as outside.
bool OnForeignDrive(std::string_view path);

// The folder and those of its parents that do not exist yet, deepest first, each ending in a
// backslash: what creating the folder makes, and so what the run that creates it owns.
std::vector<std::string> FoldersToCreate(std::string_view folder);

// Whether path (a Windows path) is reached on the host through a symbolic link below its drive's
// folder: a folder of an installation replaced by a link, a planted link at a name the run
// writes. The links a Wine prefix has from the start (its shell folders, such as the Desktop
// that leads to the host's home) do not count. The last component counts too; a path that
// cannot be mapped counts as reached through a link.
bool ReachedThroughLink(std::string_view path);

// The folders that belong to the system and to no installation: every drive root, the Windows
// folder with its System, System32, Fonts and Temp folders, Program Files and Common Files
// themselves, and the shell folders (Desktop, Start Menu, Programs, StartUp, Personal,
// Application Data, Quick Launch, as the environment names them and as its defaults name them).
// None of them, and no folder that holds one of them, is ever removed or accepted as an
// installation folder.
bool IsSystemOwnedFolder(std::string_view folder);
// The same test against a list made once (SystemOwnedFolders), for walks over many paths: the
// list reads the registry for the shell folders.
std::vector<std::string> SystemOwnedFolders();
bool IsSystemOwnedFolder(std::string_view folder, const std::vector<std::string>& system_owned);

// Why folder cannot be an installation folder, or empty when it can: one of the system's own
// folders above, a path that is not full (IsFullPath), or no folder at all ("").
std::string RefusedInstallFolder(std::string_view folder);

// Whether a registry key (path below its hive, "Software\Maker\Tool") is one no installation
// may own: the hive's root and the keys one level below it ("Software", "System"), and the
// system's shared keys (the Windows and Explorer keys, "Shell Folders", "User Shell Folders",
// the uninstall key that every registration sits in). Such a key is never written as an entry's
// own key and never deleted.
bool IsProtectedRegistryKey(std::string_view key_path);

}  // namespace tavora
