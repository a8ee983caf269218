// A real Wine prefix, made once for all cases (wineboot takes a while): our hive code keeps
// Wine's files byte for byte, Wine sees what `tavora reg` writes in both registry views, a
// Windows program of our own started through our process layer reads our registry value and
// INI key, a running wineserver never swallows a value of ours, and a package packed, installed
// into the prefix and uninstalled again behaves under Wine as a Windows installer's would.
// Every Wine start costs seconds, so each case batches its checks into as few starts as it can.
#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Ansi.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/HiveStore.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/ShellFolders.h"
#include "platform/WineServer.h"
#include "support/GermanPackage.h"
#include "support/LnkInfo.h"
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

// Without Mono and Gecko, which would ask to be downloaded, and without the menu builder, which
// would turn every link into a menu entry of the desktop.
constexpr const char* kDllOverrides = "mscoree,mshtml=;winemenubuilder.exe=d";

class WinePrefixTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!HaveProgram("wine") || !HaveProgram("wineboot") || !HaveProgram("wineserver")) {
      skip_reason_ = "wine, wineboot and wineserver are needed (scripts/install-deps.sh installs them)";
      return;
    }
    // Debian's wine is a wrapper that fails when neither wine32 nor wine64 is there.
    if (RunProgram("/usr/bin/env", {"wine", "--version"}).exit_code != 0) {
      skip_reason_ = "wine does not start: wine64 (or wine32) is missing";
      return;
    }
    std::string tmpl = (fs::temp_directory_path() / "tavora-wine-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return;
    prefix_ = new fs::path(fs::path(tmpl) / "prefix");
    // Wine links the prefix's Desktop and Documents to folders of HOME: a home of the test's own
    // keeps links and menu entries out of the real one.
    fs::create_directories(fs::path(tmpl) / "home");
    // The programs our process layer starts inherit these: no display, no debug chatter.
    ::unsetenv("DISPLAY");
    ::setenv("HOME", (fs::path(tmpl) / "home").c_str(), 1);
    // The menu entries of our installations go to places of the test's own too.
    ::setenv("XDG_DATA_HOME", (fs::path(tmpl) / "xdg-data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (fs::path(tmpl) / "xdg-config").c_str(), 1);
    ::setenv("WINEDEBUG", "-all", 1);
    ::setenv("WINEDLLOVERRIDES", kDllOverrides, 1);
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
    if (!prefix_) GTEST_SKIP() << skip_reason_;
    ASSERT_TRUE(fs::exists(*prefix_ / "system.reg")) << "wineboot failed:\n" << boot_->err;
    RecordProperty("wineboot_seconds", std::to_string(boot_seconds_));
    Environment::Use(*prefix_);
    SetRegistryView(RegistryView::Bits32);
    SetWineStop(false);
  }

  // Runs a Wine program for the prefix with no display.
  static ToolResult Wine(std::vector<std::string> command) {
    std::vector<std::string> args{"-u",
                                  "DISPLAY",
                                  "HOME=" + (prefix_->parent_path() / "home").string(),
                                  "WINEPREFIX=" + prefix_->string(),
                                  "WINEDEBUG=-all",
                                  std::string("WINEDLLOVERRIDES=") + kDllOverrides};
    args.insert(args.end(), command.begin(), command.end());
    // A Wine that waits for something (a dialog nobody sees) fails the case instead of the run.
    return RunProgram("/usr/bin/env", args, test::RunOptions{{}, {}, kWineTimeoutSeconds});
  }
  static ToolResult Tool(std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", prefix_->string()});
    return RunTool(args);
  }
  // The Windows test program; empty when mingw-w64 did not build it.
  static fs::path Probe() {
#ifdef TAVORA_WINE_PROBE
    if (fs::exists(TAVORA_WINE_PROBE)) return TAVORA_WINE_PROBE;
#endif
    return {};
  }
  static std::string Hive(const char* name) {
    return ReadHostFile(*prefix_ / name);
  }

  static constexpr int kWineTimeoutSeconds = 300;
  static const char* skip_reason_;
  static fs::path* prefix_;
  static ToolResult* boot_;
  static double boot_seconds_;
};

const char* WinePrefixTest::skip_reason_ = "the temporary folder for the prefix cannot be made";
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
  const fs::path probe = Probe();
  if (probe.empty()) GTEST_SKIP() << "mingw-w64 (x86_64-w64-mingw32-gcc) did not build RegIniProbe.exe";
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

// One package of the probe for each registry view: install.cfg writes an HKLM value (the same
// key name in both, which a 64-bit prefix keeps apart), an HKCU value and an INI key, and asks
// for a Start Menu link and the Programs folder's link to the probe.
struct ProbePackage {
  int bits;  // the registry view it is installed into
  std::string Suffix() const { return std::to_string(bits); }
  std::string Title() const { return "Tavora Wine Probe " + Suffix(); }
  std::string InstallDir() const { return "C:\\Program Files\\Tavora Probe " + Suffix() + "\\"; }
  std::string Ini() const { return "PROBE" + Suffix() + ".INI"; }
  std::string UserKey() const { return "Software\\Tavora Probe " + Suffix(); }
  std::string LinkName() const { return "Registry Probe " + Suffix(); }
  std::string Folder() const { return "Tavora Probe " + Suffix(); }
  std::string Machine() const { return "machine value " + Suffix(); }
  std::string User() const { return "user value " + Suffix(); }
  std::string Greeting() const { return "hello from the INI " + Suffix(); }
  std::string Registration() const {
    return "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Title();
  }
  // The probe's command line for one of its two registry values.
  std::string ProbeLine(bool machine) const {
    return "\"" + InstallDir() + "RegIniProbe.exe\" " +
           (machine ? "HKLM \"Software\\Tavora Probe\\Settings\"" : "HKCU \"" + UserKey() + "\\Settings\"") +
           " Greeting " + Suffix() + " " + Ini() + " Probe Greeting";
  }
  void Write(const fs::path& dir, const fs::path& probe) const {
    fs::create_directories(dir);
    fs::copy_file(probe, dir / "RegIniProbe.exe", fs::copy_options::overwrite_existing);
    std::ofstream(dir / "install.cfg", std::ios::binary)
        << "[Setup Screen]\r\n"
        << "Text Line 1=" << Title() << "\r\n"
        << "Main Directory=Tavora Probe " << Suffix() << "\r\n"
        << "Desktop Folder=" << Folder() << "\r\n"
        << "\r\n[INI\\Registry]\r\nCount=3\r\n"
        << "INIREG 0=" << Ini() << ",Probe,Greeting," << Greeting() << "\r\n"
        << "INIREG 1=HKEY_LOCAL_MACHINE\\Software\\Tavora Probe,Settings,Greeting," << Machine() << "\r\n"
        << "INIREG 2=HKEY_CURRENT_USER\\" << UserKey() << ",Settings,Greeting," << User() << "\r\n"
        << "\r\n[Desktop]\r\n"
        << LinkName() << ",<InstallDir>\\RegIniProbe.exe,X,,,," << Folder() << "=\r\n";
    std::ofstream(dir / "finstall.cfg", std::ios::binary) << "Installation Directory\tRegIniProbe.exe\r\n";
  }
};

// The whole way a user takes: pack, `tavora install --root PREFIX` (one package in the default
// view, as a 32-bit installer lands, and one with --registry-view 64), the installed program
// run under Wine reads what the installer wrote, Wine's reg finds the registration in the view
// it went to and not in the other, the links lie in Wine's own Start Menu and point at the
// program, and `tavora uninstall` takes it all away again while the prefix keeps working.
TEST_F(WinePrefixTest, APackageInstalledIntoThePrefixRunsUnderWineAndUninstallsCleanly) {
  const fs::path probe = Probe();
  if (probe.empty()) GTEST_SKIP() << "mingw-w64 (x86_64-w64-mingw32-gcc) did not build RegIniProbe.exe";
  if (!HaveProgram("lnkinfo")) GTEST_SKIP() << "lnkinfo (liblnk-utils) is needed to read the links";
  const fs::path work = prefix_->parent_path();
  const fs::path setup = work / "setup.exe";
  std::ofstream(setup, std::ios::binary) << "MZ stands in for setup";

  const std::vector<ProbePackage> packages{{32}, {64}};
  const std::string start_menu = ShellFolderPath("Start Menu") + "\\";
  const std::string programs = ShellFolderPath("Programs") + "\\";
  ASSERT_THAT(start_menu, ::testing::StartsWith("C:\\users\\"));
  ASSERT_THAT(programs, ::testing::StartsWith("C:\\users\\"));
  for (const ProbePackage& p : packages) {
    const fs::path pkg = work / ("package" + p.Suffix()), dist = work / ("dist" + p.Suffix());
    p.Write(pkg, probe);
    ToolResult packed = RunTool({"pack", pkg.string(), dist.string(), "--setup", setup.string()});
    ASSERT_EQ(packed.exit_code, 0) << packed.err;
    std::vector<std::string> install{"install", dist.string(), "--batch", "--quiet"};
    if (p.bits == 64) install.insert(install.end(), {"--registry-view", "64"});
    ToolResult installed = Tool(install);
    ASSERT_EQ(installed.exit_code, 0) << p.Title() << "\n" << installed.err;

    // The links, where Wine's Start Menu is, read by liblnk.
    for (const std::string& link :
         {start_menu + p.LinkName() + ".lnk", programs + p.Folder() + "\\" + p.LinkName() + ".lnk"}) {
      test::LnkInfoReport info = test::RunLnkInfo(Environment::Current().HostPath(link));
      ASSERT_EQ(info.exit_code, 0) << link << "\n" << info.output;
      EXPECT_EQ(info.fields["Local path"], p.InstallDir() + "RegIniProbe.exe") << link;
      EXPECT_EQ(info.fields["Working directory"], p.InstallDir()) << link;
    }
  }

  // One Wine start for every check: the probes, and reg in each view. Each output goes to a
  // file of its own, the exit codes too.
  std::string check = "@echo off\r\n";
  for (const ProbePackage& p : packages) {
    for (bool machine : {true, false}) {
      const std::string out = "C:\\probe" + p.Suffix() + (machine ? "m" : "u") + ".txt";
      check += p.ProbeLine(machine) + " > " + out + "\r\necho exit=%ERRORLEVEL% >> " + out + "\r\n";
    }
    const std::string other = p.bits == 64 ? "32" : "64";
    check += "reg query \"" + p.Registration() + "\" /reg:" + p.Suffix() + " > C:\\reg" + p.Suffix() +
             ".txt 2>&1\r\n";
    check += "reg query \"" + p.Registration() + "\" /reg:" + other + " > C:\\reg" + p.Suffix() + "in" +
             other + ".txt 2>&1\r\necho exit=%ERRORLEVEL% >> C:\\reg" + p.Suffix() + "in" + other +
             ".txt\r\n";
  }
  check += "exit 0\r\n";
  std::ofstream(*prefix_ / "drive_c" / "check.bat", std::ios::binary) << check;
  Wine({"wineserver", "-w"});  // as a user would before starting the program
  ToolResult ran = Wine({"wine", "cmd", "/c", "C:\\check.bat"});
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  Wine({"wineserver", "-w"});
  auto out = [&](const std::string& name) { return ReadHostFile(*prefix_ / "drive_c" / name); };
  for (const ProbePackage& p : packages) {
    SCOPED_TRACE(p.Title());
    EXPECT_EQ(out("probe" + p.Suffix() + "m.txt"),
              "reg=" + p.Machine() + "\r\nini=" + p.Greeting() + "\r\nexit=0 \r\n");
    EXPECT_EQ(out("probe" + p.Suffix() + "u.txt"),
              "reg=" + p.User() + "\r\nini=" + p.Greeting() + "\r\nexit=0 \r\n");
    const std::string other = p.bits == 64 ? "32" : "64";
    const std::string reg = out("reg" + p.Suffix() + ".txt");
    EXPECT_THAT(reg, HasSubstr("DisplayName    REG_SZ    " + p.Title() + "\r\n"));
    EXPECT_THAT(
        reg, HasSubstr("UninstallString    REG_SZ    " + p.InstallDir() + "setup.exe " + p.Title() + "\r\n"));
    EXPECT_THAT(out("reg" + p.Suffix() + "in" + other + ".txt"), HasSubstr("exit=1"));
  }

  // Both registrations are listed, the one in the other view marked with it.
  const ToolResult listed = Tool({"installed"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  for (const ProbePackage& p : packages) {
    const size_t at = listed.out.find(p.Title() + "\t" + p.InstallDir() + "\t");
    ASSERT_NE(at, std::string::npos) << listed.out;
    const std::string line = listed.out.substr(at, listed.out.find('\n', at) - at);
    EXPECT_EQ(line.ends_with("(64-bit registry view)"), p.bits == 64) << line;
  }

  // Uninstalled without naming a view: each is removed in the view its registration is found
  // in, the one it was installed into. Files, links, program folders, the INI file, the
  // registry values and the registration go.
  for (const ProbePackage& p : packages) {
    ToolResult removed = Tool({"uninstall", p.Title(), "--yes-all", "--batch", "--quiet"});
    EXPECT_EQ(removed.exit_code, 0) << p.Title() << "\n" << removed.err;
    for (const std::string& gone : {p.InstallDir(), start_menu + p.LinkName() + ".lnk", programs + p.Folder(),
                                    "C:\\windows\\" + p.Ini()})
      EXPECT_FALSE(fs::exists(Environment::Current().HostPath(gone))) << gone;
    SetRegistryView(p.bits == 64 ? RegistryView::Bits64 : RegistryView::Bits32);
    const RegistryKey machine = LoadHive(Hive::LocalMachine), user = LoadHive(Hive::CurrentUser);
    EXPECT_EQ(machine.Find("Software\\Tavora Probe\\Settings"), nullptr) << p.Title();
    EXPECT_EQ(machine.Find(p.Registration().substr(5)), nullptr) << p.Title();
    EXPECT_EQ(user.Find(p.UserKey() + "\\Settings"), nullptr) << p.Title();
  }

  // Wine no longer finds the registrations, and the prefix still starts: the batch's own
  // `exit 0` is the exit code of wine.
  std::string after = "@echo off\r\n";
  for (const ProbePackage& p : packages)
    after += "reg query \"" + p.Registration() + "\" /reg:" + p.Suffix() + " > C:\\gone" + p.Suffix() +
             ".txt 2>&1\r\necho exit=%ERRORLEVEL% >> C:\\gone" + p.Suffix() + ".txt\r\n";
  after += "exit 0\r\n";
  std::ofstream(*prefix_ / "drive_c" / "after.bat", std::ios::binary) << after;
  ran = Wine({"wine", "cmd", "/c", "C:\\after.bat"});
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  Wine({"wineserver", "-w"});
  for (const ProbePackage& p : packages)
    EXPECT_THAT(out("gone" + p.Suffix() + ".txt"), HasSubstr("exit=1")) << p.Title();
}

// A German medium in Windows-1252 installed into the prefix: Wine sees the folder, the file, the
// registry values, the registration and the INI value under their names, and starts the program
// through its link, as after a Windows installer. Every Wine start costs seconds: four of them.
TEST_F(WinePrefixTest, AWindows1252MediumWithUmlautsIsSeenByWineAsItIs) {
  const fs::path probe = Probe();
  if (probe.empty()) GTEST_SKIP() << "mingw-w64 (x86_64-w64-mingw32-gcc) did not build RegIniProbe.exe";
  const fs::path work = prefix_->parent_path(), pkg = work / "german", dist = work / "german-dist";
  std::ofstream(work / "setup.exe", std::ios::binary) << "MZ stands in for setup";
  test::GermanPackage::Write(pkg, test::GermanPackage::Encoding::Windows1252, probe);
  ToolResult packed =
      RunTool({"pack", pkg.string(), dist.string(), "--setup", (work / "setup.exe").string()});
  ASSERT_EQ(packed.exit_code, 0) << packed.err;
  ToolResult installed = Tool({"install", dist.string(), "--accept-license", "--batch", "--quiet"});
  ASSERT_EQ(installed.exit_code, 0) << installed.err;

  using P = test::GermanPackage;
  const std::string dir = AnsiToUtf8(P::kInstallDir);  // as typed at a UTF-8 terminal
  const fs::path host_dir = Environment::Current().HostPath(P::kInstallDir);
  EXPECT_EQ(host_dir, *prefix_ / "drive_c" / "Program Files" / AnsiToUtf8("Sternenkarte f\xFCr Anf\xE4nger"));
  const std::string link = ShellFolderPath("Start Menu") + "\\" + P::kLinkName + ".lnk";
  ASSERT_TRUE(fs::exists(Environment::Current().HostPath(link))) << link;

  Wine({"wineserver", "-w"});
  // The file, by its Windows path.
  ToolResult typed = Wine({"wine", "cmd", "/c", "type", dir + AnsiToUtf8(P::kFile)});
  EXPECT_EQ(typed.exit_code, 0) << typed.err;
  EXPECT_EQ(typed.out, P::kFileText);
  // The registry value and the INI value, as the program reads them (ANSI, Windows-1252).
  const std::string value = std::string(P::kValue);
  ToolResult probed =
      Wine({"wine", dir + P::kProgram, "HKLM", AnsiToUtf8(std::string(P::kRegistryKey) + "\\" + P::kSection),
            AnsiToUtf8(P::kKey), "32", P::kIniFile, P::kSection, AnsiToUtf8(P::kKey)});
  EXPECT_EQ(probed.exit_code, 0) << probed.out << probed.err;
  EXPECT_EQ(probed.out, "reg=" + value + "\r\nini=" + value + "\r\n");
  // Wine's reg, exporting the registration in UTF-16: the title as it is.
  ToolResult exported = Wine(
      {"wine", "reg", "export",
       AnsiToUtf8(std::string("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + P::kTitle),
       "C:\\registration.reg", "/reg:32", "/y"});
  EXPECT_EQ(exported.exit_code, 0) << exported.err;
  const std::string utf16 = ReadHostFile(*prefix_ / "drive_c" / "registration.reg");
  std::u16string units;
  for (size_t i = 2; i + 1 < utf16.size(); i += 2)
    units += static_cast<char16_t>(static_cast<unsigned char>(utf16[i]) |
                                   (static_cast<unsigned char>(utf16[i + 1]) << 8));
  EXPECT_NE(units.find(u"\"DisplayName\"=\"Sternenkarte f\u00FCr Anf\u00E4nger 1.0\""), std::u16string::npos)
      << TextOfUtf16(units);
  // The program through its link: it writes started.txt into its working folder.
  ToolResult started =
      Wine({"wine", "start", "/wait", "/unix", Environment::Current().HostPath(link).string()});
  EXPECT_EQ(started.exit_code, 0) << started.err;
  Wine({"wineserver", "-w"});
  EXPECT_EQ(ReadHostFile(host_dir / "started.txt"), "started\r\n");

  // Removed by the title typed in UTF-8, started.txt (a file of the user's) held aside.
  ToolResult removed = Tool({"uninstall", AnsiToUtf8(P::kTitle), "--yes-all", "--batch", "--quiet"});
  EXPECT_EQ(removed.exit_code, 0) << removed.err;
  EXPECT_FALSE(fs::exists(host_dir));
  EXPECT_FALSE(fs::exists(Environment::Current().HostPath(link)));
}

// Every file below folder (host paths), sorted; empty when it is not there.
std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files.push_back(fs::relative(it->path(), folder).string());
  std::sort(files.begin(), files.end());
  return files;
}

// The whole way of a Wine user, in the prefix with its own HOME and XDG folders: the sample
// (its Windows program, the real setup as its uninstaller) installed with tavora; its menu
// entries validate and start the program through Wine, which shows what the installation
// wrote; Wine's uninstaller lists the registration and --remove runs our setup from the
// prefix, which finds the prefix by its own path, waits for Wine's server and removes
// everything: files, links, menu entries, registry. The prefix still starts.
TEST_F(WinePrefixTest, TheSampleInstalledIsOnTheMenuRunsAndWinesUninstallerRemovesIt) {
#if defined(TAVORA_SETUP) && defined(TAVORA_SAMPLE_PROGRAM)
  const fs::path setup = TAVORA_SETUP, program = TAVORA_SAMPLE_PROGRAM;
  if (!fs::exists(program)) GTEST_SKIP() << "mingw-w64 did not build the sample's orrery.exe";
  const fs::path work = prefix_->parent_path(), package = work / "sample", dist = work / "sample-dist";
  fs::copy(fs::path(TAVORA_SOURCE_DIR) / "examples" / "sample", package, fs::copy_options::recursive);
  fs::copy_file(program, package / "orrery.exe", fs::copy_options::overwrite_existing);
  ToolResult packed = RunTool({"pack", package.string(), dist.string(), "--setup", setup.string()});
  ASSERT_EQ(packed.exit_code, 0) << packed.err;
  const fs::path data = work / "xdg-data", config = work / "xdg-config", home = work / "home";
  // The menus as the cases before left them: shared folders' .directory files stay while an
  // installation that found them there is removed.
  auto menus = [&] { return std::vector<std::vector<std::string>>{FilesBelow(data), FilesBelow(config)}; };
  const auto menus_before = menus();
  ToolResult installed = Tool({"install", dist.string(), "--accept-license", "--batch", "--quiet"});
  ASSERT_EQ(installed.exit_code, 0) << installed.err;

  const fs::path apps = data / "applications" / "wine";
  const std::vector<std::string> entries = FilesBelow(apps);
  EXPECT_THAT(entries, ::testing::IsSupersetOf({"Orrery Star Atlas.desktop", "Orrery Read Me.desktop",
                                                "Programs/Vellmark Orrery/Orrery Star Atlas.desktop",
                                                "Programs/Vellmark Orrery/Orrery Read Me.desktop"}));
  EXPECT_THAT(FilesBelow(config / "menus" / "applications-merged"),
              ::testing::Contains("wine-Programs-Vellmark Orrery-Orrery Star Atlas.menu"));
  // The program's icon, from its resources, under Wine's name for it.
  EXPECT_THAT(
      FilesBelow(data / "icons"),
      ::testing::Contains(::testing::MatchesRegex("hicolor/32x32/apps/[0-9A-F]{4}_orrery\\.0\\.png")));
  // The Desktop link goes through Wine's Desktop link into the home folder, its entry beside it.
  EXPECT_TRUE(fs::exists(home / "Orrery Star Atlas.lnk"));
  EXPECT_TRUE(fs::exists(home / "Orrery Star Atlas.desktop"));
  if (HaveProgram("desktop-file-validate")) {
    std::vector<std::string> validate{"desktop-file-validate"};
    for (const std::string& e : entries) validate.push_back((apps / e).string());
    for (const std::string& d : FilesBelow(data / "desktop-directories"))
      validate.push_back((data / "desktop-directories" / d).string());
    validate.push_back((home / "Orrery Star Atlas.desktop").string());
    const ToolResult valid = RunProgram("/usr/bin/env", validate);
    EXPECT_EQ(valid.exit_code, 0) << valid.out << valid.err;
    EXPECT_EQ(valid.out + valid.err, "");
  }

  // The Start Menu entry's Exec, as a desktop runs it: the string's escapes undone, then the
  // quoted words (the shell's double quotes read them the same way).
  const std::string entry = ReadHostFile(apps / "Programs" / "Vellmark Orrery" / "Orrery Star Atlas.desktop");
  const size_t at = entry.find("\nExec=");
  ASSERT_NE(at, std::string::npos) << entry;
  EXPECT_THAT(entry, ::testing::ContainsRegex("\nIcon=[0-9A-F]{4}_orrery\\.0\n"));
  const std::string exec_value = entry.substr(at + 6, entry.find('\n', at + 6) - at - 6);
  std::string exec;
  for (size_t i = 0; i < exec_value.size(); ++i) {
    if (exec_value[i] == '\\' && i + 1 < exec_value.size()) ++i;
    exec += exec_value[i];
  }
  ASSERT_THAT(exec, HasSubstr("env \"WINEPREFIX=" + prefix_->string() + "\" wine \"C:\\\\users\\\\"));
  Wine({"wineserver", "-w"});
  // The program's report in %TEMP%, C:\users\NAME\Temp (NAME from C:\users\NAME\Desktop).
  const std::string desktop = ShellFolderPath("Desktop");
  const std::string user_name = desktop.substr(9, desktop.rfind('\\') - 9);
  const fs::path seen = *prefix_ / "drive_c" / "users" / user_name / "Temp" / "orrery-seen.txt";
  fs::remove(seen);
  ToolResult started = Wine({"/bin/sh", "-c", exec});
  EXPECT_EQ(started.exit_code, 0) << started.err;
  Wine({"wineserver", "-w"});
  EXPECT_EQ(ReadHostFile(seen),
            "Orrery Star Atlas 2.1\r\ncatalogue: C:\\Program Files\\Orrery\\Data\r\ntheme: Night\r\n"
            "installed: yes\r\n");

  // Wine's Add/Remove Programs, from the command line.
  const std::string title = "Orrery Star Atlas 2.1";
  ToolResult listed = Wine({"wine", "uninstaller", "--list"});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr(title));
  ToolResult removing = Wine({"TAVORA_SETUP_ANSWER=all", "wine", "uninstaller", "--remove", title});
  EXPECT_EQ(removing.exit_code, 0) << removing.err;
  // Wine's uninstaller does not wait for the program it starts; our setup waits for Wine's
  // server to end and then removes. It deletes the installation folder last.
  const fs::path folder = *prefix_ / "drive_c" / "Program Files" / "Orrery";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (fs::exists(folder) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(folder)) << "setup did not remove the installation in time";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  EXPECT_EQ(menus(), menus_before);
  EXPECT_FALSE(fs::exists(home / "Orrery Star Atlas.lnk"));
  EXPECT_FALSE(fs::exists(home / "Orrery Star Atlas.desktop"));
  EXPECT_TRUE(fs::is_directory(home));
  const std::string start_menu = ShellFolderPath("Start Menu");
  EXPECT_FALSE(fs::exists(Environment::Current().HostPath(start_menu + "\\Orrery Star Atlas.lnk")));
  EXPECT_FALSE(fs::exists(Environment::Current().HostPath(start_menu + "\\Programs\\Vellmark Orrery")));
  EXPECT_FALSE(fs::exists(*prefix_ / "drive_c" / "windows" / "ORRERY.INI"));
  SetRegistryView(RegistryView::Bits32);
  const RegistryKey machine = LoadHive(Hive::LocalMachine), user = LoadHive(Hive::CurrentUser);
  EXPECT_EQ(machine.Find("Software\\Vellmark\\Orrery"), nullptr);
  EXPECT_EQ(user.Find("Software\\Vellmark\\Orrery"), nullptr);
  EXPECT_EQ(machine.Find("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + title), nullptr);

  // The prefix still starts, and no longer lists the program.
  listed = Wine({"wine", "uninstaller", "--list"});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_THAT(listed.out, Not(HasSubstr(title)));
#else
  GTEST_SKIP() << "needs the setup program (TAVORA_GUI) and mingw-w64 for the sample's program";
#endif
}

}  // namespace
}  // namespace tavora
