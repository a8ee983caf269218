#pragma once
#include <array>
#include <string>
#include <vector>

namespace tavora {

using StringList = std::vector<std::string>;

// The process-wide setup record shared by start-up, configuration, wizard and engine. Members
// are read and written directly by the code that owns each of them.
struct SetupState {
  // Folders, each ending in a backslash.
  std::string SourceDir;
  std::string WorkDir;
  std::string SegTempDir;
  bool UninstallMode = false;
  bool ExpandFailed = false;

  // Values of install.cfg, replaced on every load of the configuration.
  std::string MainDirectory;
  bool UnderProgramFiles = false;
  std::string DesktopFolder;
  std::string DisplayStyle;
  std::string LogoPos;
  std::string LogoFile;
  std::string BitMapFile;
  bool ReBootOption = false;
  bool ReStartOption = false;
  std::string LaunchApplication;

  StringList InstallFiles;   // finstall.cfg lines (plus the three setup files during a run)
  StringList AutoexecLines;  // key names of [Autoexec.bat]
  StringList IniRegEntries;  // values "INIREG 0", "INIREG 1", ... of [INI\Registry]
  StringList DesktopItems;   // key names of [Desktop]
  StringList TargetFiles;    // destination path of each non-empty InstallFiles line
  StringList LaunchApps;     // [Launch Applications] key names cut to file names
};

extern SetupState Global;

// Folder tokens of finstall.cfg lines and path macros of [Desktop] entries, index 0 to 6.
inline constexpr std::array<const char*, 7> DirTokenNames = {
    "Installation Directory", "Program Files", "Windows", "System", "System32", "Fonts", "Root"};
inline constexpr std::array<const char*, 7> PathMacros = {
    "<InstallDir>\\",        "<ProgramFiles>\\", "<Windows>\\", "<Windows>\\System\\",
    "<Windows>\\System32\\", "<Windows>\\Fonts", "<Root>\\"};

// Computes SourceDir (the current folder), WorkDir (Windows folder, "\Temp\tavora_" and the time
// of day hhnnss) and SegTempDir, and empties the six lists. Creates no folder.
void InitSetupState();
void FreeSetupLists();
// The Windows folder without a trailing backslash (unless it is a drive root); asked afresh.
std::string GetWindowsDir();
// The drive root of the Windows folder, its first three characters ("C:\").
std::string WindowsRoot();

}  // namespace tavora
