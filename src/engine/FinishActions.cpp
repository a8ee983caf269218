/*
 * Carries out the Finished page's steps in a fixed order: the [Launch Applications] programs, then
 * clearing work_dir, then the user's final choice, then the closing status. Each launch is
 * recorded in the returned list, so a caller can report failures after the screen has closed.
 */
#include "engine/FinishActions.h"

#include "engine/FileRoutines.h"
#include "engine/FinishedPageView.h"
#include "platform/Files.h"
#include "platform/WinReboot.h"
#include "state/Routines.h"

namespace tavora {

namespace {
constexpr int kShowNormal = 5;  // SW_SHOW
}

std::vector<LaunchResult> RunFinishActions(const StringList& launch_apps, const std::string& work_dir,
                                           FinishedPageView& view, TWinReboot& reboot,
                                           const FinishOptions& options) {
  std::vector<LaunchResult> launched;
  if (!launch_apps.empty()) {
    view.SetRxLabel2Caption("Launching External Applications");
    view.ProcessMessages();
  }
  // One after the other: each is waited for; one that cannot start is passed over.
  for (const std::string& app : launch_apps) {
    // Plain concatenation, so work_dir must end in a backslash: "C:\Temp\Setup\" and "readme.exe"
    // give "C:\Temp\Setup\readme.exe".
    const std::string command = work_dir + app;
    if (options.Announce) options.Announce(command);
    launched.push_back({command, RunAndWait(command, kShowNormal), true});
  }

  if (options.RemoveWorkDir) {
    view.SetRxLabel2Caption("Removing Up Tempoary Files");
    view.ProcessMessages();
    DeleteMatchingFiles(work_dir, "*.*");
    RemoveDir(work_dir);  // stays when anything is left in it
  }

  // Launching is checked before restarting, so at most one of the two runs.
  if (view.LaunchItOptionChecked()) {
    const std::string program = view.LaunchItCaption();
    if (options.Announce) options.Announce(program);
    const bool started = OpenWithShell(NamePart(program), "", FolderPart(program), kShowNormal);
    launched.push_back({program, started ? 0 : -1, false});
  } else if (view.RebootChecked()) {
    // The callback runs only when the restart call reports failure.
    if (!reboot.ExitWindowsWithFlags(kEwxReboot) && options.RestartRefused) options.RestartRefused();
  }

  view.SetRxLabel2Caption("Install Completed");
  view.ProcessMessages();
  view.CloseScreen();
  return launched;
}

}  // namespace tavora
