#include <gtest/gtest.h>

#include "platform/PlatformError.h"
#include "platform/WinPath.h"

namespace tavora::winpath {
namespace {

TEST(WinPath, FullPathResolvesSeparatorsDotsAndClampsAtTheDriveRoot) {
  struct Case {
    const char* path;
    const char* current;
    const char* expected;
  } cases[] = {
      {"C:\\Apps\\Tool", "C:\\", "C:\\Apps\\Tool"},
      {"c:/apps//tool/", "C:\\", "C:\\apps\\tool"},  // drive upper-cased, names kept, separators folded
      {"C:\\Apps\\.\\Tool\\..\\Other", "C:\\", "C:\\Apps\\Other"},
      {"C:\\..\\..\\x", "C:\\", "C:\\x"},
      {"..\\..\\..\\..", "C:\\A\\B", "C:\\"},
      {"sub\\file.txt", "C:\\Work", "C:\\Work\\sub\\file.txt"},
      {"\\rooted", "D:\\Work\\Deep", "D:\\rooted"},
      {"/rooted", "D:\\Work", "D:\\rooted"},
      {"C:", "C:\\Work", "C:\\Work"},
      {"C:rel", "C:\\Work", "C:\\Work\\rel"},
      {"D:rel", "C:\\Work", "D:\\rel"},
      {"", "C:\\Work", "C:\\Work"},
      {"a\\..\\..\\b", "Z:\\", "Z:\\b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FullPath(c.path, c.current), c.expected) << c.path << " in " << c.current;
  EXPECT_EQ(FullPath("C:\\x", "")[0], 'C');  // a drive needs no current folder
  EXPECT_THROW(FullPath("relative", ""), PlatformError);
}

TEST(WinPath, FolderAndNameParts) {
  EXPECT_EQ(FolderPart("C:\\Apps\\tool.exe"), "C:\\Apps\\");
  EXPECT_EQ(NamePart("C:\\Apps\\tool.exe"), "tool.exe");
  EXPECT_EQ(FolderPart("A:setup.exe"), "A:");
  EXPECT_EQ(NamePart("A:setup.exe"), "setup.exe");
  EXPECT_EQ(FolderPart("plain.txt"), "");
  EXPECT_EQ(NamePart("C:\\Apps\\"), "");
}

TEST(WinPath, MasksFollowWindowsRules) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"*", "anything", true},
      {"*.TXT", "notes.txt", true},
      {"*.txt", "notes.txt.bak", false},
      {"?.dat", "a.dat", true},
      {"?.dat", "ab.dat", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},
      {"data*", "DATA01.BIN", true},
      {"*.", "noext", true},
      {"*.exe", "setup", false},
      {"s*p.exe", "setup.exe", true},
      {"*a", "banana", true},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchMask(c.mask, c.name), c.match) << c.mask << " vs " << c.name;
}

TEST(WinPath, NamesWindowsRefuses) {
  for (const char* bad : {"", "a<b", "a>b", "a:b", "a\"b", "a|b", "a?b", "a*b", "trail.", "trail ", "CON",
                          "nul.txt", "com1", "LPT9.log", "tab\there"})
    EXPECT_FALSE(IsValidName(bad)) << bad;
  for (const char* good : {"setup.exe", "Program Files", ".hidden", "con1", "a.b.c", "COM0"})
    EXPECT_TRUE(IsValidName(good)) << good;
}

}  // namespace
}  // namespace tavora::winpath
