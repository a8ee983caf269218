#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/UninstallLog.h"
#include "platform/Files.h"
#include "platform/IniDocument.h"
#include "platform/PlatformError.h"
#include "platform/ProfileFile.h"
#include "support/TempRoot.h"

namespace tavora {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class UninstallLogTest : public test::TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    ForceDirectories("C:\\Apps\\Tool");
  }
  static constexpr const char* kLog = "C:\\Apps\\Tool\\uninstaller.cfg";
};

struct Logged {
  const char* section;
  const char* key;
};

// The log of an installation into C:\Apps\Tool\ of tool.exe, of tool32.dll into the Windows
// System folder, and of one [Desktop] entry "Tool" in program folder Tool with only its Desktop
// row ticked, entered in the order the installation run logs them.
const std::vector<Logged> kExampleRun = {
    {"Files", "C:\\Apps\\Tool\\*.*"},                                // tool.exe
    {"Files", "C:\\WINDOWS\\System\\tool32.dll"},                    // a system folder: full path
    {"Files", "C:\\Apps\\Tool\\*.*"},                                // setup.exe
    {"Files", "C:\\Apps\\Tool\\*.*"},                                // install.cfg
    {"Files", "C:\\Apps\\Tool\\*.*"},                                // finstall.cfg
    {"Files", "C:\\Apps\\Tool\\*.*"},                                // the installation folder
    {"Folder", "C:\\WINDOWS\\Start Menu\\Tool"},                     // Start Menu, program folder
    {"Files", "C:\\WINDOWS\\Desktop\\Tool.lnk"},                     // the ticked Desktop row
    {"Folder", "C:\\WINDOWS\\Start Menu\\Programs\\Tool"},           // Programs, program folder
    {"Files", "C:\\WINDOWS\\Start Menu\\Programs\\Tool\\Tool.lnk"},  // its link
};

TEST_F(UninstallLogTest, RebuildsTheExampleLogByteForByte) {
  {
    UninstallLog log(kLog);
    for (const Logged& e : kExampleRun) log.Log(e.section, e.key);
    log.WriteTitle("Tool 1.0");
  }
  EXPECT_EQ(ReadFile(kLog),
            "[Files]\r\n"
            "C:\\Apps\\Tool\\*.*=\r\n"
            "C:\\WINDOWS\\System\\tool32.dll=\r\n"
            "C:\\WINDOWS\\Desktop\\Tool.lnk=\r\n"
            "C:\\WINDOWS\\Start Menu\\Programs\\Tool\\Tool.lnk=\r\n"
            "[Folder]\r\n"
            "C:\\WINDOWS\\Start Menu\\Tool=\r\n"
            "C:\\WINDOWS\\Start Menu\\Programs\\Tool=\r\n"
            "[Name]\r\n"
            "Title=Tool 1.0\r\n");

  // The same entries through the profile functions give the same bytes.
  for (const Logged& e : kExampleRun) WriteProfileString("C:\\Apps\\profile.cfg", e.section, e.key, "");
  WriteProfileString("C:\\Apps\\profile.cfg", "Name", "Title", "Tool 1.0");
  EXPECT_EQ(ReadFile("C:\\Apps\\profile.cfg"), ReadFile(kLog));

  UninstallLogContents read = ReadUninstallLog(kLog);
  EXPECT_EQ(read.Files.size(), 4u);
  EXPECT_THAT(read.Folder,
              ElementsAre("C:\\WINDOWS\\Start Menu\\Tool", "C:\\WINDOWS\\Start Menu\\Programs\\Tool"));
  EXPECT_THAT(read.Registry, IsEmpty());
  EXPECT_EQ(read.Title, "Tool 1.0");
}

// While the log is open, the file read through the profile functions lists exactly what the
// profile functions would list after the same writes, after every single write: interleaved
// sections, keys differing only in case, and enough long keys to outgrow the room left for them.
TEST_F(UninstallLogTest, IsACompleteProfileFileAfterEveryEntry) {
  const char* sections[] = {"Files", "Folder", "Files", "Registry", "files", "Files"};
  IniDocument expected;
  UninstallLog log(kLog);
  for (int i = 0; i < 400; ++i) {
    std::string section = sections[i % 6];
    std::string key = "C:\\Apps\\Tool\\" + std::string(static_cast<size_t>(i % 7) * 30, 'd') + "\\file" +
                      std::to_string(i / 3);
    if (i % 5 == 0) key = "c:\\apps\\TOOL\\file" + std::to_string(i / 10);  // repeats, other case
    log.Log(section, key);
    expected.Set(section, key, "");
    for (const char* s : {"Files", "Folder", "Registry"})
      ASSERT_EQ(ReadProfileSection(kLog, s), expected.Keys(s)) << "after entry " << i << " in " << s;
  }
  log.WriteTitle("Tool  1.0");
  expected.Set("Name", "Title", "Tool  1.0");
  EXPECT_EQ(ReadProfileString(kLog, "Name", "Title", ""), "Tool  1.0");
  log.Close();
  EXPECT_EQ(ReadFile(kLog), expected.Text());

  // A later value of the same key wins; a key written after Close reopens the log.
  log.WriteTitle("Tool 2.0");
  log.Log("Registry", "HKEY_CURRENT_USER\\Software\\Maker\\Settings");
  log.Close();
  expected.Set("Name", "Title", "Tool 2.0");
  expected.Set("Registry", "HKEY_CURRENT_USER\\Software\\Maker\\Settings", "");
  EXPECT_EQ(ReadFile(kLog), expected.Text());
}

// A process killed without closing its log leaves every entry it logged, readable.
TEST_F(UninstallLogTest, AKilledProcessLeavesEveryLoggedEntry) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    UninstallLog log(kLog);
    for (int i = 0; i < 1000; ++i) {
      log.Log(i % 3 ? "Files" : "Folder", "C:\\Apps\\Tool\\sub" + std::to_string(i) + "\\*.*");
      if (i % 100 == 99) log.Log("Registry", "HKEY_CURRENT_USER\\Software\\Maker\\S" + std::to_string(i));
    }
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  UninstallLogContents read = ReadUninstallLog(kLog);
  EXPECT_EQ(read.Files.size() + read.Folder.size(), 1000u);
  EXPECT_EQ(read.Registry.size(), 10u);
  EXPECT_EQ(read.Files.back(), "C:\\Apps\\Tool\\sub998\\*.*");
  EXPECT_EQ(read.Folder.back(), "C:\\Apps\\Tool\\sub999\\*.*");
}

TEST_F(UninstallLogTest, EachInstallationStartsAFreshLog) {
  {
    UninstallLog first(kLog);
    first.Log("Files", "C:\\Old\\*.*");
  }
  UninstallLog second(kLog);
  EXPECT_FALSE(FileExists(kLog));
  second.Log("Files", "C:\\New\\*.*");
  EXPECT_THAT(ReadUninstallLog(kLog).Files, ElementsAre("C:\\New\\*.*"));
}

TEST_F(UninstallLogTest, RefusesWhatTheProfileFunctionsRefuse) {
  // The folder is missing at the first entry: nothing is written until it exists.
  UninstallLog log("C:\\Later\\uninstaller.cfg");
  try {
    log.Log("Files", "C:\\Later\\*.*");
    FAIL() << "no error";
  } catch (const PlatformError& e) {
    EXPECT_THAT(e.what(), StartsWith("Unable to write to C:\\Later\\uninstaller.cfg. "));
  }
  ForceDirectories("C:\\Later");
  log.Log("Files", "C:\\Later\\*.*");  // the same key again: now it reaches the file
  EXPECT_THAT(ReadUninstallLog("C:\\Later\\uninstaller.cfg").Files, ElementsAre("C:\\Later\\*.*"));
  log.Log("Folder", "C:\\Later\\");
  EXPECT_THROW(log.Log("Files", "C:\\a\r\n[Registry]\r\nHKEY_CURRENT_USER\\Software"), PlatformError);
  log.Close();
  EXPECT_EQ(ReadFile("C:\\Later\\uninstaller.cfg"),
            "[Files]\r\nC:\\Later\\*.*=\r\n[Folder]\r\nC:\\Later\\=\r\n");

  // An old log that cannot be deleted is not taken over.
  SetFileAttributes("C:\\Later\\uninstaller.cfg", faReadOnly);
  UninstallLog next("C:\\Later\\uninstaller.cfg");
  EXPECT_THROW(next.Log("Files", "C:\\Later\\*.*"), PlatformError);
}

// The Windows profile functions list a section's keys into 16384 bytes and drop the rest; the
// uninstaller must see every key.
TEST_F(UninstallLogTest, ReadsEveryKeyOfALongSection) {
  std::vector<std::string> keys;
  {
    UninstallLog log(kLog);
    for (int i = 0; i < 1500; ++i) {
      keys.push_back("C:\\Apps\\Tool\\Some Longer Folder Name\\file" + std::to_string(i) + ".dat");
      log.Log("Files", keys.back());
    }
  }
  EXPECT_EQ(ReadUninstallLog(kLog).Files, keys);
}

}  // namespace
}  // namespace tavora
