#pragma once
#include <optional>
#include <string>

#include "engine/FinishActions.h"
#include "engine/InstallRun.h"
#include "engine/SetupSession.h"
#include "platform/Interrupt.h"
#include "tools/AnsweringPrompts.h"
#include "tools/ConsoleViews.h"
#include "tools/DistPaths.h"
#include "tools/MediumArgs.h"
#include "tools/TerminalPrompts.h"

namespace tavora::tools {

// One setup session on a medium without a screen: the same session, expansion stage,
// installation run and finish actions as the wizard, with the console's views and prompts.
// The session runs in a state record of its own whose work folders are this process's own, so
// that runs started at the same moment never share them. The expanded work folder goes with
// the run unless kept, and work folders of runs that were killed outright go at the next run.
// Ctrl-C, SIGTERM and SIGHUP during the expansion or the installation run end it as a failure
// does (the run is undone unless keep_partial).
class MediumRun {
 public:
  struct Options {
    bool batch = false;
    std::optional<PromptAnswer> answer;
    bool keep_partial = false;
    bool keep_work = false;
    bool launch_apps = false;  // run [Launch Applications] and "Launch Application"
    unsigned jobs = 0;         // archives expanded and files copied at once; 0: one per core
  };
  MediumRun(const MediumArgs& medium, const Options& options, ConsoleProgress& progress);
  ~MediumRun();
  MediumRun(const MediumRun&) = delete;
  MediumRun& operator=(const MediumRun&) = delete;

  // Expands the medium and opens the first page; false when the expansion failed
  // (ExpansionFailure says why).
  bool Open();
  const std::string& ExpansionFailure() const { return failure_; }

  SetupSession& Session() { return session_; }
  ConsoleViews& Views() { return views_; }
  AnsweringPrompts& Questions() { return prompts_; }
  const std::optional<InstallOutcome>& Outcome() const { return outcome_; }
  // Why the installation run was refused before it changed anything; empty when it was not.
  const std::string& Refusal() const { return refusal_; }
  // Why undoing a stopped run failed; empty when it did not.
  const std::string& UndoFailure() const { return undo_failure_; }
  // The programs the finish actions started.
  const std::vector<LaunchResult>& Launched() const { return launched_; }
  const std::string& WorkDir() const { return state_.WorkDir; }
  // What the run says beside its progress (a medium without setup.exe).
  const std::vector<std::string>& Notes() const { return notes_; }

 private:
  // First: it outlives everything the run removes on the way out.
  InterruptCheckpoint checkpoint_;
  Options options_;
  ConsoleProgress& progress_;
  SetupState state_;
  SetupSession session_{state_};
  ConsoleViews views_;
  TerminalPrompts terminal_;
  AnsweringPrompts prompts_;
  ScratchFolder seg_temp_;
  // The session's SourceDir when the medium is no folder (an image, a zip): an empty folder,
  // so that nothing beside the image is taken for the medium's.
  ScratchFolder source_;
  std::string failure_;
  std::optional<InstallOutcome> outcome_;
  std::string refusal_;
  std::string undo_failure_;
  std::vector<LaunchResult> launched_;
  std::vector<std::string> notes_;
};

}  // namespace tavora::tools
