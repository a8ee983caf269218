// tavora install, uninstall, installed and license, run as an administrator's script runs them:
// without a terminal, reading the exit codes and the JSON result.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/Environment.h"
#include "platform/Registry.h"
#include "support/EnvironmentSnapshot.h"
#include "support/TempRoot.h"
#include "support/ToolRunner.h"

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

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
  RunResult Run(const std::vector<std::string>& args, const std::string& tag = "run") const {
    std::string cmd = "'" TAVORA_TOOL "' --root '" + Root().string() + "'";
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
        {"install", (Root() / "nowhere").string()},
        {"install", sample.string(), "--yes-all", "--no-all"},
        {"install", sample.string(), "--registry-view", "16"},
        {"uninstall"}}) {
    SCOPED_TRACE(args[0] + " " + args.back());
    EXPECT_EQ(Run(args).code, 2);
  }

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

}  // namespace
}  // namespace tavora::test
