#include <QApplication>
#include <cstdlib>
#include <iostream>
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
// How to run it all the same, said after the reason.
const char* const kNoDisplayHint =
    "run it on a desktop, under a virtual display with xvfb-run (xvfb-run setup), or with\n"
    "QT_QPA_PLATFORM=offscreen to draw nowhere (for scripted runs)";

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

}  // namespace

int main(int argc, char** argv) {
  using namespace tavora;
  // Every argument belongs to the title of the installation to remove; none is the toolkit's.
  // Typed in UTF-8 (or passed on by Wine's uninstaller), the title is Windows-1252 like the
  // registration's; what is not UTF-8 is taken as Windows-1252 already.
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(Utf8ToAnsi(argv[i]).value_or(argv[i]));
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
  QApplication::setApplicationDisplayName(ApplicationTitle(false));
  // The session runs the program; the screen shows it and passes the user's presses on.
  SetupSession session(Global);
  AttachUninstallStage(session);
  session.StartUp(arguments);
  AttachInstallStages(session);
  QApplication::setApplicationDisplayName(session.ApplicationTitle());
  TDisplayScreen screen(session);
  // The message box of a failed expansion says only that it failed; the reason (which file or
  // volume) goes to standard error so that a medium copied by hand can be mended.
  session.ExpandDistribution = [&screen](SetupSession& run) {
    return RunExpansionDialog(run, &screen,
                              [](const std::string& reason) { std::cerr << "setup: " << reason << "\n"; });
  };
  ShowOnWholeScreen(screen);
  return QApplication::exec();
}
