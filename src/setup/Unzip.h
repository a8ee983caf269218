#pragma once
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <functional>
#include <memory>

#include "engine/ExpandProgressView.h"
#include "engine/Expansion.h"
#include "platform/Prompts.h"

namespace tavora {

class TDisplayScreen;

// The small dialog that unpacks the distribution before the wizard's first page: a line of text
// and a progress bar, no close box. Shown without blocking the caller; it repaints while the
// synchronous expansion runs, closes (and frees itself) when the expansion succeeds, and stays on
// screen after a failure until the program ends.
class TUNZIP : public QDialog, public ExpandProgressView {
 public:
  TUNZIP(ExpansionFolders folders, ExpansionConfigLoader load_configuration, Prompts& prompts,
         ExpansionDiagnostics diagnostics = {}, QWidget* parent = nullptr);
  ~TUNZIP() override;

  // Runs the expansion stage. Success closes the dialog; a failure asks the application to end
  // (with exit code 1) once control is back in its message loop. Returns ExpandFailed.
  bool ExpandDistribution();
  void FormShow();

  // Progress view for the stage.
  void SetProgressBar1Max(int max) override;
  void SetProgressBar1Position(int position) override;
  void ProcessMessages() override;

  // Called after each step of the progress, for whoever wants to watch the dialog during a run
  // (the screenshots).
  std::function<void(TUNZIP&)> OnProgress;

  QLabel* Label1;
  QProgressBar* ProgressBar1;
  DistributionExpansion& Stage() { return *stage_; }

 protected:
  void showEvent(QShowEvent* event) override;
  // Without a close box there is no way out of the dialog while it works: Escape and a window
  // manager's close do nothing until the expansion has succeeded.
  void reject() override;

 private:
  bool finished_ = false;
  std::unique_ptr<DistributionExpansion> stage_;
};

// The wizard's show handler in install mode: creates the dialog over screen, shows it and runs the
// expansion with the setup state's folders, loading the configuration through the screen.
// Returns ExpandFailed (also stored in the setup state). Reasons of a failure go to diagnostics;
// on_progress, when set, watches the dialog after every step.
bool RunExpansionDialog(TDisplayScreen& screen, ExpansionDiagnostics diagnostics,
                        std::function<void(TUNZIP&)> on_progress = {});

}  // namespace tavora
