/*
 * Tests the Windows path helpers on plain strings, with no files touched. FullPath resolves
 * relative, rooted and drive-relative paths against a current folder, and FolderPart and NamePart
 * split paths. SafeNamePart reduces a stored name to a single file name, MatchMask applies
 * wildcard rules, and IsValidName refuses reserved names and characters.
 */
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
  // Each case resolves against its own current folder; ".." at a drive root stays at the root, as
  // the C:\..\..\x and a\..\..\b cases show.
  for (const auto& c : cases)
    EXPECT_EQ(FullPath(c.path, c.current), c.expected) << c.path << " in " << c.current;
  // A path with a drive resolves without a current folder, while a relative one then has nothing
  // to resolve against and throws.
  EXPECT_EQ(FullPath("C:\\x", "")[0], 'C');  // a drive needs no current folder
  EXPECT_THROW(FullPath("relative", ""), PlatformError);
}

TEST(WinPath, FolderAndNameParts) {
  EXPECT_EQ(FolderPart("C:\\Apps\\tool.exe"), "C:\\Apps\\");
  EXPECT_EQ(NamePart("C:\\Apps\\tool.exe"), "tool.exe");
  // A drive-relative path splits right after the colon, so its folder part is only the drive.
  EXPECT_EQ(FolderPart("A:setup.exe"), "A:");
  EXPECT_EQ(NamePart("A:setup.exe"), "setup.exe");
  EXPECT_EQ(FolderPart("plain.txt"), "");
  EXPECT_EQ(NamePart("C:\\Apps\\"), "");
}

// A stored name becomes one file name in a folder of ours: every separator our paths know cuts
// it, and what would name the folder itself or its parent is refused.
TEST(WinPath, SafeNamePartCutsAtEverySeparatorAndRefusesDotNames) {
  struct Case {
    const char* stored;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {"../../../../tmp/x", "x"}, {"..\\..\\x", "x"},   {"C:x", "x"},     {"a/b\\c:d", "d"},
      {"plain.txt", "plain.txt"}, {"", nullptr},        {".", nullptr},   {"..", nullptr},
      {"dir/", nullptr},          {"dir\\..", nullptr}, {"x/.", nullptr}, {"C:", nullptr},
  };
  for (const auto& c : cases) {
    auto name = SafeNamePart(c.stored);
    if (c.expected)
      EXPECT_EQ(name.value_or("<refused>"), c.expected) << c.stored;
    else
      EXPECT_FALSE(name.has_value()) << c.stored << " gave " << *name;
  }
  // FolderPart cuts at a forward slash as well as at a backslash.
  EXPECT_EQ(FolderPart("a/b"), "a/");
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
  // Matching ignores case, * may match nothing and "*." matches a name without an extension, while
  // ? stands for exactly one character.
  for (const auto& c : cases) EXPECT_EQ(MatchMask(c.mask, c.name), c.match) << c.mask << " vs " << c.name;
}

TEST(WinPath, NamesWindowsRefuses) {
  for (const char* bad : {"", "a<b", "a>b", "a:b", "a\"b", "a|b", "a?b", "a*b", "trail.", "trail ", "CON",
                          "nul.txt", "com1", "LPT9.log", "tab\there"})
    EXPECT_FALSE(IsValidName(bad)) << bad;
  // CON, NUL, COM1 and LPT9 are refused alone or before an extension, but con1 and COM0 are
  // accepted; a leading dot is allowed, a trailing dot or space is not.
  for (const char* good : {"setup.exe", "Program Files", ".hidden", "con1", "a.b.c", "COM0"})
    EXPECT_TRUE(IsValidName(good)) << good;
}

}  // namespace
}  // namespace tavora::winpath
