/*
 * Test doubles for the setup session's screens, with no toolkit behind them. PageName turns a
 * WizardPage into the word used in the log. RecordingViews implements all six view interfaces on
 * one object that holds plain fields. Views hands that same object out for every view slot, along
 * with the caller's Prompts. A test builds a session from it and then reads page, buttons, rows,
 * the title captions in settings and the ordered log. The session also reads fields that stand for
 * user choices (check_box1, check_box2, settings.Selected, the ticks in rows), so a test sets them
 * before the step that reads them.
 */
#pragma once
#include <string>
#include <vector>

#include "engine/Configuration.h"
#include "engine/DestinationEdit.h"
#include "engine/FinishedPageView.h"
#include "engine/InstallPageView.h"
#include "engine/ScreenView.h"
#include "engine/SetupSession.h"
#include "engine/ShortcutPageView.h"
#include "engine/UninstallerPageView.h"

namespace tavora::test {

// The lookup indexes by the enum's integer value, so this array has to list the names in the same
// order as WizardPage's enumerators.
inline const char* PageName(WizardPage page) {
  const char* names[] = {"Welcome",        "Licence", "Destination", "Shortcuts",
                         "ReadyToInstall", "Install", "Finished",    "Uninstaller"};
  return names[static_cast<int>(page)];
}

// Every view of the session as plain values, without a toolkit: it keeps what it was told to
// show and writes what the session did into log, one line per visible change, in order
// ("page Licence", "buttons Back1 decline Accept", "TextInfo1 Sample App", ...). Questions the
// user would answer are read from the public fields (the folder check boxes, the Finished page
// choice).
class RecordingViews : public ScreenView,
                       public DestinationEdit,
                       public ShortcutPageView,
                       public InstallPageView,
                       public FinishedPageView,
                       public UninstallerPageView {
 public:
  // Starts from DesignTitleLines() so that TitleCaption and SetTitleCaption have lines to index
  // before any settings are applied.
  RecordingViews() { settings.TitleLines = DesignTitleLines(); }

  // Brace initialisation fills SessionViews' members in declaration order, so the six view slots
  // all get this object and the last slot gets the prompts. The caller has to keep prompts alive
  // while the session uses it.
  SessionViews Views(Prompts& prompts) { return {this, this, this, this, this, this, &prompts}; }

  std::vector<std::string> log;
  WizardPage page = WizardPage::Welcome;
  ButtonBar buttons;
  ScreenSettings settings;
  StringList licence, memo3;
  std::string main_dir, rx_label3, launch_it, remove_caption = "Start &Uninstall", remove_hint;
  std::vector<std::string> rows;  // "caption|where|icon file|ticked"
  bool checkboxes = false, check_box1 = false, check_box2 = false;
  bool closed = false, close_after_delay = false, logo_started = false;
  // Holds the last colour set for each install-page shape, indexed by the shape number that
  // SetShapeColor receives (0 to 7).
  int lamps[8] = {};

  // ScreenView.
  void ShowPage(WizardPage shown) override {
    page = shown;
    log.push_back(std::string("page ") + PageName(shown));
  }
  void SetButtons(const ButtonBar& bar) override {
    // An equal bar is skipped only when the last log line is already a buttons line. Repeated
    // identical calls therefore log once, while the same bar after another change is logged again,
    // which keeps one line per visible change.
    if (bar == buttons && !log.empty() && log.back().starts_with("buttons")) return;
    buttons = bar;
    std::string line = "buttons";
    if (bar.Back1) line += " Back1";
    if (bar.Next1) line += " Next1";
    if (bar.decline) line += " decline";
    if (bar.Accept) line += " Accept";
    log.push_back(line);
  }
  ScreenSettings CurrentScreenSettings() const override {
    // MainDir comes from main_dir, the destination edit's text, rather than from the stored
    // settings, so whatever SetText wrote shows up in the settings the session reads.
    ScreenSettings now = settings;
    now.MainDir = main_dir;
    return now;
  }
  void ApplyScreenSettings(const ScreenSettings& applied) override {
    settings = applied;
    main_dir = applied.MainDir;
    // Logs the first title line's caption and the folder, so TitleLines must hold at least one
    // line.
    log.push_back("settings " + applied.TitleLines[0].Caption + " | " + applied.MainDir);
  }
  std::string TitleCaption(int line) const override { return settings.TitleLines[line - 1].Caption; }
  void SetTitleCaption(int line, const std::string& text) override {
    settings.TitleLines[line - 1].Caption = text;
    log.push_back("TextInfo" + std::to_string(line) + " " + text);
  }
  void SetLicenceLines(const StringList& lines) override {
    licence = lines;
    // An empty licence is still stored but adds no log line.
    if (!lines.empty()) log.push_back("licence " + std::to_string(lines.size()) + " lines");
  }
  void Relayout() override {}
  void StartLogoAnimation() override { logo_started = true; }
  void CloseAfterDelay() override {
    close_after_delay = true;
    log.push_back("close after delay");
  }
  void ProcessMessages() override {}
  void PaintNow() override {}
  void CloseScreen() override {
    closed = true;
    log.push_back("close");
  }

  // DestinationEdit (Main_Dir).
  std::string Text() const override { return main_dir; }
  void SetText(const std::string& text) override { main_dir = text; }

  // ShortcutPageView.
  bool CheckBox1Checked() const override { return check_box1; }
  bool CheckBox2Checked() const override { return check_box2; }
  void SetFolderCheckBoxes(bool start_menu, bool desktop) override {
    check_box1 = start_menu;
    check_box2 = desktop;
  }
  void ClearListView1() override { rows.clear(); }
  void SetListView1Checkboxes(bool shown) override { checkboxes = shown; }
  void AddListView1Row(const std::string& caption, const std::string& where, const std::string& icon_file,
                       bool ticked) override {
    // The tick is stored as a trailing X, and ListView1RowChecked reads it back from the same
    // text. For example, "App|Desktop|app.ico|X" counts as ticked and "App|Desktop|app.ico|" does
    // not.
    rows.push_back(caption + "|" + where + "|" + icon_file + "|" + (ticked ? "X" : ""));
  }
  void SetMemo3Lines(const StringList& lines) override { memo3 = lines; }

  // InstallPageView.
  void SetDest1Caption(const std::string& text) override { log.push_back("Dest1 " + text); }
  void SetLabel1Caption(const std::string& text) override { log.push_back("Label1 " + text); }
  void SetLabel2Caption(const std::string& text) override { log.push_back("Label2 " + text); }
  void SetShapeColor(int shape, TColor color) override { lamps[shape] = static_cast<int>(color); }
  void SetProgressBar1Max(int) override {}
  void SetProgressBar1Position(int) override {}
  int ProgressBar1Position() const override { return 0; }
  void StepProgressBar1() override {}
  int ListView1RowCount() const override { return static_cast<int>(rows.size()); }
  // at throws std::out_of_range for a row index past the end.
  bool ListView1RowChecked(int row) const override { return rows.at(row).ends_with("|X"); }

  // FinishedPageView.
  void SetRxLabel2Caption(const std::string& text) override { log.push_back("RxLabel2 " + text); }
  void SetRxLabel3Caption(const std::string& text) override {
    rx_label3 = text;
    log.push_back("RxLabel3 " + text);
  }
  void SetLaunchItCaption(const std::string& text) override {
    launch_it = text;
    log.push_back("LaunchIt " + text);
  }
  // The finished-page choice lives in the single settings.Selected, so at most one of the three
  // Checked queries is true. Both SelectFinishedChoice and ApplyScreenSettings change all three at
  // once.
  bool RebootChecked() const override { return settings.Selected == FinishedChoice::Reboot; }
  bool LaunchItOptionChecked() const override { return settings.Selected == FinishedChoice::LaunchItOption; }
  void SelectFinishedChoice(FinishedChoice choice) override { settings.Selected = choice; }
  bool ReturnToWindowsChecked() const override {
    return settings.Selected == FinishedChoice::ReturnToWindows;
  }
  std::string LaunchItCaption() const override { return launch_it; }

  // UninstallerPageView.
  void SetStartBold(int, bool) override {}
  void SetStatusCaption(const std::string& text) override { log.push_back("Status " + text); }
  void SetProgressBar2Range(int, int) override {}
  void StepProgressBar2() override {}
  // This is not an override; it lets a test read the last caption set, which starts as "Start
  // &Uninstall".
  std::string RemoveCaption() const { return remove_caption; }
  void SetRemoveCaption(const std::string& text) override {
    remove_caption = text;
    log.push_back("Remove " + text);
  }
  void SetRemoveEnabled(bool) override {}
  void SetRemoveHint(const std::string& text) override {
    remove_hint = text;
    log.push_back("Remove hint " + text);
  }
  void SetTextInfo2Caption(const std::string& text) override { SetTitleCaption(2, text); }
};

}  // namespace tavora::test
