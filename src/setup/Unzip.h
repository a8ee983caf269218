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

class SetupSession;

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
  // (with exit code 1) once control is back in its message loop. True when the medium was expanded.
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

// The expansion stage of a setup session with this dialog: creates it over parent, shows it and
// runs the expansion with the session's folders and prompts, loading the configuration through
// the session. Returns false when the expansion failed (the session's stage result). Reasons of
// a failure go to diagnostics; on_progress, when set, watches the dialog after every step.
bool RunExpansionDialog(SetupSession& session, QWidget* parent, ExpansionDiagnostics diagnostics,
                        std::function<void(TUNZIP&)> on_progress = {});

}  // namespace tavora
