#include "engine/Shortcuts.h"

#include <algorithm>

#include "engine/Ownership.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/Registry.h"
#include "platform/ShellFolders.h"
#include "platform/ShellLink.h"
#include "platform/WinPath.h"
#include "state/Routines.h"

namespace tavora {

namespace {

// The kinds index the shared table of shell folders.
static_assert(kShellFolders[sfDesktop].value_name == "Desktop" &&
              kShellFolders[sfPrograms].value_name == "Programs" &&
              kShellFolders[sfStartMenu].value_name == "Start Menu" &&
              kShellFolders[sfStartup].value_name == "Startup");

// One link of an entry: the shell folder, whether it goes into the program folder there, and
// its position in the log's order: direct links first (Start Menu, Desktop, Quick Launch), then
// the program folders' links (Desktop, Start Menu, Quick Launch, Programs).
struct Placement {
  std::string shell_folder;
  bool in_program_folder;
  int log_rank;
};

// The program folder and its parents below shell_folder, deepest first: for A\B, the shell
// folder followed by A\B and then by A.
std::vector<std::string> FolderChain(const std::string& shell_folder, std::string folder) {
  std::vector<std::string> chain;
  while (!folder.empty() && winpath::IsSeparator(folder.back())) folder.pop_back();
  while (!folder.empty()) {
    chain.push_back(shell_folder + folder);
    std::string tail;
    CutLastToken(folder, '\\', tail);
  }
  return chain;
}

}  // namespace

std::string GetShellFolder(int kind) {
  const ShellFolder& folder = kShellFolders[kind >= sfDesktop && kind <= sfStartup ? kind : sfDesktop];
  // The environment's value (Wine's, in a prefix) when it names a folder of its own on a drive
  // inside the root; a missing, relative or foreign value, or a drive root, gets the place our
  // own environment uses. Links are written there: never the root of a drive, never the host's.
  std::string path = ShellFolderPath(folder.value_name);
  if (!IsFullPath(path) || OnForeignDrive(path) || NormalPath(path).size() <= 3)
    path = GetWindowsDirectory() + "\\" + std::string(folder.fallback);
  return path + "\\";
}

std::string QuickLaunchFolder() {
  return GetWindowsDirectory() + "\\Application Data\\Microsoft\\Internet Explorer\\Quick Launch\\";
}

ShortcutReport CreateShortcuts(const ShortcutChoices& choices) {
  ShellLink link;
  link.target = choices.RunProgram;
  link.working_directory = FolderPart(choices.RunProgram);
  link.icon_location = choices.IconFile;
  link.icon_index = 0;
  const std::string link_name = choices.ProgramName + ".lnk";

  // The order of creation: program-folder links first, then the direct ones.
  std::vector<Placement> placements;
  const std::string desktop = GetShellFolder(sfDesktop);
  const std::string programs = GetShellFolder(sfPrograms);
  const std::string start_menu = GetShellFolder(sfStartMenu);
  if (choices.FolderDesktop || choices.FolderStartMenu || choices.FolderQuickLaunch) {
    if (choices.FolderDesktop) {
      placements.push_back({desktop, true, 3});
      placements.push_back({programs, true, 6});
    }
    if (choices.FolderStartMenu) placements.push_back({start_menu, true, 4});
    if (choices.FolderQuickLaunch) placements.push_back({QuickLaunchFolder(), true, 5});
  } else {
    placements.push_back({programs, true, 6});
  }
  if (choices.Desktop) placements.push_back({desktop, false, 1});
  if (choices.StartMenu) placements.push_back({start_menu, false, 0});
  if (choices.QuickLaunch) placements.push_back({QuickLaunchFolder(), false, 2});

  struct Made {
    std::string link;
    std::vector<std::string> folders;
    int log_rank;
  };
  std::vector<Made> made;
  ShortcutReport report;
  const bool valid_name = winpath::IsValidName(link_name);
  // Our own root has its shell folders from the start; in a Wine prefix a folder Wine has not
  // made yet (a fallback place, the Quick Launch folder) is made on first use, as Wine does.
  const bool wine_prefix = Environment::Current().IsWinePrefix();
  for (const Placement& place : placements) {
    std::string folder = place.shell_folder;
    if (place.in_program_folder) folder += choices.Folder + "\\";
    const std::string path = folder + link_name;
    if (!valid_name) {
      report.Failures.push_back({path, "Cannot create file " + path + ". The name is not a valid file name"});
      continue;
    }
    try {
      if ((place.in_program_folder || wine_prefix) && !DirectoryExists(folder)) {
        const std::vector<std::string> missing = FoldersToCreate(folder);
        ForceDirectories(folder);
        report.CreatedFolders.insert(report.CreatedFolders.end(), missing.begin(), missing.end());
      }
      SaveShellLink(path, link);
    } catch (const PlatformError& e) {
      report.Failures.push_back({path, e.what()});
      continue;
    }
    made.push_back({path,
                    place.in_program_folder ? FolderChain(place.shell_folder, choices.Folder)
                                            : std::vector<std::string>{},
                    place.log_rank});
  }
  std::stable_sort(made.begin(), made.end(),
                   [](const Made& a, const Made& b) { return a.log_rank < b.log_rank; });
  for (const Made& m : made) {
    report.Links.push_back(m.link);
    report.ProgramFolders.insert(report.ProgramFolders.end(), m.folders.begin(), m.folders.end());
  }
  return report;
}

TShortcuts::TShortcuts() {
  FillFolderList();
}

ShortcutChoices TShortcuts::Choices() const {
  return {RunProgram, Folder,        ProgramName,       Desktop,         QuickLaunch,
          StartMenu,  FolderDesktop, FolderQuickLaunch, FolderStartMenu, IconFile};
}

void TShortcuts::FillFolderList() {
  FolderList.clear();
  for (const FindEntry& entry : FindFiles(GetShellFolder(sfPrograms) + "*.*", faDirectory)) {
    if (entry.name.starts_with(".")) continue;
    if (winpath::ToUpper(entry.name).find(".LNK") != std::string::npos) continue;
    FolderList.push_back(entry.name);
  }
}

}  // namespace tavora
