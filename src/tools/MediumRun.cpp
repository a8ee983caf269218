#include "tools/MediumRun.h"

#include <unistd.h>

#include <filesystem>

#include "engine/Expansion.h"
#include "engine/FinishActions.h"
#include "engine/InstallStages.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/WinReboot.h"

namespace fs = std::filesystem;

namespace tavora::tools {

MediumRun::MediumRun(const std::string& medium_folder, const Options& options, ConsoleProgress& progress)
    : options_(options),
      progress_(progress),
      views_(progress),
      terminal_(options.batch),
      prompts_(terminal_, options.answer, options.keep_partial) {
  if (!SetCurrentDir(medium_folder))
    throw std::runtime_error("Cannot open the medium folder " + medium_folder);
  session_.Initialise(false);
  // The wizard names its work folder after the time of day; two runs in the same second would
  // expand into one folder. This process's id keeps them apart, and the reader's temporary
  // archives go to a folder of this run instead of the shared Temp folder.
  const std::string& wizard_work = state_.WorkDir;  // ends in a backslash
  state_.WorkDir = wizard_work.substr(0, wizard_work.size() - 1) + "_" + std::to_string(::getpid()) + "\\";
  state_.SegTempDir = seg_temp_.WinPath() + "\\";
  session_.Attach(views_.Views(prompts_));

  session_.ExpandDistribution = [this](SetupSession& s) {
    progress_.Phase("Expanding the medium");
    auto load = [&s](const std::string& dir) {
      s.LoadConfiguration(dir);
      return s.State().InstallFiles.size();
    };
    DistributionExpansion stage({s.State().SourceDir, s.State().WorkDir, s.State().SegTempDir}, load, views_,
                                s.Questions(), [this](const std::string& reason) { failure_ = reason; });
    const bool failed = stage.ExpandDistribution();
    if (failed && failure_.empty()) failure_ = "Error Expanding Files!!";
    return !failed;
  };
  StageObserver observer;
  observer.Outcome = [this](const InstallOutcome& outcome) { outcome_ = outcome; };
  AttachInstallStages(session_, observer);
  // The finish actions as the wizard's, with the programs of [Launch Applications] left out
  // on request and the work folder kept on request.
  session_.FinishActions = [this](SetupSession& s) {
    TWinReboot reboot;
    FinishOptions finish;
    finish.RemoveWorkDir = !options_.keep_work;
    Finished1Click(options_.no_launch_apps ? StringList{} : s.State().LaunchApps, s.State().WorkDir, views_,
                   reboot, finish);
    s.ScreenClosing();
  };
}

MediumRun::~MediumRun() {
  progress_.Finish();
  if (options_.keep_work) return;
  // A run that ended before the finish actions (a refused licence, a failed expansion or
  // installation) leaves its work folder too.
  try {
    std::error_code ec;
    fs::remove_all(Environment::Current().HostPath(state_.WorkDir), ec);
  } catch (...) {
  }
}

bool MediumRun::Open() {
  session_.Show();
  return !state_.ExpandFailed;
}

}  // namespace tavora::tools
