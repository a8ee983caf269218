#pragma once
#include <string>

#include "engine/ScreenSettings.h"
#include "engine/WizardPage.h"
#include "state/FolderTokens.h"

namespace tavora {

// Which buttons of the bar Panel1 show; Cancel1 always does while the bar is there.
struct ButtonBar {
  bool Back1 = true;
  bool Next1 = true;
  bool decline = false;
  bool Accept = false;
  bool operator==(const ButtonBar&) const = default;
};

// The wizard screen as the session sees it: the frame around the pages (background, title lines,
// button bar, notebook) and the licence box. The screen decides only how to draw what it is told.
class ScreenView {
 public:
  virtual ~ScreenView() = default;

  // The notebook shows page. The screen lays the page out: the install, Finished and
  // uninstaller pages hide the button bar and give the wizard panel their own size and place.
  virtual void ShowPage(WizardPage page) = 0;
  virtual void SetButtons(const ButtonBar& buttons) = 0;

  // The screen values shown now, and new ones to show (a configuration load).
  virtual ScreenSettings CurrentScreenSettings() const = 0;
  virtual void ApplyScreenSettings(const ScreenSettings& settings) = 0;
  // Title lines TextInfo1 .. TextInfo4 (line 1 .. 4).
  virtual std::string TitleCaption(int line) const = 0;
  virtual void SetTitleCaption(int line, const std::string& text) = 0;

  // The licence box LicenceMemo, line by line; no lines clears it.
  virtual void SetLicenceLines(const StringList& lines) = 0;

  // Lays the screen out for its size again (the wizard centred, title lines and logo placed).
  virtual void Relayout() = 0;
  virtual void StartLogoAnimation() = 0;
  // Closes the screen one second from now (after a failed expansion has been reported).
  virtual void CloseAfterDelay() = 0;

  virtual void ProcessMessages() = 0;
  virtual void PaintNow() = 0;
  // Close the wizard screen, which ends the program.
  virtual void CloseScreen() = 0;
};

}  // namespace tavora
