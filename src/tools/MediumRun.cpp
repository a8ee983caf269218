#include "tools/MediumRun.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "engine/Expansion.h"
#include "engine/FinishActions.h"
#include "engine/InstallStages.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/ScopeExit.h"
#include "platform/StaleFiles.h"
#include "platform/UniqueFd.h"
#include "platform/WinPath.h"
#include "platform/WinReboot.h"

namespace fs = std::filesystem;

namespace tavora::tools {

namespace {
constexpr const char* kWorkPrefix = "tavora_";
}

MediumRun::MediumRun(const MediumArgs& medium, const Options& options, ConsoleProgress& progress)
    : options_(options),
      progress_(progress),
      views_(progress),
      terminal_(options.batch),
      prompts_(terminal_, options.answer, options.keep_partial) {
  terminal_.SetBeforeAsking([this] { progress_.Finish(); });
  const std::string medium_folder = medium.folder.empty() ? source_.WinPath() : medium.folder;
  if (!SetCurrentDir(medium_folder))
    throw std::runtime_error("Cannot open the medium folder " + medium_folder);
  // The wizard names its work folder after the time of day; two runs in the same second would
  // expand into one folder. This process's id keeps them apart, and the reader's temporary
  // archives go to a folder of this run instead of the shared Temp folder. The id comes first
  // (tavora_PID-TIME), as in every temporary name of ours, so that the folder of a run killed
  // outright is known for stale by the next run, which removes it.
  session_.Initialise(
      false, {}, {std::string(kWorkPrefix) + std::to_string(::getpid()) + "-", seg_temp_.WinPath() + "\\"});
  try {
    RemoveStaleOwnFiles(Environment::Current().HostPath(
                            winpath::FolderPart(state_.WorkDir.substr(0, state_.WorkDir.size() - 1))),
                        kWorkPrefix);
  } catch (const PlatformError&) {
    // No Temp folder yet: nothing stale in it.
  }
  session_.Attach(views_.Views(prompts_));

  session_.ExpandDistribution = [this, volumes = medium.volumes](SetupSession& s) {
    progress_.Phase("Expanding the medium");
    DistributionExpansion stage(ExpansionFoldersOf(s), ConfigurationLoaderOf(s), views_, s.Questions(),
                                [this](const std::string& reason) { failure_ = reason; });
    stage.SetVolumes(volumes);
    stage.Medium.Jobs = options_.jobs ? options_.jobs : DefaultJobs();
    // A medium packed without a setup program gets the one built with tavora, as pack would
    // have copied it; the run says so.
    if (const fs::path setup = SetupProgramBesideTavora(); !setup.empty())
      stage.SetupProgram = WinPathOfHostArg(setup);
    stage.OnNote = [this](const std::string& note) {
      notes_.push_back(note);
      progress_.Note(note);
    };
    const bool failed = !stage.ExpandDistribution();
    if (failed && failure_.empty()) failure_ = "Error Expanding Files!!";
    return !failed;
  };
  InstallStageOptions stages;
  stages.Observer.Outcome = [this](const InstallOutcome& outcome) {
    outcome_ = outcome;
    views_.interruptible = false;  // an undo runs to its end
  };
  stages.Observer.Refused = [this](const std::string& why) { refusal_ = why; };
  stages.Observer.UndoFailed = [this](const std::string& why) { undo_failure_ = why; };
  stages.Observer.Launched = [this](const std::vector<LaunchResult>& launched) { launched_ = launched; };
  // The finish actions as the wizard's, but the programs of [Launch Applications] (and the
  // Finished page's "Launch Application") are the medium's programs: they run only on request,
  // and each is named before it runs. The work folder is kept on request.
  stages.LaunchApps = options_.launch_apps;
  stages.Jobs = options_.jobs;
  stages.Finish.RemoveWorkDir = !options_.keep_work;
  stages.Finish.Announce = [this](const std::string& command) { progress_.Note("Running " + command); };
  // What the programs print goes where the progress goes: standard output is the result's (one
  // JSON document with --json).
  stages.AroundFinish = [](const std::function<void()>& finish) {
    std::cout.flush();
    std::fflush(stdout);
    const UniqueFd saved_stdout(::dup(STDOUT_FILENO));
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    const auto restore = ScopeExit([&saved_stdout] {
      std::fflush(stdout);
      if (saved_stdout.get() >= 0) ::dup2(saved_stdout.get(), STDOUT_FILENO);
    });
    finish();
  };
  AttachInstallStages(session_, stages);
  views_.interruptible = true;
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
