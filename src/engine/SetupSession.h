#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Configuration.h"
#include "engine/DestinationEdit.h"
#include "engine/FinishedPageView.h"
#include "engine/InstallAnswers.h"
#include "engine/InstallPageView.h"
#include "engine/ScreenView.h"
#include "engine/SetupExit.h"
#include "engine/ShortcutPageView.h"
#include "engine/UninstallerPageView.h"
#include "engine/WizardPage.h"
#include "platform/Prompts.h"
#include "state/Global.h"

namespace tavora {

// Where a run expands its medium, when a front end chooses: empty members keep what the
// system computes (WorkDir C:\WINDOWS\Temp\tavora_HHMMSS\, SegTempDir the Temp folder).
// WorkNamePrefix replaces the "tavora_" before the time (tavora puts its process id there, so that
// two runs in one second never share a folder and a dead run's folder is known for stale).
struct WorkFolderChoice {
  std::string WorkNamePrefix;
  std::string SegTempDir;  // ends in a backslash
};

// What an install does when the title is already registered in the folder chosen: ask (the
// wizard), restore only what is missing or changed, or install everything again.
enum class ExistingInstallChoice { Ask, Repair, Reinstall };

// The id of the wizard's question about an installation already in the folder chosen.
inline constexpr const char* kAlreadyInstalledPrompt = "wizard.already-installed";

// What a front end gives the session: its pages and its message boxes. The Qt screen is all of
// them at once; tavora and the tests bring their own. The front end keeps ownership.
struct SessionViews {
  ScreenView* Screen = nullptr;
  DestinationEdit* Destination = nullptr;  // the destination folder edit Main_Dir
  ShortcutPageView* Shortcuts = nullptr;
  InstallPageView* Install = nullptr;
  FinishedPageView* Finished = nullptr;
  UninstallerPageView* Uninstaller = nullptr;
  Prompts* Questions = nullptr;
};

// One run of setup, from the program entry to the end: it owns the setup state record (the
// only writer of Global in the engine) and the sequence the program follows, and it is driven
// by calls for what the user does. It talks to the front end only through SessionViews.
//
//   setup:  SetupSession session(Global); session.StartUp(arguments);
//           TDisplayScreen screen(session);   // attaches its views
//           screen shown -> session.Show(); buttons -> session.Next(), Back(), ...
//
// The stages that other parts of the engine provide are plugged in as functions; each one unset
// means the session goes on without it, as described at the member.
class SetupSession {
 public:
  explicit SetupSession(SetupState& state);
  SetupSession(const SetupSession&) = delete;
  SetupSession& operator=(const SetupSession&) = delete;
  ~SetupSession();

  // --- Start-up.
  // The program entry: with arguments, change to the folder of the installation they name;
  // choose the run mode (any argument, or an uninstaller.cfg in the current folder); then
  // Initialise.
  void StartUp(const std::vector<std::string>& arguments);
  // With the run mode already chosen: the folder of the installation to remove starts as the
  // current folder, and the state is initialised (folders computed, as work chooses where it
  // chooses, lists emptied).
  void Initialise(bool uninstall_mode, std::vector<std::string> arguments = {},
                  const WorkFolderChoice& work = {});
  bool UninstallMode() const { return state_.UninstallMode; }
  // "Tavora", or "Tavora - Uninstaller" in uninstall mode.
  const char* ApplicationTitle() const;

  void Attach(const SessionViews& views);
  const SessionViews& Views() const { return views_; }
  Prompts& Questions() const { return *views_.Questions; }

  // --- Stages provided elsewhere.
  // The expansion stage: unpacks the medium into WorkDir and loads the configuration (through
  // LoadConfiguration, from SourceDir first and WorkDir after). It reports its own failure and
  // returns false; the session then records ExpandFailed and closes the screen a second later.
  // Unset: the install-mode show goes on at once with what WorkDir holds.
  std::function<bool(SetupSession&)> ExpandDistribution;
  // The installation run, started when the install page opens; the session moves on to the
  // Finished page when it returns. Unset: the install page is shown and nothing runs.
  std::function<void(SetupSession&)> RunInstallation;
  // The finish actions behind Finished1; they end by closing the screen. Unset: Finished1 only
  // closes the screen.
  std::function<void(SetupSession&)> FinishActions;
  // The uninstall run behind Remove, when there is uninstall information. Unset: Remove does
  // nothing there.
  std::function<void(SetupSession&)> UninstallRun;

  // --- What the user does. The buttons of the bar (Next, Back, Accept, Decline, Cancel) do
  // nothing on the pages that have no bar (install, Finished, uninstaller) or once closed. Next
  // on the destination page stays there, with a message, when the folder cannot take the
  // installation (DestinationProblem).
  void Show();  // the screen appears (once)
  void Next();
  void Back();
  void Accept();
  void Decline();
  void Cancel();
  void Finish();  // Finished1
  void Remove();  // Remove
  // The walk of an unattended install: the pages in the wizard's order, answered as the user
  // would: the licence accepted, destination (when not empty) typed into the destination page,
  // the shortcut rows as the views hold them; Next on the page before the install page starts
  // the run, after which the session shows the Finished page. It stops where a page stays (a
  // refused destination) or the screen closes; true when the install page was reached.
  bool WalkToInstall(const std::string& destination);
  // Decides the question about an installation of the same title in the folder chosen before
  // it is asked (tavora decides by its options); Ask, the default, asks it on the destination
  // page: "Repair" (RepairRun), "Reinstall", or "Cancel" (the page stays).
  void SetExistingInstallChoice(ExistingInstallChoice choice) { existing_choice_ = choice; }
  // The run restores only what is missing or changed: a target already holding its source's
  // bytes is left as it is.
  bool RepairRun() const { return repair_; }
  // Answers given beforehand (InstallAnswers.h) fill the pages as they open: the destination
  // once the configuration is loaded, the folder boxes and the rows of the shortcut page the
  // first time it is built, the choice of the Finished page. Choices they do not name stay as
  // the configuration makes them; the user may change any of them.
  void UseAnswers(InstallAnswers answers) { answers_ = std::move(answers); }
  // The choices as the pages hold them now, in the form UseAnswers takes.
  InstallAnswers CurrentAnswers() const;
  // Finished1 first writes CurrentAnswers to the host file record; one that cannot be written
  // is said ("wizard.record-failed") and the finish goes on.
  void RecordAnswersTo(std::filesystem::path record) { record_file_ = std::move(record); }
  // The folder dialog of Main_Dir returned name; action is whether it was confirmed.
  void FolderChosen(std::string& name, bool& action);
  // The folder dialog named a folder that does not exist: ask, and create it when the user
  // agrees. True when the folder exists afterwards.
  bool CreateChosenFolder(const std::string& folder);
  // The screen goes away: from now on no button and no page change does anything.
  void ScreenClosing();
  // The window is asked to close (its close box, Escape on the uninstaller page, or the session
  // itself): whether it may. On the uninstaller page, before Start Uninstall, the user is asked
  // whether to leave without uninstalling ("uninstall.leave"); elsewhere the window closes, the
  // run ending as the session decided or, before that, as cancelled.
  bool CloseRequested();

  // --- How the run ends: Cancelled until a stage or the user decides otherwise.
  SetupExit ExitStatus() const { return exit_status_; }
  void SetExitStatus(SetupExit status) { exit_status_ = status; }

  // --- The sequence, for the stages and the front ends.
  // Reads the configuration of dir (ending in a backslash) into the state and onto the screen,
  // and resolves the targets against the destination folder. A failed read (PlatformError)
  // changes nothing and reaches the caller.
  void LoadConfiguration(const std::string& dir);
  // Switches the notebook to page and sets the page up; switching to the page shown does nothing.
  void SwitchPage(WizardPage page);
  // Rebuilds TargetFiles from InstallFiles against the destination edit, which gets its
  // trailing backslash (the install run does this again before it copies).
  void ResolveTargets();

  const SetupState& State() const { return state_; }
  // The configuration last loaded (design values before any): it holds what the state does not
  // keep, such as the title lines. Its InstallFiles says only whether finstall.cfg was read (an
  // empty list then): the lines themselves are the state's.
  const Configuration& LastConfiguration() const { return configuration_; }
  // The installation's title, which names its lock and its registration: line 1 of the title
  // lines of the configuration last loaded.
  const std::string& Title() const { return configuration_.TitleLines[0].Caption; }
  WizardPage Page() const { return page_; }
  WizardPage FirstPage() const { return first_page_; }
  bool NoLicence() const { return no_licence_; }
  bool Closed() const { return closed_; }
  // The installation to remove: its folder (ending in a backslash, or empty) and its title.
  const std::string& UninstallDir() const { return uninstall_dir_; }
  const std::string& UninstallTitle() const { return uninstall_title_; }
  // Uninstall mode found an installation to remove (a title given, or one in the log of the
  // current folder); without, Remove is the "EXIT" button.
  bool HasUninstallInformation() const { return has_uninstall_information_; }

 private:
  void ShowInstallMode();
  void ShowUninstallMode();
  void ReadLicence();
  void PageChanged();
  void BuildShortcutPage();
  void SetButtons(const ButtonBar& bar);
  bool HasButtonBar() const;
  // Whether the destination edit names a folder the installation may go into; if not, the
  // user is told why (DestinationProblem) and the page stays.
  bool DestinationAccepted();
  // The summary of the ready page, from the destination and the two folder boxes as they are.
  StringList ReadySummary() const;
  void CloseScreen();

  SetupState& state_;
  SessionViews views_;
  std::vector<std::string> arguments_;
  Configuration configuration_;
  WizardPage page_ = WizardPage::Welcome;
  WizardPage first_page_ = WizardPage::Welcome;
  ButtonBar buttons_;
  bool no_licence_ = true;
  bool shown_ = false;
  bool closed_ = false;
  std::string uninstall_dir_;
  std::string uninstall_title_;
  bool has_uninstall_information_ = false;
  ExistingInstallChoice existing_choice_ = ExistingInstallChoice::Ask;
  bool repair_ = false;
  std::optional<InstallAnswers> answers_;
  bool answers_on_shortcut_page_ = false;
  std::filesystem::path record_file_;
  bool removing_ = false;
  SetupExit exit_status_ = SetupExit::Cancelled;
};

}  // namespace tavora
