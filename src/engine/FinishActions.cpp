#include "engine/FinishActions.h"

#include "engine/FileRoutines.h"
#include "engine/FinishedPageView.h"
#include "platform/Files.h"
#include "platform/WinReboot.h"
#include "state/Routines.h"

namespace tavora {

namespace {
constexpr int kShowNormal = 5;  // SW_SHOW
}

void Finished1Click(const StringList& launch_apps, const std::string& work_dir, FinishedPageView& view,
                    TWinReboot& reboot) {
  if (!launch_apps.empty()) {
    view.SetRxLabel2Caption("Launching External Applications");
    view.ProcessMessages();
  }
  // One after the other: each is waited for; one that cannot start is passed over.
  for (const std::string& app : launch_apps) RunAndWait(work_dir + app, kShowNormal);

  view.SetRxLabel2Caption("Removing Up Tempoary Files");
  view.ProcessMessages();
  DeleteMatchingFiles(work_dir, "*.*");
  RemoveDir(work_dir);  // stays when anything is left in it

  if (view.LaunchItOptionChecked()) {
    const std::string program = view.LaunchItCaption();
    OpenWithShell(NamePart(program), "", FolderPart(program), kShowNormal);
  } else if (view.RebootChecked()) {
    reboot.ExitWindowsWithFlags(kEwxReboot);
  }

  view.SetRxLabel2Caption("Install Completed");
  view.ProcessMessages();
  view.CloseScreen();
}

}  // namespace tavora
