// Wine's registry files in a prefix made by the test (no Wine needed): reading, keeping the
// lines we do not change, Wine's formatting for what we change, the 32-bit view of a 64-bit
// prefix, and the refusal to write while a Wine server holds the prefix.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/HiveStore.h"
#include "platform/LockedFile.h"
#include "platform/PlatformError.h"
#include "platform/RegFile.h"
#include "platform/Registry.h"
#include "platform/ShellFolders.h"
#include "platform/WineRegText.h"
#include "platform/WineServer.h"
#include "support/FakeWinePrefix.h"

namespace fs = std::filesystem;

namespace tavora {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A 64-bit prefix's system.reg in Wine's own layout: every value type, escapes, a long binary
// value running on over lines, a class, a link of the 32-bit view, a comment, and no blank line
// at the end.
const std::string kSystemReg =
    test::WineHiveHeader(true) +
    "\n"
    "[Software\\\\Classes\\\\.txt] 1700000000\n"
    "#time=1da0fa6b4c2e800\n"
    "@=\"txtfile\"\n"
    "\"Content Type\"=\"text/plain\"\n"
    "\n"
    "[Software\\\\Classes\\\\Wow6432Node\\\\.txt] 1700000000\n"
    "#time=1da0fa6b4c2e800\n"
    "@=\"txtfile32\"\n"
    "\n"
    "[Software\\\\Maker\\\\Tool] 1700000001\n"
    "#time=1da0fa6b4c2e801\n"
    "#class=\"Tool class\"\n"
    "\"Path\"=\"C:\\\\Apps\\\\Tool\"\n"
    "\"Quote\"=\"say \\\"hi\\\"\"\n"
    "\"Caf\\xe9\"=\"na\\xefve \\x4e2d\\x0041\"\n"
    "\"Expand\"=str(2):\"%SystemRoot%\\\\x\"\n"
    "\"Multi\"=str(7):\"a\\0b\\0\"\n"
    "\"Plain\"=str:\"tab\\there\"\n"
    "\"Flags\"=dword:0000002a\n"
    "\"Bytes\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\n"
    "  17,18,19\n"
    "\"Big\"=hex(b):01,00,00,00,00,00,00,00\n"
    "\n"
    ";; a comment Wine never writes but keeps no more than we do\n"
    "[Software\\\\Maker\\\\Tool\\\\Sub\\[1\\]] 1700000002\n"
    "#time=1da0fa6b4c2e802\n"
    "\n"
    "[Software\\\\Wow6432Node\\\\Classes] 1700000000\n"
    "#time=1da0fa6b4c2e800\n"
    "#link\n"
    "\"SymbolicLinkValue\"=hex(6):5c,00,52,00,65,00,67,00,69,00,73,00,74,00,72,00,79,\\\n"
    "  00,5c,00,4d,00,61,00,63,00,68,00,69,00,6e,00,65,00,5c,00,53,00,6f,00,66,00,\\\n"
    "  74,00,77,00,61,00,72,00,65,00,5c,00,43,00,6c,00,61,00,73,00,73,00,65,00,73,\\\n"
    "  00,5c,00,57,00,6f,00,77,00,36,00,34,00,33,00,32,00,4e,00,6f,00,64,00,65,00\n"
    "\n"
    "[Software\\\\Wow6432Node\\\\Old32] 1700000000\n"
    "#time=1da0fa6b4c2e800\n"
    "\"Version\"=\"1.0\"\n";

const std::string kUserReg =
    test::WineHiveHeader(false) +
    "\n"
    "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1700000000\n"
    "#time=1da0fa6b4c2e800\n"
    "\"Desktop\"=\"C:\\\\users\\\\me\\\\Desktop\"\n"
    "\"Programs\"=\"\"\n";

class WinePrefixRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = test::MakeFakeWinePrefix(kSystemReg, kUserReg);
    ASSERT_FALSE(prefix_.empty());
    Environment::Use(prefix_);
    SetRegistryView(RegistryView::Bits64);
    SetWineStop(false);
  }
  void TearDown() override {
    SetRegistryView(RegistryView::Bits32);
    test::RemoveFakeWinePrefix(prefix_);
  }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(prefix_ / name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(prefix_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The lines of text that are not in before (a crude diff; order kept).
  static std::vector<std::string> NewLines(const std::string& before, const std::string& after) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < after.size()) {
      size_t nl = after.find('\n', pos);
      std::string line = after.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos + 1);
      if (before.find(line) == std::string::npos) out.push_back(line);
      pos = nl == std::string::npos ? after.size() : nl + 1;
    }
    return out;
  }
  fs::path prefix_;
};

TEST_F(WinePrefixRegistryTest, APrefixIsUsedAsWineLaysItOut) {
  const Environment& env = Environment::Current();
  EXPECT_TRUE(env.IsWinePrefix());
  EXPECT_EQ(env.WindowsDir(), "C:\\windows");
  EXPECT_EQ(env.HiveFile(Hive::LocalMachine), fs::canonical(prefix_) / "system.reg");
  EXPECT_EQ(env.HiveFile(Hive::CurrentUser), fs::canonical(prefix_) / "user.reg");
  // Drives are the prefix's dosdevices links; a drive_x folder is no drive in a prefix.
  fs::create_directories(prefix_ / "drive_d");
  EXPECT_TRUE(env.DriveFolder('d').empty());
  fs::create_directories(prefix_ / "media");
  fs::create_symlink("../media", prefix_ / "dosdevices" / "e:");
  EXPECT_EQ(env.DriveFolder('E'), fs::canonical(prefix_ / "media"));
  EXPECT_EQ(env.DriveFolder('z'), fs::path("/"));
  EXPECT_EQ(env.WinPathOfHost(prefix_ / "media" / "setup.exe"), "E:\\setup.exe");
  EXPECT_EQ(env.WinPathOfHost(prefix_ / "drive_c" / "windows"), "C:\\windows");
  EXPECT_EQ(env.WinPathOfHost("/usr/share"), "Z:\\usr\\share");
  // Lookup ignores case, so C:\WINDOWS is the prefix's C:\windows; nothing of our own layout
  // is created in a prefix.
  EXPECT_TRUE(DirectoryExists("C:\\WINDOWS"));
  EXPECT_FALSE(fs::exists(prefix_ / "registry"));
  EXPECT_FALSE(fs::exists(prefix_ / "drive_c" / "WINDOWS"));
}

TEST_F(WinePrefixRegistryTest, ReadsEveryValueTypeOfWinesFormat) {
  RegistryKey root = LoadHive(Hive::LocalMachine);
  const RegistryKey* tool = root.Find("Software\\Maker\\Tool");
  ASSERT_NE(tool, nullptr);
  struct Case {
    const char* name;
    const char* type;
    const char* shown;
  } cases[] = {
      {"Path", "REG_SZ", "C:\\Apps\\Tool"},
      {"Quote", "REG_SZ", "say \"hi\""},
      {"Caf\xe9", "REG_SZ",
       "na\xefve \xe4\xb8\xad"
       "A"},
      {"Expand", "REG_EXPAND_SZ", "%SystemRoot%\\x"},
      {"Multi", "REG_MULTI_SZ", "a\\0b"},
      {"Plain", "REG_SZ", "tab\there"},
      {"Flags", "REG_DWORD", "0x2a"},
      {"Bytes", "REG_BINARY", "000102030405060708090A0B0C0D0E0F10111213141516171819"},
      {"Big", "REG_QWORD", "0x1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RegistryValue* v = tool->FindValue(c.name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->TypeName(), c.type);
    EXPECT_EQ(v->DisplayData(), c.shown);
  }
  EXPECT_NE(root.Find("Software\\Maker\\Tool\\Sub[1]"), nullptr);
}

TEST_F(WinePrefixRegistryTest, AWriteThatChangesNothingLeavesBothFilesByteIdentical) {
  for (RegistryView view : {RegistryView::Bits32, RegistryView::Bits64}) {
    SetRegistryView(view);
    for (Hive hive : {Hive::LocalMachine, Hive::CurrentUser})
      UpdateHive(hive, [](RegistryKey&) { return true; });
    EXPECT_EQ(Read("system.reg"), kSystemReg);
    EXPECT_EQ(Read("user.reg"), kUserReg);
  }
  // Setting a value to what it holds is no change either.
  TRegistry reg(Hive::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Maker\\Tool", false));
  reg.WriteString("Path", "C:\\Apps\\Tool");
  EXPECT_EQ(Read("system.reg"), kSystemReg);
}

TEST_F(WinePrefixRegistryTest, AChangedKeyIsRewrittenInWinesFormatAndEverythingElseStays) {
  TRegistry reg(Hive::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Maker\\Tool", false));
  reg.WriteString("Path", "D:\\New \"Tool\"\\\xe9");
  std::string after = Read("system.reg");
  std::vector<std::string> added = NewLines(kSystemReg, after);
  ASSERT_EQ(added.size(), 3u) << after;
  EXPECT_THAT(added[0], ::testing::MatchesRegex("\\[Software\\\\\\\\Maker\\\\\\\\Tool\\] [0-9]+\n"));
  EXPECT_THAT(added[1], ::testing::MatchesRegex("#time=[0-9a-f]+\n"));
  EXPECT_EQ(added[2], "\"Path\"=\"D:\\\\New \\\"Tool\\\"\\\\\\xe9\"\n");
  // The key's other values keep their lines, and so do the class and every other key.
  EXPECT_THAT(after, HasSubstr("#class=\"Tool class\"\n\"Path\"="));
  EXPECT_THAT(after, HasSubstr("\"Big\"=hex(b):01,00,00,00,00,00,00,00\n\n;; a comment"));
  EXPECT_EQ(NewLines(after, kSystemReg).size(), 3u) << "only the key line, #time and Path went";
  // And reading the new line gives the text back.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Maker\\Tool", false));
  EXPECT_EQ(reg.ReadString("Path"), "D:\\New \"Tool\"\\\xe9");
}

// A file whose last line has no line end: whatever comes after that line once the key changes
// starts on a line of its own, so the file we write reads back as it was written.
TEST(WineRegTextTest, AKeptLastLineWithoutLineEndGetsOneWhenSomethingFollowsIt) {
  for (const std::string last : {"\"Old\"=\"1\"", "#time=1da0fa6b4c2e800", "\"Bin\"=hex:01,\\\n  02"}) {
    SCOPED_TRACE(last);
    const std::string text = test::WineHiveHeader(true) + "\n[Software\\\\Maker] 1700000000\n" + last;
    WineRegText doc = WineRegText::Parse(text, "system.reg");
    RegistryKey tree = doc.Tree("HKEY_LOCAL_MACHINE");
    EXPECT_EQ(doc.Render(tree, 133000000000000000ull, ""), text) << "unchanged stays byte for byte";
    tree.Find("Software\\Maker")->values.push_back(RegistryValue::MakeString("New", "2"));
    const std::string written = doc.Render(tree, 133000000000000000ull, "");
    EXPECT_THAT(written, HasSubstr("\n\"New\"=\"2\"\n")) << written;
    WineRegText again = WineRegText::Parse(written, "system.reg");
    EXPECT_EQ(again.Render(again.Tree("HKEY_LOCAL_MACHINE"), 133000000000000000ull, ""), written);
  }
}

TEST_F(WinePrefixRegistryTest, NewValuesAreFormattedAsWineWritesThem) {
  struct Case {
    RegistryValue value;
    const char* line;
  } cases[] = {
      {RegistryValue::MakeString("", "x"), "@=\"x\"\n"},
      {RegistryValue::MakeString("Ctl", std::string("a\x01"
                                                    "7\n\x1b",
                                                    5)),
       "\"Ctl\"=\"a\\0017\\n\\e\"\n"},
      {RegistryValue::MakeString("Wide",
                                 "\xe4\xb8\xad"
                                 "b \xe4\xb8\xad"
                                 "g"),
       "\"Wide\"=\"\\x4e2db \\x4e2dg\"\n"},
      // Windows-1252, not Latin-1: the euro sign is U+20AC, as Wine's reg add writes it.
      {RegistryValue::MakeString("Gr\xFC\xDF"
                                 "e",
                                 "Sch\xF6ne Gr\xFC\xDF"
                                 "e \x80 \x9F"),
       "\"Gr\\xfc\\x00dfe\"=\"Sch\\xf6ne Gr\\xfc\\x00dfe \\x20ac \\x178\"\n"},
      {RegistryValue::MakeRaw("E", "hex(2):25,00,41,00,00,00"), "\"E\"=str(2):\"%A\"\n"},
      {RegistryValue::MakeRaw("M", "hex(7):61,00,00,00,62,00,00,00,00,00"), "\"M\"=str(7):\"a\\0b\\0\"\n"},
      {RegistryValue::MakeRaw("S", "hex(1):61,00,00,00"), "\"S\"=\"a\"\n"},
      {RegistryValue::MakeRaw("D", "dword:0000ABCD"), "\"D\"=dword:0000abcd\n"},
      {RegistryValue::MakeRaw("N", "hex(0):"), "\"N\"=hex(0):\n"},
      {RegistryValue::MakeRaw("Q", "hex(b):ff,00,00,00,00,00,00,00"),
       "\"Q\"=hex(b):ff,00,00,00,00,00,00,00\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(WineRegText::FormatValue(c.value), c.line);
  }
  // Long binary data wraps as Wine wraps it: at 76 columns, going on after a backslash.
  std::string raw = "hex:";
  for (int i = 0; i < 40; ++i) raw.append(i ? ",ab" : "ab");
  std::string line = WineRegText::FormatValue(RegistryValue::MakeRaw("Bytes", raw));
  EXPECT_EQ(line.substr(0, line.find('\n') + 1),
            "\"Bytes\"=hex:ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,\\\n");
  EXPECT_THAT(line, HasSubstr("\n  ab,ab,"));
  // Every formatted value reads back as the value it came from.
  UpdateHive(Hive::LocalMachine, [&](RegistryKey& r) {
    RegistryKey& key = r.Create("Software\\Formats");
    for (const Case& c : cases) key.SetValue(c.value);
    key.SetValue(RegistryValue::MakeRaw("Bytes", raw));
    return true;
  });
  RegistryKey root = LoadHive(Hive::LocalMachine);
  const RegistryKey* key = root.Find("Software\\Formats");
  ASSERT_NE(key, nullptr);
  for (const Case& c : cases) {
    const RegistryValue* v = key->FindValue(c.value.name);
    ASSERT_NE(v, nullptr) << c.value.name;
    EXPECT_EQ(v->TypeName(), c.value.TypeName()) << c.value.name;
    EXPECT_EQ(v->DisplayData(), c.value.DisplayData()) << c.value.name;
  }
  EXPECT_EQ(key->FindValue("Bytes")->DisplayData(), RegistryValue::MakeRaw("", raw).DisplayData());

  // Key names too: Wine's escapes of the Windows-1252 characters, found again without regard to
  // case (\xDC is the capital of \xFC).
  TRegistry reg(Hive::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("\\Software\\M\xFCller\\\x80", true));
  reg.WriteString("V", "1");
  EXPECT_THAT(Read("system.reg"), HasSubstr("[Software\\\\M\\xfcller\\\\\\x20ac] "));
  EXPECT_TRUE(TRegistry(Hive::LocalMachine).OpenKeyReadOnly("\\SOFTWARE\\M\xDCLLER\\\x80"));
}

TEST_F(WinePrefixRegistryTest, NewKeysGoWhereWineWouldWriteThemAndDeletedKeysTakeTheirSubkeys) {
  TRegistry reg(Hive::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Maker\\Another", true));
  reg.WriteString("V", "1");
  std::string after = Read("system.reg");
  size_t another = after.find("[Software\\\\Maker\\\\Another] ");
  ASSERT_NE(another, std::string::npos) << after;
  EXPECT_LT(after.find("[Software\\\\Classes\\\\Wow6432Node\\\\.txt]"), another);
  EXPECT_LT(another, after.find("[Software\\\\Maker\\\\Tool]"));
  EXPECT_THAT(after, HasSubstr("\n\n[Software\\\\Maker\\\\Another] "));
  EXPECT_THAT(after, HasSubstr("\"V\"=\"1\"\n\n[Software\\\\Maker\\\\Tool] "));

  // Deleting Tool takes Sub[1] with it; Maker, now a key of one subkey, needs no line.
  EXPECT_TRUE(reg.DeleteKey("\\Software\\Maker\\Tool"));
  after = Read("system.reg");
  EXPECT_THAT(after, Not(HasSubstr("Tool")));
  EXPECT_THAT(after, Not(HasSubstr("comment")));
  // Deleting Another leaves Maker empty: it now needs a line of its own to stay.
  EXPECT_TRUE(reg.DeleteKey("\\Software\\Maker\\Another"));
  EXPECT_TRUE(reg.KeyExists("\\Software\\Maker"));
  after = Read("system.reg");
  EXPECT_THAT(after, ::testing::ContainsRegex("\n\\[Software\\\\\\\\Maker\\] [0-9]+\n#time="));
  // The rest is as it was.
  EXPECT_THAT(
      after,
      HasSubstr(
          "[Software\\\\Wow6432Node\\\\Old32] 1700000000\n#time=1da0fa6b4c2e800\n\"Version\"=\"1.0\"\n"));
}

TEST_F(WinePrefixRegistryTest, The32BitViewOfA64BitPrefixIsWow6432Node) {
  SetRegistryView(RegistryView::Bits32);
  TRegistry reg(Hive::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Old32", false));
  EXPECT_EQ(reg.ReadString("Version"), "1.0");
  EXPECT_FALSE(reg.KeyExists("\\Software\\Maker"));
  // Wine links the 32-bit Classes to Software\Classes\Wow6432Node; the view follows the link.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Classes\\.txt", false));
  EXPECT_EQ(reg.ReadString(""), "txtfile32");
  reg.WriteString("Content Type", "text/plain32");
  ASSERT_TRUE(reg.OpenKey("\\Software\\Maker32", true));
  reg.WriteString("Path", "C:\\Apps32");

  SetRegistryView(RegistryView::Bits64);
  RegistryKey machine = LoadHive(Hive::LocalMachine);
  ASSERT_NE(machine.Find("Software\\Wow6432Node\\Maker32"), nullptr);
  EXPECT_EQ(machine.Find("Software\\Maker32"), nullptr);
  EXPECT_EQ(*machine.Find("Software\\Classes\\Wow6432Node\\.txt")->FindValue("Content Type")->AsString(),
            "text/plain32");
  EXPECT_EQ(machine.Find("Software\\Classes\\.txt")->FindValue("Content Type")->data, "text/plain");
  // The link stays a link with nothing below it.
  std::string after = Read("system.reg");
  EXPECT_THAT(after,
              HasSubstr("[Software\\\\Wow6432Node\\\\Classes] 1700000000\n#time=1da0fa6b4c2e800\n#link\n"));
  EXPECT_THAT(after, Not(HasSubstr("Wow6432Node\\\\Classes\\\\")));
  // Deleting through the 32-bit view deletes there only.
  SetRegistryView(RegistryView::Bits32);
  EXPECT_TRUE(TRegistry(Hive::LocalMachine).DeleteKey("\\Software\\Maker32"));
  SetRegistryView(RegistryView::Bits64);
  EXPECT_EQ(LoadHive(Hive::LocalMachine).Find("Software\\Wow6432Node\\Maker32"), nullptr);
  // HKEY_CURRENT_USER\Software is one for both views.
  SetRegistryView(RegistryView::Bits32);
  EXPECT_TRUE(TRegistry(Hive::CurrentUser).KeyExists("\\Software\\Microsoft\\Windows"));
}

// The changes of an installation of a 32-bit program with a 64-bit helper: both views, the
// 32-bit one through a link, read back within the run.
void ChangeBothViews() {
  SetRegistryView(RegistryView::Bits32);
  TRegistry reg(Hive::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Maker32\\Tool", true));
  reg.WriteString("Path", "C:\\Apps32");
  ASSERT_TRUE(reg.OpenKey("\\Software\\Classes\\.txt", false));
  reg.WriteString("Content Type", "text/plain32");
  EXPECT_TRUE(reg.DeleteKey("\\Software\\Old32"));
  SetRegistryView(RegistryView::Bits64);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Maker\\Tool", false));
  reg.WriteString("Helper", "C:\\Apps64");
  EXPECT_FALSE(reg.KeyExists("\\Software\\Maker32"));
  SetRegistryView(RegistryView::Bits32);
  EXPECT_EQ(TRegistry(Hive::LocalMachine).KeyExists("\\Software\\Maker32\\Tool"), true);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Maker32\\Tool", false));
  reg.WriteString("Second", "2");
  SetRegistryView(RegistryView::Bits64);
}

// The whole machine hive as text without Wine's time stamps.
std::string MachineTree() {
  std::string out;
  AppendRegText(out, "HKEY_LOCAL_MACHINE", LoadHive(Hive::LocalMachine));
  return out;
}

TEST_F(WinePrefixRegistryTest, ABatchChangesBothViewsAsSingleChangesDoAndWritesTheHiveOnce) {
  uint64_t writes = ReplacedFileCount();
  ChangeBothViews();
  EXPECT_GT(ReplacedFileCount() - writes, 4u);
  const std::string single = MachineTree();
  EXPECT_THAT(single, HasSubstr("[HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Maker32\\Tool]"));
  EXPECT_THAT(single, Not(HasSubstr("Old32")));

  Write("system.reg", kSystemReg);
  Write("user.reg", kUserReg);
  writes = ReplacedFileCount();
  {
    RegistryBatch batch;
    ChangeBothViews();
    EXPECT_EQ(Read("system.reg"), kSystemReg);
    batch.Commit();
  }
  EXPECT_EQ(ReplacedFileCount() - writes, 1u);
  EXPECT_EQ(MachineTree(), single);
  EXPECT_EQ(Read("user.reg"), kUserReg);
  // The link of the 32-bit Classes stays a link; the value went to its target.
  EXPECT_THAT(Read("system.reg"),
              HasSubstr("[Software\\\\Wow6432Node\\\\Classes] 1700000000\n#time=1da0fa6b4c2e800\n#link\n"));
}

// While a batch holds the prefix, Wine cannot start; a batch that has only read takes nothing.
TEST_F(WinePrefixRegistryTest, ABatchHoldsWinesLockFromItsFirstChangeToItsEnd) {
  {
    RegistryBatch batch;
    EXPECT_TRUE(TRegistry(Hive::LocalMachine).KeyExists("\\Software\\Maker"));
    EXPECT_FALSE(RunningWineServer(prefix_).has_value());
  }
  RegistryBatch batch;
  TRegistry reg(Hive::CurrentUser);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Maker", true));
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A second process finds the prefix locked, as a starting Wine would.
    bool refused = false;
    try {
      WineServerLock lock(prefix_);
    } catch (const PlatformError&) {
      refused = true;
    }
    ::_exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  batch.Commit();
  EXPECT_NE(LoadHive(Hive::CurrentUser).Find("Software\\Maker"), nullptr);
}

TEST_F(WinePrefixRegistryTest, A32BitPrefixHasOneView) {
  std::string text = kSystemReg;
  text.replace(text.find("#arch=win64"), 11, "#arch=win32");
  Write("system.reg", text);
  SetRegistryView(RegistryView::Bits32);
  TRegistry reg(Hive::LocalMachine);
  EXPECT_TRUE(reg.KeyExists("\\Software\\Maker\\Tool"));
  ASSERT_TRUE(reg.OpenKey("\\Software\\Mine", true));
  EXPECT_NE(LoadHive(Hive::LocalMachine).Find("Software\\Mine"), nullptr);
  EXPECT_THAT(Read("system.reg"), Not(HasSubstr("Wow6432Node\\\\Mine")));
}

TEST_F(WinePrefixRegistryTest, ShellFoldersComeFromThePrefixWithOurFallbackWhereWineWroteNone) {
  EXPECT_EQ(ShellFolderPath("Desktop"), "C:\\users\\me\\Desktop");
  EXPECT_EQ(ShellFolderPath("Programs"), "C:\\windows\\Start Menu\\Programs");
  EXPECT_EQ(ShellFolderPath("Start Menu"), "C:\\windows\\Start Menu");
  // Reading them writes nothing into the prefix.
  EXPECT_EQ(Read("user.reg"), kUserReg);
}

TEST_F(WinePrefixRegistryTest, ADamagedWineHiveIsReportedWithItsLineAndNeverOverwritten) {
  std::string damaged = kSystemReg;
  damaged.replace(damaged.find("dword:0000002a"), 14, "dword:zz");
  Write("system.reg", damaged);
  try {
    LoadHive(Hive::LocalMachine);
    FAIL() << "no error";
  } catch (const PlatformError& e) {
    EXPECT_THAT(e.what(), HasSubstr("system.reg, line 24: a dword needs"));
  }
  EXPECT_THROW(UpdateHive(Hive::LocalMachine, [](RegistryKey&) { return true; }), PlatformError);
  EXPECT_EQ(Read("system.reg"), damaged);
}

// A Wine server of the prefix holds its lock (here: another process holding it the same way):
// a change is refused with the way out, and the hive stays as it was.
TEST_F(WinePrefixRegistryTest, AChangeIsRefusedWhileAWineServerHoldsThePrefix) {
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    {
      WineServerLock held(prefix_);
      char c = 1;
      (void)!::write(ready[1], &c, 1);
      (void)!::read(release[0], &c, 1);
    }
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(RunningWineServer(prefix_), child);
  try {
    TRegistry reg(Hive::CurrentUser);
    reg.OpenKey("\\Software\\Blocked", true);
    FAIL() << "no refusal";
  } catch (const PlatformError& e) {
    EXPECT_THAT(e.what(), HasSubstr("Wine is running for the prefix"));
    EXPECT_THAT(e.what(), HasSubstr("wineserver -k"));
    EXPECT_THAT(e.what(), HasSubstr("wineserver -w"));
    EXPECT_THAT(e.what(), HasSubstr("--wine-stop"));
  }
  EXPECT_EQ(Read("user.reg"), kUserReg);
  // Reading is fine meanwhile.
  EXPECT_TRUE(TRegistry(Hive::CurrentUser).KeyExists("\\Software\\Microsoft"));
  (void)!::write(release[1], &c, 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_FALSE(RunningWineServer(prefix_));
  TRegistry reg(Hive::CurrentUser);
  EXPECT_TRUE(reg.OpenKey("\\Software\\Blocked", true));
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

}  // namespace
}  // namespace tavora
