#pragma once
#include <string>

#include "engine/ScreenColor.h"

namespace tavora {

// The uninstaller page as the uninstall run sees it: the four step captions Start1..Start4 (the
// current one bold), their lamps Shape4..Shape7, the status line beside "Status:", the progress
// bar ProgressBar2 and the button Remove. The installation to remove (its folder and title) is
// the session's: SetupSession::UninstallDir and UninstallTitle.
class UninstallerPageView {
 public:
  virtual ~UninstallerPageView() = default;

  virtual void SetStartBold(int step, bool bold) = 0;       // step 1..4: Start1..Start4
  virtual void SetShapeColor(int shape, TColor color) = 0;  // shape 4..7
  virtual void SetStatusCaption(const std::string& text) = 0;

  virtual void SetProgressBar2Range(int min, int max) = 0;
  virtual void StepProgressBar2() = 0;  // advance by one

  virtual void SetRemoveCaption(const std::string& text) = 0;
  virtual void SetRemoveEnabled(bool enabled) = 0;
  virtual void SetRemoveHint(const std::string& text) = 0;
  virtual void SetTextInfo2Caption(const std::string& text) = 0;

  virtual void ProcessMessages() = 0;
  // Close the wizard screen, which ends the program.
  virtual void CloseScreen() = 0;
};

}  // namespace tavora
