#pragma once
#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "state/Global.h"
#include "support/RecordingPrompts.h"
#include "support/TempRoot.h"
#include "wizard/DisplayScreen.h"

namespace tavora::test {

// A fresh Windows environment and setup state for each test, and a screen made the way the
// program makes it: mode first, then the screen, then (when shown) its show handler.
class WizardTest : public TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    Global = SetupState{};
  }

  std::unique_ptr<TDisplayScreen> MakeScreen(bool uninstall_mode, std::vector<std::string> arguments = {}) {
    Global.UninstallMode = uninstall_mode;
    auto screen = std::make_unique<TDisplayScreen>(std::move(arguments));
    screen->SetPrompts(&prompts);
    screen->resize(800, 600);
    return screen;
  }

  RecordingPrompts prompts;
};

// A GIF of the given size in one colour, written without compression (a clear code before the
// table would grow), so the tests need no image writer for a format Qt only reads.
std::string SolidGif(int width, int height);

}  // namespace tavora::test
