#pragma once
#include <string>
#include <vector>

#include "engine/InstallJournal.h"
#include "engine/InstallManifest.h"
#include "engine/UninstallLog.h"
#include "state/Global.h"

namespace tavora {

class InstallPageView;

// What the user chose on the shortcut page, as a plain value the wizard, tavora and the tests
// fill alike: "Add Folder to Start Menu" (CheckBox1), "Add Folder to Desktop" (CheckBox2) and
// the ticks of ListView1, three rows per [Desktop] entry in entry order: Start Menu, Desktop,
// Quick Launch. A row missing from Rows counts as not ticked.
struct InstallChoices {
  bool FolderStartMenu = false;
  bool FolderDesktop = false;
  std::vector<bool> Rows;

  bool Row(size_t index) const { return index < Rows.size() && Rows[index]; }
  // The choices as the page shows them now.
  static InstallChoices FromView(const InstallPageView& view);
};

// Everything the installation run reads, taken from the setup state and the screen.
struct InstallInputs {
  std::string WorkDir;       // ends in a backslash; the expanded medium
  std::string InstallDir;    // the text of Main_Dir
  std::string Title;         // the installation's title (SetupSession::Title)
  StringList InstallFiles;   // finstall.cfg lines, without the three setup files
  StringList DesktopItems;   // [Desktop] entries
  StringList IniRegEntries;  // "INIREG n" values
  StringList AutoexecLines;  // loaded but never applied
  std::string LogoFile;
  std::string BitMapFile;
  InstallChoices Choices;
  // A repair: a target that already holds its source's bytes is left as it is (its time too),
  // and only recorded; every other target is copied as usual.
  bool KeepUnchangedFiles = false;
  // Files copied at once by the files phase; 1 copies each in turn. Whatever the number, the
  // installed files, the log, the manifest and the problems are the same.
  unsigned Jobs = 1;
};

// Something the run could not do and passed over (a copy, a link, the logo or the bitmap, a
// folder, a line of the manifest): what it was about and the platform's message.
struct InstallProblem {
  std::string Path;
  std::string Message;
};

struct InstallOutcome {
  // False when one of the failures the run cannot pass over ended it early (a log write the
  // profile functions refuse, an INI or registry entry that cannot be written), or an
  // interruption the page raised (Interrupted, Interrupt.h); Error then
  // holds the platform's message and everything before it stays as it was made.
  bool Completed = false;
  std::string Error;
  std::string InstallDir;  // with its trailing backslash
  StringList TargetFiles;  // the resolved targets, the three setup files last
  std::vector<InstallProblem> Problems;
  // The folders the files phase made that were not there before, each ending in a backslash,
  // (a folder's parents after it in each step of the run).
  StringList CreatedFolders;
  int ProgressMax = 0;  // what the bar was set to
  int Advances = 0;     // how often the run advanced it
};

// The installation: files (every target copied from WorkDir, plus setup.exe, install.cfg and
// finstall.cfg, the logo and the bitmap), folders (links and program folders for every [Desktop]
// entry), registry (INI and registry entries, the uninstall registration), everything logged in
// uninstaller.cfg and every copied file in install.manifest. The page shows the phase lamps, a
// status text before each step and one progress step per target, [Desktop] entry and INIREG
// entry; the bar's maximum is exactly that count, so it ends full. Failures of single steps are
// passed over and listed in Problems; install.log receives every status text with its time and
// the problems. The run does not move the page on: the caller does, on a completed run.
// Targets and INI or registry entries the medium may not write (ResolveTargets,
// IniRegEntry::Refusal) are listed in Problems and neither made nor logged. An installation
// folder that RefusedInstallFolder refuses ends the run before anything is made: Completed is
// false and Error says why.
InstallOutcome RunInstallation(const InstallInputs& inputs, InstallPageView& view);

// The text of the Finished page's status after a completed run: "Installation Completed:", and
// the count of problems.
std::string CompletionCaption(const InstallOutcome& outcome);

}  // namespace tavora
