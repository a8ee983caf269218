#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "engine/InstallManifest.h"

// Menu entries of the host's desktop for the links an installation makes in a Wine prefix,
// laid out as Wine's own menu builder (winemenubuilder) lays them out when a link is saved
// through Wine's shell:
//   a link under the Start Menu, START MENU\A\B\Name.lnk:
//     $XDG_DATA_HOME/applications/wine/A/B/Name.desktop (desktop file id wine-A-B-Name.desktop)
//     $XDG_DATA_HOME/desktop-directories/wine-wine.directory, wine-A.directory,
//       wine-A-B.directory (written only when missing)
//     $XDG_CONFIG_HOME/menus/applications-merged/wine-A-B-Name.menu (the menu that places it)
//   a link on the Desktop, DESKTOP\...\Name.lnk: DESKTOP\Name.desktop beside it (executable),
//     in the prefix's Desktop folder, which Wine links to the host's desktop or home folder.
// Start Menu entries start the link (`env "WINEPREFIX=PREFIX" wine "C:\...\Name.lnk"`), Desktop
// entries the program itself; Path is the program's folder on the host, StartupWMClass its file
// name in lower case. A program with an icon resource gets its first icon group as
// $XDG_DATA_HOME/icons/hicolor/WxH/apps/CRC_name.0.png, one image per size (Wine's names: the
// CRC-16 of the program's Windows path), and Icon=CRC_name.0; a program without one, no Icon key.
namespace tavora {

struct MenuEntryReport {
  std::vector<MenuFile> Files;
  std::vector<std::string> Folders;   // host folders the run created, deepest first per entry
  std::vector<std::string> Problems;  // "PATH: why", one per entry that could not be written
};

// Where the desktop keeps its menus: $XDG_DATA_HOME (else $HOME/.local/share) and
// $XDG_CONFIG_HOME (else $HOME/.config); both empty without either variable.
struct DesktopPlaces {
  std::filesystem::path DataHome;
  std::filesystem::path ConfigHome;
  static DesktopPlaces FromEnvironment();
};

// Whether an installation into a Wine prefix makes menu entries (on by default; tavora install
// --no-menu-entries and setup --no-menu-entries turn it off). A process-wide setting.
void SetMakeMenuEntries(bool make);
bool MakeMenuEntriesEnabled();

// The menu entries of the links one [Desktop] entry made (Windows paths), all pointing at
// program (a Windows path) started in working_dir. Nothing outside a Wine prefix, nothing for a
// link neither under the Start Menu nor on the Desktop (Quick Launch), nothing when the setting
// is off or no place is known.
MenuEntryReport MakeMenuEntries(const std::vector<std::string>& links, const std::string& program,
                                const std::string& working_dir, const DesktopPlaces& places);

// Text of a desktop entry's Exec key for one argument: quoted, with the escapes of the
// freedesktop desktop-entry format (", `, $ and \ escaped inside quotes, then \ doubled as in every
// string value, % doubled).
std::string DesktopExecArgument(const std::string& utf8);

// Removes what MakeMenuEntries made and recorded: each file only while it is a plain file that
// still holds what was written, lies in one of the places above (icons under icons/hicolor/*/apps)
// and has the suffix of its kind; a .directory file only when no menu file under applications-merged names it
// any more; each folder only when empty and in those places. Returns what was removed (or, with dry_run,
// would be), and the problems ("left: PATH (why)").
struct MenuRemoval {
  std::vector<std::string> Removed;
  std::vector<std::string> Problems;
};
MenuRemoval RemoveMenuEntries(const std::vector<MenuFile>& files, const std::vector<std::string>& folders,
                              const DesktopPlaces& places, bool dry_run);

}  // namespace tavora
