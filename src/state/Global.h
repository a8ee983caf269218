#pragma once
#include <string>

#include "state/FolderTokens.h"
#include "state/Routines.h"

namespace tavora {

// The process-wide setup record. In the engine only the setup session (engine/SetupSession.h)
// writes it; front ends and stages read it through the session.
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

// Computes SourceDir (the current folder), WorkDir (Windows folder, "\Temp\tavora_" and the time
// of day hhnnss) and SegTempDir, and empties the six lists. Creates no folder.
void InitSetupState();
void FreeSetupLists();
// The same for another record (a session's own, in tests).
void InitSetupState(SetupState& state);
void FreeSetupLists(SetupState& state);

}  // namespace tavora
