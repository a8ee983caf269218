/*
 * Tests RunFinishActions, the final step of an installation. It runs each launch program from the
 * work folder in turn, updates the finished page's captions, acts on the user's choice (open the
 * program, restart or return), removes the work folder and closes the page. A recording page
 * stands in for the screen, and a recording launcher captures opens and restarts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/FinishActions.h"
#include "engine/FinishedPageView.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/WinReboot.h"
#include "support/RecordingPrompts.h"
#include "support/TempRoot.h"

namespace tavora {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kWork = "C:\\WINDOWS\\Temp\\tavora_120000\\";

enum class Choice { Reboot, Launch, Return };

// A finished page whose radio choice is fixed by choice and whose caption changes are stored in
// events, so the order of steps can be checked.
class RecordingFinishedPage : public FinishedPageView {
 public:
  Choice choice = Choice::Return;
  std::string launch_it = "C:\\Apps\\Tool\\tool.exe";
  std::vector<std::string> events;
  void SetRxLabel2Caption(const std::string& text) override { events.push_back(text); }
  void SetRxLabel3Caption(const std::string&) override {}
  void SetLaunchItCaption(const std::string& text) override { launch_it = text; }
  // Exactly one of the three choices reads as checked at a time.
  bool RebootChecked() const override { return choice == Choice::Reboot; }
  bool LaunchItOptionChecked() const override { return choice == Choice::Launch; }
  bool ReturnToWindowsChecked() const override { return choice == Choice::Return; }
  std::string LaunchItCaption() const override { return launch_it; }
  void ProcessMessages() override {}
  void CloseScreen() override { events.push_back("closed"); }
};

class FinishActionsTest : public test::TempRootTest {
 protected:
  // Each test starts with a work folder holding two files, which the run is expected to remove.
  void SetUp() override {
    TempRootTest::SetUp();
    ForceDirectories(kWork);
    WriteFile(std::string(kWork) + "setup.exe", "MZ");
    WriteFile(std::string(kWork) + "data.bin", "x");
  }
};

TEST_F(FinishActionsTest, RunsTheLaunchProgramsOneAfterTheOtherThenRemovesTheWorkFolder) {
  // The first takes a while; the second sees whether it had finished.
  const std::string trace = (Root() / "trace").string();
  // The first script sleeps 0.3 s, so if the second started before the first had finished,
  // "second" would come first in the trace.
  WriteFile(std::string(kWork) + "first.exe", "#!/bin/sh\nsleep 0.3\necho first >> '" + trace + "'\n");
  WriteFile(std::string(kWork) + "second.exe", "#!/bin/sh\necho second >> '" + trace + "'\n");
  RecordingFinishedPage page;
  TWinReboot reboot;
  FinishOptions options;
  std::vector<std::string> announced;
  options.Announce = [&announced](const std::string& command) { announced.push_back(command); };
  const std::vector<LaunchResult> launched =
      RunFinishActions({"first.exe", "missing.exe", "second.exe"}, kWork, page, reboot, options);
  // The trace is on the host, so it is read through Z:, which maps host paths.
  EXPECT_EQ(ReadFile("Z:" + trace), "first\nsecond\n");
  // Each named before it runs; the one that could not start is told apart.
  const std::string work = kWork;
  EXPECT_THAT(announced, ElementsAre(work + "first.exe", work + "missing.exe", work + "second.exe"));
  std::vector<int> codes;
  for (const LaunchResult& run : launched) codes.push_back(run.ExitCode);
  // -1 marks missing.exe, which could not start; the other two exit with 0.
  EXPECT_THAT(codes, ElementsAre(0, -1, 0));
  // The caption text is compared exactly as the code emits it.
  EXPECT_THAT(page.events, ElementsAre("Launching External Applications", "Removing Up Tempoary Files",
                                       "Install Completed", "closed"));
  // After the run, the work folder is gone entirely.
  EXPECT_FALSE(DirectoryExists(kWork));
}

TEST_F(FinishActionsTest, TheUsersChoiceOpensTheProgramRestartsOrDoesNothing) {
  struct Case {
    Choice choice;
    std::vector<std::string> opens;
    int restarts;
  } cases[] = {
      {Choice::Launch, {"tool.exe||C:\\Apps\\Tool\\"}, 0},
      {Choice::Reboot, {}, 1},
      {Choice::Return, {}, 0},
  };
  for (const Case& c : cases) {
    // The previous iteration's run removed the work folder, so it is made again.
    ForceDirectories(kWork);
    test::RecordingLauncher launcher;
    SetProcessLauncher(&launcher);
    RecordingFinishedPage page;
    page.choice = c.choice;
    TWinReboot reboot;
    RunFinishActions({}, kWork, page, reboot);
    // Reset before checking so that later code never reaches this iteration's launcher.
    SetProcessLauncher(nullptr);
    EXPECT_EQ(launcher.opens, c.opens);
    EXPECT_EQ(launcher.restarts, c.restarts);
    EXPECT_THAT(launcher.runs, IsEmpty());
    // No launch programs: straight to removing the work folder.
    EXPECT_THAT(page.events, ElementsAre("Removing Up Tempoary Files", "Install Completed", "closed"));
  }
}

// A read-only file cannot be deleted, so the work folder must stay, while the removable files
// still go and the page still closes.
TEST_F(FinishActionsTest, AWorkFolderWithAFileThatCannotGoStaysWithIt) {
  WriteFile(std::string(kWork) + "locked.txt", "x");
  ASSERT_TRUE(SetFileAttributes(std::string(kWork) + "locked.txt", faReadOnly));
  ForceDirectories(std::string(kWork) + "Sub");
  RecordingFinishedPage page;
  TWinReboot reboot;
  RunFinishActions({}, kWork, page, reboot);
  EXPECT_TRUE(FileExists(std::string(kWork) + "locked.txt"));
  EXPECT_FALSE(FileExists(std::string(kWork) + "data.bin"));
  EXPECT_TRUE(DirectoryExists(kWork));
  EXPECT_EQ(page.events.back(), "closed");
}

}  // namespace
}  // namespace tavora
