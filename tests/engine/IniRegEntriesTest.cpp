#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "engine/IniRegEntries.h"
#include "engine/InstallManifest.h"
#include "engine/UninstallLog.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "platform/WinPath.h"
#include "support/RecordingInstallView.h"
#include "support/TempRoot.h"

namespace tavora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

class IniRegEntriesTest : public test::TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    ForceDirectories("C:\\Apps\\Tool");
  }

  static constexpr const char* kLog = "C:\\Apps\\Tool\\uninstaller.cfg";
  static constexpr const char* kManifest = "C:\\Apps\\Tool\\install.manifest";

  // The entries as the run applies them, with a fresh manifest and no earlier run.
  static void Apply(const StringList& entries, UninstallLog& log, test::RecordingInstallView& view) {
    InstallManifestWriter manifest(kManifest);
    ApplyIniRegEntries(entries, log, manifest, {}, view);
  }

  // The string value as `tavora reg query KEY /v NAME` shows it; nullopt when key or value is missing.
  static std::optional<std::string> RegValue(Hive hive, const std::string& key, const std::string& name) {
    TRegistry reg(hive);
    if (!reg.OpenKeyReadOnly("\\" + key)) return std::nullopt;
    return reg.ReadStringValue(name);
  }
  static bool KeyExists(Hive hive, const std::string& key) { return TRegistry(hive).KeyExists("\\" + key); }
  static void MakeKey(Hive hive, const std::string& key) {
    TRegistry reg(hive);
    reg.OpenKey("\\" + key, true);
    reg.WriteString("Owner", "someone else");
  }
};

Hive Other(Hive hive) {
  return hive == Hive::LocalMachine ? Hive::CurrentUser : Hive::LocalMachine;
}

// One entry each: what it writes (read back as `tavora ini get` and `tavora reg query` would),
// what it logs, and that removing the logged registry text takes away exactly the key written,
// never the key of the same path under the other root.
TEST_F(IniRegEntriesTest, EachKindOfEntryIsWrittenLoggedAndRemovable) {
  struct Case {
    const char* what;
    const char* entry;
    const char* log_section;
    const char* log_key;
    // INI entries: file, section, key; registry entries: hive, section key, value name.
    const char* ini_file;
    Hive hive;
    const char* key;
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"WIN.INI entry", "WIN.INI,MyApp,Path,C:\\Apps", "Files", "C:\\WINDOWS\\WIN.INI",
       "C:\\WINDOWS\\WIN.INI", Hive::CurrentUser, "MyApp", "Path", "C:\\Apps"},
      {"HKLM entry", "HKEY_LOCAL_MACHINE\\Software\\Maker,Settings,Path,C:\\Apps", "Registry",
       "HKEY_LOCAL_MACHINE\\Software\\Maker\\Settings", nullptr, Hive::LocalMachine,
       "Software\\Maker\\Settings", "Path", "C:\\Apps"},
      {"HKCU entry", "HKEY_CURRENT_USER\\Software\\Maker,Settings,Path,C:\\Apps", "Registry",
       "HKEY_CURRENT_USER\\Software\\Maker\\Settings", nullptr, Hive::CurrentUser,
       "Software\\Maker\\Settings", "Path", "C:\\Apps"},
      {"HKEY_CLASSES_ROOT goes under HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT\\.tool,Shell,Open,tool.exe",
       "Registry", "HKEY_CLASSES_ROOT\\.tool\\Shell", nullptr, Hive::CurrentUser, ".tool\\Shell", "Open",
       "tool.exe"},
      {"a comma cuts the value", "HKEY_CURRENT_USER\\Software\\Maker,Settings,List,a,b,c", "Registry",
       "HKEY_CURRENT_USER\\Software\\Maker\\Settings", nullptr, Hive::CurrentUser,
       "Software\\Maker\\Settings", "List", "a"},
      // A Location with a folder is written where the profile functions put it (from the current
      // folder, C:\ here) and logged under that same name.
      {".ini in a registry path makes an INI entry", "HKEY_CURRENT_USER\\Software\\My.Ini.d,Settings,Path,x",
       "Files", "C:\\HKEY_CURRENT_USER\\Software\\My.Ini.d", "C:\\HKEY_CURRENT_USER\\Software\\My.Ini.d",
       Hive::CurrentUser, "Settings", "Path", "x"},
      {"the empty entry writes the unnamed value of the root", "", "Registry", "\\", nullptr,
       Hive::CurrentUser, "", "", ""},
      {"a lower-case root is HKEY_LOCAL_MACHINE",
       "hkey_local_machine\\Software\\Maker,Settings,Path,C:\\Apps", "Registry",
       "hkey_local_machine\\Software\\Maker\\Settings", nullptr, Hive::LocalMachine,
       "Software\\Maker\\Settings", "Path", "C:\\Apps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ForceDirectories("C:\\HKEY_CURRENT_USER\\Software");
    // Keys that must outlive the removal: the parent of the section key, and the same path
    // under the other root.
    if (!c.ini_file && *c.key) {
      MakeKey(c.hive, winpath::FolderPart(c.key));
      MakeKey(Other(c.hive), c.key);
    }
    MakeKey(Hive::CurrentUser, "Keep");
    {
      test::RecordingInstallView view;
      UninstallLog log(kLog);
      Apply({c.entry}, log, view);
    }
    UninstallLogContents logged = ReadUninstallLog(kLog);
    EXPECT_THAT(std::string(c.log_section) == "Files" ? logged.Files : logged.Registry,
                ElementsAre(c.log_key));
    EXPECT_THAT(std::string(c.log_section) == "Files" ? logged.Registry : logged.Files, IsEmpty());

    if (c.ini_file) {
      EXPECT_EQ(ReadProfileValue(c.ini_file, c.key, c.name), c.value);
      // An INI entry touches no registry key: the user hive still holds only what it started with.
      EXPECT_THAT(TRegistry(Hive::CurrentUser).GetKeyNames(), UnorderedElementsAre("Keep", "Software"));
      continue;
    }
    EXPECT_EQ(RegValue(c.hive, c.key, c.name), c.value);
    DeleteRegistrySection(c.log_key);
    EXPECT_TRUE(KeyExists(Hive::CurrentUser, "Keep"));
    if (!*c.key) continue;  // the lone backslash of the empty entry deletes nothing
    EXPECT_FALSE(KeyExists(c.hive, c.key));
    EXPECT_TRUE(KeyExists(c.hive, winpath::FolderPart(c.key)));
    EXPECT_EQ(RegValue(Other(c.hive), c.key, "Owner"), "someone else");
  }
}

TEST_F(IniRegEntriesTest, EntriesRunInOrderWithOneProgressStepEachAfterTheStatus) {
  test::RecordingInstallView view;
  UninstallLog log(kLog);
  Apply({"MYAPP.INI,A,One,1", "HKEY_CURRENT_USER\\Software\\Maker,S,V,x", "myapp.ini,B,Two,2"}, log, view);
  ASSERT_FALSE(view.events.empty());
  EXPECT_EQ(view.events.front(), "Label2=Creating Registry Entries");
  EXPECT_EQ(std::count(view.events.begin(), view.events.end(), "step"), 3);
  log.Close();
  // One file named twice in different case is one "Files" key, as first logged.
  EXPECT_THAT(ReadUninstallLog(kLog).Files, ElementsAre("C:\\WINDOWS\\MYAPP.INI"));
  EXPECT_EQ(ReadProfileString("MYAPP.INI", "B", "Two", ""), "2");
}

// The reset empties only an INI file an earlier run of this installation created; a file that was
// there before (a shared WIN.INI) keeps its keys and receives the entries' keys beside them,
// and the manifest says which is which.
TEST_F(IniRegEntriesTest, ResetEmptiesOnlyTheInstallationsOwnIniFilesAndLeavesRegistryKeysAlone) {
  WriteProfileString("MYAPP.INI", "Old", "Stale", "1");
  WriteProfileString("WIN.INI", "windows", "load", "clock.exe");
  MakeKey(Hive::CurrentUser, "Software\\Maker\\Settings");
  MakeKey(Hive::CurrentUser, "Software\\MakerSettings");  // what Location followed by Section names
  const StringList entries = {"MYAPP.INI,New,Key,2", "WIN.INI,MyApp,Path,C:\\Apps",
                              "HKEY_CURRENT_USER\\Software\\Maker,Settings,Path,x", "NOFILE.INI,S,K,V"};
  InstallRecord earlier;
  earlier.IniFiles = {{"C:\\WINDOWS\\myapp.ini", true}};
  test::RecordingInstallView view;
  ResetIniRegTargets(entries, earlier, view);
  EXPECT_FALSE(FileExists("C:\\WINDOWS\\MYAPP.INI"));
  EXPECT_EQ(ReadProfileString("WIN.INI", "windows", "load", ""), "clock.exe");
  EXPECT_TRUE(KeyExists(Hive::CurrentUser, "Software\\Maker\\Settings"));
  EXPECT_TRUE(KeyExists(Hive::CurrentUser, "Software\\MakerSettings"));

  {
    UninstallLog log(kLog);
    InstallManifestWriter manifest(kManifest);
    ApplyIniRegEntries(entries, log, manifest, earlier, view);
  }
  EXPECT_THAT(ReadProfileSections("MYAPP.INI"), ElementsAre("New"));
  EXPECT_THAT(ReadProfileSections("WIN.INI"), ElementsAre("windows", "MyApp"));
  const InstallRecord record = ReadInstallRecord(kManifest);
  EXPECT_THAT(record.IniFiles, ElementsAre(OwnedIniFile{"C:\\WINDOWS\\MYAPP.INI", true},
                                           OwnedIniFile{"C:\\WINDOWS\\WIN.INI", false},
                                           OwnedIniFile{"C:\\WINDOWS\\NOFILE.INI", true}));
  EXPECT_THAT(record.IniKeys, ElementsAre(OwnedIniKey{"C:\\WINDOWS\\MYAPP.INI", "New", "Key"},
                                          OwnedIniKey{"C:\\WINDOWS\\WIN.INI", "MyApp", "Path"},
                                          OwnedIniKey{"C:\\WINDOWS\\NOFILE.INI", "S", "K"}));
  // Software\Maker and its Settings key were there: the run owns only the value it wrote.
  EXPECT_THAT(record.RegistryKeys,
              ElementsAre(OwnedRegistryKey{"HKEY_CURRENT_USER\\Software\\Maker\\Settings", false}));
  EXPECT_THAT(record.RegistryValues,
              ElementsAre(OwnedRegistryValue{"HKEY_CURRENT_USER\\Software\\Maker\\Settings", "Path"}));
}

// A write that fails ends the run with a text naming what could not be written; the entry is in
// the log already, and the entries before it are written and logged.
TEST_F(IniRegEntriesTest, AFailedWriteStopsAfterLoggingItsTarget) {
  WriteProfileString("WIN.INI", "Keep", "K", "V");
  SetFileAttributes("C:\\WINDOWS\\WIN.INI", faReadOnly);
  test::RecordingInstallView view;
  {
    UninstallLog log(kLog);
    try {
      Apply({"MYAPP.INI,A,B,C", "WIN.INI,MyApp,Path,C:\\Apps", "OTHER.INI,A,B,C"}, log, view);
      FAIL() << "no error";
    } catch (const PlatformError& e) {
      EXPECT_THAT(e.what(), StartsWith("Unable to write to C:\\WINDOWS\\WIN.INI"));
    }
  }
  EXPECT_THAT(ReadUninstallLog(kLog).Files, ElementsAre("C:\\WINDOWS\\MYAPP.INI", "C:\\WINDOWS\\WIN.INI"));
  EXPECT_FALSE(FileExists("C:\\WINDOWS\\OTHER.INI"));

  // A damaged hive refuses every change; the error leads with the key.
  WriteFile("Z:" + Environment::Current().HiveFile(Hive::LocalMachine).string(), "not a hive\r\n");
  {
    UninstallLog log(kLog);
    try {
      Apply({"HKEY_LOCAL_MACHINE\\Software\\Maker,Settings,Path,C:\\Apps"}, log, view);
      FAIL() << "no error";
    } catch (const PlatformError& e) {
      EXPECT_THAT(e.what(), StartsWith("HKEY_LOCAL_MACHINE\\Software\\Maker\\Settings: "));
      EXPECT_THAT(e.what(), HasSubstr("HKEY_LOCAL_MACHINE.reg"));
    }
  }
  EXPECT_THAT(ReadUninstallLog(kLog).Registry, ElementsAre("HKEY_LOCAL_MACHINE\\Software\\Maker\\Settings"));
}

// How DeleteRegistrySection reads a logged text: which key goes, which stay.
TEST_F(IniRegEntriesTest, DeleteRegistrySectionWalksTheLoggedText) {
  struct Case {
    const char* text;
    Hive hive;
    const char* deleted;  // nullptr: nothing is deleted
  };
  const Case cases[] = {
      {"HKEY_LOCAL_MACHINE\\Software\\Maker\\Settings", Hive::LocalMachine, "Software\\Maker\\Settings"},
      {"Hkey_Local_Machine\\Software\\Maker\\Settings", Hive::LocalMachine, "Software\\Maker\\Settings"},
      {"HKEY_CURRENT_USER\\Software\\Maker\\Settings", Hive::CurrentUser, "Software\\Maker\\Settings"},
      {"HKEY_CLASSES_ROOT\\Software\\Maker\\Settings", Hive::CurrentUser, "Software\\Maker\\Settings"},
      {"Software\\Maker\\Settings", Hive::CurrentUser, "Software\\Maker\\Settings"},  // no root name
      // A key right below the hive's root is every program's: never deleted.
      {"HKEY_CURRENT_USER\\\\Settings", Hive::CurrentUser, nullptr},    // Location "HKEY_CURRENT_USER\"
      {"HKEY_LOCAL_MACHINE\\Settings", Hive::LocalMachine, nullptr},    // Location "HKEY_LOCAL_MACHINE"
      {"\\", Hive::CurrentUser, nullptr},                               // the empty entry
      {"HKEY_LOCAL_MACHINE\\Software\\", Hive::LocalMachine, nullptr},  // nothing after the first name
      {"HKEY_LOCAL_MACHINE\\Software\\Missing", Hive::LocalMachine, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TearDown();
    SetUp();
    for (Hive h : {Hive::LocalMachine, Hive::CurrentUser})
      for (const char* key : {"Software\\Maker\\Settings", "Settings"}) MakeKey(h, key);
    // Gone or never there; a key of the system's own is refused, and said so.
    std::string why;
    const bool protected_key = c.deleted == nullptr && std::string(c.text).ends_with("\\Settings");
    EXPECT_EQ(DeleteRegistrySection(c.text, &why), !protected_key) << why;
    for (Hive h : {Hive::LocalMachine, Hive::CurrentUser}) {
      EXPECT_TRUE(KeyExists(h, "Software\\Maker"));
      for (const char* key : {"Software\\Maker\\Settings", "Settings"}) {
        bool gone = c.deleted && h == c.hive && std::string(key) == c.deleted;
        EXPECT_EQ(KeyExists(h, key), !gone) << HiveName(h) << "\\" << key;
      }
    }
  }
}

// A key that cannot be deleted is told to the caller with the reason, not passed over in silence.
TEST_F(IniRegEntriesTest, DeleteRegistrySectionReportsAKeyThatCannotBeDeleted) {
  MakeKey(Hive::CurrentUser, "Software\\Maker\\Settings");
  const std::string hive = Environment::Current().HiveFile(Hive::CurrentUser).string();
  std::ofstream(hive, std::ios::app) << "\"Broken\"=dword:zz\r\n";
  std::string why;
  EXPECT_FALSE(DeleteRegistrySection("HKEY_CURRENT_USER\\Software\\Maker\\Settings", &why));
  EXPECT_THAT(why, ::testing::HasSubstr(hive));
}

}  // namespace
}  // namespace tavora
