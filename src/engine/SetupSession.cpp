/*
 * Drives one run of the setup wizard over the views handed to Attach and the shared SetupState.
 * StartUp (or Initialise) must run first, then Attach, then Show, because Show and every page step
 * use views_.Screen. Show picks install or uninstall mode; the user's actions then move page_ only
 * through SwitchPage, which calls PageChanged to set the button bar and fill the page it lands on.
 * The optional hooks ExpandDistribution, RunInstallation, FinishActions and UninstallRun are
 * called with the session at their stage. Once closed_ is set, page changes and button actions do
 * nothing.
 */
#include "engine/SetupSession.h"

#include <iostream>

#include "engine/DesktopEntry.h"
#include "engine/DestinationCheck.h"
#include "engine/Destinations.h"
#include "engine/InstallFileList.h"
#include "engine/Ownership.h"
#include "engine/RunMode.h"
#include "engine/UninstallLog.h"
#include "engine/UninstallRegistration.h"
#include "platform/Ansi.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/ProfileFile.h"
#include "platform/Stream.h"

namespace tavora {

namespace {

constexpr const char* kNoUninstallInformation = "No Uninstall Information Found!!";

// Appends one backslash unless the folder already ends in one: "C:\App" becomes "C:\App\",
// "C:\App\" stays, and an empty folder becomes "\".
std::string WithBackslash(std::string folder) {
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

}  // namespace

SetupSession::SetupSession(SetupState& state) : state_(state) {
  // Title lines start from the design values, so a configuration kept before any load still
  // carries the labels' fonts.
  configuration_.TitleLines = DesignTitleLines();
}

SetupSession::~SetupSession() {
  // The lists go with the session, as they went with the screen; nothing may escape here.
  try {
    FreeSetupLists(state_);
  } catch (...) {
  }
}

// ---------------------------------------------------------------- start-up

void SetupSession::StartUp(const std::vector<std::string>& arguments) {
  state_.UninstallMode = false;
  // The folder is changed first, so the check for uninstaller.cfg below looks in the registered
  // installation's folder rather than where the program was started.
  ChangeToUninstallFolder(arguments);
  // The mode is fixed before the state is initialised, so SegTempDir already follows it.
  const std::string start_dir = GetCurrentDir();
  Initialise(ChooseUninstallMode(arguments, start_dir), arguments);
}

void SetupSession::Initialise(bool uninstall_mode, std::vector<std::string> arguments,
                              const WorkFolderChoice& work) {
  state_.UninstallMode = uninstall_mode;
  arguments_ = std::move(arguments);
  // Until uninstall mode looks up the registration, the uninstall folder is simply the current
  // folder.
  uninstall_dir_ = GetCurrentDir();
  InitSetupState(state_);
  constexpr std::string_view kWorkPrefix = "tavora_";
  // Only the last "tavora_" in WorkDir is replaced, and only when a prefix is given: with prefix
  // "acme_", "...\tavora_12\" becomes "...\acme_12\"; without a match WorkDir stays as
  // InitSetupState made it.
  const size_t name_at = state_.WorkDir.rfind(kWorkPrefix);
  if (!work.WorkNamePrefix.empty() && name_at != std::string::npos)
    state_.WorkDir.replace(name_at, kWorkPrefix.size(), work.WorkNamePrefix);
  if (!work.SegTempDir.empty()) state_.SegTempDir = work.SegTempDir;
}

const char* SetupSession::ApplicationTitle() const {
  return tavora::ApplicationTitle(state_.UninstallMode);
}

void SetupSession::Attach(const SessionViews& views) {
  views_ = views;
}

// ---------------------------------------------------------------- the show

void SetupSession::Show() {
  // Runs once: a second call, or one after the screen has closed, does nothing.
  if (shown_ || closed_) return;
  shown_ = true;
  // An error that escapes a step is reported in a message box, and the show ends there.
  try {
    if (state_.UninstallMode)
      ShowUninstallMode();
    else
      ShowInstallMode();
  } catch (const std::exception& error) {
    std::cerr << "setup: " << DescribeError(error) << "\n";  // the host's reason, for the log
    exit_status_ = SetupExit::Failed;
    // The message box shows only what(); the fuller description goes to the error stream.
    Questions().Message("wizard.error", error.what());
  }
}

void SetupSession::ShowInstallMode() {
  // Without the hook, ExpandFailed keeps the value InitSetupState gave it.
  if (ExpandDistribution) state_.ExpandFailed = !ExpandDistribution(*this);
  if (state_.ExpandFailed) {
    // The stage has said what went wrong; no page is set up.
    exit_status_ = SetupExit::Failed;
    views_.Screen->CloseAfterDelay();
    return;
  }
  views_.Screen->Relayout();
  views_.Screen->StartLogoAnimation();
  ReadLicence();
  // With ReStartOption the wizard opens on Welcome, otherwise on Licence; Back never goes before
  // this page.
  first_page_ = state_.ReStartOption ? WizardPage::Welcome : WizardPage::Licence;
  // The first page is set up even when the notebook already shows it.
  page_ = first_page_;
  views_.Screen->ShowPage(page_);
  PageChanged();
}

void SetupSession::ShowUninstallMode() {
  ScreenView& screen = *views_.Screen;
  // Read from SourceDir first so the screen has settings even when no installation is found; a
  // found one is read again from its own folder below.
  LoadConfiguration(state_.SourceDir);
  SwitchPage(WizardPage::Uninstaller);
  std::string title = JoinArguments(arguments_);
  uninstall_dir_ = RegisteredUninstallFolder(title);
  if (title.empty()) {
    // Started from the installation folder: the log there names the installation.
    uninstall_dir_ = WithBackslash(GetCurrentDir());
    // The log's section Name, key Title, gives the title; an empty result leaves the session
    // without uninstall information.
    title = ReadProfileString(uninstall_dir_ + kUninstallLogName, "Name", "Title", "");
  }
  uninstall_title_ = title;
  screen.SetTitleCaption(1, title);
  screen.SetTitleCaption(4, "Tavora Uninstaller | Vellmark.");
  // This flag decides whether Remove uninstalls or just exits, and whether closing the window asks
  // first.
  has_uninstall_information_ = !title.empty();
  if (has_uninstall_information_) {
    LoadConfiguration(uninstall_dir_);
  } else {
    screen.SetTitleCaption(1, kNoUninstallInformation);
    views_.Uninstaller->SetRemoveCaption("EXIT");
    views_.Uninstaller->SetRemoveHint("No Uninstall Info. Click here to Exit.");
    screen.ProcessMessages();
  }
  screen.Relayout();
}

void SetupSession::ReadLicence() {
  // Cleared first, so a missing file leaves an empty box and PageChanged passes over the Licence
  // page.
  views_.Screen->SetLicenceLines({});
  no_licence_ = true;
  const std::string path = state_.WorkDir + "license.txt";
  if (!FileExists(path)) return;
  TFileStream file(path, fmOpenRead);  // a licence that cannot be read stops the show
  std::string text(static_cast<size_t>(file.Size()), '\0');
  // An empty file skips the read but still counts as a licence, so its empty page is shown.
  if (!text.empty()) file.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
  // Lines end in CR LF, LF or a lone CR, as the text box reads them; a UTF-8 licence is
  // converted as every file of the package is (ReadPackageText).
  views_.Screen->SetLicenceLines(SplitTextLines(AnsiOfPackageText(text)));
  no_licence_ = false;
}

// ---------------------------------------------------------------- configuration

void SetupSession::LoadConfiguration(const std::string& dir) {
  // The current screen values supply the defaults for title-line fonts; without a screen the
  // design values do.
  const ScreenSettings current =
      views_.Screen != nullptr ? views_.Screen->CurrentScreenSettings() : DesignScreenSettings();
  // Read whole before anything is stored: a failed read leaves the state as it was.
  // The uninstaller needs no file list: a large one would only be held.
  Configuration config = ReadConfiguration(dir, current.TitleLines, !state_.UninstallMode);

  state_.DisplayStyle = config.DisplayStyle;
  state_.LogoPos = config.LogoPos;
  state_.LogoFile = config.LogoFile;
  state_.BitMapFile = config.BitMapFile;
  state_.ReBootOption = config.ReBootOption;
  state_.ReStartOption = config.ReStartOption;
  state_.LaunchApplication = config.LaunchApplication;
  state_.MainDirectory = config.MainDirectory;
  state_.UnderProgramFiles = config.UnderProgramFiles;
  state_.DesktopFolder = config.DesktopFolder;
  state_.AutoexecLines = config.AutoexecLines;
  state_.IniRegEntries = config.IniRegEntries;
  state_.LaunchApps = config.LaunchApps;
  state_.DesktopItems = config.DesktopItems;
  // The lines are held once, by the state; the configuration kept keeps everything else.
  if (config.InstallFiles) {
    state_.InstallFiles = std::move(*config.InstallFiles);
    config.InstallFiles = StringList{};
  }

  ScreenSettings screen = ScreenSettingsFor(config);
  // Targets are resolved against the configured main folder, and the folder as resolved replaces
  // MainDir before it is shown.
  ResolvedTargets resolved = tavora::ResolveTargets(state_.InstallFiles, screen.MainDir);
  state_.TargetFiles = std::move(resolved.Targets);
  screen.MainDir = resolved.InstallDir;
  configuration_ = std::move(config);
  if (views_.Screen != nullptr) views_.Screen->ApplyScreenSettings(screen);
  // Without a screen view the destination edit is filled here, since ApplyScreenSettings would
  // otherwise set it.
  if (views_.Screen == nullptr && views_.Destination != nullptr) views_.Destination->SetText(screen.MainDir);
  // A recorded destination overrides the configured one in install mode, and the targets are
  // resolved again against it.
  if (answers_ && !answers_->Destination.empty() && !state_.UninstallMode && views_.Destination != nullptr) {
    views_.Destination->SetText(answers_->Destination);
    ResolveTargets();
  }
}

void SetupSession::ResolveTargets() {
  // Needs views_.Destination; the edit is rewritten with the resolved folder and TargetFiles
  // replaced to match.
  ResolvedTargets resolved = tavora::ResolveTargets(state_.InstallFiles, views_.Destination->Text());
  views_.Destination->SetText(resolved.InstallDir);
  state_.TargetFiles = std::move(resolved.Targets);
}

// ---------------------------------------------------------------- pages

void SetupSession::SwitchPage(WizardPage page) {
  // A switch to the page already shown, or after closing, does nothing, so PageChanged runs only
  // on a real change.
  if (closed_ || page == page_) return;
  page_ = page;
  views_.Screen->ShowPage(page);
  PageChanged();
}

void SetupSession::SetButtons(const ButtonBar& bar) {
  buttons_ = bar;
  views_.Screen->SetButtons(bar);
}

void SetupSession::PageChanged() {
  if (closed_) return;
  ScreenView& screen = *views_.Screen;
  const ButtonBar plain;  // Back and Next, no Decline or Accept
  // Every page starts from plain Back and Next; the cases below change only what differs.
  SetButtons(plain);
  screen.ProcessMessages();
  switch (page_) {
    case WizardPage::Licence:
      // The licence is answered with Accept or Decline, so Next is hidden.
      SetButtons({.Back1 = true, .Next1 = false, .decline = true, .Accept = true});
      if (no_licence_) {
        // Passed over: the next page opens and gets its own set-up.
        SwitchPage(PageAfter(page_));
        SetButtons(plain);
      }
      break;
    case WizardPage::Shortcuts: BuildShortcutPage(); break;
    case WizardPage::ReadyToInstall:
      // The boxes may have changed since the shortcut page was built.
      views_.Shortcuts->SetMemo3Lines(ReadySummary());
      break;
    case WizardPage::Install:
      views_.Install->SetShapeColor(1, clLime);
      views_.Install->SetShapeColor(2, clRed);
      views_.Install->SetShapeColor(3, clRed);
      // RunInstallation runs inside this call, so the page is painted and messages pumped before
      // it blocks.
      screen.ProcessMessages();
      screen.PaintNow();
      screen.ProcessMessages();
      if (RunInstallation) {
        RunInstallation(*this);
        // Without the hook the session stays on the Install page.
        SwitchPage(WizardPage::Finished);
      }
      break;
    case WizardPage::Finished:
      views_.Finished->SetRxLabel3Caption(screen.TitleCaption(1));
      views_.Finished->SetLaunchItCaption(
          ExpandPathMacro(state_.LaunchApplication, views_.Destination->Text()));
      if (answers_ && answers_->Finish) views_.Finished->SelectFinishedChoice(*answers_->Finish);
      screen.ProcessMessages();
      screen.PaintNow();
      break;
    case WizardPage::Uninstaller:
      screen.ProcessMessages();
      screen.PaintNow();
      break;
    default: break;
  }
  // On the first page Back is hidden, whatever the page's own case set.
  if (page_ == first_page_) {
    ButtonBar bar = buttons_;
    bar.Back1 = false;
    SetButtons(bar);
  }
}

void SetupSession::BuildShortcutPage() {
  ShortcutPageView& page = *views_.Shortcuts;
  // Answers fill the page once; after that it shows what the user left there.
  const bool answer_rows = answers_ && !answers_on_shortcut_page_;
  if (answer_rows) {
    answers_on_shortcut_page_ = true;
    if (answers_->FolderStartMenu || answers_->FolderDesktop)
      page.SetFolderCheckBoxes(answers_->FolderStartMenu.value_or(page.CheckBox1Checked()),
                               answers_->FolderDesktop.value_or(page.CheckBox2Checked()));
  }
  // A row takes its recorded answer for this program and place if there is one, otherwise the
  // entry's preselection.
  auto tick = [&](const std::string& program, const char* where, bool preselected) {
    if (!answer_rows) return preselected;
    return answers_->Row(program, where).value_or(preselected);
  };
  page.ClearListView1();
  // Rows are added with check boxes off, and the boxes are turned on after the list is full.
  page.SetListView1Checkboxes(false);
  const std::string install_dir = views_.Destination->Text();
  for (const std::string& item : state_.DesktopItems) {
    const DesktopEntry entry = ParseDesktopEntry(item);
    const std::string run_program = ExpandPathMacro(entry.RunProgram, install_dir);
    // The icon is the program's own, from the copy the expansion left in WorkDir.
    const std::string icon_file = state_.WorkDir + NamePart(run_program);
    page.AddListView1Row(entry.ProgramName, "StartMenu", icon_file,
                         tick(entry.ProgramName, "StartMenu", DesktopEntry::Preselected(entry.StartMenu)));
    page.AddListView1Row(entry.ProgramName, "Desktop", icon_file,
                         tick(entry.ProgramName, "Desktop", DesktopEntry::Preselected(entry.Desktop)));
    page.AddListView1Row(
        entry.ProgramName, "Quick Launch", icon_file,
        tick(entry.ProgramName, "Quick Launch", DesktopEntry::Preselected(entry.QuickLaunch)));
    page.ProcessMessages();
  }
  page.SetMemo3Lines(ReadySummary());
  page.SetListView1Checkboxes(true);
  page.ProcessMessages();
}

// Example: an item with folder "Acme" and program "Tool", both boxes checked, adds "Acme: Tool",
// "Acme Desktop : Tool" and "Acme StartMenu : Tool" after the three header lines.
StringList SetupSession::ReadySummary() const {
  const ShortcutPageView& page = *views_.Shortcuts;
  const bool folder_desktop = page.CheckBox2Checked();
  const bool folder_start_menu = page.CheckBox1Checked();
  StringList summary = {"Install To: " + views_.Destination->Text(), "", "Folders:"};
  for (const std::string& item : state_.DesktopItems) {
    const DesktopEntry entry = ParseDesktopEntry(item);
    summary.push_back(entry.Folder + ": " + entry.ProgramName);
    if (folder_desktop) summary.push_back(entry.Folder + " Desktop : " + entry.ProgramName);
    if (folder_start_menu) summary.push_back(entry.Folder + " StartMenu : " + entry.ProgramName);
  }
  return summary;
}

// ---------------------------------------------------------------- the user's actions

bool SetupSession::HasButtonBar() const {
  // The install, Finished and uninstaller pages have no button bar, so nothing there can start
  // the run again or leave the page.
  return !closed_ && page_ < WizardPage::Install;
}

void SetupSession::Next() {
  if (!HasButtonBar()) return;
  // Only the Destination page checks its input; a refused folder keeps the wizard on that page.
  if (page_ == WizardPage::Destination && !DestinationAccepted()) return;
  SwitchPage(PageAfter(page_));
}

bool SetupSession::DestinationAccepted() {
  const std::string refusal = DestinationProblem(views_.Destination->Text());
  if (!refusal.empty()) {
    Questions().Message("wizard.destination-refused",
                        "Please choose another destination folder: " + refusal + ".");
    return false;
  }
  // Without a question, repair follows the preset choice; Ask questions only a destination
  // matching the registered folder, compared normalised with a trailing backslash.
  repair_ = existing_choice_ == ExistingInstallChoice::Repair;
  if (existing_choice_ != ExistingInstallChoice::Ask) return true;
  const std::string registered = RegisteredUninstallFolder(Title());
  if (registered.empty() || NormalPath(registered) != NormalPath(WithBackslash(views_.Destination->Text())))
    return true;
  const size_t choice = Questions().AskChoice(
      kAlreadyInstalledPrompt,
      Title() + " is already installed in " + registered +
          ".\nRepair restores what is missing or changed and leaves everything else as it is; "
          "Reinstall installs every file again; Cancel lets you choose another folder.",
      {"Repair", "Reinstall", "Cancel"});
  // Choice 0 is Repair, 1 Reinstall; 2 (Cancel) returns false so another folder can be chosen.
  repair_ = choice == 0;
  return choice < 2;
}

void SetupSession::Back() {
  if (HasButtonBar() && page_ > first_page_) SwitchPage(PageBefore(page_));
}

void SetupSession::Accept() {
  if (HasButtonBar()) SwitchPage(PageAfter(page_));
}

// Decline and Cancel end the run the same way, with the Cancelled status.
void SetupSession::Decline() {
  if (!HasButtonBar()) return;
  exit_status_ = SetupExit::Cancelled;
  CloseScreen();
}

void SetupSession::Cancel() {
  if (!HasButtonBar()) return;
  exit_status_ = SetupExit::Cancelled;
  CloseScreen();
}

InstallAnswers SetupSession::CurrentAnswers() const {
  InstallAnswers answers;
  answers.Title = Title();
  answers.Destination = views_.Destination->Text();
  answers.FolderStartMenu = views_.Shortcuts->CheckBox1Checked();
  answers.FolderDesktop = views_.Shortcuts->CheckBox2Checked();
  const FinishedPageView& finished = *views_.Finished;
  // Reboot wins over LaunchItOption when both read checked; neither gives ReturnToWindows.
  answers.Finish = finished.RebootChecked()           ? FinishedChoice::Reboot
                   : finished.LaunchItOptionChecked() ? FinishedChoice::LaunchItOption
                                                      : FinishedChoice::ReturnToWindows;
  // The rows in the order the shortcut page adds them: three per [Desktop] entry.
  int row = 0;
  for (const std::string& item : state_.DesktopItems) {
    const std::string program = ParseDesktopEntry(item).ProgramName;
    for (const char* where : {"StartMenu", "Desktop", "Quick Launch"})
      answers.Rows.emplace_back(program + "|" + where, views_.Install->ListView1RowChecked(row++));
  }
  return answers;
}

void SetupSession::Finish() {
  // The answers are recorded only when a record file was set; a failed write is reported and
  // Finish goes on.
  if (!record_file_.empty()) {
    try {
      WriteInstallAnswers(record_file_, CurrentAnswers());
    } catch (const PlatformError& e) {
      Questions().Message("wizard.record-failed", e.what());
    }
  }
  if (FinishActions)
    FinishActions(*this);
  else
    CloseScreen();
}

void SetupSession::Remove() {
  // Without uninstall information the button is a plain exit.
  if (!has_uninstall_information_) {
    exit_status_ = SetupExit::Failed;  // there was nothing to uninstall
    CloseScreen();
    return;
  }
  // Guards against a second run while the first is under way; CloseRequested also stops asking
  // once this is set.
  if (removing_) return;
  removing_ = true;
  if (UninstallRun) UninstallRun(*this);
}

// Steps through the pages as the user would, accepting the licence and setting the destination;
// the loop stops when a step leaves the page unchanged (a refused folder, a closed screen).
// Reaching Install runs the installation inside PageChanged, so success is any page from Install
// on.
bool SetupSession::WalkToInstall(const std::string& destination) {
  while (!closed_ && page_ < WizardPage::Install) {
    const WizardPage page = page_;
    if (page == WizardPage::Licence) {
      Accept();
    } else {
      if (page == WizardPage::Destination && !destination.empty())
        views_.Destination->SetText(WithBackslash(destination));
      Next();
    }
    if (page_ == page) break;
  }
  return page_ >= WizardPage::Install;
}

void SetupSession::FolderChosen(std::string& name, bool&) {
  // Only the name is adjusted, to end in a backslash; the flag is left as passed.
  name = WithBackslash(name);
}

bool SetupSession::CreateChosenFolder(const std::string& folder) {
  // A declined question or a failed creation returns false, the failure after a message naming it.
  if (!Questions().AskYesNo("wizard.create-folder", "The folder " + folder + " does not exist.\nCreate it?"))
    return false;
  try {
    ForceDirectories(folder);
  } catch (const PlatformError& error) {
    Questions().Message("wizard.create-folder-failed", error.what());
    return false;
  }
  return true;
}

void SetupSession::ScreenClosing() {
  // Marks the session closed without calling the view back, since the screen is already closing.
  closed_ = true;
}

// Returns whether the window may close; false only when the user declines to leave the uninstaller
// before removing anything.
bool SetupSession::CloseRequested() {
  if (closed_) return true;
  // Once the uninstall run has started it closes the window itself; before, leaving is the
  // user's choice.
  if (page_ == WizardPage::Uninstaller && has_uninstall_information_ && !removing_) {
    if (!Questions().AskYesNo("uninstall.leave", "Leave without uninstalling " + uninstall_title_ +
                                                     "?\nNothing has been removed."))
      return false;
    exit_status_ = SetupExit::Cancelled;
  }
  closed_ = true;
  return true;
}

void SetupSession::CloseScreen() {
  // Set before the view closes, so anything the closing triggers sees the session as closed.
  closed_ = true;
  views_.Screen->CloseScreen();
}

}  // namespace tavora
