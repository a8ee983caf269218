#pragma once
#include <functional>
#include <string>
#include <vector>

#include "state/Global.h"

namespace tavora {

class FinishedPageView;
class TWinReboot;

// A program the finish actions started: its command line and how it ended (its exit code; -1
// when it could not be started). The "Launch Application" program is not waited for: 0 when it
// started.
struct LaunchResult {
  std::string Command;
  int ExitCode = 0;
  bool Waited = true;
};

struct FinishOptions {
  // false keeps work_dir and its files (tavora install --keep-work).
  bool RemoveWorkDir = true;
  // Told each command line before it starts: these are programs from the medium, and a front
  // end without a screen says what it runs.
  std::function<void(const std::string&)> Announce;
  // Told when the restart the user chose was refused (no restart command is set).
  std::function<void()> RestartRefused;
};

// Behind the button "&Finished": runs each program of [Launch Applications] from work_dir and
// waits for it ("Launching External Applications"), empties and removes work_dir ("Removing Up
// Tempoary Files"), then opens the program named by LaunchIt, asks reboot for a restart
// (EWX_REBOOT, not forced) or does nothing, as the user chose; "Install Completed"; closes the
// screen. Every failure is passed over: the screen always closes. The programs it started are
// returned, for a caller that reports a failed one.
std::vector<LaunchResult> RunFinishActions(const StringList& launch_apps, const std::string& work_dir,
                                           FinishedPageView& view, TWinReboot& reboot,
                                           const FinishOptions& options = {});

}  // namespace tavora
