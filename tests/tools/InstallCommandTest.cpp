// tavora install, uninstall, installed and license, run as an administrator's script runs them:
// without a terminal, reading the exit codes and the JSON result.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>

#include "engine/TitleLock.h"
#include "platform/Environment.h"
#include "platform/Registry.h"
#include "platform/WinPath.h"
#include "platform/WineServer.h"
#include "support/EnvironmentSnapshot.h"
#include "support/FakeWinePrefix.h"
#include "support/TempRoot.h"
#include "support/ToolRunner.h"

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

namespace tavora::test {
namespace {

constexpr const char* kTitle = "Orrery Star Atlas 2.1";
constexpr const char* kInstallDir = "C:\\Program Files\\Orrery\\";

struct RunResult {
  int code;
  std::string out;
  std::string err;
  json Json() const { return json::parse(out); }
};

class InstallCommandTest : public TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    // The sample package, beside drive C: so that it is not part of what is compared.
    const fs::path pkg = Root() / "sample";
    fs::create_directories(pkg);
    for (const auto& entry : fs::directory_iterator(fs::path(TAVORA_SOURCE_DIR) / "examples" / "sample"))
      if (entry.is_regular_file() && entry.path().extension() != ".py")
        fs::copy_file(entry.path(), pkg / entry.path().filename());
    // The star catalog is generated at packing time; a small one that does not compress makes
    // the medium span several segments.
    const std::vector<uint8_t> catalog = RandomBytes(120000, 5);
    std::ofstream(pkg / "catalog.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(catalog.data()), static_cast<std::streamsize>(catalog.size()));
    std::ofstream(Root() / "setup.exe") << "MZ setup";
    sample = Pack(pkg, "sample-dist");
  }

  fs::path Pack(const fs::path& pkg, const std::string& name) {
    const fs::path dist = Root() / name;
    const RunResult r = Run({"pack", pkg.string(), dist.string(), "--segment-size", "32768", "--method",
                             "lh5", "--setup", (Root() / "setup.exe").string()});
    EXPECT_EQ(r.code, 0) << r.err;
    return dist;
  }

  // tavora with stdin, stdout and stderr not a terminal, as a script or CI runs it.
  RunResult Run(const std::vector<std::string>& args, const std::string& tag = "run",
                const fs::path& root = {}) const {
    std::string cmd = "'" TAVORA_TOOL "' --root '" + (root.empty() ? Root() : root).string() + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    const fs::path out = Root() / (tag + ".out"), err = Root() / (tag + ".err");
    cmd += " </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadHostFile(out),
            ReadHostFile(err)};
  }

  RunResult Install(const fs::path& dist, std::vector<std::string> more = {},
                    const std::string& tag = "run") const {
    std::vector<std::string> args = {"install", dist.string(), "--json", "--no-launch-apps"};
    args.insert(args.end(), more.begin(), more.end());
    return Run(args, tag);
  }

  // tavora stopped (SIGSTOP) by itself at the status text stop_at, then (after at_stop) sent
  // number and let go on, so that the signal arrives at that point of the run.
  RunResult RunSignalled(const std::vector<std::string>& args, const std::string& stop_at, int number,
                         const std::function<void()>& at_stop = {}) const {
    const fs::path out = Root() / "signalled.out", err = Root() / "signalled.err";
    std::vector<std::string> all = {TAVORA_TOOL, "--root", Root().string()};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t child = ::fork();
    if (child == 0) {
      ::setenv("TAVORA_TEST_STOP_AT", stop_at.c_str(), 1);
      (void)!std::freopen("/dev/null", "r", stdin);
      (void)!std::freopen(out.c_str(), "w", stdout);
      (void)!std::freopen(err.c_str(), "w", stderr);
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, WUNTRACED);
    EXPECT_TRUE(WIFSTOPPED(status)) << "the run never reached " << stop_at;
    if (WIFSTOPPED(status)) {
      if (at_stop) at_stop();
      ::kill(child, number);
      ::kill(child, SIGCONT);
      ::waitpid(child, &status, 0);
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadHostFile(out),
            ReadHostFile(err)};
  }

  json Installed() const {
    const RunResult r = Run({"installed", "--json"});
    EXPECT_EQ(r.code, 0) << r.err;
    return json::parse(r.out);
  }

  bool WorkFoldersLeft() const {
    for (const auto& entry : fs::directory_iterator(Host("C:\\WINDOWS\\Temp")))
      if (entry.path().filename().string().starts_with("tavora_")) return true;
    return false;
  }

  fs::path sample;
};

// The sample installed and removed again by the commands alone: everything it made is there
// and registered, a dry run changes nothing, and the removal leaves the environment as it was
// but for the documented leftovers.
TEST_F(InstallCommandTest, SampleInstallsAndUninstallsBackToTheEnvironmentBefore) {
  fs::create_directories(Host("C:\\WINDOWS\\Temp"));
  const auto before = SnapshotEnvironment();

  RunResult r = Install(sample, {"--accept-license", "--shortcuts", "all", "--folder-start-menu"});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  json result = r.Json();
  EXPECT_EQ(result["exit"], 0);
  EXPECT_EQ(result["title"], kTitle);
  EXPECT_EQ(result["destination"], kInstallDir);
  EXPECT_THAT(result["problems"], ::testing::IsEmpty());
  const auto installed = result["installed"].get<std::vector<std::string>>();
  EXPECT_THAT(installed, ::testing::Contains(std::string(kInstallDir) + "Data\\Charts\\northsky.txt"));
  for (const std::string& file : installed) {
    if (!file.ends_with('\\')) {
      EXPECT_TRUE(fs::is_regular_file(Host(file))) << file;
    }
  }
  EXPECT_EQ(ReadFile(std::string(kInstallDir) + "Data\\constell.txt"),
            ReadHostFile(Root() / "sample" / "constell.txt"));
  TRegistry reg(Hive::LocalMachine);
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Vellmark\\Orrery\\Settings"));
  EXPECT_EQ(reg.ReadString("Version"), "2.1");
  EXPECT_FALSE(WorkFoldersLeft());

  json list = Installed();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["title"], kTitle);
  EXPECT_EQ(list[0]["folder"], kInstallDir);
  EXPECT_EQ(list[0]["log"], true);
  EXPECT_GT(list[0]["files"].get<int>(), 0);
  EXPECT_GT(list[0]["keys"].get<int>(), 0);

  const auto after_install = SnapshotEnvironment();
  r = Run({"uninstall", kTitle, "--dry-run", "--yes-all", "--json"});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_EQ(r.Json()["dry_run"], true);
  EXPECT_FALSE(r.Json()["removed"].empty());
  EXPECT_THAT(SnapshotDifferences(after_install, SnapshotEnvironment()), ::testing::IsEmpty());

  r = Run({"uninstall", kTitle, "--yes-all", "--json"});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  result = r.Json();
  EXPECT_EQ(result["exit"], 0);
  EXPECT_THAT(result["problems"], ::testing::IsEmpty());
  EXPECT_THAT(result["skipped"], ::testing::IsEmpty());
  EXPECT_THAT(Installed(), ::testing::IsEmpty());
  // The leftovers of docs/uninstall.md: the folders made on the way to the installation's own
  // and never logged, and the Windows System folder, which is never removed.
  EXPECT_THAT(
      SnapshotDifferences(before, SnapshotEnvironment()),
      ::testing::UnorderedElementsAre("left C:\\Program Files", "left C:\\Program Files\\Common Files",
                                      "left C:\\WINDOWS\\System"));
}

// A dry run prints its plan and nothing else: each path once, removed or kept with the reason,
// the files behind a key's mask one by one, no folder that is not there.
TEST_F(InstallCommandTest, DryRunPrintsItsPlanOncePerPath) {
  ASSERT_EQ(Install(sample, {"--accept-license", "--shortcuts", "all"}).code, 0);
  const RunResult r = Run({"uninstall", kTitle, "--dry-run"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::istringstream lines(r.out);
  std::set<std::string> seen;
  std::map<std::string, std::string> verdicts;
  std::string line, last;
  while (std::getline(lines, line)) {
    last = line;
    if (line.starts_with("Would remove ")) continue;
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string verdict = line.substr(0, tab);
    std::string path = line.substr(tab + 1);
    const size_t reason = path.find('\t');
    if (verdict == "keep") {
      ASSERT_NE(reason, std::string::npos) << "a kept path says why: " << line;
      path = path.substr(0, reason);
    } else {
      EXPECT_EQ(verdict, "remove") << line;
      EXPECT_EQ(reason, std::string::npos) << line;
    }
    EXPECT_TRUE(seen.insert(winpath::ToUpper(path)).second) << "twice: " << path;
    if (!path.starts_with("HKEY_")) {
      EXPECT_TRUE(fs::exists(Host(path))) << "not there: " << path;
    }
    verdicts[path] = verdict;
  }
  EXPECT_EQ(last, std::string("Would remove ") + kTitle + " from " + kInstallDir);
  EXPECT_EQ(verdicts[std::string(kInstallDir) + "orrery.exe"], "remove");
  EXPECT_EQ(verdicts[std::string(kInstallDir) + "Data\\Charts\\northsky.txt"], "remove");
  EXPECT_EQ(verdicts[kInstallDir], "remove");
  EXPECT_EQ(verdicts["C:\\WINDOWS\\System\\orrhelp.dll"], "keep");
  EXPECT_EQ(verdicts["HKEY_LOCAL_MACHINE\\Software\\Vellmark\\Orrery\\Settings"], "remove");
}

// installed counts what the installation holds, in words with the right number.
TEST_F(InstallCommandTest, InstalledCountsWhatIsInstalled) {
  RunResult r = Run({"installed"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Nothing is installed in " + Root().string() + "\n");
  ASSERT_EQ(Install(sample, {"--accept-license", "--shortcuts", "none"}).code, 0);
  const json item = Installed().at(0);
  int links = 0;
  for (const char* folder : {"C:\\WINDOWS\\Start Menu", "C:\\WINDOWS\\Desktop"})
    for (const auto& entry : fs::recursive_directory_iterator(Host(folder)))
      links += entry.path().extension() == ".lnk";
  EXPECT_EQ(item["links"], links);
  EXPECT_EQ(item["ini_entries"], 1);
  EXPECT_EQ(item["files"], 14);  // the package's files, the three setup files, logo and picture
  r = Run({"installed"});
  EXPECT_THAT(r.out, HasSubstr(std::string(kTitle) + "\t" + kInstallDir + "\t14 files, "));
  EXPECT_THAT(r.out, HasSubstr(" registry keys, 1 INI entry\n"));
}

// The commands that only read a medium run without a root: none is made, none is mentioned.
TEST_F(InstallCommandTest, ReadingAMediumNeedsNoRoot) {
  const fs::path none = Root() / "no-root";
  for (const char* command : {"list", "test", "license"}) {
    const RunResult r = Run({command, sample.string(), "--batch"}, command, none);
    EXPECT_EQ(r.code, 0) << command << ": " << r.err;
    EXPECT_THAT(r.err, Not(HasSubstr("root"))) << command;
    EXPECT_FALSE(fs::exists(none)) << command;
  }
  EXPECT_THAT(ReadHostFile(Root() / "license.out"), HasSubstr("SAMPLE LICENCE"));
}

// On a terminal the question before a file in the Windows folder stands on its own lines: the
// progress bar is cleared first, and the box's three lines are three lines.
TEST_F(InstallCommandTest, AQuestionOnATerminalStandsOnItsOwnLines) {
  ASSERT_EQ(Install(sample, {"--accept-license"}).code, 0);
  const fs::path transcript = Root() / "terminal.txt";
  const std::string command = "printf 'n\\nn\\n' | script -qec \"'" TAVORA_TOOL "' --root '" +
                              Root().string() + "' uninstall '" + kTitle + "'\" '" + transcript.string() +
                              "' >/dev/null 2>&1";
  // Both questions answered No: the two files are skipped, which is a problem (exit 3).
  ASSERT_EQ(WEXITSTATUS(std::system(command.c_str())), 3);
  std::string text = ReadHostFile(transcript);
  std::erase(text, '\r');
  EXPECT_THAT(
      text, HasSubstr("File Possible used by Windows.\nC:\\WINDOWS\\System\\orrhelp.dll\nDelete Anyway?\n"));
  const size_t question = text.find("File Possible used by Windows.");
  ASSERT_NE(question, std::string::npos);
  ASSERT_GT(question, 0u);
  // What stands before it ends a line, or clears the bar's line.
  EXPECT_TRUE(text[question - 1] == '\n' || text.substr(0, question).ends_with("\033[K"))
      << text.substr(0, question);
}

// Every folder the run made is the installation's and goes with it: nested folders of the
// package and the parents of a destination the user chose that did not exist yet.
TEST_F(InstallCommandTest, NestedFoldersAndAChosenDestinationsParentsGoWithTheUninstall) {
  const fs::path pkg = Root() / "sample";
  std::ofstream(pkg / "finstall.cfg", std::ios::app) << "Installation Directory\tdata\tsub\tblob.bin\r\n";
  std::ofstream(pkg / "blob.bin") << "nested";
  const fs::path dist = Pack(pkg, "nested-dist");
  fs::create_directories(Host("C:\\WINDOWS\\Temp"));
  const auto before = SnapshotEnvironment();

  RunResult r = Install(dist, {"--accept-license", "--dest", "C:\\Games\\Deep\\Orrery"});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_EQ(ReadFile("C:\\Games\\Deep\\Orrery\\data\\sub\\blob.bin"), "nested");
  r = Run({"uninstall", kTitle, "--yes-all", "--json"});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_FALSE(fs::exists(Host("C:\\Games")));
  EXPECT_THAT(
      SnapshotDifferences(before, SnapshotEnvironment()),
      ::testing::UnorderedElementsAre("left C:\\Program Files", "left C:\\Program Files\\Common Files",
                                      "left C:\\WINDOWS\\System"));
}

// Each exit code as a script sees it, with the message or the JSON that explains it.
TEST_F(InstallCommandTest, ExitCodesTellDoneFailedUsageAndProblems) {
  // 2: the licence not accepted; the message says how to read it, and license prints it.
  RunResult r = Install(sample);
  EXPECT_EQ(r.code, 2);
  EXPECT_THAT(r.err, HasSubstr("tavora license"));
  EXPECT_EQ(r.Json()["exit"], 2);
  EXPECT_THAT(Installed(), ::testing::IsEmpty());
  EXPECT_FALSE(fs::exists(Host(kInstallDir)));
  EXPECT_FALSE(WorkFoldersLeft());
  r = Run({"license", sample.string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("ORRERY STAR ATLAS - SAMPLE LICENCE"));

  // 2: usage.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"install", sample.string(), "--shortcuts", "some"},
        {"install", sample.string(), "--yes-all", "--no-all"},
        {"install", sample.string(), "--registry-view", "16"},
        // The programs of the medium run only when asked for.
        {"install", sample.string(), "--accept-license", "--finish", "launch"},
        {"install", sample.string(), "--launch-apps", "--no-launch-apps"},
        {"uninstall"}}) {
    SCOPED_TRACE(args[0] + " " + args.back());
    EXPECT_EQ(Run(args).code, 2);
  }

  // 1: a path that is no medium.
  EXPECT_EQ(Run({"install", (Root() / "nowhere").string()}).code, 1);

  // 1: no such registration.
  r = Run({"uninstall", "Nothing Installed"});
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.err, HasSubstr("tavora installed"));

  // 3: a file that cannot be copied (a folder stands in its place) is listed, the rest is made.
  fs::create_directories(Host(std::string(kInstallDir) + "readme.txt"));
  r = Install(sample, {"--accept-license"});
  EXPECT_EQ(r.code, 3) << r.err;
  json result = r.Json();
  EXPECT_EQ(result["exit"], 3);
  ASSERT_EQ(result["problems"].size(), 1u);
  EXPECT_EQ(result["problems"][0]["path"], std::string(kInstallDir) + "readme.txt");
  EXPECT_TRUE(fs::is_regular_file(Host(std::string(kInstallDir) + "orrery.exe")));

  // 3: an uninstall whose question about a file in the Windows folder is answered No skips it.
  r = Run({"uninstall", kTitle, "--no-all", "--json"});
  EXPECT_EQ(r.code, 3) << r.err;
  result = r.Json();
  EXPECT_THAT(result["skipped"].get<std::vector<std::string>>(),
              ::testing::Contains(HasSubstr("orrhelp.dll")));
  EXPECT_TRUE(fs::exists(Host("C:\\WINDOWS\\System\\orrhelp.dll")));
  EXPECT_FALSE(fs::exists(Host(std::string(kInstallDir) + "orrery.exe")));
}

// Without a terminal nobody can insert the next disk: the run fails at once, says which volume
// is missing, and installs nothing.
TEST_F(InstallCommandTest, MissingVolumeWithoutTerminalFailsClearly) {
  ASSERT_TRUE(fs::exists(sample / "disk.002"));
  fs::remove(sample / "disk.002");
  RunResult r = Install(sample, {"--accept-license"});
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.err, HasSubstr("Cannot expand"));
  EXPECT_THAT(r.err, HasSubstr("Please Insert Disk #2"));
  EXPECT_EQ(r.Json()["exit"], 1);
  EXPECT_FALSE(fs::exists(Host(kInstallDir)));
  EXPECT_THAT(Installed(), ::testing::IsEmpty());
  EXPECT_FALSE(WorkFoldersLeft());
}

// A segment that differs from disk.sha256 fails the run before anything is expanded.
TEST_F(InstallCommandTest, DamagedSegmentFailsBeforeExpansion) {
  {
    std::fstream segment(sample / "disk.002", std::ios::in | std::ios::out | std::ios::binary);
    segment.seekp(-10, std::ios::end);
    segment.put('\x5a');
  }
  const RunResult r = Install(sample, {"--accept-license"});
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.err, HasSubstr("disk.002: SHA-256 differs from disk.sha256"));
  EXPECT_FALSE(fs::exists(Host(kInstallDir)));
}

// A run that stops on a failure it cannot pass over (here an INI entry whose file cannot be
// written, after the files were copied) is undone, unless --keep-partial asks to leave it.
TEST_F(InstallCommandTest, FailedRunIsUndoneUnlessKeptPartial) {
  fs::create_directories(Host("C:\\WINDOWS\\ORRERY.INI"));
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "--keep-partial" : "undone");
    std::vector<std::string> more = {"--accept-license"};
    if (keep) more.push_back("--keep-partial");
    const RunResult r = Install(sample, more);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.Json()["undone"], !keep);
    EXPECT_EQ(fs::exists(Host(std::string(kInstallDir) + "orrery.exe")), keep) << r.err;
  }
}

// Two installs into one root at the same moment: both complete, each with its registration and
// its own log.
TEST_F(InstallCommandTest, TwoInstallsAtOnceBothCompleteAndRegister) {
  const fs::path pkg = Root() / "second";
  fs::create_directories(pkg);
  std::ofstream(pkg / "install.cfg")
      << "[Setup Screen]\r\nText Line 1=Comet Log 1.0\r\nMain Directory=Comets\r\n"
         "Under Program Files=1\r\n";
  std::string lines;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "comet" + std::to_string(i) + ".txt";
    std::ofstream(pkg / name) << std::string(4000 + i, 'c');
    lines += "Installation Directory\t" + name + "\r\n";
  }
  std::ofstream(pkg / "finstall.cfg") << lines;
  const fs::path second = Pack(pkg, "second-dist");

  RunResult a, b;
  std::thread first([&] { a = Install(sample, {"--accept-license", "--quiet"}, "a"); });
  std::thread other([&] { b = Install(second, {"--quiet"}, "b"); });
  first.join();
  other.join();
  ASSERT_EQ(a.code, 0) << a.err;
  ASSERT_EQ(b.code, 0) << b.err;
  EXPECT_EQ(b.Json()["installed"].size(), 40u + 3u);  // and the three setup files

  json list = Installed();
  std::map<std::string, json> by_title;
  for (const json& item : list) by_title[item["title"]] = item;
  ASSERT_EQ(by_title.size(), 2u);
  EXPECT_EQ(by_title[kTitle]["folder"], kInstallDir);
  EXPECT_EQ(by_title["Comet Log 1.0"]["folder"], "C:\\Program Files\\Comets\\");
  for (const auto& [title, item] : by_title) {
    SCOPED_TRACE(title);
    EXPECT_EQ(item["log"], true);
    EXPECT_GT(item["files"].get<int>(), 0);
  }
  // Each log is its own installation's.
  const std::string sample_log = ReadFile(std::string(kInstallDir) + "uninstaller.cfg");
  const std::string comet_log = ReadFile("C:\\Program Files\\Comets\\uninstaller.cfg");
  EXPECT_THAT(sample_log, HasSubstr("Orrery"));
  EXPECT_THAT(sample_log, ::testing::Not(HasSubstr("Comets")));
  EXPECT_THAT(comet_log, HasSubstr("Comets"));
  EXPECT_THAT(comet_log, ::testing::Not(HasSubstr("Orrery")));
  EXPECT_TRUE(fs::is_regular_file(Host("C:\\Program Files\\Comets\\comet39.txt")));
  EXPECT_FALSE(WorkFoldersLeft());
}

// A title is data: one with "/" or "\" installs, is listed and uninstalls by its name like any.
TEST_F(InstallCommandTest, TitlesWithSeparatorsInstallAndUninstallByTheirName) {
  int n = 0;
  for (const std::string title : {"AC/DC Player 1.0", "Back\\Slash 2.0"}) {
    SCOPED_TRACE(title);
    const fs::path pkg = Root() / ("titled" + std::to_string(++n));
    fs::create_directories(pkg);
    std::ofstream(pkg / "install.cfg")
        << "[Setup Screen]\r\nText Line 1=" << title << "\r\nMain Directory=Player\r\n";
    std::ofstream(pkg / "finstall.cfg") << "Installation Directory\tplayer.exe\r\n";
    std::ofstream(pkg / "player.exe") << "MZ player";
    const fs::path dist = Pack(pkg, "titled-dist" + std::to_string(n));

    RunResult r = Install(dist);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.Json()["title"], title);
    const json list = Installed();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["title"], title);
    EXPECT_EQ(list[0]["folder"], "C:\\Program Files\\Player\\");

    r = Run({"uninstall", title, "--yes-all", "--json"});
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    EXPECT_EQ(r.Json()["folder"], "C:\\Program Files\\Player\\");
    EXPECT_FALSE(fs::exists(Host("C:\\Program Files\\Player\\player.exe")));
    EXPECT_THAT(Installed(), ::testing::IsEmpty());
  }
}

// A folder of the system is no installation folder, whether the user names it or the
// configuration does: the run stops on the destination with the reason, and makes nothing.
TEST_F(InstallCommandTest, AFolderOfTheSystemIsRefusedAsTheDestination) {
  const fs::path pkg = Root() / "climbing";
  fs::create_directories(pkg);
  std::ofstream(pkg / "install.cfg")
      << "[Setup Screen]\r\nText Line 1=Climber\r\nMain Directory=..\\WINDOWS\r\n";
  std::ofstream(pkg / "finstall.cfg") << "Installation Directory\tclimb.txt\r\n";
  std::ofstream(pkg / "climb.txt") << "up";
  const fs::path climbing = Pack(pkg, "climbing-dist");
  fs::create_directories(Host("C:\\WINDOWS\\Temp"));
  const auto before = SnapshotEnvironment();
  const std::vector<std::pair<fs::path, std::vector<std::string>>> runs = {
      {sample, {"--accept-license", "--dest", "C:\\WINDOWS\\System32"}},
      {sample, {"--accept-license", "--dest", "C:\\Program Files\\Orrery\\.."}},
      {climbing, {}},
  };
  for (const auto& [dist, more] : runs) {
    SCOPED_TRACE(dist.filename().string() + (more.empty() ? "" : " " + more.back()));
    const RunResult r = Install(dist, more);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr("is a folder of the system"));
    EXPECT_THAT(SnapshotDifferences(before, SnapshotEnvironment()), ::testing::IsEmpty());
  }
  EXPECT_THAT(Installed(), ::testing::IsEmpty());
}

// Ctrl-C or SIGTERM in the middle of the files: the run stops as a failure does, is undone
// unless --keep-partial, and its work folder goes either way.
TEST_F(InstallCommandTest, SignalMidRunUndoesItAndRemovesTheWorkFolder) {
  struct Case {
    int signal;
    bool keep_partial;
    const char* error;
  };
  for (const Case& c :
       {Case{SIGTERM, false, "Interrupted by SIGTERM"}, Case{SIGINT, true, "Interrupted by Ctrl-C"}}) {
    SCOPED_TRACE(c.error);
    std::vector<std::string> args = {"install", sample.string(), "--json", "--accept-license"};
    if (c.keep_partial) args.push_back("--keep-partial");
    const RunResult r = RunSignalled(args, "Installing : readme.txt", c.signal);
    EXPECT_EQ(r.code, 1) << r.err;
    const json result = json::parse(r.out);
    EXPECT_EQ(result["error"], c.error);
    EXPECT_EQ(result["undone"], !c.keep_partial);
    EXPECT_EQ(fs::exists(Host(std::string(kInstallDir) + "orrery.exe")), c.keep_partial);
    EXPECT_FALSE(fs::exists(Host(std::string(kInstallDir) + "readme.txt")));
    if (!c.keep_partial) {
      EXPECT_FALSE(fs::exists(Host(kInstallDir)));
      EXPECT_THAT(Installed(), ::testing::IsEmpty());
    }
    EXPECT_FALSE(WorkFoldersLeft());
  }
}

// The work folder of a run that was killed outright (SIGKILL: nothing could clean up) goes at
// the next run; a running one's and the wizard's (no process number) stay.
TEST_F(InstallCommandTest, NextRunRemovesTheWorkFoldersOfDeadRuns) {
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const fs::path temp = Host("C:\\WINDOWS\\Temp");
  const std::string stale = "tavora_" + std::to_string(dead) + "-081500";
  const std::vector<std::string> kept = {"tavora_" + std::to_string(::getpid()) + "-081500", "tavora_081500"};
  for (const std::string& name : kept) fs::create_directories(temp / name);
  fs::create_directories(temp / stale / "sub");
  std::ofstream(temp / stale / "sub" / "orrery.exe") << "MZ";

  EXPECT_EQ(Install(sample).code, 2);  // the licence refused: the run still starts

  EXPECT_FALSE(fs::exists(temp / stale));
  for (const std::string& name : kept) EXPECT_TRUE(fs::is_directory(temp / name)) << name;
}

// While another run of the title holds its lock (the title spelled in another case here), an
// install and an uninstall of it are refused before they change anything.
TEST_F(InstallCommandTest, AnotherRunOfTheTitleRefusesInstallAndUninstall) {
  {
    const TitleLock other("orrery star atlas 2.1");
    const RunResult r = Install(sample, {"--accept-license"});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.Json()["error"].get<std::string>(), HasSubstr("Another installation or removal"));
    EXPECT_THAT(r.err, HasSubstr("process " + std::to_string(::getpid())));
    EXPECT_FALSE(fs::exists(Host(kInstallDir)));
    EXPECT_THAT(Installed(), ::testing::IsEmpty());
  }
  ASSERT_EQ(Install(sample, {"--accept-license"}).code, 0);
  const auto installed = SnapshotEnvironment();
  {
    const TitleLock other(kTitle);
    const RunResult r = Run({"uninstall", kTitle, "--yes-all", "--json"});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.Json()["error"].get<std::string>(), HasSubstr("Another installation or removal"));
    EXPECT_THAT(SnapshotDifferences(installed, SnapshotEnvironment()), ::testing::IsEmpty());
  }
  EXPECT_EQ(Run({"uninstall", kTitle, "--yes-all"}).code, 0);
}

// --json prints one document however the run ends: here the machine hive cannot be parsed. The
// document names the hive and says what to do, and nothing was changed.
TEST_F(InstallCommandTest, DamagedHiveStillGivesOneJsonDocumentNamingIt) {
  ASSERT_EQ(Install(sample, {"--accept-license"}).code, 0);
  const fs::path hive = Environment::Current().HiveFile(Hive::LocalMachine);
  std::ofstream(hive, std::ios::app) << "\"Broken\"=dword:zz\r\n";
  const std::string damaged = ReadHostFile(hive);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"install", sample.string(), "--json", "--accept-license", "--dest",
                                 "C:\\Other"},
        {"uninstall", kTitle, "--json", "--yes-all"},
        {"installed", "--json"}}) {
    SCOPED_TRACE(args[0]);
    const RunResult r = Run(args);
    EXPECT_EQ(r.code, 1) << r.err;
    json result;
    ASSERT_NO_THROW(result = json::parse(r.out)) << r.out;
    EXPECT_EQ(result["exit"], 1);
    EXPECT_EQ(result["hive"], hive.string());
    EXPECT_THAT(r.err, HasSubstr("Mend the line it names"));
    EXPECT_EQ(ReadHostFile(hive), damaged);
  }
  EXPECT_FALSE(fs::exists(Host("C:\\Other")));
  EXPECT_TRUE(fs::exists(Host(std::string(kInstallDir) + "orrery.exe")));
}

// The hive damaged while the run is stopped in the middle, then SIGTERM: the undo cannot read
// the registry. The one document says so and names the hive.
TEST_F(InstallCommandTest, UndoThatThrowsStillGivesOneJsonDocument) {
  const fs::path hive = Environment::Current().HiveFile(Hive::LocalMachine);
  const RunResult r =
      RunSignalled({"install", sample.string(), "--json", "--accept-license"}, "Installing : readme.txt",
                   SIGTERM, [&] { std::ofstream(hive, std::ios::app) << "\"Broken\"=dword:zz\r\n"; });
  EXPECT_EQ(r.code, 1) << r.err;
  json result;
  ASSERT_NO_THROW(result = json::parse(r.out)) << r.out;
  EXPECT_EQ(result["undone"], false);
  EXPECT_THAT(result["undo_error"].get<std::string>(), HasSubstr(hive.string()));
  EXPECT_EQ(result["hive"], hive.string());
  EXPECT_THAT(r.err, HasSubstr("Undoing it failed"));
}

// The programs of [Launch Applications] come from the medium: they run only with
// --launch-apps, each is named before it runs and listed in the result, and one that fails is a
// problem. What they print goes to standard error, never into the JSON document.
TEST_F(InstallCommandTest, LaunchAppsRunOnlyOnRequestAndAFailureIsAProblem) {
  const fs::path marker = Root() / "launched";
  std::ofstream(Root() / "sample" / "orrfirst.exe")
      << "#!/bin/sh\necho ran >> '" << marker.string()
      << "'\necho 'first-run setup done'\nexit ${ORRFIRST_EXIT:-0}\n";
  const fs::path dist = Pack(Root() / "sample", "launch-dist");
  struct Case {
    std::vector<std::string> flags;
    const char* exit_code;  // of the program
    int code;
    bool runs;
  };
  for (const Case& c : {Case{{}, "0", 0, false}, Case{{"--no-launch-apps"}, "0", 0, false},
                        Case{{"--launch-apps"}, "0", 0, true}, Case{{"--launch-apps"}, "4", 3, true}}) {
    SCOPED_TRACE(::testing::PrintToString(c.flags) + " exit " + c.exit_code);
    fs::remove(marker);
    ::setenv("ORRFIRST_EXIT", c.exit_code, 1);
    // Each case installs the medium again, also over the intact installation of the case before.
    std::vector<std::string> args = {"install", dist.string(), "--json", "--accept-license", "--reinstall"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const RunResult r = Run(args);
    ::unsetenv("ORRFIRST_EXIT");
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(fs::exists(marker), c.runs);
    const json result = r.Json();
    if (!c.runs) {
      EXPECT_THAT(result["launched"], ::testing::IsEmpty());
      continue;
    }
    ASSERT_EQ(result["launched"].size(), 1u);
    const std::string command = result["launched"][0]["command"];
    EXPECT_THAT(command, ::testing::EndsWith("orrfirst.exe"));
    EXPECT_THAT(r.err, HasSubstr("Running " + command + "\nfirst-run setup done\n"));
    if (c.code == 3) {
      EXPECT_EQ(result["problems"].back()["path"], command);
      EXPECT_EQ(result["problems"].back()["message"], "ended with exit code 4");
      EXPECT_THAT(r.err, HasSubstr("tavora: 1 problem:\n  " + command + ": ended with exit code 4\n"));
    }
  }
}

// Every entry under folder but the run locks (which hold the last run's number): a file's
// content as a digest, a link's target.
std::map<std::string, std::string> FilesUnder(const fs::path& folder) {
  std::map<std::string, std::string> all;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    if (name.starts_with(".tavora-locks")) continue;
    if (entry.is_symlink())
      all[name] = "-> " + fs::read_symlink(entry.path()).string();
    else
      all[name] = entry.is_regular_file()
                      ? std::to_string(std::hash<std::string>{}(ReadHostFile(entry.path())))
                      : "<folder>";
  }
  return all;
}

// The names whose entry differs between two FilesUnder.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> names;
  for (const auto& [name, what] : before)
    if (!after.contains(name) || after.at(name) != what) names.push_back(name);
  for (const auto& [name, what] : after)
    if (!before.contains(name)) names.push_back(name);
  return names;
}

// A process that holds the server lock of a prefix as a running wineserver does, from its
// construction to its destruction (also when the test fails in between).
class FakeWineServer {
 public:
  explicit FakeWineServer(const fs::path& prefix) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) ADD_FAILURE() << "no pipes";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(release_[1]);
      {
        WineServerLock held(prefix);
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release_[0], &c, 1);  // returns when the test writes or ends
      }
      ::_exit(0);
    }
    char c = 0;
    ::close(ready[1]);
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(release_[0]);
  }
  ~FakeWineServer() {
    ::close(release_[1]);
    ::waitpid(pid_, nullptr, 0);
  }
  FakeWineServer(const FakeWineServer&) = delete;
  FakeWineServer& operator=(const FakeWineServer&) = delete;

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
};

// While Wine runs for a prefix (its server's lock held, here by a child process as the server
// holds it), an uninstall and an install are refused before they change anything: files,
// links and both hives stay as they were.
TEST_F(InstallCommandTest, RunningWineRefusesInstallAndUninstallBeforeAnyChange) {
  const fs::path prefix = MakeFakeWinePrefix(WineHiveHeader(true), WineHiveHeader(false));
  ASSERT_EQ(Run({"install", sample.string(), "--accept-license", "--quiet"}, "first", prefix).code, 0);
  std::optional<FakeWineServer> server(std::in_place, prefix);
  const auto before = FilesUnder(prefix);

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"uninstall", kTitle, "--yes-all", "--json"},
        {"install", sample.string(), "--accept-license", "--json", "--keep-partial", "--dest", "C:\\Other",
         "--reinstall"}}) {
    SCOPED_TRACE(args[0]);
    const RunResult r = Run(args, "refused", prefix);
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.Json()["error"].get<std::string>(), HasSubstr("Wine is running for the prefix"));
    EXPECT_THAT(r.err, HasSubstr("Nothing was changed"));
    EXPECT_FALSE(r.Json().contains("undone"));
    EXPECT_THAT(Changed(before, FilesUnder(prefix)), ::testing::IsEmpty());
  }

  server.reset();
  const RunResult r = Run({"uninstall", kTitle, "--yes-all"}, "last", prefix);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::exists(prefix / "drive_c" / "Program Files" / "Orrery"));
  RemoveFakeWinePrefix(prefix);
}

// The modification time of every file below the installation folder and of the two hives.
std::map<std::string, fs::file_time_type> Times(const fs::path& folder, const fs::path& root) {
  std::map<std::string, fs::file_time_type> times;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) times[entry.path().string()] = entry.last_write_time();
  for (const char* hive : {"system.reg", "user.reg"})
    if (fs::exists(root / hive)) times[hive] = fs::last_write_time(root / hive);
  return times;
}

// verify names what differs from the installation as made; --repair restores exactly that and
// leaves the user's file and every intact file as they are.
TEST_F(InstallCommandTest, VerifyFindsWhatDiffersAndRepairRestoresIt) {
  ASSERT_EQ(Install(sample, {"--accept-license", "--shortcuts", "all"}).code, 0);
  RunResult r = Run({"verify", kTitle, "--json"});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_EQ(r.Json()["intact"], true);
  EXPECT_GT(r.Json()["checked"].get<int>(), 20);

  const std::string dir = kInstallDir;
  std::ofstream(Host(dir + "readme.txt"), std::ios::app) << "changed by hand";
  fs::remove(Host(dir + "Data\\constell.txt"));
  const std::string link = "C:\\WINDOWS\\Start Menu\\Programs\\Vellmark Orrery\\Orrery Read Me.lnk";
  ASSERT_TRUE(fs::remove(Host(link)));
  ASSERT_EQ(
      Run({"reg", "add", "HKLM\\Software\\Vellmark\\Orrery\\Settings", "/v", "Version", "/d", "9.9", "/f"})
          .code,
      0);
  std::ofstream(Host(dir + "Saves\\my notes.txt")) << "mine";

  r = Run({"verify", kTitle, "--json"});
  ASSERT_EQ(r.code, 1) << r.err << r.out;
  json result = r.Json();
  EXPECT_EQ(result["intact"], false);
  std::vector<std::string> found;
  for (const json& d : result["differences"])
    found.push_back(d["state"].get<std::string>() + " " + d["item"].get<std::string>() + " " +
                    d["path"].get<std::string>());
  EXPECT_THAT(found,
              ::testing::UnorderedElementsAre(
                  "changed file " + dir + "readme.txt", "missing file " + dir + "Data\\constell.txt",
                  "missing link " + link,
                  "changed registry HKEY_LOCAL_MACHINE\\Software\\Vellmark\\Orrery\\Settings\\Version"));
  EXPECT_THAT(result["other_files"], ::testing::ElementsAre(dir + "Saves\\my notes.txt"));

  const auto before = Times(Host(dir), Root());
  r = Install(sample, {"--accept-license", "--shortcuts", "all", "--repair"});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_EQ(r.Json()["changed"], true);
  r = Run({"verify", kTitle, "--json"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(ReadFile(dir + "Saves\\my notes.txt"), "mine");
  EXPECT_EQ(ReadFile(dir + "readme.txt"), ReadHostFile(Root() / "sample" / "readme.txt"));
  const auto after = Times(Host(dir), Root());
  for (const char* same : {"orrery.exe", "Data\\Charts\\northsky.txt", "Saves\\my notes.txt"})
    EXPECT_EQ(before.at(Host(dir + same).string()), after.at(Host(dir + same).string())) << same;
}

// A second install of an intact installation writes nothing; another folder is refused, or
// with --reinstall moves the installation there, keeping the user's files of the first.
TEST_F(InstallCommandTest, InstallingAgainChangesNothingAndAnotherFolderNeedsReinstall) {
  RunResult r = Install(sample, {"--accept-license", "--dry-run"});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_EQ(r.Json()["changed"], true);
  EXPECT_THAT(r.Json()["files"], ::testing::Contains(std::string(kInstallDir) + "orrery.exe"));
  EXPECT_THAT(Installed(), ::testing::IsEmpty());
  EXPECT_FALSE(fs::exists(Host(kInstallDir)));

  r = Install(sample, {"--accept-license"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.Json()["changed"], true);
  std::ofstream(Host(std::string(kInstallDir) + "Saves\\game1.sav")) << "saved";
  const auto before = Times(Host(kInstallDir), Root());
  for (const std::vector<std::string>& more : {std::vector<std::string>{"--accept-license"},
                                               {"--accept-license", "--dest", kInstallDir},
                                               {"--accept-license", "--dry-run"}}) {
    r = Install(sample, more);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.Json()["changed"], false) << more.back();
  }
  EXPECT_EQ(Times(Host(kInstallDir), Root()), before);

  r = Install(sample, {"--accept-license", "--dest", "C:\\Other\\Orrery"});
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.err, HasSubstr("already installed in C:\\Program Files\\Orrery\\"));
  EXPECT_FALSE(fs::exists(Host("C:\\Other\\Orrery")));

  r = Install(sample, {"--accept-license", "--dest", "C:\\Other\\Orrery", "--reinstall", "--yes-all"});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_EQ(r.Json()["changed"], true);
  json list = Installed();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["folder"], "C:\\Other\\Orrery\\");
  EXPECT_FALSE(fs::exists(Host(std::string(kInstallDir) + "orrery.exe")));
  ASSERT_EQ(r.Json()["kept"].size(), 1u);
  EXPECT_EQ(ReadHostFile(Host(r.Json()["kept"][0]["target"].get<std::string>())), "saved");
  EXPECT_EQ(Run({"verify", kTitle}).code, 0);
}

// The choices of a run, recorded, install the same way into another environment.
TEST_F(InstallCommandTest, RecordedAnswersReplayOnAnotherRoot) {
  const fs::path answers = Root() / "answers.ini";
  RunResult r = Install(sample, {"--accept-license", "--dest", "C:\\Games\\Orrery", "--shortcuts", "none",
                                 "--folder-desktop", "--record", answers.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string text = ReadHostFile(answers);
  EXPECT_THAT(text, HasSubstr("Destination=C:\\Games\\Orrery\\\r\n"));
  EXPECT_THAT(text, HasSubstr("FolderDesktop=1\r\n"));
  EXPECT_THAT(text, HasSubstr("Orrery Star Atlas|StartMenu=0\r\n"));

  const fs::path other = Root() / "other-root";
  const RunResult replay =
      Run({"install", sample.string(), "--json", "--accept-license", "--answers", answers.string()}, "replay",
          other);
  ASSERT_EQ(replay.code, 0) << replay.err;
  EXPECT_EQ(replay.Json()["destination"], "C:\\Games\\Orrery\\");
  EXPECT_EQ(replay.Json()["installed"], r.Json()["installed"]);
  // The same links: only the program folder on the desktop.
  auto links = [](const fs::path& root) {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root / "drive_c" / "WINDOWS"))
      if (entry.path().extension() == ".lnk") found.insert(fs::relative(entry.path(), root).string());
    return found;
  };
  EXPECT_EQ(links(other), links(Root()));
  EXPECT_FALSE(links(other).empty());
}

}  // namespace
}  // namespace tavora::test
