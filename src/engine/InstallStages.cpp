#include "engine/InstallStages.h"

#include <optional>

#include "engine/FinishActions.h"
#include "engine/InstallRun.h"
#include "engine/InstallUndo.h"
#include "engine/MediumReader.h"
#include "engine/SetupSession.h"
#include "engine/TitleLock.h"
#include "engine/UninstallRun.h"
#include "platform/HiveCheck.h"
#include "platform/Prompts.h"
#include "platform/WinReboot.h"

namespace tavora {

namespace {

// The title's lock, taken once the registry is known to be changeable; nullopt after the
// refusal was shown and the screen closed.
std::optional<TitleLock> EnterRun(SetupSession& s, const std::string& title, std::string_view prompt_id,
                                  const std::function<void(const std::string&)>& refused) {
  try {
    std::optional<TitleLock> lock;
    lock.emplace(title);
    CheckRegistryChangeable();
    return lock;
  } catch (const PlatformError& e) {
    const std::string why = std::string(e.what()) + ".\nNothing was changed.";
    if (refused) refused(why);
    s.Questions().Message(prompt_id, why);
    s.ScreenClosing();
    s.Views().Screen->CloseScreen();
    return std::nullopt;
  }
}

}  // namespace

InstallInputs InstallInputsOf(const SetupSession& session) {
  const SetupState& state = session.State();
  const SessionViews& views = session.Views();
  InstallInputs inputs;
  inputs.WorkDir = state.WorkDir;
  inputs.InstallDir = views.Destination->Text();
  inputs.Title = session.Title();
  inputs.KeepUnchangedFiles = session.RepairRun();
  inputs.InstallFiles = state.InstallFiles;
  inputs.DesktopItems = state.DesktopItems;
  inputs.IniRegEntries = state.IniRegEntries;
  inputs.AutoexecLines = state.AutoexecLines;
  inputs.LogoFile = state.LogoFile;
  inputs.BitMapFile = state.BitMapFile;
  inputs.Choices = InstallChoices::FromView(*views.Install);
  return inputs;
}

void AttachInstallStages(SetupSession& session, InstallStageOptions options) {
  const unsigned jobs = options.Jobs ? options.Jobs : DefaultJobs();
  session.RunInstallation = [observer = options.Observer, jobs](SetupSession& s) {
    const SessionViews& views = s.Views();
    InstallInputs inputs = InstallInputsOf(s);
    inputs.Jobs = jobs;
    // Held through the run and its undo: an uninstall or a second install of the title waits
    // for neither, it is refused.
    const std::optional<TitleLock> lock = EnterRun(s, inputs.Title, "install.refused", observer.Refused);
    if (!lock) {
      s.SetExitStatus(SetupExit::Failed);
      return;
    }
    const InstallOutcome outcome = RunInstallation(inputs, *views.Install);
    views.Destination->SetText(outcome.InstallDir);
    if (observer.Outcome) observer.Outcome(outcome);
    if (outcome.Completed) {
      s.SetExitStatus(outcome.Problems.empty() ? SetupExit::Done : SetupExit::Problems);
      views.Finished->SetRxLabel2Caption(CompletionCaption(outcome));
      return;
    }
    s.SetExitStatus(SetupExit::Failed);  // undone or left as it is, the installation is not there
    const bool undo = s.Questions().AskTwoWay(
        "install.failed",
        outcome.Error +
            "\n\nThe installation stopped before it was complete. Undo Changes removes "
            "what it has installed so far; Close leaves everything as it is.",
        "Undo Changes", "Close");
    if (undo) {
      // What the undo could not take away (a registry that broke during the run, a file in use)
      // is named, never hidden.
      std::string failure;
      try {
        const RemovalReport report = UndoInstallation(outcome, inputs.Title);
        for (const std::string& line : report.Problems) failure += (failure.empty() ? "" : "; ") + line;
        for (const std::string& path : report.NotRemoved)
          failure += (failure.empty() ? "not removed: " : "; not removed: ") + path;
      } catch (const PlatformError& e) {
        failure = e.what();
      }
      if (!failure.empty()) {
        if (observer.UndoFailed) observer.UndoFailed(failure);
        s.Questions().Message("install.undo-failed", "Undoing the installation failed: " + failure);
      }
    }
    // Nothing more to do: the Finished page would promise a complete installation.
    s.ScreenClosing();
    views.Screen->CloseScreen();
  };
  session.FinishActions = [options](SetupSession& s) {
    auto finish = [&] {
      TWinReboot reboot;
      FinishOptions finish_options = options.Finish;
      finish_options.RestartRefused = [&s, told = options.Finish.RestartRefused] {
        s.SetExitStatus(SetupExit::Problems);
        if (told) told();
      };
      const std::vector<LaunchResult> launched =
          RunFinishActions(options.LaunchApps ? s.State().LaunchApps : StringList{}, s.State().WorkDir,
                           *s.Views().Finished, reboot, finish_options);
      // A program that could not start or ended with an exit code other than 0 is a problem,
      // as tavora install counts it.
      for (const LaunchResult& run : launched)
        if (run.ExitCode != 0) s.SetExitStatus(SetupExit::Problems);
      if (options.Observer.Launched) options.Observer.Launched(launched);
    };
    if (options.AroundFinish)
      options.AroundFinish(finish);
    else
      finish();
    s.ScreenClosing();
  };
}

void AttachUninstallStage(SetupSession& session, std::function<void(SetupSession&)> run,
                          std::function<void(const std::string&)> refused) {
  session.UninstallRun = [run, refused](SetupSession& s) {
    const std::optional<TitleLock> lock = EnterRun(s, s.UninstallTitle(), "uninstall.refused", refused);
    if (!lock) {
      s.SetExitStatus(SetupExit::Failed);
      return;
    }
    if (run)
      run(s);
    else
      RunUninstall(s);
  };
}

}  // namespace tavora
