#include <gtest/gtest.h>

#include "engine/Destinations.h"
#include "state/Global.h"
#include "support/TempRoot.h"

namespace tavora {
namespace {

class DestinationsTest : public test::TempRootTest {
 protected:
  void TearDown() override {
    Global = SetupState{};
    TempRootTest::TearDown();
  }
};

TEST_F(DestinationsTest, ResolvesFolderTokensOfEachLine) {
  PlainDestinationEdit main_dir("C:\\Apps\\Tool");
  Global.InstallFiles = {
      "Installation Directory\ttool.exe",
      "Installation Directory\tData\tImages\tlogo.gif",
      "",
      "Installation Directory,Data,help.txt",
      "Windows\tSystem\tC:\\build\\out\\x.dll",
      "Program Files\tCommon\t",
      "Installation Directory\tsub,dir\ta.txt",
      "Installation Directory\tsystem\ta.dll",
      "Root\tFonts\tf.ttf",
      "System32\tRoot\tboot.ini",
      "Installation Directory\tD:\\src\\bin\\app.exe",
      "bare.txt",
      "Installation Directory,setup.exe",
  };
  ResolveTargets(main_dir);
  EXPECT_EQ(main_dir.Text(), "C:\\Apps\\Tool\\");  // written back with its backslash
  const std::vector<std::string> expected = {
      "C:\\Apps\\Tool\\tool.exe",
      "C:\\Apps\\Tool\\Data\\Images\\logo.gif",
      "C:\\Apps\\Tool\\Data\\help.txt",
      "C:\\WINDOWS\\System\\x.dll",
      "C:\\Program Files\\Common\\",
      "C:\\Apps\\Tool\\sub,dir\\a.txt",
      "C:\\Apps\\Tool\\system\\a.dll",
      "C:\\WINDOWS\\Fonts\\f.ttf",
      "C:\\boot.ini",
      "C:\\Apps\\Tool\\app.exe",
      "bare.txt",
      "C:\\Apps\\Tool\\setup.exe",
  };
  EXPECT_EQ(Global.TargetFiles, expected);

  main_dir.SetText("D:\\Other\\");
  ResolveTargets(main_dir);  // rebuilt from scratch for the new folder
  EXPECT_EQ(Global.TargetFiles.size(), expected.size());
  EXPECT_EQ(Global.TargetFiles[0], "D:\\Other\\tool.exe");
}

TEST_F(DestinationsTest, ExpandsPathMacros) {
  PlainDestinationEdit main_dir("C:\\Apps\\Tool\\");
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"<InstallDir>\\bin\\app.exe", "C:\\Apps\\Tool\\bin\\app.exe"},
      {"<ProgramFiles>\\Common\\x.exe", "C:\\Program Files\\Common\\x.exe"},
      {"<Windows>\\Fonts\\a.ttf", "C:\\WINDOWS\\Fonts\\a.ttf"},
      {"<Windows>\\System32\\calc.exe", "C:\\WINDOWS\\System32\\calc.exe"},
      {"<Root>\\boot.ini", "C:\\boot.ini"},
      {"<InstallDir>\\<Root>\\x.exe", "C:\\x.exe"},  // the last macro that matches wins
      {"D:\\Tools\\x.exe", "D:\\Tools\\x.exe"},      // absolute text stays as it is
      {"\\x.exe", "\\x.exe"},
      {"bin\\app.exe", "C:\\Apps\\Tool\\bin\\app.exe"},  // relative text starts at the install folder
      {"<installdir>\\a.exe", "C:\\Apps\\Tool\\<installdir>\\a.exe"},  // macros are case-sensitive
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandPathMacro(c.text, main_dir), c.expected) << c.text;
}

}  // namespace
}  // namespace tavora
