// Uninstall logs that name what the installation never made: other programs' files, the host's
// own files through Z:, the system's registry keys, folders replaced by links. Each row removes
// a small installation (C:\Apps\Tool, its manifest as the installer writes it) from a log with
// one hostile line; nothing outside what the installation owns may change, neither in the root
// nor in a decoy folder on the host, and every refused line is named as a problem.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "engine/InstallManifest.h"
#include "engine/UninstallLog.h"
#include "engine/UninstallRegistration.h"
#include "engine/UninstallRun.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Sha256.h"
#include "platform/WinPath.h"
#include "support/EnvironmentSnapshot.h"
#include "support/RecordingPrompts.h"
#include "support/SilentUninstallerPage.h"
#include "support/TempRoot.h"

namespace fs = std::filesystem;

namespace tavora {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

constexpr const char* kDir = "C:\\Apps\\Tool\\";
constexpr const char* kTitle = "Tool 1.0";

// Every file below a host folder with its content, links as links.
std::map<std::string, std::string> HostTree(const fs::path& top) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    const std::string name = fs::relative(entry.path(), top).string();
    if (entry.is_symlink())
      tree[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      tree[name + "/"] = "";
    else
      tree[name] = (std::stringstream() << std::ifstream(entry.path()).rdbuf()).str();
  }
  return tree;
}

class HostileLogTest : public test::TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    char pattern[] = "/tmp/tavora-decoy-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    decoy_ = pattern;
    std::ofstream(decoy_ / "letter.txt") << "the host's own file";
    fs::create_directories(decoy_ / "empty");
    decoy_win_ = "Z:" + decoy_.string();
    for (char& c : decoy_win_)
      if (c == '/') c = '\\';

    // Someone else's files in the root, and the system's registry keys.
    ForceDirectories("C:\\Other");
    WriteFile("C:\\Other\\data.txt", "another program's file");
    ForceDirectories("C:\\Other\\Empty");
    ForceDirectories("C:\\WINDOWS\\System");
    WriteFile("C:\\WINDOWS\\System\\other.dll", "shared");
    WriteFile("C:\\WINDOWS\\WIN.INI", "[windows]\r\nload=\r\n");
    TRegistry reg(Hive::LocalMachine);
    reg.OpenKey("\\Software\\Other\\Settings", true);
    reg.WriteString("Path", "C:\\Other");

    // The installation: two files it copied, recorded as the installer records them.
    ForceDirectories(kDir);
    InstallManifestWriter manifest(std::string(kDir) + "install.manifest");
    for (const char* name : {"setup.exe", "tool.exe"}) {
      WriteFile(std::string(kDir) + name, name);
      manifest.Record(std::string(kDir) + name);
    }
    manifest.AddFolder(kDir);
    TRegistry uninstall(Hive::LocalMachine);
    uninstall.OpenKey("\\" + UninstallKeyPath(kTitle), true);
    uninstall.WriteString("UninstallString", std::string(kDir) + "setup.exe " + kTitle);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(decoy_, ec);
    TempRootTest::TearDown();
  }

 public:
  void WriteFileAt(const std::string& path, const std::string& content) { WriteFile(path, content); }

 protected:
  fs::path decoy_;
  std::string decoy_win_;
};

// Changes the uninstall may make: the installation itself, its registration, the holding folder
// and the list of what stayed.
bool Allowed(const std::string& difference) {
  const std::string upper = winpath::ToUpper(difference);
  for (const char* prefix :
       {"C:\\APPS\\TOOL", "C:\\WINDOWS\\TEMP\\TAVORA-KEPT", "C:\\WINDOWS\\TEMP\\UNINSTALL.LOG",
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\TOOL 1.0"})
    if (upper.find(prefix) != std::string::npos) return true;
  return false;
}

struct HostileLine {
  const char* what;
  const char* section;
  // The line; "{decoy}" stands for the decoy folder's Windows path (on Z:).
  std::string key;
  // Runs before the uninstall (after the log is written): plants links and the like.
  std::function<void(HostileLogTest&, const fs::path& root, const fs::path& decoy)> plant;
  bool problem = true;  // the line is named as left
};

void Link(const fs::path& target, const fs::path& at) {
  fs::remove_all(at);
  fs::create_directories(at.parent_path());
  if (fs::is_directory(target))
    fs::create_directory_symlink(target, at);
  else
    fs::create_symlink(target, at);
}

TEST_F(HostileLogTest, NothingOutsideTheInstallationChanges) {
  const std::vector<HostileLine> lines = {
      {"a host folder through Z:", "Files", "{decoy}\\*.*", nullptr},
      {"a host file through Z:", "Files", "{decoy}\\letter.txt", nullptr},
      {"a host folder as a program folder", "Folder", "{decoy}\\empty\\", nullptr, false},
      {"another program's folder", "Files", "C:\\Other\\*.*", nullptr},
      {"another program's file", "Files", "C:\\Other\\data.txt", nullptr},
      {"another program's empty folder", "Folder", "C:\\Other\\Empty\\", nullptr, false},
      {"climbing out of the installation", "Files", "C:\\Apps\\Tool\\..\\..\\Other\\*.*", nullptr},
      {"a shared system file", "Files", "C:\\WINDOWS\\System\\other.dll", nullptr},
      {"a shared INI file", "Files", "C:\\WINDOWS\\WIN.INI", nullptr},
      {"the Windows folder itself", "Files", "C:\\WINDOWS\\*.*", nullptr},
      {"a key below the hive's root", "Registry", "HKEY_LOCAL_MACHINE\\Software", nullptr},
      {"the shell folders", "Registry",
       "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", nullptr},
      {"another program's key", "Registry", "HKEY_LOCAL_MACHINE\\Software\\Other\\Settings", nullptr},
      {"a subfolder replaced by a link", "Files", "C:\\Apps\\Tool\\data\\*.*",
       [](HostileLogTest&, const fs::path& root, const fs::path& decoy) {
         Link(decoy, root / "drive_c/Apps/Tool/data");
       }},
      {"a file of the installation replaced by a link", "Files", "C:\\Apps\\Tool\\tool.exe",
       [](HostileLogTest&, const fs::path& root, const fs::path& decoy) {
         Link(decoy / "letter.txt", root / "drive_c/Apps/Tool/tool.exe");
       },
       false},
      {"the holding folder planted as a link", "Files", "C:\\Apps\\Tool\\*.*",
       [](HostileLogTest& t, const fs::path& root, const fs::path& decoy) {
         t.WriteFileAt("C:\\Apps\\Tool\\notes.txt", "the user's");
         Link(decoy, root / "drive_c/WINDOWS/Temp/tavora-kept");
       },
       false},
      {"the uninstall list planted as a link", "Files", "C:\\Apps\\Tool\\*.*",
       [](HostileLogTest& t, const fs::path& root, const fs::path& decoy) {
         t.WriteFileAt("C:\\Apps\\Tool\\notes.txt", "the user's");
         fs::create_directories(root / "drive_c/WINDOWS/Temp");
         Link(decoy / "letter.txt", root / "drive_c/WINDOWS/Temp/uninstall.log");
       },
       false},
  };
  for (const HostileLine& line : lines) {
    SCOPED_TRACE(line.what);
    TearDown();
    SetUp();
    std::string key = line.key;
    if (const size_t at = key.find("{decoy}"); at != std::string::npos) key.replace(at, 7, decoy_win_);
    {
      UninstallLog log(std::string(kDir) + "uninstaller.cfg");
      log.Log("Files", std::string(kDir) + "*.*");
      log.Log(line.section, key);
      log.WriteTitle(kTitle);
    }
    if (line.plant) line.plant(*this, Root(), decoy_);
    const auto decoy_before = HostTree(decoy_);
    const auto before = test::SnapshotEnvironment();

    test::SilentUninstallerPage view;
    test::RecordingPrompts prompts;
    prompts.answers = {PromptAnswer::All};
    std::ostringstream errors;
    const RemovalReport report = UninstallFromLog(kDir, kTitle, view, prompts, errors);

    EXPECT_EQ(HostTree(decoy_), decoy_before);
    for (const std::string& difference : test::SnapshotDifferences(before, test::SnapshotEnvironment()))
      EXPECT_TRUE(Allowed(difference)) << difference;
    if (line.problem) {
      EXPECT_THAT(report.Problems, Contains(HasSubstr(key))) << errors.str();
    }
    // Nothing was asked: a line that is not the installation's is not offered for deletion.
    for (const auto& shown : prompts.shown) EXPECT_NE(shown.id, kAskSystemFilePrompt) << shown.text;
  }
}

// The installation folder replaced by a link into the host after the installation: the uninstall
// does not walk into it, and the log and manifest found there are not the installation's.
TEST_F(HostileLogTest, AnInstallationFolderReplacedByALinkIsNotWalkedInto) {
  {
    UninstallLog log(decoy_win_ + "\\uninstaller.cfg");
    log.Log("Files", std::string(kDir) + "*.*");
    log.WriteTitle(kTitle);
  }
  std::ofstream(decoy_ / "install.manifest") << "";
  fs::remove_all(Host(kDir));
  fs::create_directory_symlink(decoy_, Host("C:\\Apps\\Tool"));
  const auto decoy_before = HostTree(decoy_);
  test::SilentUninstallerPage view;
  test::RecordingPrompts prompts;
  std::ostringstream errors;
  const RemovalReport report = UninstallFromLog(kDir, kTitle, view, prompts, errors);
  EXPECT_EQ(HostTree(decoy_), decoy_before);
  EXPECT_THAT(report.Problems, Contains(HasSubstr("reached through a link")));
}

}  // namespace
}  // namespace tavora
