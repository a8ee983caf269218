// A real Wine prefix, made once for all cases (wineboot takes a while): our hive code keeps
// Wine's files byte for byte, Wine sees what `tavora reg` writes in both registry views, a
// Windows program of our own started through our process layer reads our registry value and
// INI key, and a running wineserver never swallows a value of ours.
#include <gmock/gmock.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/HiveStore.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/ShellFolders.h"
#include "platform/WineServer.h"
#include "support/ToolRunner.h"

namespace fs = std::filesystem;

namespace tavora {
namespace {

using test::ReadHostFile;
using test::RunProgram;
using test::RunTool;
using test::ToolResult;
using ::testing::HasSubstr;
using ::testing::Not;

bool HaveProgram(const std::string& name) {
  return RunProgram("/bin/sh", {"-c", "command -v " + name + " >/dev/null"}).exit_code == 0;
}

class WinePrefixTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!HaveProgram("wine") || !HaveProgram("wineboot") || !HaveProgram("wineserver")) return;
    std::string tmpl = (fs::temp_directory_path() / "tavora-wine-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return;
    prefix_ = new fs::path(fs::path(tmpl) / "prefix");
    // The programs our process layer starts inherit these: no display, no debug chatter.
    ::unsetenv("DISPLAY");
    ::setenv("WINEDEBUG", "-all", 1);
    ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    // Headless and quiet; without Mono and Gecko, which would ask to be downloaded.
    auto start = std::chrono::steady_clock::now();
    boot_ = new ToolResult(Wine({"wineboot", "-i"}));
    Wine({"wineserver", "-w"});
    boot_seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  static void TearDownTestSuite() {
    if (prefix_) {
      Wine({"wineserver", "-k"});
      std::error_code ec;
      fs::remove_all(prefix_->parent_path(), ec);
    }
    delete prefix_;
    delete boot_;
    prefix_ = nullptr;
    boot_ = nullptr;
  }
  void SetUp() override {
    if (!prefix_)
      GTEST_SKIP() << "wine, wineboot and wineserver are needed (scripts/install-deps.sh installs them)";
    ASSERT_TRUE(fs::exists(*prefix_ / "system.reg")) << "wineboot failed:\n" << boot_->err;
    RecordProperty("wineboot_seconds", std::to_string(boot_seconds_));
    Environment::Use(*prefix_);
    SetRegistryView(RegistryView::Bits32);
    SetWineStop(false);
  }

  // Runs a Wine program for the prefix with no display.
  static ToolResult Wine(std::vector<std::string> command) {
    std::vector<std::string> args{"-u", "DISPLAY", "WINEPREFIX=" + prefix_->string(), "WINEDEBUG=-all",
                                  "WINEDLLOVERRIDES=mscoree,mshtml="};
    args.insert(args.end(), command.begin(), command.end());
    return RunProgram("/usr/bin/env", args);
  }
  static ToolResult Tool(std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", prefix_->string()});
    return RunTool(args);
  }
  static std::string Hive(const char* name) { return ReadHostFile(*prefix_ / name); }

  static fs::path* prefix_;
  static ToolResult* boot_;
  static double boot_seconds_;
};

fs::path* WinePrefixTest::prefix_ = nullptr;
ToolResult* WinePrefixTest::boot_ = nullptr;
double WinePrefixTest::boot_seconds_ = 0;

TEST_F(WinePrefixTest, WinesOwnHivesReadAndWrittenBackUnchangedAreByteIdentical) {
  ASSERT_TRUE(Environment::Current().IsWinePrefix());
  for (auto [hive, file] :
       {std::pair{Hive::LocalMachine, "system.reg"}, std::pair{Hive::CurrentUser, "user.reg"}}) {
    std::string before = Hive(file);
    ASSERT_GT(before.size(), 1000u);
    for (RegistryView view : {RegistryView::Bits32, RegistryView::Bits64}) {
      SetRegistryView(view);
      UpdateHive(hive, [](RegistryKey&) { return true; });
      // Compared whole: a failing EXPECT_EQ would diff megabytes line by line.
      EXPECT_TRUE(Hive(file) == before) << file << " changed";
    }
  }
  // The prefix's own shell folders, Wine's C:\users\NAME\...
  EXPECT_THAT(ShellFolderPath("Desktop"), ::testing::MatchesRegex("C:\\\\users\\\\[^\\\\]+\\\\Desktop"));
}

TEST_F(WinePrefixTest, WineAndAWindowsProgramOfOursSeeWhatTavoraWrote) {
  fs::path probe;
#ifdef TAVORA_WINE_PROBE
  probe = TAVORA_WINE_PROBE;
#endif
  if (probe.empty() || !fs::exists(probe))
    GTEST_SKIP() << "mingw-w64 (x86_64-w64-mingw32-gcc) did not build RegIniProbe.exe";
  fs::copy_file(probe, *prefix_ / "drive_c" / "RegIniProbe.exe", fs::copy_options::overwrite_existing);

  const std::string key = "HKLM\\Software\\Tavora Test";
  for (auto args : std::vector<std::vector<std::string>>{
           {"reg", "add", key, "/v", "Sixty", "/d", "64-bit view \"quoted\" \\ done", "/f"},
           {"reg", "add", key, "/v", "Thirty", "/d", "32-bit view", "/f", "/reg:32"},
           {"reg", "add", "HKCU\\Software\\Tavora Test", "/v", "User", "/d", "per user", "/f"},
           {"ini", "set", "C:\\probe.ini", "Probe", "Greeting", "hello from the INI"}}) {
    ToolResult r = Tool(args);
    ASSERT_EQ(r.exit_code, 0) << args[2] << "\n" << r.err;
  }
  std::ofstream(*prefix_ / "drive_c" / "probe.bat", std::ios::binary)
      << "@echo off\r\n"
         "reg query \"HKLM\\Software\\Tavora Test\" /v Sixty > C:\\q64.txt\r\n"
         "reg query \"HKLM\\Software\\Tavora Test\" /v Thirty /reg:32 > C:\\q32.txt\r\n"
         "reg query \"HKLM\\Software\\Tavora Test\" /v Thirty > C:\\q32in64.txt 2>&1\r\n"
         "C:\\RegIniProbe.exe HKLM \"Software\\Tavora Test\" Thirty 32 C:\\probe.ini Probe Greeting > "
         "C:\\p32.txt\r\n"
         "C:\\RegIniProbe.exe HKCU \"Software\\Tavora Test\" User 64 C:\\probe.ini Probe Greeting > "
         "C:\\pu.txt\r\n";

  // Our process layer starts Windows programs through Wine in a prefix.
  SetCurrentDir("C:\\");
  EXPECT_EQ(GetProcessLauncher().RunAndWait("C:\\windows\\system32\\cmd.exe /c C:\\probe.bat", 1), 0);
  EXPECT_EQ(
      GetProcessLauncher().RunAndWait(
          "C:\\RegIniProbe.exe HKLM \"Software\\Tavora Test\" Sixty 64 C:\\probe.ini Probe Greeting", 1),
      0);
  EXPECT_EQ(
      GetProcessLauncher().RunAndWait(
          "C:\\RegIniProbe.exe HKLM \"Software\\Tavora Test\" Missing 64 C:\\probe.ini Probe Greeting", 1),
      3);
  Wine({"wineserver", "-w"});
  auto out = [&](const char* name) { return ReadHostFile(*prefix_ / "drive_c" / name); };
  EXPECT_THAT(out("q64.txt"), HasSubstr("Sixty    REG_SZ    64-bit view \"quoted\" \\ done"));
  EXPECT_THAT(out("q32.txt"), HasSubstr("Thirty    REG_SZ    32-bit view"));
  EXPECT_THAT(out("q32in64.txt"), Not(HasSubstr("32-bit view")));
  EXPECT_EQ(out("p32.txt"), "reg=32-bit view\r\nini=hello from the INI\r\n");
  EXPECT_EQ(out("pu.txt"), "reg=per user\r\nini=hello from the INI\r\n");
}

// wine reg add and tavora reg add race for the same key: without --wine-stop we refuse while
// the server runs; with it we wait for the server to end and then write. Both values survive.
TEST_F(WinePrefixTest, ARunningWineserverNeverSwallowsOurValue) {
  Tool({"reg", "delete", "HKCU\\Software\\Race", "/f"});  // left by an earlier run, if any
  std::string before = Hive("user.reg");
  std::thread wine([&] {
    Wine({"wine", "reg", "add", "HKCU\\Software\\Race", "/v", "FromWine", "/d", "wine", "/f"});
  });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!RunningWineServer(*prefix_) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(RunningWineServer(*prefix_).has_value()) << "wineserver did not start";

  ToolResult refused = Tool({"reg", "add", "HKCU\\Software\\Race", "/v", "Refused", "/d", "x", "/f"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.err, HasSubstr("Wine is running for the prefix " + fs::canonical(*prefix_).string()));
  EXPECT_THAT(refused.err, HasSubstr("wineserver -k"));

  ToolResult waited =
      Tool({"--wine-stop", "reg", "add", "HKCU\\Software\\Race", "/v", "FromUs", "/d", "us", "/f"});
  EXPECT_EQ(waited.exit_code, 0) << waited.err;
  wine.join();
  Wine({"wineserver", "-w"});

  RegistryKey user = LoadHive(Hive::CurrentUser);
  const RegistryKey* race = user.Find("Software\\Race");
  ASSERT_NE(race, nullptr);
  EXPECT_NE(race->FindValue("FromWine"), nullptr);
  ASSERT_NE(race->FindValue("FromUs"), nullptr);
  EXPECT_EQ(race->FindValue("FromUs")->data, "us");
  EXPECT_EQ(race->FindValue("Refused"), nullptr);
  EXPECT_NE(Hive("user.reg"), before);
}

}  // namespace
}  // namespace tavora
