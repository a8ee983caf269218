#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/FinishActions.h"

namespace tavora {

class SetupSession;
struct InstallInputs;
struct InstallOutcome;

// What the installation run is given in a session: the state the medium's configuration left,
// Main_Dir, the caption of TextInfo1 and the choices as the shortcut page shows them.
InstallInputs InstallInputsOf(const SetupSession& session);

// What a front end learns from the stages beside what the pages show.
struct StageObserver {
  // The run's outcome, before anything is undone (tavora reports what was installed and
  // passed over from it).
  std::function<void(const InstallOutcome&)> Outcome;
  // The run or the uninstall did not start: another run of the title holds its lock, or the
  // registry cannot be changed (RunGuard.h). Nothing was changed; the text says why.
  std::function<void(const std::string&)> Refused;
  // Undoing a stopped run failed part way; the text says why.
  std::function<void(const std::string&)> UndoFailed;
  // The programs the finish actions started, and how they ended.
  std::function<void(const std::vector<LaunchResult>&)> Launched;
};

// How the stages run for a front end: what it observes, and the finish actions' options.
struct InstallStageOptions {
  StageObserver Observer;
  FinishOptions Finish;
  // Run the programs of [Launch Applications] (the wizard does; tavora only on request).
  bool LaunchApps = true;
  // Wraps the finish actions (tavora points standard output elsewhere while the medium's
  // programs run); unset: they simply run.
  std::function<void(const std::function<void()>&)> AroundFinish;
  // Files the installation run copies at once (InstallInputs::Jobs); 0: one per core.
  unsigned Jobs = 0;
};

// Plugs the installation run and the finish actions into a session: the run starts when the
// install page opens, with the user's choices as the shortcut page left them; the Finished
// page's status then tells whether anything was passed over. Before anything is installed the
// run takes the title's lock and checks that the registry can be changed; a refusal is shown
// ("install.refused") and closes the screen. A run ended early by a failure it cannot pass over
// (an interruption too) shows the platform's error and offers "Undo Changes" (remove what the
// run made so far, and its registration) or "Close" (leave it as it is); either way the screen
// closes. Finished1 runs the finish actions.
void AttachInstallStages(SetupSession& session, InstallStageOptions options = {});

// Plugs the uninstall run into a session: run (RunUninstall when empty) once the title's lock
// is taken and the registry is found changeable; otherwise the refusal is shown
// ("uninstall.refused"), nothing is touched and the screen closes.
void AttachUninstallStage(SetupSession& session, std::function<void(SetupSession&)> run = {},
                          std::function<void(const std::string&)> refused = {});

}  // namespace tavora
