#pragma once

namespace tavora {

// The expansion dialog as the expansion stage sees it: its progress bar and the chance to let the
// window repaint between steps. Positions handed to it never exceed the maximum last set.
class ExpandProgressView {
 public:
  virtual ~ExpandProgressView() = default;

  virtual void SetProgressBar1Max(int max) = 0;
  virtual void SetProgressBar1Position(int position) = 0;
  // Let the window repaint and handle input between steps.
  virtual void ProcessMessages() = 0;
};

}  // namespace tavora
