#pragma once
#include <string>

#include "engine/UninstallerPageView.h"

namespace tavora::test {

// The uninstaller page nobody looks at: the run's calls go nowhere. StatusShown is called with
// every status text, for a test that acts at one of them.
class SilentUninstallerPage : public UninstallerPageView {
 public:
  void SetStartBold(int, bool) override {}
  void SetShapeColor(int, TColor) override {}
  void SetStatusCaption(const std::string& text) override { StatusShown(text); }
  void SetProgressBar2Range(int, int) override {}
  void StepProgressBar2() override {}
  void SetRemoveCaption(const std::string&) override {}
  void SetRemoveEnabled(bool) override {}
  void SetRemoveHint(const std::string&) override {}
  void SetTextInfo2Caption(const std::string&) override {}
  void ProcessMessages() override {}
  void CloseScreen() override {}

 protected:
  virtual void StatusShown(const std::string&) {}
};

}  // namespace tavora::test
