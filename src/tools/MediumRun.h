#pragma once
#include <optional>
#include <string>

#include "engine/InstallRun.h"
#include "engine/SetupSession.h"
#include "tools/AnsweringPrompts.h"
#include "tools/ConsoleViews.h"
#include "tools/DistPaths.h"
#include "tools/TerminalPrompts.h"

namespace tavora::tools {

// One setup session on a medium without a screen: the same session, expansion stage,
// installation run and finish actions as the wizard, with the console's views and prompts.
// The session runs in a state record of its own whose work folders are this process's own, so
// that runs started at the same moment never share them. The expanded work folder goes with
// the run unless kept.
class MediumRun {
 public:
  struct Options {
    bool batch = false;
    std::optional<PromptAnswer> answer;
    bool keep_partial = false;
    bool keep_work = false;
    bool no_launch_apps = false;
  };
  MediumRun(const std::string& medium_folder, const Options& options, ConsoleProgress& progress);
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
  const std::string& WorkDir() const { return state_.WorkDir; }

 private:
  Options options_;
  ConsoleProgress& progress_;
  SetupState state_;
  SetupSession session_{state_};
  ConsoleViews views_;
  TerminalPrompts terminal_;
  AnsweringPrompts prompts_;
  ScratchFolder seg_temp_;
  std::string failure_;
  std::optional<InstallOutcome> outcome_;
};

}  // namespace tavora::tools
