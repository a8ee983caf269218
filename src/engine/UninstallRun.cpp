#include "engine/UninstallRun.h"

#include <ctime>
#include <iostream>

#include "engine/Ownership.h"
#include "engine/SetupSession.h"
#include "engine/UninstallLog.h"
#include "engine/UninstallRegistration.h"
#include "engine/UninstallerPageView.h"
#include "platform/Files.h"
#include "platform/HiveStore.h"
#include "platform/PlatformError.h"
#include "platform/ProfileFile.h"
#include "platform/Prompts.h"
#include "platform/Stream.h"

namespace tavora {

namespace {

// The page as the walk sees it: each step lights its lamp and makes its caption bold.
class PageProgress : public RemovalProgress {
 public:
  explicit PageProgress(UninstallerPageView& view) : view_(view) {}
  void StepStarted(int step) override {
    if (step == 1) return;  // lit before the log is read
    for (int shape = 4; shape <= 7; ++shape) view_.SetShapeColor(shape, shape == step + 3 ? clLime : clRed);
    view_.SetStartBold(step - 1, false);
    view_.SetStartBold(step, true);
  }
  void Status(const std::string& text) override { view_.SetStatusCaption(text); }
  void Advance() override { view_.StepProgressBar2(); }
  void ProcessMessages() override { view_.ProcessMessages(); }

 private:
  UninstallerPageView& view_;
};

}  // namespace

RemovalReport UninstallFromLog(const std::string& uninstall_dir, const std::string& uninstall_title,
                               UninstallerPageView& view, Prompts& prompts, std::ostream& errors) {
  view.SetShapeColor(4, clLime);
  for (int shape = 5; shape <= 7; ++shape) view.SetShapeColor(shape, clRed);
  view.SetStartBold(1, true);
  view.ProcessMessages();
  view.SetRemoveEnabled(false);

  const std::string log_file = uninstall_dir + kUninstallLogName;
  UninstallLogContents log;
  try {
    log = ReadUninstallLog(log_file);
  } catch (const PlatformError&) {
    // A log that cannot be read is no log: nothing is touched.
  }
  PageProgress progress(view);
  // The registry keys and INI entries the walk removes, and the registration, change each hive
  // and INI file once.
  RegistryBatch registry_batch;
  ProfileBatch profile_batch;
  LoggedRemoval removal(OptionsForLog(log_file, uninstall_title), &prompts, &progress);
  if (log.Files.empty()) {
    view.SetStatusCaption("Unable to Find uninstall.cfg!!");
    view.ProcessMessages();
    removal.Report().Problems.push_back("no uninstall information: " + log_file +
                                        " lists no files, so nothing was removed");
  } else {
    // Once per "Files" key in each of the first two steps: the bar ends full.
    view.SetProgressBar2Range(0, 2 * static_cast<int>(log.Files.size()));
    removal.RemoveItems(log);
  }
  // The registration goes before the log: an uninstall stopped in between is run again from the
  // folder that still holds the log; the log goes last of all (Finish). A registration that
  // stays is left behind like a file that stays: listed, never silent.
  std::string why;
  if (!DeleteUninstallRegistration(uninstall_title, &why))
    removal.Report().NotRemoved.push_back("HKEY_LOCAL_MACHINE\\" + UninstallKeyPath(uninstall_title) + " (" +
                                          why + ")");
  try {
    profile_batch.Commit();
    registry_batch.Commit();
  } catch (const PlatformError& e) {
    removal.Report().Problems.push_back(std::string("registry or INI changes not saved: ") + e.what());
  }
  if (!log.Files.empty()) removal.Finish();
  RemovalReport report = std::move(removal.Report());
  const std::vector<std::string> left = LeftBehind(report);
  view.SetRemoveCaption("Close");
  view.SetRemoveEnabled(true);
  view.SetTextInfo2Caption(left.empty() ? "All Files,Folders and Icons Removed"
                                        : "Some Files or Folders were not Removed");
  view.ProcessMessages();
  if (!left.empty()) {
    std::string text = uninstall_title + ": left behind\n";
    for (const std::string& line : left) {
      errors << line << "\n";
      text += line + "\n";
    }
    errors.flush();
    AppendUninstallLog(uninstall_title, left);
    prompts.Message(kLeftBehindPrompt, text + "\nThis list is in " + UninstallLogPath());
  }
  view.CloseScreen();
  return report;
}

void RunUninstall(SetupSession& session) {
  const RemovalReport report = UninstallFromLog(session.UninstallDir(), session.UninstallTitle(),
                                                *session.Views().Uninstaller, session.Questions(), std::cerr);
  session.SetExitStatus(LeftBehind(report).empty() ? SetupExit::Done : SetupExit::Problems);
}

std::vector<std::string> LeftBehind(const RemovalReport& report) {
  std::vector<std::string> lines;
  for (const RemovalLine& kept : report.Kept) lines.push_back("kept: " + kept.Path + " -> " + kept.Target);
  for (const std::string& path : report.NotRemoved) lines.push_back("not removed: " + path);
  for (const std::string& problem : report.Problems) lines.push_back(problem);
  return lines;
}

std::string UninstallLogPath() {
  return GetWindowsDirectory() + "\\Temp\\uninstall.log";
}

void AppendUninstallLog(const std::string& title, const std::vector<std::string>& lines) {
  const std::time_t now = std::time(nullptr);
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  std::string text = std::string("[") + stamp + "] " + title + "\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  try {
    const std::string path = UninstallLogPath();
    // A link planted at its name would lead the lines into another file.
    if (ReachedThroughLink(path)) return;
    TFileStream out(path, FileExists(path) ? fmOpenReadWrite : fmCreate);
    out.Seek(0, SeekOrigin::End);
    out.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
  } catch (const PlatformError&) {
  }
}

}  // namespace tavora
