#pragma once
#include <fstream>
#include <string>
#include <vector>

#include "engine/DestinationEdit.h"
#include "engine/ExpandProgressView.h"
#include "engine/FinishedPageView.h"
#include "engine/InstallPageView.h"
#include "engine/LoggedRemoval.h"
#include "engine/ScreenView.h"
#include "engine/SetupSession.h"
#include "engine/ShortcutPageView.h"
#include "engine/UninstallerPageView.h"
#include "tools/ProgressBar.h"

namespace tavora::tools {

// How a run without a screen shows itself on standard error: a one-line bar on a terminal,
// plain lines otherwise (one per status text), nothing at all when quiet. Standard output stays
// free for the result (--json). Every status line also goes to the log file when one is given.
class ConsoleProgress {
 public:
  enum class Mode { Bar, Lines, Quiet };
  ConsoleProgress(Mode mode, const std::string& log_file);
  static Mode ModeFor(bool quiet);

  void Phase(const std::string& phase);
  void Status(const std::string& text);
  void SetMax(int max);
  void SetPosition(int position);
  void Step() { SetPosition(position_ + 1); }
  // A line of its own on standard error (unless quiet) and in the log, whatever the mode.
  void Note(const std::string& text);
  int Position() const { return position_; }
  void Finish();

 private:
  void Log(const std::string& line);

  Mode mode_;
  ProgressBar bar_;
  std::ofstream log_;
  std::string phase_;
  std::string status_;
  int max_ = 0;
  int position_ = 0;
};

// The wizard's pages without a screen: the session drives them exactly as it drives the Qt
// screen; tavora reads back what they were told (the rows of the shortcut page, the licence)
// and sets what the user would have chosen (the folder check boxes, the row ticks, the
// Finished page's choice) before the session asks for it.
class ConsoleViews : public ScreenView,
                     public DestinationEdit,
                     public ShortcutPageView,
                     public InstallPageView,
                     public FinishedPageView,
                     public UninstallerPageView,
                     public ExpandProgressView,
                     public RemovalProgress {
 public:
  enum class RowChoice { Default, None, All };

  explicit ConsoleViews(ConsoleProgress& progress);
  SessionViews Views(Prompts& prompts) { return {this, this, this, this, this, this, &prompts}; }

  // What the user chooses, set before the pages open.
  bool folder_start_menu = false;
  bool folder_desktop = false;
  RowChoice rows = RowChoice::Default;
  FinishedChoice finish = FinishedChoice::ReturnToWindows;

  // What the session showed.
  StringList licence;
  bool closed = false;
  // While true, a signal caught by an InterruptCheckpoint (Ctrl-C, SIGTERM, SIGHUP) ends the work
  // at the next ProcessMessages with Interrupted: during the expansion and the installation run,
  // which then stops and is undone; not while an undo or the finish actions run.
  bool interruptible = false;
  std::string status;  // the last status text of the install or uninstaller page
  std::string remove_caption = "Start &Uninstall";

  // ScreenView.
  void ShowPage(WizardPage page) override;
  void SetButtons(const ButtonBar&) override {}
  ScreenSettings CurrentScreenSettings() const override;
  void ApplyScreenSettings(const ScreenSettings& settings) override;
  std::string TitleCaption(int line) const override;
  void SetTitleCaption(int line, const std::string& text) override;
  void SetLicenceLines(const StringList& lines) override { licence = lines; }
  void Relayout() override {}
  void StartLogoAnimation() override {}
  void CloseAfterDelay() override { closed = true; }
  void ProcessMessages() override;
  void PaintNow() override {}
  void CloseScreen() override { closed = true; }

  // DestinationEdit.
  std::string Text() const override { return settings_.MainDir; }
  void SetText(const std::string& text) override { settings_.MainDir = text; }

  // ShortcutPageView (and the install page's reading of it).
  bool CheckBox1Checked() const override { return folder_start_menu; }
  void SetFolderCheckBoxes(bool start_menu, bool desktop) override {
    folder_start_menu = start_menu;
    folder_desktop = desktop;
  }
  void SelectFinishedChoice(FinishedChoice choice) override { finish = choice; }
  bool CheckBox2Checked() const override { return folder_desktop; }
  void ClearListView1() override { ticks_.clear(); }
  void SetListView1Checkboxes(bool) override {}
  void AddListView1Row(const std::string& caption, const std::string& where, const std::string& icon_file,
                       bool ticked) override;
  void SetMemo3Lines(const StringList&) override {}

  // InstallPageView.
  void SetDest1Caption(const std::string& text) override { ShowStatus(text); }
  void SetLabel1Caption(const std::string& text) override { ShowStatus(text); }
  void SetLabel2Caption(const std::string& text) override { ShowStatus(text); }
  void SetShapeColor(int shape, TColor color) override;
  void SetProgressBar1Max(int max) override { progress_.SetMax(max); }
  void SetProgressBar1Position(int position) override { progress_.SetPosition(position); }
  int ProgressBar1Position() const override { return progress_.Position(); }
  void StepProgressBar1() override { progress_.Step(); }
  int ListView1RowCount() const override { return static_cast<int>(ticks_.size()); }
  bool ListView1RowChecked(int row) const override;

  // FinishedPageView.
  void SetRxLabel2Caption(const std::string& text) override { ShowStatus(text); }
  void SetRxLabel3Caption(const std::string&) override {}
  void SetLaunchItCaption(const std::string& text) override { launch_it_ = text; }
  bool RebootChecked() const override { return finish == FinishedChoice::Reboot; }
  bool LaunchItOptionChecked() const override { return finish == FinishedChoice::LaunchItOption; }
  bool ReturnToWindowsChecked() const override { return finish == FinishedChoice::ReturnToWindows; }
  std::string LaunchItCaption() const override { return launch_it_; }

  // UninstallerPageView.
  void SetStartBold(int step, bool bold) override;
  void SetStatusCaption(const std::string& text) override { ShowStatus(text); }
  void SetProgressBar2Range(int, int max) override {
    progress_.SetMax(max);
    progress_.SetPosition(0);
  }
  void StepProgressBar2() override { progress_.Step(); }
  std::string RemoveCaption() const { return remove_caption; }
  void SetRemoveCaption(const std::string& text) override { remove_caption = text; }
  void SetRemoveEnabled(bool) override {}
  void SetRemoveHint(const std::string&) override {}
  void SetTextInfo2Caption(const std::string&) override {}

  // RemovalProgress (a dry run walks the log without the page).
  void StepStarted(int step) override { SetStartBold(step, true); }
  void Status(const std::string& text) override { ShowStatus(text); }
  void Advance() override { progress_.Step(); }

 private:
  void ShowStatus(const std::string& text);

  ConsoleProgress& progress_;
  ScreenSettings settings_;
  std::vector<bool> ticks_;
  std::string launch_it_;
};

}  // namespace tavora::tools
