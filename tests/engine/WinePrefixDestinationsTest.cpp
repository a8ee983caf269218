// Destinations in a Wine prefix (made by the test, no Wine needed): every dosdevices drive but
// c: is the host's, so a medium reaches one only inside the folder the user chose there, and
// the prefix's Desktop (which Wine links to the host's home) is no installation folder.
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>

#include "engine/Destinations.h"
#include "engine/MainDirectory.h"
#include "engine/Ownership.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "support/FakeWinePrefix.h"

namespace fs = std::filesystem;

namespace tavora {
namespace {

using ::testing::HasSubstr;

class WinePrefixDestinationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = test::MakeFakeWinePrefix(
        test::WineHiveHeader(true),
        test::WineHiveHeader(false) +
            "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1700000000\n"
            "\"Desktop\"=\"C:\\\\users\\\\me\\\\Desktop\"\n");
    ASSERT_FALSE(prefix_.empty());
    // d: as Wine makes one for a host folder.
    std::string tmpl = (fs::temp_directory_path() / "tavora-host-d-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    host_d_ = tmpl;
    fs::create_directory_symlink(host_d_, prefix_ / "dosdevices" / "d:");
    Environment::Use(prefix_);
    SetCurrentDir("C:\\");
  }
  void TearDown() override {
    test::RemoveFakeWinePrefix(prefix_);
    std::error_code ec;
    fs::remove_all(host_d_, ec);
  }
  fs::path prefix_, host_d_;
};

TEST_F(WinePrefixDestinationsTest, OtherDrivesAreTheHostsAndTheDesktopIsNoInstallationFolder) {
  const ResolvedTargets chosen = ResolveTargets(
      {"Installation Directory\tbin\ttool.exe", "Installation Directory\t..\tx.cfg"}, "D:\\opt\\tool");
  EXPECT_EQ(chosen.Targets, StringList{"D:\\opt\\tool\\bin\\tool.exe"});
  ASSERT_EQ(chosen.Refused.size(), 1u);
  EXPECT_THAT(chosen.Refused[0].Reason, HasSubstr("lies on drive D:, which maps outside the Windows root"));

  TRegistry reg(Hive::CurrentUser);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Maker", true));
  reg.WriteString("Dir", "D:\\Games\\Tool");
  const MainDirectoryResolution from_registry =
      ResolveMainDirectory("HKEY_CURRENT_USER,Software\\Maker,Dir,Tool", true);
  EXPECT_EQ(from_registry.Folder, "C:\\Program Files\\Tool");
  EXPECT_THAT(from_registry.Problem, HasSubstr("maps outside the Windows root"));

  EXPECT_THAT(RefusedInstallFolder("C:\\users\\me\\Desktop\\"), HasSubstr("is a folder of the system"));
  EXPECT_EQ(RefusedInstallFolder("C:\\users\\me\\Desktop\\Tool\\"), "");
}

}  // namespace
}  // namespace tavora
