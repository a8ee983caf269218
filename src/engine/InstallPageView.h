#pragma once
#include <string>

#include "engine/ScreenColor.h"

namespace tavora {

// The install page as the installation run sees it: status captions, the three phase lamps, the
// progress bar, and the user's shortcut choices from the page before. Each operation is named
// after the control it updates on the wizard screen.
class InstallPageView {
 public:
  virtual ~InstallPageView() = default;

  virtual void SetDest1Caption(const std::string& text) = 0;   // beside "Installing Files"
  virtual void SetLabel1Caption(const std::string& text) = 0;  // "Create Icons and Folders"
  virtual void SetLabel2Caption(const std::string& text) = 0;  // "Process Registry Entires"
  // Lamps Shape1 (files), Shape2 (folders), Shape3 (registry): brush colour, lime or red.
  virtual void SetShapeColor(int shape, TColor color) = 0;

  virtual void SetProgressBar1Max(int max) = 0;
  virtual void SetProgressBar1Position(int position) = 0;
  virtual int ProgressBar1Position() const = 0;
  virtual void StepProgressBar1() = 0;  // advance by one

  // The choices made on the shortcut page: "Add Folder to Start Menu" (CheckBox1), "Add Folder
  // to Desktop" (CheckBox2) and the ticks of ListView1, three rows per [Desktop] entry.
  virtual bool CheckBox1Checked() const = 0;
  virtual bool CheckBox2Checked() const = 0;
  virtual int ListView1RowCount() const = 0;
  virtual bool ListView1RowChecked(int row) const = 0;

  // Let the window repaint and handle input between steps. When the run returns, the session
  // moves on to the Finished page.
  virtual void ProcessMessages() = 0;
};

}  // namespace tavora
