/*
 * Turns the wizard's page calls into console progress. ConsoleViews takes the session's page
 * updates and passes status texts, phases and bar positions to one shared ConsoleProgress.
 * ConsoleProgress prints them as a bar, as lines or not at all, and appends each new phase and
 * status to the log file. A phase or status equal to the last one is dropped, so a repeated text
 * appears once. The shortcut page's ticks are kept here and read back by the install page.
 */
#include "tools/ConsoleViews.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "platform/Interrupt.h"
#include "tools/TextOutput.h"

namespace tavora::tools {

// ---------------------------------------------------------------- progress

ConsoleProgress::ConsoleProgress(Mode mode, const std::string& log_file)
    : mode_(mode), bar_(mode == Mode::Bar) {
  // An empty name means no log. The file is opened for appending, and a failure to open it ends
  // construction with an exception.
  if (!log_file.empty()) {
    log_.open(log_file, std::ios::app);
    if (!log_) throw std::runtime_error("Cannot write the log file " + log_file);
  }
}

ConsoleProgress::Mode ConsoleProgress::ModeFor(bool quiet) {
  if (quiet) return Mode::Quiet;
  // A bar is chosen only when standard error is a terminal; redirected output gets one plain line
  // per text instead.
  return ::isatty(STDERR_FILENO) == 1 ? Mode::Bar : Mode::Lines;
}

void ConsoleProgress::Log(const std::string& line) {
  if (!log_) return;
  const std::time_t now = std::time(nullptr);
  char stamp[32] = {};
  // Each log line starts with the local date and time to the second, followed by the text passed
  // through TerminalText.
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  log_ << stamp << " " << TerminalText(line) << "\n";
  log_.flush();
}

void ConsoleProgress::Phase(const std::string& phase) {
  // Only a change of phase is logged and shown; calling again with the same text does nothing.
  if (phase == phase_) return;
  phase_ = phase;
  Log("== " + phase);
  if (mode_ == Mode::Lines) std::cerr << "== " << TerminalText(phase) << "\n";
  // The bar is relabelled with the phase alone here; the next SetPosition shows the kept status
  // after it again.
  if (mode_ == Mode::Bar) bar_.Update(position_, max_, phase_);
}

void ConsoleProgress::Status(const std::string& text) {
  // Empty texts and a repeat of the last status are ignored, so neither the log nor the screen
  // gets duplicates.
  if (text.empty() || text == status_) return;
  status_ = text;
  Log(text);
  if (mode_ == Mode::Lines) std::cerr << TerminalText(text) << "\n";
  if (mode_ == Mode::Bar) bar_.Update(position_, max_, phase_ + ": " + status_);
  // For the tests of interruption: the process stops itself at a known status, so that a signal
  // sent meanwhile arrives at that point of the run and not by chance.
  if (const char* stop_at = std::getenv("TAVORA_TEST_STOP_AT"); stop_at && text == stop_at) ::raise(SIGSTOP);
}

void ConsoleProgress::Note(const std::string& text) {
  Log(text);
  if (mode_ == Mode::Quiet) return;
  // The bar is finished before the note is printed, so the note is written to standard error after
  // the bar is done.
  bar_.Finish();
  std::cerr << MessageText(text) << "\n";
}

void ConsoleProgress::SetMax(int max) {
  // The maximum is only stored; the bar shows it with the next SetPosition, Phase or Status.
  max_ = max;
}

void ConsoleProgress::SetPosition(int position) {
  position_ = position;
  // Without a status the label is the phase alone, e.g. "Installing Files" rather than "Installing
  // Files: ".
  if (mode_ == Mode::Bar) bar_.Update(position_, max_, status_.empty() ? phase_ : phase_ + ": " + status_);
}

void ConsoleProgress::Finish() {
  bar_.Finish();
}

// ---------------------------------------------------------------- views

namespace {

// Index 0 is empty so that lamp numbers 1 to 3 and uninstall steps 1 to 4 index these tables
// directly.
const char* const kInstallPhases[] = {"", "Installing Files", "Create Icons and Folders",
                                      "Process Registry Entires"};
const char* const kUninstallSteps[] = {"", "Removing files", "Removing the folders of the files",
                                       "Removing program folders", "Removing registry keys"};

}  // namespace

ConsoleViews::ConsoleViews(ConsoleProgress& progress) : progress_(progress) {
  settings_ = DesignScreenSettings();
}

void ConsoleViews::ShowPage(WizardPage page) {
  // Opening the install page starts the same phase that lamp 1 announces; Phase ignores the repeat
  // when the lamp follows.
  if (page == WizardPage::Install) progress_.Phase(kInstallPhases[1]);
}

ScreenSettings ConsoleViews::CurrentScreenSettings() const {
  return settings_;
}

void ConsoleViews::ApplyScreenSettings(const ScreenSettings& settings) {
  settings_ = settings;
}

std::string ConsoleViews::TitleCaption(int line) const {
  return settings_.TitleLines[line - 1].Caption;
}

void ConsoleViews::SetTitleCaption(int line, const std::string& text) {
  settings_.TitleLines[line - 1].Caption = text;
}

void ConsoleViews::AddListView1Row(const std::string&, const std::string&, const std::string&, bool ticked) {
  // The wizard preselects rows; --shortcuts none and all change every tick as the user would.
  ticks_.push_back(rows == RowChoice::Default ? ticked : rows == RowChoice::All);
}

bool ConsoleViews::ListView1RowChecked(int row) const {
  // A row outside the list reads as unticked.
  return row >= 0 && row < static_cast<int>(ticks_.size()) && ticks_[row];
}

void ConsoleViews::SetShapeColor(int shape, TColor color) {
  // The lamps turn lime as their phase starts.
  if (color == clLime && shape >= 1 && shape <= 3) progress_.Phase(kInstallPhases[shape]);
}

void ConsoleViews::SetStartBold(int step, bool bold) {
  // Only turning a step bold announces it; steps 1 to 4 map to kUninstallSteps and any other step
  // is ignored.
  if (bold && step >= 1 && step <= 4) progress_.Phase(kUninstallSteps[step]);
}

void ConsoleViews::ProcessMessages() {
  if (interruptible) ThrowIfInterrupted();
}

void ConsoleViews::ShowStatus(const std::string& text) {
  // The text is kept for reading back even when ConsoleProgress drops it as a repeat or prints
  // nothing in quiet mode.
  status = text;
  progress_.Status(text);
}

}  // namespace tavora::tools
