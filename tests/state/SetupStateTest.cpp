/*
 * Tests the token-cutting routines against a table of cases and checks how InitSetupState fills
 * the shared Global state in install and uninstall mode. Each case runs CutFirstToken and then
 * CutLastToken on its own fresh copy of the text. The fixture resets Global after every test, so
 * no test inherits another's folders or mode.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Files.h"
#include "state/Global.h"
#include "state/Routines.h"
#include "support/TempRoot.h"

namespace tavora {
namespace {

TEST(Routines, CutFirstAndLastToken) {
  // One row per input: the token and remainder after cutting from the front, then after cutting
  // from the back. For example "x," with ',' gives "x" and "" from the front, and "" and "x" from
  // the back.
  struct Case {
    const char* text;
    char delimiter;
    const char* first;
    const char* first_rest;
    const char* last;
    const char* last_rest;
  } cases[] = {
      {"a,b,c", ',', "a", "b,c", "c", "a,b"},
      {"abc", ',', "abc", "", "abc", ""},
      {",x", ',', "", "x", "x", ""},
      {"x,", ',', "x", "", "", "x"},
      {"", ',', "", "", "", ""},
      {"Installation Directory\tsub,dir\ta.txt", '\t', "Installation Directory", "sub,dir\ta.txt", "a.txt",
       "Installation Directory\tsub,dir"},
  };
  for (const auto& c : cases) {
    // The token starts as "old", so a case that expects "" shows the call overwrites it rather
    // than leaving it alone.
    std::string text = c.text, token = "old";
    CutFirstToken(text, c.delimiter, token);
    EXPECT_EQ(token, c.first) << c.text;
    EXPECT_EQ(text, c.first_rest) << c.text;
    // The first cut consumed text, so it is restored before the second cut.
    text = c.text;
    CutLastToken(text, c.delimiter, token);
    EXPECT_EQ(token, c.last) << c.text;
    EXPECT_EQ(text, c.last_rest) << c.text;
  }
}

class SetupStateTest : public test::TempRootTest {
 protected:
  void TearDown() override {
    // Global is process-wide, so without this reset the next test would start with this test's
    // mode and folders.
    Global = SetupState{};
    TempRootTest::TearDown();
  }
};

TEST_F(SetupStateTest, InitialisesFoldersByMode) {
  ForceDirectories("C:\\SETUP");
  ASSERT_TRUE(SetCurrentDir("C:\\SETUP"));
  // This stale entry shows that InitSetupState empties InstallFiles.
  Global.InstallFiles = {"left over"};
  Global.UninstallMode = false;
  InitSetupState();
  EXPECT_EQ(Global.SourceDir, "C:\\SETUP\\");
  // The folder suffix is matched by digit ranges, not by one fixed name.
  EXPECT_THAT(Global.WorkDir,
              ::testing::MatchesRegex("C:\\\\WINDOWS\\\\Temp\\\\tavora_[0-2][0-9][0-5][0-9][0-6][0-9]\\\\"));
  EXPECT_EQ(Global.SegTempDir, "C:\\WINDOWS\\Temp\\");
  EXPECT_TRUE(Global.InstallFiles.empty());
  EXPECT_FALSE(DirectoryExists(Global.WorkDir));  // nothing is created yet

  ASSERT_TRUE(SetCurrentDir("C:\\"));
  // In uninstall mode SegTempDir follows SourceDir instead of the Windows temp folder.
  Global.UninstallMode = true;
  InitSetupState();
  EXPECT_EQ(Global.SourceDir, "C:\\");  // a drive root keeps its single backslash
  EXPECT_EQ(Global.SegTempDir, Global.SourceDir);
  EXPECT_EQ(GetWindowsDir(), "C:\\WINDOWS");
  EXPECT_EQ(WindowsRoot(), "C:\\");
}

}  // namespace
}  // namespace tavora
