#include <gmock/gmock.h>

#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "support/TempRoot.h"

namespace tavora {
namespace {

constexpr const char* kShellFoldersKey =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

class ShellFoldersTest : public test::TempRootTest {};

// A fresh environment has the per-user shell folders in the Windows folder, and the folders
// themselves, so links land where Windows puts them.
TEST_F(ShellFoldersTest, FreshEnvironmentHasTheShellFolders) {
  TRegistry reg(Hive::CurrentUser);
  ASSERT_TRUE(reg.OpenKey(kShellFoldersKey, false));
  struct Case {
    const char* value;
    const char* folder;
  };
  for (const Case& c :
       {Case{"Desktop", "C:\\WINDOWS\\Desktop"}, Case{"Programs", "C:\\WINDOWS\\Start Menu\\Programs"},
        Case{"Start Menu", "C:\\WINDOWS\\Start Menu"},
        Case{"Startup", "C:\\WINDOWS\\Start Menu\\Programs\\StartUp"},
        Case{"AppData", "C:\\WINDOWS\\Application Data"}, Case{"Fonts", "C:\\WINDOWS\\Fonts"},
        Case{"Personal", "C:\\WINDOWS\\Personal"}}) {
    EXPECT_EQ(reg.ReadString(c.value), c.folder);
    EXPECT_TRUE(DirectoryExists(c.folder)) << c.folder;
  }
  EXPECT_TRUE(DirectoryExists("C:\\WINDOWS\\Application Data\\Microsoft\\Internet Explorer\\Quick Launch"));
}

// Values the user changed, or removed, stay so when the environment is used again.
TEST_F(ShellFoldersTest, AnExistingEnvironmentKeepsItsValues) {
  TRegistry reg(Hive::CurrentUser);
  ASSERT_TRUE(reg.OpenKey(kShellFoldersKey, false));
  reg.WriteString("Desktop", "D:\\Elsewhere");
  reg.DeleteValue("Programs");
  Environment::Use(Root());
  TRegistry again(Hive::CurrentUser);
  ASSERT_TRUE(again.OpenKey(kShellFoldersKey, false));
  EXPECT_EQ(again.ReadString("Desktop"), "D:\\Elsewhere");
  EXPECT_FALSE(again.ValueExists("Programs"));
}

}  // namespace
}  // namespace tavora
