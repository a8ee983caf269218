/*
 * Checks that GetSmallIconIndex picks the icon from what the path is (folder, link or file) and
 * from its extension, ignoring case, and that any path it cannot examine gets siUnknown.
 */
#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/SmallIcons.h"
#include "support/TempRoot.h"

namespace tavora {
namespace {

class SmallIconsTest : public test::TempRootTest {};

TEST_F(SmallIconsTest, IconFollowsWhatThePathIsAndItsExtension) {
  // A folder with a program's extension, so the test shows that being a folder outranks the .exe
  // extension.
  ForceDirectories("C:\\Work\\Sub.exe");
  for (const char* name : {"tool.EXE", "run.bat", "old.com", "readme.txt", "noext", "Tool.lnk"})
    WriteFile(std::string("C:\\Work\\") + name, "x");
  struct Case {
    const char* path;
    int icon;
  };
  // Some lookups differ in case from the created files in the drive, folder and extension, so
  // finding the existing file must ignore case.
  for (const Case& c :
       {Case{"C:\\Work\\tool.EXE", siApplication}, Case{"c:\\work\\TOOL.exe", siApplication},
        Case{"C:\\Work\\run.bat", siApplication}, Case{"C:\\Work\\old.com", siApplication},
        Case{"C:\\Work\\readme.txt", siDocument}, Case{"C:\\Work\\noext", siDocument},
        Case{"C:\\Work\\Tool.lnk", siLink}, Case{"C:\\Work\\Sub.exe", siFolder}, Case{"C:\\Work", siFolder},
        // Paths that cannot be examined get the fixed fallback.
        Case{"C:\\Work\\missing.exe", siUnknown}, Case{"Q:\\tool.exe", siUnknown},
        Case{"C:\\Work\\a|b.exe", siUnknown}, Case{"", siUnknown}})
    EXPECT_EQ(GetSmallIconIndex(c.path), c.icon) << c.path;
}

}  // namespace
}  // namespace tavora
