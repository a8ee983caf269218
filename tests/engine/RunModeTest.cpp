/*
 * Checks how the program chooses between install and uninstall mode and which folder it starts
 * from. Arguments are joined into a title that is looked up under the uninstall registry key; the
 * folder of its UninstallString becomes current, while an unknown title, a missing folder or an
 * empty string leaves the current folder. Without arguments, an uninstaller.cfg in the start
 * folder alone selects uninstall mode. Register writes the UninstallString under the local machine
 * hive.
 */
#include <gtest/gtest.h>

#include "engine/RunMode.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

class RunModeTest : public TempRootTest {
 protected:
  void Register(const std::string& title, const std::string& uninstall_string) {
    TRegistry registry(Hive::LocalMachine);
    ASSERT_TRUE(registry.OpenKey(std::string(kUninstallKeyPrefix) + title, true));
    registry.WriteString("UninstallString", uninstall_string);
  }
};

TEST_F(RunModeTest, ArgumentsNameTheRegistrationAndItsFolderBecomesCurrent) {
  ForceDirectories("C:\\Apps\\Two Words");
  // The UninstallString is the program's path followed by the title.
  Register("Two Words", "C:\\Apps\\Two Words\\setup.exe Two Words");
  // Two arguments or one quoted argument give the same title.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"Two", "Words"}, std::vector<std::string>{"Two Words"}}) {
    ASSERT_TRUE(SetCurrentDir("C:\\"));
    ChangeToUninstallFolder(arguments);
    EXPECT_EQ(GetCurrentDir(), "C:\\Apps\\Two Words");
    // A title in the arguments means uninstall mode whether or not it is registered.
    EXPECT_TRUE(ChooseUninstallMode(arguments, GetCurrentDir()));
  }
}

TEST_F(RunModeTest, MissingRegistrationOrFolderLeavesTheCurrentFolder) {
  Register("Moved", "C:\\Gone\\setup.exe Moved");
  Register("Empty", "");
  for (const char* title : {"Unknown", "Moved", "Empty"}) {
    ChangeToUninstallFolder({title});
    EXPECT_EQ(GetCurrentDir(), "C:\\") << title;
    EXPECT_TRUE(ChooseUninstallMode({title}, GetCurrentDir())) << title;
  }
  EXPECT_EQ(RegisteredUninstallFolder("Unknown"), "");
  // The folder part is returned with its backslash even when that folder does not exist.
  EXPECT_EQ(RegisteredUninstallFolder("Moved"), "C:\\Gone\\");
}

TEST_F(RunModeTest, UninstallLogInTheStartFolderSelectsUninstallMode) {
  EXPECT_FALSE(ChooseUninstallMode({}, "C:\\"));
  WriteFile("C:\\uninstaller.cfg", "[Name]\r\nTitle=X\r\n");
  EXPECT_TRUE(ChooseUninstallMode({}, "C:\\"));  // a drive root keeps its backslash
  ForceDirectories("C:\\Apps");
  EXPECT_FALSE(ChooseUninstallMode({}, "C:\\Apps"));
  // Without arguments the registry is not consulted and the folder stays.
  ChangeToUninstallFolder({});
  EXPECT_EQ(GetCurrentDir(), "C:\\");
}

TEST(ApplicationTitleTest, TitlesOfTheTwoModes) {
  EXPECT_STREQ(ApplicationTitle(false), "Tavora");
  EXPECT_STREQ(ApplicationTitle(true), "Tavora - Uninstaller");
  // Arguments are joined with single spaces; no arguments give an empty string.
  EXPECT_EQ(JoinArguments({"A", "B C", "D"}), "A B C D");
  EXPECT_EQ(JoinArguments({}), "");
}

}  // namespace
}  // namespace tavora::test
