// The setup program as a user starts it: its help, its version, and a start without a display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ToolRunner.h"

namespace tavora::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(SetupProgramTest, HelpNamesEveryExitStatus) {
  const ToolResult help = RunProgram("/usr/bin/env", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                                                      "QT_QPA_PLATFORM", TAVORA_SETUP, "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_THAT(help.out,
              HasSubstr("Usage: setup [--answers FILE] [--record FILE] [--no-menu-entries] [TITLE...]"));
  for (const char* status :
       {"  0   done", "  1   failed", "  2   cancelled or declined by the user", "  3   done with problems"})
    EXPECT_THAT(help.out, HasSubstr(status));
  const ToolResult version = RunProgram(TAVORA_SETUP, {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_THAT(version.out, HasSubstr("setup (Tavora Setup) "));
  // Among other words, --help is a title: setup goes on to the display.
  const ToolResult title = RunProgram("/usr/bin/env", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                                                       "QT_QPA_PLATFORM", TAVORA_SETUP, "--help", "me"});
  EXPECT_EQ(title.exit_code, 1);
  EXPECT_THAT(title.out, Not(HasSubstr("Usage:")));
}

// Without a display the advice is the way without a screen, not a virtual display on which a
// wizard can be neither seen nor clicked.
TEST(SetupProgramTest, WithoutADisplayItPointsToTavoraInstall) {
  const ToolResult run = RunProgram(
      "/usr/bin/env", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", TAVORA_SETUP});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_THAT(run.err, HasSubstr("setup: needs a graphical display"));
  EXPECT_THAT(run.err, HasSubstr("tavora install DIST --accept-license"));
  EXPECT_THAT(run.err, Not(HasSubstr("xvfb-run")));
  EXPECT_THAT(run.err, Not(HasSubstr("offscreen")));
}

}  // namespace
}  // namespace tavora::test
