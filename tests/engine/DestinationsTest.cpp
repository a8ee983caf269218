#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/Destinations.h"
#include "engine/InstallFileList.h"
#include "support/TempRoot.h"

namespace tavora {
namespace {

class DestinationsTest : public test::TempRootTest {};

TEST_F(DestinationsTest, ResolvesFolderTokensOfEachLine) {
  const StringList install_files = {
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
  const ResolvedTargets resolved = ResolveTargets(install_files, "C:\\Apps\\Tool");
  EXPECT_EQ(resolved.InstallDir, "C:\\Apps\\Tool\\");  // given back with its backslash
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
  EXPECT_EQ(resolved.Targets, expected);

  const ResolvedTargets other = ResolveTargets(install_files, "D:\\Other\\");
  EXPECT_EQ(other.InstallDir, "D:\\Other\\");
  EXPECT_EQ(other.Targets.size(), expected.size());
  EXPECT_EQ(other.Targets[0], "D:\\Other\\tool.exe");
  EXPECT_EQ(ResolveTargets({}, "").InstallDir, "\\");
}

// A line whose folder is not a full path would be taken from the current folder, which is the
// medium's; a line may reach a drive outside the root only inside an installation folder the
// user chose there. The other lines stay in their order.
TEST_F(DestinationsTest, RefusesLinesThatWouldBeTakenFromTheCurrentFolderOrLeaveTheRoot) {
  struct Case {
    const char* main_dir;
    const char* line;
    const char* target;  // installed, or refused when reason is set
    const char* reason;
  } cases[] = {
      {"C:\\Apps\\Tool", "Data\thelp.txt", "Data\\help.txt", "would be taken from the current folder"},
      {"C:\\Apps\\Tool", "Data,help.txt", "Data\\help.txt", "would be taken from the current folder"},
      {"C:\\Apps\\Tool", "installation directory\tx.txt", "installation directory\\x.txt",
       "would be taken from the current folder"},
      {"C:\\Apps\\Tool", "Data\tRoot\tx.txt", "C:\\x.txt", nullptr},  // a later token replaces
      {"C:\\Apps\\Tool", "bare.txt", "bare.txt", nullptr},  // no folder field: the installation folder
      {"C:\\Apps\\Tool", "Installation Directory\tdata/images\tlogo.gif",
       "C:\\Apps\\Tool\\data\\images\\logo.gif", nullptr},
      {"Z:\\opt\\tool", "Installation Directory\tbin\ttool.exe", "Z:\\opt\\tool\\bin\\tool.exe", nullptr},
      {"Z:\\opt\\tool", "Installation Directory\t..\tetc\tx.cfg", "Z:\\opt\\tool\\..\\etc\\x.cfg",
       "which maps outside the Windows root"},
      {"Z:\\opt\\tool", "Windows\tx.dll", "C:\\WINDOWS\\x.dll", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ResolvedTargets resolved =
        ResolveTargets({"Installation Directory\ta.txt", c.line, "Root\tb.txt"}, c.main_dir);
    const std::string dir = resolved.InstallDir;
    if (c.reason == nullptr) {
      EXPECT_EQ(resolved.Targets, (StringList{dir + "a.txt", c.target, "C:\\b.txt"}));
      EXPECT_TRUE(resolved.Refused.empty());
      continue;
    }
    EXPECT_EQ(resolved.Targets, (StringList{dir + "a.txt", "C:\\b.txt"}));
    ASSERT_EQ(resolved.Refused.size(), 1u);
    EXPECT_EQ(resolved.Refused[0].Line, 1u);
    EXPECT_EQ(resolved.Refused[0].Target, c.target);
    EXPECT_THAT(resolved.Refused[0].Reason, ::testing::HasSubstr(c.reason));
  }
}

TEST(InstallLineTest, TabTokensFirstThenCommaTokensThenTheFile) {
  struct Case {
    const char* line;
    StringList tokens;
    const char* file_part;
  } cases[] = {
      {"Installation Directory\ttool.exe", {"Installation Directory"}, "tool.exe"},
      {"Installation Directory,Data,help.txt", {"Installation Directory", "Data"}, "help.txt"},
      // Commas before a tab stay inside the tab-ended token; commas after the last tab cut.
      {"Installation Directory\tsub,dir\ta.txt", {"Installation Directory", "sub,dir"}, "a.txt"},
      {"A,B\tC,D", {"A,B", "C"}, "D"},
      {"Program Files\tCommon\t", {"Program Files", "Common"}, ""},
      {"bare.txt", {}, "bare.txt"},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    const InstallLine parsed = ParseInstallLine(c.line);
    EXPECT_EQ(parsed.FolderTokens, c.tokens) << c.line;
    EXPECT_EQ(parsed.FilePart, c.file_part) << c.line;
  }
}

TEST_F(DestinationsTest, ExpandsPathMacros) {
  const std::string main_dir = "C:\\Apps\\Tool\\";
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
  // A folder typed without its trailing backslash: the macro still ends with one.
  EXPECT_EQ(ExpandPathMacro("<InstallDir>\\orrery.exe", "C:\\Orrery"), "C:\\Orrery\\orrery.exe");
}

}  // namespace
}  // namespace tavora
