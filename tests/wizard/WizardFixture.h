#pragma once
#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "engine/SetupSession.h"
#include "platform/Files.h"
#include "state/Global.h"
#include "support/RecordingPrompts.h"
#include "support/TempRoot.h"
#include "wizard/DisplayScreen.h"

namespace tavora::test {

// A fresh Windows environment and setup state for each test, and a screen made the way the
// program makes it: a session with its mode first, then the screen on it, then (when shown) the
// session's show. Sessions live until the fixture ends, after every screen made on them.
class WizardTest : public TempRootTest {
 protected:
  void SetUp() override { TempRootTest::SetUp(); }

  std::unique_ptr<TDisplayScreen> MakeScreen(bool uninstall_mode, std::vector<std::string> arguments = {}) {
    sessions.push_back(std::make_unique<SetupSession>(record));
    session().Initialise(uninstall_mode, std::move(arguments));
    auto screen = std::make_unique<TDisplayScreen>(session());
    screen->SetPrompts(&prompts);
    screen->resize(800, 600);
    return screen;
  }

  // The session of the screen made last.
  SetupSession& session() { return *sessions.back(); }

  // The setup state of this test's sessions, the test's own (the program hands its sessions
  // the global record).
  SetupState record;
  RecordingPrompts prompts;
  std::vector<std::unique_ptr<SetupSession>> sessions;
};

// A GIF of the given size in one colour, written without compression (a clear code before the
// table would grow), so the tests need no image writer for a format Qt only reads.
std::string SolidGif(int width, int height);

}  // namespace tavora::test
