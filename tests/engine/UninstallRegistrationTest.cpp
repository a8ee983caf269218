#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/RunMode.h"
#include "engine/UninstallLog.h"
#include "engine/UninstallRegistration.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "support/RecordingInstallView.h"
#include "support/TempRoot.h"

namespace tavora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class UninstallRegistrationTest : public test::TempRootTest {
 protected:
  static std::string Value(const std::string& title, const std::string& name) {
    TRegistry reg(Hive::LocalMachine);
    if (!reg.OpenKeyReadOnly(std::string("\\").append(UninstallKeyPath(title)))) return "<no key>";
    return reg.ReadStringValue(name).value_or("<no value>");
  }
  static std::vector<std::string> Registered() {
    TRegistry reg(Hive::LocalMachine);
    reg.OpenKeyReadOnly("\\Software\\Microsoft\\Windows\\currentversion\\uninstall");
    return reg.GetKeyNames();
  }
};

TEST_F(UninstallRegistrationTest, TwoInstallsOfOneTitleShareTheKeyAndTheLaterWins) {
  test::RecordingInstallView view;
  RegisterUninstaller("C:\\Apps\\Tool\\", "Tool 1.0", view);
  EXPECT_THAT(view.events, ElementsAre("Label2=Creating Uninstaller", "messages"));
  EXPECT_EQ(Value("Tool 1.0", "DisplayName"), "Tool 1.0");
  EXPECT_EQ(Value("Tool 1.0", "UninstallString"), "C:\\Apps\\Tool\\setup.exe Tool 1.0");

  RegisterUninstaller("D:\\Other Place\\", "Tool 1.0", view);
  EXPECT_THAT(Registered(), ElementsAre("Tool 1.0"));
  EXPECT_EQ(Value("Tool 1.0", "UninstallString"), "D:\\Other Place\\setup.exe Tool 1.0");
  EXPECT_EQ(RegisteredUninstallFolder("Tool 1.0"), "D:\\Other Place\\");
}

TEST_F(UninstallRegistrationTest, ATitleKeepsTwoBlanksInARow) {
  ForceDirectories("C:\\Apps\\Tool");
  test::RecordingInstallView view;
  RegisterUninstaller("C:\\Apps\\Tool\\", "Tool  1.0", view);
  {
    UninstallLog log("C:\\Apps\\Tool\\uninstaller.cfg");
    log.WriteTitle("Tool  1.0");
  }
  EXPECT_THAT(Registered(), ElementsAre("Tool  1.0"));
  EXPECT_EQ(Value("Tool  1.0", "DisplayName"), "Tool  1.0");
  EXPECT_EQ(Value("Tool  1.0", "UninstallString"), "C:\\Apps\\Tool\\setup.exe Tool  1.0");
  EXPECT_EQ(ReadUninstallLog("C:\\Apps\\Tool\\uninstaller.cfg").Title, "Tool  1.0");
  // Windows splits the command line at blanks and the uninstaller joins the words with one.
  EXPECT_EQ(RegisteredUninstallFolder(JoinArguments({"Tool", "1.0"})), "");
}

// A damaged hive refuses every change, as a key without the rights to it does on Windows: the
// run goes on, and the caller is told, with the hive's message, that the key is not there.
TEST_F(UninstallRegistrationTest, AKeyThatCannotBeMadeOrDeletedIsReportedNotThrown) {
  const std::string hive = Environment::Current().HiveFile(Hive::LocalMachine).string();
  WriteFile("Z:" + hive, "not a hive\r\n");
  test::RecordingInstallView view;
  std::string made_why, deleted_why;
  EXPECT_FALSE(RegisterUninstaller("C:\\Apps\\Tool\\", "Tool 1.0", view, &made_why));
  EXPECT_THAT(view.events, ElementsAre("Label2=Creating Uninstaller", "messages"));
  EXPECT_FALSE(DeleteUninstallRegistration("Tool 1.0", &deleted_why));
  for (const std::string& why : {made_why, deleted_why}) EXPECT_THAT(why, HasSubstr(hive));
}

// An empty title would put the values on the uninstall key every program shares.
TEST_F(UninstallRegistrationTest, AnEmptyTitleIsNotRegistered) {
  test::RecordingInstallView view;
  RegisterUninstaller("C:\\Apps\\Tool\\", "", view);
  TRegistry reg(Hive::LocalMachine);
  EXPECT_FALSE(reg.KeyExists("\\Software\\Microsoft\\Windows\\currentversion\\uninstall"));
  EXPECT_EQ(RegisteredUninstallFolder(""), "");
}

// A title is data: whatever it holds, it registers one key directly below the uninstall key,
// a plain one under its own name, and the folder comes back from the UninstallString whatever
// separators the title holds.
TEST_F(UninstallRegistrationTest, EveryTitleIsOneKeyOfItsOwn) {
  const struct {
    const char* title;
    const char* key;
  } cases[] = {
      {"Tool 1.0", "Tool 1.0"},
      {"AC/DC Player 1.0", "AC/DC Player 1.0"},
      {"100% Tool", "100% Tool"},
      {"..", ".."},
      {"Tool: Deluxe", "Tool: Deluxe"},
      {"x\\y", "x%5Cy"},
      {"a\\..\\b", "a%5C..%5Cb"},
      {"\\", "%5C"},
      {"50%AB", "50%25AB"},  // would read as an escape: written as one
      {"Tab\there", "Tab%09here"},
      {"%5C", "%255C"},
  };
  std::vector<std::string> keys;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(UninstallKeyName(c.title), c.key);
    EXPECT_EQ(UninstallKeyTitle(c.key), c.title);
    test::RecordingInstallView view;
    RegisterUninstaller("C:\\Apps\\Tool\\", c.title, view);
    keys.push_back(c.key);
    EXPECT_THAT(Registered(), ::testing::UnorderedElementsAreArray(keys));
    EXPECT_EQ(Value(c.title, "DisplayName"), c.title);
    EXPECT_EQ(RegisteredUninstallFolder(c.title), "C:\\Apps\\Tool\\");
  }
  for (const auto& c : cases) DeleteUninstallRegistration(c.title);
  EXPECT_THAT(Registered(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace tavora
