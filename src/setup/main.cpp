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
  std::vector<std::string> arguments(argv + 1, argv + argc);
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
  QApplication::setApplicationDisplayName(ApplicationTitle(false));
  // The session runs the program; the screen shows it and passes the user's presses on.
  SetupSession session(Global);
  AttachUninstallStage(session);
  session.StartUp(arguments);
  AttachInstallStages(session);
  if (answers) session.UseAnswers(*answers);
  if (!record_file.empty()) session.RecordAnswersTo(std::filesystem::absolute(record_file));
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
