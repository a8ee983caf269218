// A medium's lines, entries and title are outside input. Each row installs one hostile
// configuration and checks that nothing changed outside what the installation may write: not on
// drive C: or in the hives (outside the installation folder and its registration), and not in a
// host folder the run can reach through Z:, where the medium's own folder usually lies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "engine/InstallRun.h"
#include "engine/UninstallLog.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/ShellFolders.h"
#include "support/EnvironmentSnapshot.h"
#include "support/RecordingInstallView.h"
#include "support/TempRoot.h"

// AddressSanitizer needs the address space that the memory limit below takes away.
#if defined(__SANITIZE_ADDRESS__)
#define TAVORA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVORA_TEST_ASAN 1
#endif
#endif

namespace fs = std::filesystem;

namespace tavora {
namespace {

constexpr const char* kWork = "C:\\WINDOWS\\Temp\\tavora_test\\";
constexpr const char* kPrograms = "C:\\WINDOWS\\Start Menu\\Programs\\";
constexpr std::string_view kUninstallKey =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\currentversion\\uninstall\\";

enum class ShellPrograms { Kept, OnTheHost, Missing };

// "<decoy>" in any text stands for the decoy folder's Windows path (Z:\tmp\...).
struct HostileCase {
  const char* name;
  std::string install_dir = "C:\\Apps\\Tool\\";
  StringList install_files;
  StringList ini_reg_entries;
  StringList desktop_items;
  std::string title = "Tool 1.0";
  bool run_in_decoy = false;  // setup runs from the medium's folder: the decoy
  ShellPrograms programs = ShellPrograms::Kept;
  bool completes = true;
  size_t problems = 0;
  std::string first_problem;  // how the first one starts, where a row shows it
  std::string also_written;   // a folder outside the installation the run writes into
  std::string installed;      // a file the run must have made
};

void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}

struct GuardedOutcome {
  bool ended = false;  // within the time, without dying
  bool completed = false;
  std::string error;
  std::vector<std::string> problems;
};

// Runs the installation in a child process with a time limit and (without AddressSanitizer) a
// memory limit, so a run that loops growing memory fails the row instead of the machine.
GuardedOutcome RunGuarded(const InstallInputs& in, const std::string& current_dir, const fs::path& report) {
  const pid_t child = ::fork();
  if (child == 0) {
#if !defined(TAVORA_TEST_ASAN)
    const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
    ::setrlimit(RLIMIT_AS, &limit);
#endif
    SetCurrentDir(current_dir);
    test::RecordingInstallView page;
    const InstallOutcome outcome = RunInstallation(in, page);
    std::ofstream out(report);
    out << outcome.Completed << "\n" << outcome.Error << "\n";
    for (const InstallProblem& problem : outcome.Problems)
      out << problem.Path << ": " << problem.Message << "\n";
    out.close();
    ::_exit(out ? 0 : 1);
  }
  GuardedOutcome result;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return result;
  std::ifstream in_report(report);
  std::string line;
  result.ended = true;
  std::getline(in_report, line);
  result.completed = line == "1";
  std::getline(in_report, result.error);
  while (std::getline(in_report, line)) result.problems.push_back(line);
  return result;
}

// Every file and folder below dir, by relative path, with its content.
std::map<std::string, std::string> HostTree(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string content = "<folder>";
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      content.assign(std::istreambuf_iterator<char>(in), {});
    }
    tree[fs::relative(entry.path(), dir).string()] = content;
  }
  return tree;
}

std::string Replace(std::string text, const std::string& decoy) {
  for (size_t at; (at = text.find("<decoy>")) != std::string::npos;) text.replace(at, 7, decoy);
  return text;
}

// The registration of one title: values of one key directly below the uninstall key.
bool IsOneRegistrationKey(const std::string& name) {
  if (!name.starts_with(kUninstallKey)) return false;
  const std::string rest = name.substr(kUninstallKey.size());
  const size_t value = rest.find("\\@");
  return value != std::string::npos && value != 0 && rest.find('\\') == value;
}

class HostileInstallTest : public test::TempRootTest, public ::testing::WithParamInterface<HostileCase> {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    std::string tmpl = (fs::temp_directory_path() / "tavora-decoy-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    decoy_host = tmpl;
    std::ofstream(decoy_host / "keep.txt") << "the host's own file";
    std::ofstream(decoy_host / "evil.ini") << "[S]\r\nK=the host's own value\r\n";
    decoy = "Z:" + decoy_host.string();
    for (char& c : decoy)
      if (c == '/') c = '\\';
    ForceDirectories(kWork);
    ForceDirectories("C:\\Apps");
    for (const char* file : {"setup.exe", "install.cfg", "finstall.cfg", "help.txt", "logo.gif", "tool.exe"})
      WriteFile(std::string(kWork) + file, std::string("medium file ") + file);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(decoy_host, ec);
    TempRootTest::TearDown();
  }

  fs::path decoy_host;
  std::string decoy;
};

TEST_P(HostileInstallTest, WritesNothingOutsideWhatTheInstallationOwns) {
  const HostileCase& c = GetParam();
  InstallInputs in;
  in.WorkDir = kWork;
  in.InstallDir = Replace(c.install_dir, decoy);
  in.Title = c.title;
  for (const std::string& line : c.install_files) in.InstallFiles.push_back(Replace(line, decoy));
  for (const std::string& entry : c.ini_reg_entries) in.IniRegEntries.push_back(Replace(entry, decoy));
  in.DesktopItems = c.desktop_items;
  if (c.programs != ShellPrograms::Kept) {
    TRegistry reg(Hive::CurrentUser);
    ASSERT_TRUE(reg.OpenKey(kShellFoldersKey, false));
    if (c.programs == ShellPrograms::OnTheHost)
      reg.WriteString("Programs", decoy);
    else
      ASSERT_TRUE(reg.DeleteValue("Programs"));
  }
  const test::EnvironmentSnapshot root_before = test::SnapshotEnvironment();
  const auto decoy_before = HostTree(decoy_host);

  const GuardedOutcome outcome = RunGuarded(in, c.run_in_decoy ? decoy : "C:\\", Root() / "outcome.txt");
  ASSERT_TRUE(outcome.ended) << "the run did not end within its time and memory";
  EXPECT_EQ(outcome.completed, c.completes) << outcome.error;
  if (!c.completes) {
    EXPECT_FALSE(outcome.error.empty());
  }
  EXPECT_EQ(outcome.problems.size(), c.problems) << ::testing::PrintToString(outcome.problems);
  if (!c.first_problem.empty() && !outcome.problems.empty()) {
    EXPECT_THAT(outcome.problems[0], ::testing::StartsWith(c.first_problem));
  }
  if (!c.installed.empty()) {
    EXPECT_TRUE(FileExists(c.installed)) << c.installed;
  }

  // Drive C: and the hives: a completed run may change its own folder, its registration and the
  // one place the row names; a refused run nothing at all.
  const std::string own = in.InstallDir;
  for (const std::string& change : test::SnapshotDifferences(root_before, test::SnapshotEnvironment())) {
    const std::string name = change.substr(change.find(' ') + 1);
    const bool allowed = c.completes && ((own.starts_with("C:") && (name + "\\").starts_with(own)) ||
                                         IsOneRegistrationKey(name) ||
                                         (!c.also_written.empty() && name.starts_with(c.also_written)));
    EXPECT_TRUE(allowed) << change;
  }
  // The host folder: only the installation folder, when the user chose it there.
  const std::string own_on_host = own.starts_with(decoy) ? own.substr(decoy.size() + 1) : std::string("\x01");
  const auto decoy_after = HostTree(decoy_host);
  for (const auto& [path, content] : decoy_before)
    EXPECT_EQ(decoy_after.count(path) ? decoy_after.at(path) : "<gone>", content) << path;
  for (const auto& [path, content] : decoy_after) {
    std::string windows = path;
    for (char& ch : windows)
      if (ch == '/') ch = '\\';
    // The folder itself, what it holds, and the parents made for it.
    const bool own_or_parent =
        (windows + "\\").starts_with(own_on_host) || own_on_host.starts_with(windows + "\\");
    EXPECT_TRUE(decoy_before.count(path) || own_or_parent) << "left " << path;
  }

  // What was refused is not logged for the uninstaller either.
  if (c.completes) {
    const UninstallLogContents log = ReadUninstallLog(own + kUninstallLogName);
    EXPECT_THAT(log.Registry, ::testing::IsEmpty());
    for (const auto* list : {&log.Files, &log.Folder})
      for (const std::string& line : *list)
        EXPECT_TRUE(!line.starts_with(decoy) || line.starts_with(own)) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HostileInstallTest,
    ::testing::Values(
        // A line whose first token is not a reserved one would be taken from the current folder.
        HostileCase{.name = "LineWithoutAReservedToken",
                    .install_files = {"Data\thelp.txt"},
                    .run_in_decoy = true,
                    .problems = 1,
                    .first_problem = "Data\\help.txt: the folder tokens name none of the reserved folders"},
        HostileCase{.name = "LowerCaseToken",
                    .install_files = {"installation directory\thelp.txt"},
                    .run_in_decoy = true,
                    .problems = 1},
        // The user may choose a folder on Z:; the medium may not climb out of it.
        HostileCase{
            .name = "ClimbingOutOfAFolderChosenOnTheHost",
            .install_dir = "<decoy>\\sub\\app\\",
            .install_files = {"Installation Directory\thelp.txt", "Installation Directory\t..\t..\thelp.txt"},
            .problems = 1},
        HostileCase{
            .name = "IniFileOnTheHost", .ini_reg_entries = {"<decoy>\\evil.ini,S,K,V"}, .problems = 1},
        HostileCase{.name = "IniFileFromTheMediumFolder",
                    .ini_reg_entries = {".\\evil.ini,S,K,V"},
                    .run_in_decoy = true,
                    .problems = 1},
        HostileCase{.name = "LinksWhereShellFoldersNamesTheHost",
                    .desktop_items = {"Tool,<InstallDir>\\tool.exe,,,,,Tools"},
                    .programs = ShellPrograms::OnTheHost,
                    .also_written = kPrograms,
                    .installed = std::string(kPrograms) + "Tools\\Tool.lnk"},
        HostileCase{.name = "LinksWhereShellFoldersLacksPrograms",
                    .desktop_items = {"Tool,<InstallDir>\\tool.exe,,,,,Tools"},
                    .programs = ShellPrograms::Missing,
                    .also_written = kPrograms,
                    .installed = std::string(kPrograms) + "Tools\\Tool.lnk"},
        HostileCase{.name = "InstallFolderIsProgramFiles",
                    .install_dir = "C:\\Program Files\\Tool\\..\\",
                    .install_files = {"Installation Directory\thelp.txt"},
                    .completes = false},
        HostileCase{.name = "InstallFolderIsADriveRoot",
                    .install_dir = "C:\\",
                    .install_files = {"Installation Directory\thelp.txt"},
                    .completes = false},
        HostileCase{.name = "InstallFolderIsTheFontsFolder",
                    .install_dir = "C:\\WINDOWS\\Fonts\\",
                    .install_files = {"Installation Directory\thelp.txt"},
                    .completes = false},
        HostileCase{.name = "InstallFolderIsAShellFolder",
                    .install_dir = kPrograms,
                    .install_files = {"Installation Directory\thelp.txt"},
                    .completes = false},
        // A hive's root and the key below it, a shared key, and the empty entry (the root).
        HostileCase{
            .name = "RegistryKeysOfTheSystem",
            .ini_reg_entries = {"HKEY_LOCAL_MACHINE\\Software,,Evil,1",
                                "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer,"
                                "Shell Folders,Desktop,<decoy>",
                                ""},
            .problems = 3,
            .first_problem = "INIREG 0=HKEY_LOCAL_MACHINE\\Software,,Evil,1: the registry key "
                             "HKEY_LOCAL_MACHINE\\Software belongs to the system"},
        HostileCase{.name = "TitleWithBackslashesAndDots", .title = "x\\..\\..\\..\\Evil"},
        // Once a hang with memory growing without bound.
        HostileCase{.name = "SlashInAFolderToken",
                    .install_files = {"Installation Directory\tdata/images\tlogo.gif"},
                    .installed = "C:\\Apps\\Tool\\data\\images\\logo.gif"}),
    [](const ::testing::TestParamInfo<HostileCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tavora
