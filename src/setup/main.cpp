#include <QApplication>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "engine/InstallStages.h"
#include "engine/RunMode.h"
#include "engine/SetupSession.h"
#include "platform/Ansi.h"
#include "platform/Environment.h"
#include "platform/PlatformError.h"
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
    "Usage: setup [--answers FILE] [--record FILE] [TITLE...]\n"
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
    "  --help            print this help and exit (as the only argument)\n"
    "  --version         print the version and exit (as the only argument)\n"
    "\n"
    "The Windows environment is $TAVORA_ROOT, else $XDG_DATA_HOME/tavora. setup needs a\n"
    "graphical display; without one, use `tavora install DIST --accept-license` and\n"
    "`tavora uninstall TITLE`.\n"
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
  std::optional<InstallAnswers> answers;
  if (!answers_file.empty()) {
    try {
      answers = ReadInstallAnswers(answers_file);
    } catch (const std::exception& error) {
      std::cerr << "setup: " << DescribeError(error) << "\n";
      return 1;
    }
  }
  if (!HasDisplay()) {
    std::cerr << kNoDisplay << " (DISPLAY or WAYLAND_DISPLAY is not set):\n" << kNoDisplayHint << "\n";
    return 1;
  }
  try {
    Environment::Use(Environment::DefaultRoot());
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
  ShowOnWholeScreen(screen);
  const int toolkit_status = QApplication::exec();
  return toolkit_status != 0 ? toolkit_status : static_cast<int>(session.ExitStatus());
}
