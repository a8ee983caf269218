#pragma once
#include <string>

#include "engine/ScreenSettings.h"

namespace tavora {

// The Finished page as the finish actions see it: the status label, the user's choice among
// "ReStart Windows" (reboot), "Launch Program" (LaunchItOption) and "Return to Windows "
// (ReturnToWIndows), and the program to launch (the caption of LaunchIt).
class FinishedPageView {
 public:
  virtual ~FinishedPageView() = default;

  virtual void SetRxLabel2Caption(const std::string& text) = 0;
  // The product title under the heading (RxLabel3) and the program to launch (LaunchIt), set as
  // the page opens.
  virtual void SetRxLabel3Caption(const std::string& text) = 0;
  virtual void SetLaunchItCaption(const std::string& text) = 0;
  virtual bool RebootChecked() const = 0;
  virtual bool LaunchItOptionChecked() const = 0;
  virtual bool ReturnToWindowsChecked() const = 0;
  virtual std::string LaunchItCaption() const = 0;
  // Selects a choice, as answers given beforehand do; a front end without them ignores it.
  virtual void SelectFinishedChoice(FinishedChoice choice) { (void)choice; }

  virtual void ProcessMessages() = 0;
  // Close the wizard screen, which ends the program.
  virtual void CloseScreen() = 0;
};

}  // namespace tavora
