#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/InstallStages.h"
#include "engine/MenuEntries.h"
#include "engine/RunMode.h"
#include "engine/SetupSession.h"
#include "platform/Ansi.h"
#include "platform/Environment.h"
#include "platform/PlatformError.h"
#include "platform/Prompts.h"
#include "platform/WineServer.h"
#include "setup/Unzip.h"
#include "wizard/DisplayScreen.h"

namespace {

bool HasDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

const char* const kNoDisplay = "setup: needs a graphical display";
// What to do instead, said after the reason: a wizard on a virtual display can be neither seen
// nor clicked, so the way without a screen is tavora.
const char* const kNoDisplayHint =
    "run it on a desktop; without one, install with `tavora install DIST --accept-license`\n"
    "(DIST: the medium's folder) and remove with `tavora uninstall TITLE`";

// setup --help: the command line is the system's (every argument belongs to the title), so
// --help and --version count only as the one argument.
const char* const kHelp =
    "Usage: setup [--answers FILE] [--record FILE] [--no-menu-entries] [TITLE...]\n"
    "\n"
    "Tavora Setup: installs the application of the distribution medium in the current folder\n"
    "with a full-screen wizard, or removes an installed application.\n"
    "\n"
    "  setup             install from the medium in the current folder (disk.001, disk.002, ...\n"
    "                    with install.cfg and finstall.cfg); in a folder that holds\n"
    "                    uninstaller.cfg, remove that installation\n"
    "  setup TITLE...    remove the installation registered as TITLE (the words joined by\n"
    "                    single blanks)\n"
    "  --answers FILE    fill the pages with the choices recorded in FILE (tavora install\n"
    "                    --record or setup --record); the user may change any of them\n"
    "  --record FILE     write the choices made to FILE when Finished is pressed\n"
    "  --no-menu-entries in a Wine prefix, make no menu entries of the host's desktop for\n"
    "                    the links\n"
    "  --help            print this help and exit (as the only argument)\n"
    "  --version         print the version and exit (as the only argument)\n"
    "\n"
    "The Windows environment is $TAVORA_ROOT; else, for a setup installed into a Windows\n"
    "environment (ROOT/drive_c/...: a Wine prefix or a root of our own), that environment;\n"
    "else $XDG_DATA_HOME/tavora. In a Wine prefix found that way, setup waits for the prefix's\n"
    "Wine programs to end before it changes the registry (as tavora --wine-stop).\n"
    "setup needs a graphical display; without one, use `tavora install DIST --accept-license`\n"
    "and `tavora uninstall TITLE`.\n"
    "\n"
    "Environment:\n"
    "  TAVORA_SETUP_ANSWER=all|no  remove without a user: setup TITLE starts the removal at\n"
    "                    once, answers every question All (or No), closes when done, and\n"
    "                    draws offscreen when there is no display (for `wine uninstaller\n"
    "                    --remove TITLE` in a script)\n"
    "\n"
    "Exit status:\n"
    "  0   done: installed (Finished pressed) or removed\n"
    "  1   failed: the medium could not be expanded, the installation stopped (and was undone,\n"
    "      or left as it was with Close), a run was refused, or there was no installation to\n"
    "      remove\n"
    "  2   cancelled or declined by the user: Cancel, Decline, the window closed, the\n"
    "      uninstaller left without uninstalling\n"
    "  3   done with problems: something was passed over (a file or link the run could not\n"
    "      make, a launched program that failed, a restart that was refused, something the\n"
    "      uninstall left behind)\n";

// While the toolkit connects to the display, a failure to connect is fatal inside Qt, with a
// page of plugin advice; say it in one line and leave quietly instead of aborting. Qt's own
// chatter during the connection is left out.
void DisplayFailureHandler(QtMsgType type, const QMessageLogContext&, const QString&) {
  if (type != QtFatalMsg) return;
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (display == nullptr || *display == '\0') display = std::getenv("DISPLAY");
  std::cerr << kNoDisplay << " (cannot open the display " << (display != nullptr ? display : "") << "):\n"
            << kNoDisplayHint << "\n";
  std::_Exit(1);
}

// Takes "--NAME FILE" out of arguments; the value, or empty when it is not there. A title that
// begins with "--answers" or "--record" cannot be given, as no title does.
std::string TakeFileOption(std::vector<std::string>& arguments, const std::string& name) {
  for (size_t i = 0; i + 1 < arguments.size(); ++i)
    if (arguments[i] == name) {
      std::string value = arguments[i + 1];
      arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                      arguments.begin() + static_cast<std::ptrdiff_t>(i + 2));
      return value;
    }
  return {};
}

// TAVORA_SETUP_ANSWER: every question answered the same way, every message written to
// standard error; nobody is asked.
class FixedAnswerPrompts : public tavora::Prompts {
 public:
  explicit FixedAnswerPrompts(bool all) : all_(all) {}
  void Message(std::string_view id, const std::string& text) override { Say(id, text); }
  tavora::PromptAnswer AskYesNoAll(std::string_view id, const std::string& text) override {
    Say(id, text);
    return all_ ? tavora::PromptAnswer::All : tavora::PromptAnswer::No;
  }
  bool AskYesNo(std::string_view id, const std::string& text) override {
    Say(id, text);
    return all_;
  }
  size_t AskChoice(std::string_view id, const std::string& text, const std::vector<std::string>&) override {
    Say(id, text);
    return 0;
  }
  bool AskTwoWay(std::string_view id, const std::string& text, const std::string&,
                 const std::string&) override {
    Say(id, text);
    return all_;
  }
  bool ErrorOkCancel(std::string_view id, const std::string& text) override {
    Say(id, text);
    return false;
  }
  bool Input(std::string_view id, const std::string&, const std::string& prompt, std::string&) override {
    Say(id, prompt);
    return false;
  }

 private:
  static void Say(std::string_view id, const std::string& text) {
    // One line each: the line breaks of a message box (CR) become blanks.
    std::string line = tavora::AnsiToUtf8(text);
    for (char& c : line)
      if (c == '\r' || c == '\n') c = ' ';
    std::cerr << "setup: " << id << ": " << line << "\n";
  }
  bool all_;
};

// The value of TAVORA_SETUP_ANSWER: "all" or "no"; empty when unset. Anything else is refused.
std::optional<std::string> FixedAnswer() {
  const char* value = std::getenv("TAVORA_SETUP_ANSWER");
  if (value == nullptr || *value == '\0') return std::string();
  const std::string answer = value;
  if (answer == "all" || answer == "no") return answer;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tavora;
  // Every argument belongs to the title of the installation to remove; none is the toolkit's.
  // Except --answers FILE (choices to fill the pages with) and --record FILE (where the choices
  // made are written when Finished is pressed), both host files.
  // Typed in UTF-8 (or passed on by Wine's uninstaller), the title is Windows-1252 like the
  // registration's; what is not UTF-8 is taken as Windows-1252 already.
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(Utf8ToAnsi(argv[i]).value_or(argv[i]));
  if (arguments.size() == 1 && arguments[0] == "--help") {
    std::cout << kHelp;
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::cout << "setup (Tavora Setup) " << TAVORA_VERSION << "\n";
    return 0;
  }
  const std::string answers_file = TakeFileOption(arguments, "--answers");
  const std::string record_file = TakeFileOption(arguments, "--record");
  // --no-menu-entries: in a Wine prefix, no menu entries of the host's desktop for the links.
  if (const auto flag = std::find(arguments.begin(), arguments.end(), "--no-menu-entries");
      flag != arguments.end()) {
    arguments.erase(flag);
    SetMakeMenuEntries(false);
  }
  std::optional<InstallAnswers> answers;
  if (!answers_file.empty()) {
    try {
      answers = ReadInstallAnswers(answers_file);
    } catch (const std::exception& error) {
      std::cerr << "setup: " << DescribeError(error) << "\n";
      return 1;
    }
  }
  const std::optional<std::string> fixed_answer = FixedAnswer();
  if (!fixed_answer) {
    std::cerr << "setup: TAVORA_SETUP_ANSWER must be all or no\n";
    return 1;
  }
  // Unattended, nobody looks at the screen: without a display it is drawn offscreen.
  if (!fixed_answer->empty() && !HasDisplay()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!HasDisplay()) {
    std::cerr << kNoDisplay << " (DISPLAY or WAYLAND_DISPLAY is not set):\n" << kNoDisplayHint << "\n";
    return 1;
  }
  try {
    // A setup installed into a Windows environment (the uninstaller that Wine's Add/Remove
    // Programs starts, without TAVORA_ROOT) works on the environment it lies in.
    std::filesystem::path root = Environment::DefaultRoot();
    bool own_root = false;
    if (const char* chosen = std::getenv("TAVORA_ROOT"); chosen == nullptr || *chosen == '\0') {
      std::error_code ec;
      std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
      if (ec) self = std::filesystem::absolute(argv[0], ec);
      if (!ec) {
        const std::filesystem::path program_root = Environment::RootOfProgram(self);
        if (!program_root.empty()) {
          root = program_root;
          own_root = true;
        }
      }
    }
    Environment::Use(root);
    // Started from Wine (its uninstaller), Wine's server is still up for the prefix: wait for it
    // to end rather than refuse the change.
    if (own_root && Environment::Current().IsWinePrefix()) SetWineStop(true);
  } catch (const std::exception& error) {
    std::cerr << "setup: " << DescribeError(error) << "\n";
    return 1;
  }

  int toolkit_argc = 1;
  const QtMessageHandler previous = qInstallMessageHandler(DisplayFailureHandler);
  QApplication app(toolkit_argc, argv);
  qInstallMessageHandler(previous);
  // The application's name, not a display name: Qt would append a display name to every
  // window's title, and the titles are the program's own.
  QApplication::setApplicationName(ApplicationTitle(false));
  // The session runs the program; the screen shows it and passes the user's presses on.
  SetupSession session(Global);
  AttachUninstallStage(session);
  session.StartUp(arguments);
  if (!fixed_answer->empty() && !session.UninstallMode()) {
    std::cerr << "setup: TAVORA_SETUP_ANSWER is for a removal (setup TITLE) only\n";
    return 1;
  }
  AttachInstallStages(session);
  if (answers) session.UseAnswers(*answers);
  if (!record_file.empty()) session.RecordAnswersTo(std::filesystem::absolute(record_file));
  QApplication::setApplicationName(session.ApplicationTitle());
  TDisplayScreen screen(session);
  // The message box of a failed expansion says only that it failed; the reason (which file or
  // volume) goes to standard error so that a medium copied by hand can be mended.
  session.ExpandDistribution = [&screen](SetupSession& run) {
    return RunExpansionDialog(run, &screen,
                              [](const std::string& reason) { std::cerr << "setup: " << reason << "\n"; });
  };
  std::unique_ptr<FixedAnswerPrompts> fixed_prompts;
  if (!fixed_answer->empty()) {
    fixed_prompts = std::make_unique<FixedAnswerPrompts>(*fixed_answer == "all");
    screen.SetPrompts(fixed_prompts.get());
  }
  ShowOnWholeScreen(screen);
  // Unattended removal: Remove pressed at once; the screen closes when it is done.
  if (fixed_prompts && session.UninstallMode())
    QTimer::singleShot(0, &screen, [&session, &screen] {
      session.Remove();
      if (screen.isVisible()) QApplication::quit();
    });
  const int toolkit_status = QApplication::exec();
  return toolkit_status != 0 ? toolkit_status : static_cast<int>(session.ExitStatus());
}
