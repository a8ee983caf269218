#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "engine/Configuration.h"
#include "engine/RunMode.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "state/Global.h"
#include "wizard/DisplayScreen.h"

namespace {

bool HasDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tavora;
  // Every argument belongs to the title of the installation to remove; none is the toolkit's.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!HasDisplay()) {
    std::cerr << "setup: needs a graphical display (DISPLAY or WAYLAND_DISPLAY is not set)\n";
    return 1;
  }
  try {
    Environment::Use(Environment::DefaultRoot());
  } catch (const std::exception& error) {
    std::cerr << "setup: " << error.what() << "\n";
    return 1;
  }

  int toolkit_argc = 1;
  QApplication app(toolkit_argc, argv);
  QApplication::setApplicationDisplayName(ApplicationTitle(false));
  Global.UninstallMode = false;
  ChangeToUninstallFolder(arguments);
  const std::string start_dir = GetCurrentDir();
  Global.UninstallMode = ChooseUninstallMode(arguments, start_dir);
  if (Global.UninstallMode) QApplication::setApplicationDisplayName(ApplicationTitle(true));

  TDisplayScreen screen(arguments);
  screen.ConfigurationLoader = [](const std::string& dir, ScreenSettings& settings) {
    ReadConfiguration(dir, settings);
  };
  screen.showMaximized();
  return QApplication::exec();
}
