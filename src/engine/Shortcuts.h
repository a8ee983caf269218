#pragma once
#include <string>
#include <vector>

#include "platform/SmallIcons.h"

// Shell links and program folders for the [Desktop] entries of install.cfg.
namespace tavora {

// The shell folders GetShellFolder knows; the installer uses the first three.
enum TShellFolderKind : int { sfDesktop = 0, sfPrograms = 1, sfStartMenu = 2, sfStartup = 3 };

// The folder of that kind, always ending with a backslash: the "Shell Folders" value of the
// current user (Wine's, in a prefix) when it is a full path of a folder, not a drive root, on a
// drive inside the root; else the Windows folder followed by the kind's usual place
// (kShellFolders), also where the key or the value is missing.
std::string GetShellFolder(int kind);
// The Quick Launch folder: a fixed place under the Windows folder, not looked up.
std::string QuickLaunchFolder();

// Where one entry's links go: the TShortcuts properties as a plain value.
struct ShortcutChoices {
  std::string RunProgram;
  std::string Folder;
  std::string ProgramName;
  bool Desktop = false;
  bool QuickLaunch = false;
  bool StartMenu = false;
  bool FolderDesktop = false;
  bool FolderQuickLaunch = false;
  bool FolderStartMenu = false;
  std::string IconFile;
};

// A link or program folder that could not be made; the run goes on without it.
struct ShortcutFailure {
  std::string Path;
  std::string Message;
};

// What CreateShortcuts made, in the order the uninstall log lists such entries: the links placed
// directly (Start Menu, Desktop, Quick Launch) and then the program-folder links (Desktop,
// Start Menu, Quick Launch, Programs); the program folders in the same order of shell folders,
// each as the folder and its parents below the shell folder, deepest first, without a trailing
// backslash. A link or folder that failed is in Failures instead.
struct ShortcutReport {
  std::vector<std::string> Links;
  std::vector<std::string> ProgramFolders;
  // The folders this call created (program folders, their parents), deepest first each time,
  // ending in a backslash.
  std::vector<std::string> CreatedFolders;
  std::vector<ShortcutFailure> Failures;
};

// Writes the links one entry asks for, each pointing at RunProgram with the folder part of
// RunProgram as working folder and IconFile (index 0) as icon; an existing link is overwritten.
// Program folders are created with their missing parents.
ShortcutReport CreateShortcuts(const ShortcutChoices& choices);

// The shortcut component of the wizard screen: the run sets its properties for each [Desktop]
// entry and calls CreateShortcuts.
class TShortcuts {
 public:
  TShortcuts();

  // Published properties.
  std::string RunProgram;   // target of the links; its folder part is their working folder
  std::string Folder;       // program folder; a backslash nests folders
  std::string ProgramName;  // link name without ".lnk"
  bool Desktop = false;
  bool QuickLaunch = false;
  bool StartMenu = false;
  bool FolderDesktop = false;           // program folder on the Desktop and under Programs
  bool FolderQuickLaunch = false;       // program folder under the Quick Launch folder
  bool FolderStartMenu = false;         // program folder under the Start Menu
  std::vector<std::string> FolderList;  // the folders in the Programs folder
  std::string IconFile;                 // icon of every link, index 0; empty: the target's icon

  ShortcutChoices Choices() const;
  ShortcutReport CreateShortcuts() const { return tavora::CreateShortcuts(Choices()); }
  // Clears FolderList and fills it with the names in the Programs folder, links and names
  // beginning with "." left out.
  void FillFolderList();
};

}  // namespace tavora
