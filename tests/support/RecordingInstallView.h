#pragma once
#include <string>
#include <vector>

#include "engine/InstallPageView.h"

namespace tavora::test {

// The install page as a list of what happened to it, in order: "Label2=<text>" for a caption,
// "step" for a progress advance, "messages" for a round of pending messages.
class RecordingInstallView : public InstallPageView {
 public:
  std::vector<std::string> events;
  int position = 0;

  void SetDest1Caption(const std::string& text) override { events.push_back("Dest1=" + text); }
  void SetLabel1Caption(const std::string& text) override { events.push_back("Label1=" + text); }
  void SetLabel2Caption(const std::string& text) override { events.push_back("Label2=" + text); }
  void SetShapeColor(int, TColor) override {}
  void SetProgressBar1Max(int) override {}
  void SetProgressBar1Position(int p) override { position = p; }
  int ProgressBar1Position() const override { return position; }
  void StepProgressBar1() override {
    ++position;
    events.push_back("step");
  }
  bool CheckBox1Checked() const override { return false; }
  bool CheckBox2Checked() const override { return false; }
  int ListView1RowCount() const override { return 0; }
  bool ListView1RowChecked(int) const override { return false; }
  void ProcessMessages() override { events.push_back("messages"); }
};

}  // namespace tavora::test
