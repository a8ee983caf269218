// Menu entries of the host's desktop for links in a Wine prefix (made by the test, no Wine
// needed): the files and names Wine's menu builder makes, entries that desktop-file-validate
// accepts, and a removal that takes only what the run wrote and never what a record names
// elsewhere.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/MenuEntries.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "support/FakeWinePrefix.h"
#include "support/TempRoot.h"
#include "support/ToolRunner.h"

namespace fs = std::filesystem;

namespace tavora {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// Wine's shell folders of a user "me"; the Desktop is Wine's link to the host's home.
const std::string kUserReg =
    test::WineHiveHeader(false) +
    "\n"
    "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1700000000\n"
    "#time=1da0fa6b4c2e800\n"
    "\"Desktop\"=\"C:\\\\users\\\\me\\\\Desktop\"\n"
    "\"Programs\"=\"C:\\\\users\\\\me\\\\Start Menu\\\\Programs\"\n"
    "\"Start Menu\"=\"C:\\\\users\\\\me\\\\Start Menu\"\n";

// Whole content of a file, byte for byte; binary mode keeps line ends as written, and a file that
// cannot be opened reads as empty.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets its own fake prefix with the menu places inside it, so nothing is written to the
// real home or data folders.
class MenuEntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = test::MakeFakeWinePrefix(test::WineHiveHeader(true), kUserReg);
    // An empty path means no prefix was made, and every path below is built on it.
    ASSERT_FALSE(prefix_.empty());
    home_ = prefix_ / "host-home";
    fs::create_directories(home_);
    fs::create_directories(prefix_ / "drive_c" / "users" / "me" / "Start Menu" / "Programs");
    // The prefix's Desktop is a link to host-home, so Desktop entries are expected to appear in
    // home_.
    fs::create_symlink(home_, prefix_ / "drive_c" / "users" / "me" / "Desktop");
    // DataHome and ConfigHome for the menu files, both inside the prefix.
    places_ = {prefix_ / "xdg-data", prefix_ / "xdg-config"};
    Environment::Use(prefix_);
    // One test turns entries off; SetUp and TearDown both turn them back on, so no test sees
    // another's setting.
    SetMakeMenuEntries(true);
  }
  void TearDown() override {
    SetMakeMenuEntries(true);
    test::RemoveFakeWinePrefix(prefix_);
  }
  // The Exec= value expected for a link or a program: env with WINEPREFIX, then wine and the
  // Windows path, each argument quoted by DesktopExecArgument.
  std::string Exec(const std::string& windows_path) const {
    return "env " + DesktopExecArgument("WINEPREFIX=" + prefix_.string()) + " wine " +
           DesktopExecArgument(windows_path);
  }
  fs::path prefix_, home_;
  DesktopPlaces places_;
};

TEST_F(MenuEntriesTest, StartMenuAndDesktopLinksGetWinesEntriesAndTheRemovalTakesExactlyThose) {
  // A .directory file of Wine's own (made for another program) is neither rewritten nor recorded.
  fs::create_directories(places_.DataHome / "desktop-directories");
  // Planted before the run with content of its own; the checks further on find it unchanged and
  // kept.
  std::ofstream(places_.DataHome / "desktop-directories" / "wine-wine.directory") << "Wine's own\n";
  const std::string sm = "C:\\users\\me\\Start Menu\\";
  // Five links: the Start Menu top, a Programs subfolder, the Desktop, a Desktop subfolder and
  // Quick Launch, all for one program run from its folder; Quick Launch is expected to get no
  // file.
  const MenuEntryReport made = MakeMenuEntries(
      {sm + "Orrery.lnk", sm + "Programs\\Vellmark Orrery\\Orrery.lnk", "C:\\users\\me\\Desktop\\Orrery.lnk",
       "C:\\users\\me\\Desktop\\Vellmark Orrery\\Orrery.lnk",
       "C:\\windows\\Application Data\\Microsoft\\Internet Explorer\\Quick Launch\\Orrery.lnk"},
      "C:\\Program Files\\Orrery\\ORRERY.EXE", "C:\\Program Files\\Orrery\\", places_);
  EXPECT_THAT(made.Problems, IsEmpty());

  // apps, dirs and menus are the three places where entries are expected.
  const fs::path apps = places_.DataHome / "applications" / "wine";
  const fs::path dirs = places_.DataHome / "desktop-directories";
  const fs::path menus = places_.ConfigHome / "menus" / "applications-merged";
  std::vector<std::string> paths;
  // Paths of every file the run reports as written, compared below and reused for validation and
  // for the removal checks.
  for (const MenuFile& file : made.Files) paths.push_back(file.Path);
  // The Desktop's program-folder link lands on the Desktop itself, as Wine puts it: one file.
  EXPECT_THAT(paths, UnorderedElementsAreArray(std::vector<std::string>{
                         (apps / "Orrery.desktop").string(), (menus / "wine-Orrery.menu").string(),
                         (apps / "Programs" / "Vellmark Orrery" / "Orrery.desktop").string(),
                         (dirs / "wine-Programs.directory").string(),
                         (dirs / "wine-Programs-Vellmark Orrery.directory").string(),
                         (menus / "wine-Programs-Vellmark Orrery-Orrery.menu").string(),
                         (prefix_ / "drive_c" / "users" / "me" / "Desktop" / "Orrery.desktop").string()}));
  // Wine's own .directory file is left as it was.
  EXPECT_EQ(Read(dirs / "wine-wine.directory"), "Wine's own\n");
  EXPECT_TRUE(fs::exists(home_ / "Orrery.desktop"));
  // The Desktop entry must be executable by its owner.
  EXPECT_EQ(fs::status(home_ / "Orrery.desktop").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);

  // Path= is the program's folder inside the prefix's drive_c, without a trailing slash.
  const std::string path = "Path=" + (prefix_ / "drive_c" / "Program Files" / "Orrery").string() + "\n";
  // The Start Menu entry runs the link through wine; its StartupWMClass is the program's file name
  // in lower case.
  EXPECT_EQ(Read(apps / "Programs" / "Vellmark Orrery" / "Orrery.desktop"),
            "[Desktop Entry]\nName=Orrery\nExec=" + Exec(sm + "Programs\\Vellmark Orrery\\Orrery.lnk") +
                "\nType=Application\nStartupNotify=true\n" + path + "StartupWMClass=orrery.exe\n");
  // The Desktop entry runs the program itself rather than the link.
  EXPECT_EQ(Read(home_ / "Orrery.desktop"),
            "[Desktop Entry]\nName=Orrery\nExec=" + Exec("C:\\Program Files\\Orrery\\ORRERY.EXE") +
                "\nType=Application\nStartupNotify=true\n" + path + "StartupWMClass=orrery.exe\n");
  // The menu nests Applications, wine-wine, wine-Programs and the program's folder, and includes
  // the entry by its id: wine- plus the folders and the name, joined by '-'.
  EXPECT_EQ(Read(menus / "wine-Programs-Vellmark Orrery-Orrery.menu"),
            "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
            "\"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
            "<Menu>\n  <Name>Applications</Name>\n"
            "  <Menu>\n    <Name>wine-wine</Name>\n    <Directory>wine-wine.directory</Directory>\n"
            "  <Menu>\n    <Name>wine-Programs</Name>\n    <Directory>wine-Programs.directory</Directory>\n"
            "  <Menu>\n    <Name>wine-Programs-Vellmark Orrery</Name>\n"
            "    <Directory>wine-Programs-Vellmark Orrery.directory</Directory>\n"
            "    <Include>\n      <Filename>wine-Programs-Vellmark Orrery-Orrery.desktop</Filename>\n"
            "    </Include>\n  </Menu>\n  </Menu>\n  </Menu>\n</Menu>\n");

  // Validation runs only where desktop-file-validate can be found; without it this part is passed
  // over.
  if (test::RunProgram("/bin/sh", {"-c", "command -v desktop-file-validate"}).exit_code == 0) {
    for (const std::string& file : paths) {
      // The validator is applied to .desktop and .directory files only.
      if (!file.ends_with(".desktop") && !file.ends_with(".directory")) {
        continue;
      }
      const test::ToolResult valid = test::RunProgram("/usr/bin/env", {"desktop-file-validate", file});
      EXPECT_EQ(valid.exit_code, 0) << file << "\n" << valid.out << valid.err;
      // Any output, even a warning, fails the file.
      EXPECT_EQ(valid.out + valid.err, "") << file;
    }
  }

  // A menu file of Wine's that still names the folder keeps its .directory file.
  std::ofstream(menus / "wine-Programs-Other.menu") << "<Directory>wine-Programs.directory</Directory>\n";
  // The Wine menu planted above still refers to wine-Programs.directory, so that file must
  // survive; the removal takes the files and folders the run reported.
  const MenuRemoval removed = RemoveMenuEntries(made.Files, made.Folders, places_, false);
  EXPECT_THAT(removed.Problems, IsEmpty());
  EXPECT_TRUE(fs::exists(dirs / "wine-Programs.directory"));
  EXPECT_TRUE(fs::exists(dirs / "wine-wine.directory"));
  EXPECT_FALSE(fs::exists(dirs / "wine-Programs-Vellmark Orrery.directory"));
  // Folders the run made for entries go once empty, down to apps/Programs.
  EXPECT_FALSE(fs::exists(apps / "Programs"));
  EXPECT_FALSE(fs::exists(home_ / "Orrery.desktop"));
  EXPECT_TRUE(fs::exists(home_));  // the home folder is never the run's
  // Everything else the run wrote is gone.
  for (const std::string& file : paths) {
    if (!file.ends_with("wine-Programs.directory")) {
      EXPECT_FALSE(fs::exists(file)) << file;
    }
  }
}

TEST_F(MenuEntriesTest, NoEntriesInAPlainRootOrWhenTurnedOff) {
  const std::vector<std::string> links{"C:\\users\\me\\Start Menu\\Orrery.lnk"};
  // Turned off: no entries, even in a Wine prefix.
  SetMakeMenuEntries(false);
  EXPECT_THAT(MakeMenuEntries(links, "C:\\Orrery\\orrery.exe", "C:\\Orrery\\", places_).Files, IsEmpty());
  SetMakeMenuEntries(true);
  const fs::path plain = prefix_ / "plain-root";
  // A root that is no Wine prefix: no entries, and the data folder is never created.
  Environment::Use(plain);
  EXPECT_THAT(MakeMenuEntries(links, "C:\\Orrery\\orrery.exe", "C:\\Orrery\\", places_).Files, IsEmpty());
  EXPECT_FALSE(fs::exists(places_.DataHome));
}

// A link path whose folders could lead out of the menus' places on the host gets no entry.
TEST_F(MenuEntriesTest, ALinkPathThatCouldLeaveThePlacesGetsNoEntry) {
  // The three links climb out with "..", hold a "." segment, or mix in forward slashes.
  const std::string sm = "C:\\users\\me\\Start Menu\\";
  for (const std::string& link :
       {sm + "..\\..\\..\\Evil.lnk", sm + "Programs\\.\\Evil.lnk", sm + "a/../../../../Evil.lnk"}) {
    SCOPED_TRACE(link);
    EXPECT_THAT(MakeMenuEntries({link}, "C:\\Orrery\\orrery.exe", "C:\\Orrery\\", places_).Files, IsEmpty());
  }
  // Nothing is created in either place, not even an empty folder.
  EXPECT_FALSE(fs::exists(places_.DataHome / "applications"));
  EXPECT_FALSE(fs::exists(places_.ConfigHome / "menus"));
}

// A record is hostile input: a line that names a file outside the menus' places, of another
// kind, changed since, or reached through a link, removes nothing and is reported.
TEST_F(MenuEntriesTest, ARecordNamingAnythingElseRemovesNothing) {
  const fs::path apps = places_.DataHome / "applications" / "wine";
  fs::create_directories(apps);
  // A folder outside the menu places, to plant copies in.
  fs::create_directories(prefix_ / "elsewhere");
  const MenuEntryReport made =
      MakeMenuEntries({"C:\\users\\me\\Start Menu\\Tool.lnk"}, "C:\\Tool\\tool.exe", "C:\\Tool\\", places_);
  ASSERT_FALSE(made.Files.empty());
  // Every planted copy has this same content and digest, so only its place, its kind or the route
  // to it can disqualify it.
  const std::string digest = made.Files[0].Sha256;  // of the Tool.desktop the run wrote
  const std::string body = Read(made.Files[0].Path);
  auto plant = [&](const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << body;
    return path.string();
  };
  // apps/linked points to elsewhere, a way out of the places through a symbolic link.
  fs::create_symlink(prefix_ / "elsewhere", apps / "linked");
  struct Case {
    const char* label;
    std::string path;
  } cases[] = {
      {"a file outside the places", plant(prefix_ / "elsewhere" / "Tool.desktop")},
      {"the home folder below the Desktop", plant(home_ / "sub" / "Tool.desktop")},
      {"another kind of file", plant(apps / "Tool.txt")},
      {"a .menu file outside applications-merged", plant(places_.ConfigHome / "Tool.menu")},
      {"out of the places by ..", plant(prefix_ / "Tool.desktop")},
      {"through a link into another folder", plant(prefix_ / "elsewhere" / "Other.desktop")},
  };
  // Replaced with a route from apps up three levels, which ends at prefix_/Tool.desktop where that
  // copy was planted.
  cases[4].path = (apps / ".." / ".." / ".." / "Tool.desktop").string();
  // Reaches elsewhere/Other.desktop through the linked folder.
  cases[5].path = (apps / "linked" / "Other.desktop").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // One record line per case, with no folders.
    const MenuRemoval removed = RemoveMenuEntries({{c.path, digest}}, {}, places_, false);
    EXPECT_THAT(removed.Removed, IsEmpty());
    ASSERT_EQ(removed.Problems.size(), 1u);
    // Each refusal is reported as a single problem starting with "left: ".
    EXPECT_THAT(removed.Problems[0], HasSubstr("left: "));
    // weakly_canonical resolves ".." and the link, so the planted file itself is checked to be
    // still there.
    EXPECT_TRUE(fs::exists(fs::weakly_canonical(c.path)));
  }
  // The run's own file, changed since: left and reported; a folder outside the places stays.
  std::ofstream(made.Files[0].Path, std::ios::app) << "Comment=the user's\n";
  const MenuRemoval changed =
      RemoveMenuEntries({made.Files[0]}, {(prefix_ / "elsewhere").string()}, places_, false);
  EXPECT_THAT(changed.Removed, IsEmpty());
  EXPECT_THAT(changed.Problems, Contains(HasSubstr("changed since")));
  EXPECT_TRUE(fs::exists(made.Files[0].Path));
  // The listed folder outside the places is not removed.
  EXPECT_TRUE(fs::exists(prefix_ / "elsewhere"));
}

TEST(DesktopExecArgument, QuotesAndEscapesAsTheDesktopEntryFormatAsks) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"wine", "\"wine\""},
      {"C:\\Apps\\Tool.lnk", "\"C:\\\\\\\\Apps\\\\\\\\Tool.lnk\""},
      {"say \"hi\" $HOME `x`", "\"say \\\\\"hi\\\\\" \\\\$HOME \\\\`x\\\\`\""},
      {"100%", "\"100%%\""},
      {"Sternenkarte f\xC3\xBCr Anf\xC3\xA4nger", "\"Sternenkarte f\xC3\xBCr Anf\xC3\xA4nger\""},
  };
  // The output is quoted; backslash, double quote, dollar and backtick get a backslash, and then
  // every backslash is doubled again for the entry's string escape, so one backslash in a path
  // becomes four. A percent sign is doubled, and other bytes, non-ASCII ones included, pass
  // unchanged.
  for (const Case& c : cases) EXPECT_EQ(DesktopExecArgument(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tavora
