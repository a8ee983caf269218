#include "engine/InstallStages.h"

#include "engine/FinishActions.h"
#include "engine/InstallRun.h"
#include "engine/InstallUndo.h"
#include "engine/SetupSession.h"
#include "platform/WinReboot.h"

namespace tavora {

InstallInputs InstallInputsOf(const SetupSession& session) {
  const SetupState& state = session.State();
  const SessionViews& views = session.Views();
  InstallInputs inputs;
  inputs.WorkDir = state.WorkDir;
  inputs.InstallDir = views.Destination->Text();
  inputs.Title = views.Install->TextInfo1Caption();
  inputs.InstallFiles = state.InstallFiles;
  inputs.DesktopItems = state.DesktopItems;
  inputs.IniRegEntries = state.IniRegEntries;
  inputs.AutoexecLines = state.AutoexecLines;
  inputs.LogoFile = state.LogoFile;
  inputs.BitMapFile = state.BitMapFile;
  inputs.Choices = InstallChoices::FromView(*views.Install);
  return inputs;
}

void AttachInstallStages(SetupSession& session, std::function<void(const InstallOutcome&)> observe) {
  session.RunInstallation = [observe](SetupSession& s) {
    const SessionViews& views = s.Views();
    const InstallInputs inputs = InstallInputsOf(s);
    const InstallOutcome outcome = RunInstallation(inputs, *views.Install);
    views.Destination->SetText(outcome.InstallDir);
    if (observe) observe(outcome);
    if (outcome.Completed) {
      views.Finished->SetRxLabel2Caption(CompletionCaption(outcome));
      return;
    }
    const bool undo = s.Questions().AskTwoWay(
        "install.failed",
        outcome.Error +
            "\n\nThe installation stopped before it was complete. Undo Changes removes "
            "what it has installed so far; Close leaves everything as it is.",
        "Undo Changes", "Close");
    if (undo) UndoInstallation(outcome, inputs.Title);
    // Nothing more to do: the Finished page would promise a complete installation.
    s.ScreenClosing();
    views.Screen->CloseScreen();
  };
  session.FinishActions = [](SetupSession& s) {
    TWinReboot reboot;
    Finished1Click(s.State().LaunchApps, s.State().WorkDir, *s.Views().Finished, reboot);
    s.ScreenClosing();
  };
}

}  // namespace tavora
