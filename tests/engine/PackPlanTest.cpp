// Which archives a medium holds and in which order, from a package folder's configuration.
#include <gtest/gtest.h>

#include "engine/PackPlan.h"
#include "platform/Files.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

class PackPlanTest : public TempRootTest {};

TEST_F(PackPlanTest, SetupFilesFirstThenOneArchivePerFolderChainEmptyFilesFirst) {
  ForceDirectories("C:\\pkg");
  WriteFile("C:\\pkg\\install.cfg", "[Setup Screen]\r\nLogo File=art\\logo.bmp\r\nBitMap=back.bmp\r\n");
  WriteFile("C:\\pkg\\finstall.cfg",
            "$MAINDIR$\tapp.exe\r\n"
            "$MAINDIR$\tDATA\tbig.dat\r\n"
            "$MAINDIR$\tDATA,empty.dat\r\n"
            "\r\n"
            "$MAINDIR$\tDOCS\\\r\n"      // a folder to create: no file
            "$MAINDIR$\tREADME.TXT\r\n"  // same chain as app.exe
            "$SYSDIR$\treadme.txt\r\n"   // the same name again: packed once
            "$MAINDIR$\tback.bmp\r\n");  // also the bitmap: stays with the program's files
  for (const char* name : {"app.exe", "big.dat", "README.TXT", "logo.bmp", "back.bmp", "license.txt"})
    WriteFile(std::string("C:\\pkg\\") + name, "x");
  WriteFile("C:\\pkg\\empty.dat", "");

  const auto plan = PackDistribution("C:\\pkg", "pkg");
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_EQ(plan[0].Template, "*.*");
  EXPECT_EQ(plan[0].Names, (std::vector<std::string>{"license.txt", "logo.bmp"}));
  EXPECT_EQ(plan[1].Template, "$MAINDIR$\\*.*");
  EXPECT_EQ(plan[1].Names, (std::vector<std::string>{"app.exe", "README.TXT", "back.bmp"}));
  EXPECT_EQ(plan[2].Template, "$MAINDIR$\\DATA\\*.*");
  EXPECT_EQ(plan[2].Names, (std::vector<std::string>{"empty.dat", "big.dat"}));
}

TEST_F(PackPlanTest, MissingFilesAreNamedWithTheirLine) {
  struct Case {
    const char* finstall;
    const char* install;
    const char* message;
  };
  const Case cases[] = {
      {"Installation Directory\tthere.txt\r\nInstallation Directory\tgone.txt\r\n", "",
       "finstall.cfg line 2 (\"Installation Directory\tgone.txt\"): gone.txt is not in shown"},
      {"", "[Setup Screen]\nBitMap=nothing.bmp\n",
       "install.cfg names BitMap nothing.bmp, which is not in shown"},
  };
  ForceDirectories("C:\\p");
  for (const auto& c : cases) {
    WriteFile("C:\\p\\install.cfg", c.install);
    WriteFile("C:\\p\\finstall.cfg", c.finstall);
    WriteFile("C:\\p\\there.txt", "x");
    try {
      PackDistribution("C:\\p", "shown");
      ADD_FAILURE() << c.message;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace tavora::test
