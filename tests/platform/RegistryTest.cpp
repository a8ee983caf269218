/*
 * Tests for TRegistry and its helpers, which keep each registry hive as a regedit-style text file
 * and rewrite that file when keys or values change. Fixture helpers read and plant the raw file
 * text, so tests can check the exact saved form and feed damaged or foreign input. The tests cover
 * case-insensitive lookup, preservation of non-string raw values, recursive deletion, errors
 * reported with file and line, and encoding variants. They also cover record parsing and replay,
 * two processes writing one hive, and RegistryBatch, which holds changes until Commit and writes
 * each changed hive once.
 */
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/HiveStore.h"
#include "platform/LockedFile.h"
#include "platform/PlatformError.h"
#include "platform/RegFile.h"
#include "platform/Registry.h"
#include "support/TempRoot.h"

namespace tavora {
namespace {

using test::TempRootTest;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Appends the number to the prefix, e.g. Numbered("\\Software\\Child\\K", 9 % 7) gives
// "\\Software\\Child\\K2"; the concurrency tests use it to spread their writes over a few keys.
std::string Numbered(const char* prefix, int n) {
  std::string s(prefix);
  s += std::to_string(n);
  return s;
}

// The helpers touch the hive file directly, bypassing TRegistry, and resolve its path through
// Environment::Current() on every call.
class RegistryTest : public TempRootTest {
 protected:
  std::filesystem::path HivePath(Hive hive) const { return Environment::Current().HiveFile(hive); }
  std::string HiveText(Hive hive) const {
    // Binary mode keeps the stored bytes, so the "\r\n" pairs expected below are compared exactly;
    // a missing file reads as an empty string.
    std::ifstream in(HivePath(hive), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void SetHiveText(Hive hive, const std::string& text) const {
    // The temporary stream truncates the file and writes the text verbatim, including byte order
    // marks and deliberately broken lines.
    std::ofstream(HivePath(hive), std::ios::binary) << text;
  }
};

TEST_F(RegistryTest, OpenWithAndWithoutCreatingReadAndWriteStrings) {
  TRegistry reg(Hive::LocalMachine);
  // Without the create flag, opening a key that does not exist returns false.
  EXPECT_FALSE(reg.OpenKey("\\Software\\Maker\\Tool", false));
  EXPECT_FALSE(std::filesystem::exists(HivePath(Hive::LocalMachine)));  // a failed open changes nothing

  // With create, the key and every missing parent are made; the text at the end shows each parent
  // as its own section.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Maker\\Tool", true));
  // The leading backslash marks the path as absolute and is not part of the stored path.
  EXPECT_EQ(reg.CurrentPath(), "Software\\Maker\\Tool");
  EXPECT_EQ(reg.ReadString("Path"), "");  // missing value reads empty
  EXPECT_EQ(reg.ReadStringValue("Path"), std::nullopt);
  reg.WriteString("Path", "C:\\Apps\\\"Tool\"");
  // The empty name is the key's unnamed value, which is saved as @= rather than as a quoted name.
  reg.WriteString("", "unnamed");
  reg.CloseKey();

  // Keys and values compare without case and keep the case they were created with.
  TRegistry other(Hive::LocalMachine);
  ASSERT_TRUE(other.OpenKey("SOFTWARE\\maker\\TOOL", false));
  EXPECT_EQ(other.ReadString("path"), "C:\\Apps\\\"Tool\"");
  EXPECT_EQ(other.ReadString(""), "unnamed");
  // Writing "PATH" matches the existing "Path" value, so only its data changes; the next line
  // shows the original spelling and position are kept.
  other.WriteString("PATH", "D:\\");
  // Names come back in creation order, not sorted: "Path" was written before "".
  EXPECT_THAT(other.GetValueNames(), ElementsAre("Path", ""));
  EXPECT_EQ(other.ReadString("Path"), "D:\\");
  // A leading backslash starts from the hive root whatever key is open.
  ASSERT_TRUE(other.OpenKey("\\Software", false));
  EXPECT_THAT(other.GetKeyNames(), ElementsAre("Maker"));

  // A relative path continues from the open key.
  ASSERT_TRUE(other.OpenKey("Maker", false));
  EXPECT_EQ(other.CurrentPath(), "Software\\Maker");

  // The other hive is a different file.
  TRegistry user(Hive::CurrentUser);
  // The CurrentUser hive is a separate file, so keys written to LocalMachine are not found there.
  EXPECT_FALSE(user.OpenKey("Software\\Maker", false));

  EXPECT_EQ(HiveText(Hive::LocalMachine),
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\Software]\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Maker]\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Maker\\Tool]\r\n"
            "\"Path\"=\"D:\\\\\"\r\n"
            "@=\"unnamed\"\r\n\r\n");
}

TEST_F(RegistryTest, ValuesOfOtherTypesAreKeptAndRefusedAsStrings) {
  // The LF-only text has a value continued onto a second line with a trailing backslash; after a
  // rewrite it appears joined on one line with CRLF.
  SetHiveText(Hive::CurrentUser,
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_CURRENT_USER\\Software\\X]\n"
              "\"Count\"=dword:0000002a\n"
              "\"Blob\"=hex:01,02,\\\n  03,ff\n"
              "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\n"
              "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
              "\"Text\"=\"plain\"\n");
  TRegistry reg(Hive::CurrentUser);
  ASSERT_TRUE(reg.OpenKey("Software\\X", false));
  EXPECT_EQ(reg.ReadString("Text"), "plain");
  // The expandable string reads back as its literal text; the %A% reference is not expanded.
  EXPECT_EQ(reg.ReadString("Expand"), "%A%");  // expandable strings read as strings
  // A dword, a binary and a multi-string value each throw PlatformError naming the value when read
  // as a string.
  for (const char* name : {"Count", "Blob", "Multi"}) {
    try {
      reg.ReadString(name);
      ADD_FAILURE() << name << " read as a string";
    } catch (const PlatformError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Invalid data type for '") + name + "'");
    }
  }
  // A write elsewhere in the hive keeps every raw value as it was.
  reg.WriteString("Text", "changed");
  std::string text = HiveText(Hive::CurrentUser);
  EXPECT_THAT(text,
              AllOf(HasSubstr("\"Count\"=dword:0000002a\r\n"), HasSubstr("\"Blob\"=hex:01,02,03,ff\r\n"),
                    HasSubstr("\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"),
                    HasSubstr("\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"),
                    HasSubstr("\"Text\"=\"changed\"\r\n")));

  // LoadHive parses the whole file into a RegistryKey tree; Find matches case-insensitively, so
  // "software\\x" reaches the key created as "Software\\X".
  RegistryKey root = LoadHive(Hive::CurrentUser);
  const RegistryKey* x = root.Find("software\\x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->FindValue("Count")->TypeName(), "REG_DWORD");
  // DisplayData gives a dword as hex without leading zeros, binary data as uppercase byte pairs
  // without commas, and multi-string items joined by a literal backslash-zero.
  EXPECT_EQ(x->FindValue("Count")->DisplayData(), "0x2a");
  EXPECT_EQ(x->FindValue("Blob")->DisplayData(), "010203FF");
  EXPECT_EQ(x->FindValue("Multi")->TypeName(), "REG_MULTI_SZ");
  EXPECT_EQ(x->FindValue("Multi")->DisplayData(), "a\\0b");
}

TEST_F(RegistryTest, DeleteKeyRemovesSubkeysAndValues) {
  TRegistry reg(Hive::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Maker\\Product\\Settings\\Deep", true));
  reg.WriteString("A", "1");
  ASSERT_TRUE(reg.OpenKey("\\Software\\Maker\\Keep", true));
  reg.WriteString("B", "2");
  reg.CloseKey();
  // The lowercase path matches the mixed-case keys, and the deletion takes Settings, Deep and
  // their values with Product.
  EXPECT_TRUE(reg.DeleteKey("software\\maker\\product"));
  EXPECT_FALSE(reg.KeyExists("\\Software\\Maker\\Product\\Settings"));
  EXPECT_TRUE(reg.KeyExists("\\Software\\Maker\\Keep"));
  EXPECT_FALSE(reg.DeleteKey("\\Software\\Maker\\Product"));  // already gone
  EXPECT_FALSE(reg.DeleteKey("\\"));                          // the root stays

  // A key deleted while open takes no more values.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Maker\\Keep", false));
  // A second TRegistry on the same hive deletes the key that reg has open; reg learns of it only
  // at its next write.
  TRegistry(Hive::LocalMachine).DeleteKey("\\Software\\Maker\\Keep");
  // The write throws instead of recreating the key, and the next line confirms that the key stayed
  // gone.
  EXPECT_THROW(reg.WriteString("B", "3"), PlatformError);
  EXPECT_FALSE(reg.KeyExists("\\Software\\Maker\\Keep"));
}

TEST_F(RegistryTest, EmptyPathIsTheRootKey) {
  // An INI/registry entry with every field empty writes the unnamed value of the root itself.
  TRegistry reg(Hive::CurrentUser);
  // The call returning true shows that a fresh environment already holds \Software in this hive;
  // deleting it leaves only the root for the exact text check.
  ASSERT_TRUE(reg.DeleteKey("\\Software"));  // a fresh environment's shell folders
  ASSERT_TRUE(reg.OpenKey("\\", true));
  reg.WriteString("", "");
  // The root's section header is the bare hive name, with no path after it.
  EXPECT_EQ(HiveText(Hive::CurrentUser),
            "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER]\r\n@=\"\"\r\n\r\n");
  // A TRegistry that was never opened reads at the root here; the result is "" rather than
  // std::nullopt, so an empty value is told apart from a missing one.
  EXPECT_EQ(TRegistry(Hive::CurrentUser).ReadStringValue(""), "");
}

TEST_F(RegistryTest, StringsWithLineBreaksSurviveASave) {
  TRegistry reg(Hive::CurrentUser);
  ASSERT_TRUE(reg.OpenKey("Software\\X", true));
  // Data with CR, LF or a byte above 0x7F is saved as hex(1): each byte becomes one UTF-16LE unit
  // (e9 becomes e9,00), ending in a 00,00 pair.
  reg.WriteString("Two lines", "a\r\nb\xe9");
  EXPECT_THAT(HiveText(Hive::CurrentUser),
              HasSubstr("\"Two lines\"=hex(1):61,00,0d,00,0a,00,62,00,e9,00,00,00\r\n"));
  EXPECT_EQ(reg.ReadString("two lines"), "a\r\nb\xe9");
  EXPECT_THROW(reg.OpenKey("Software\\Bad\nName", true), PlatformError);
  EXPECT_THROW(reg.WriteString("Bad\nName", "x"), PlatformError);
  EXPECT_EQ(TRegistry(Hive::CurrentUser).GetKeyNames(), std::vector<std::string>{"Software"});  // still loads
  std::string deep;
  // This builds a path exactly kMaxKeyDepth levels deep: that depth is accepted and one more level
  // throws.
  for (size_t i = 0; i < kMaxKeyDepth; ++i) deep += "\\k";
  EXPECT_TRUE(reg.OpenKey(deep, true));
  EXPECT_THROW(reg.OpenKey(deep + "\\k", true), PlatformError);
  EXPECT_TRUE(TRegistry(Hive::CurrentUser).KeyExists(deep));  // and the hive still loads
}

TEST_F(RegistryTest, DamagedHiveIsReportedWithFileAndLineAndLeftUntouched) {
  struct Case {
    std::string text;
    int line;
  };
  std::string too_deep = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER";
  for (size_t i = 0; i <= kMaxKeyDepth; ++i) too_deep += "\\k";
  too_deep += "]\r\n";
  const Case cases[] = {
      {too_deep, 3},
      {"REGEDIT5\r\n", 1},
      {"Windows Registry Editor Version 5.00\r\n\r\n\"v\"=\"before any key\"\r\n", 3},
      {"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"v\"=\"unterminated\r\n", 4},
      {"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"v\"=dword:123456789\r\n", 4},
      {"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"v\"=hex:1,02\r\n", 4},
      {"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A\r\n", 3},
      {"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\ngarbage\r\n", 4},
      {"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n", 3},  // the other hive
      {"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"v\"=hex:01,\\\r\n", 4},
  };
  std::string file = HivePath(Hive::CurrentUser).string();
  for (const Case& c : cases) {
    SetHiveText(Hive::CurrentUser, c.text);
    // The expected message prefix is the hive path followed by ", line N:".
    std::string expected = file + ", line " + std::to_string(c.line) + ":";
    TRegistry reg(Hive::CurrentUser);
    try {
      // Creating a key needs the hive loaded, so the parse error surfaces here.
      reg.OpenKey("Software\\New", true);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const PlatformError& e) {
      EXPECT_THAT(e.what(), HasSubstr(expected)) << c.text;
    }
    // Each later call fails the same way; a failed load leaves no partial tree behind for reg to
    // use.
    EXPECT_THROW(reg.WriteString("v", "x"), PlatformError);
    EXPECT_THROW(reg.DeleteKey("A"), PlatformError);
    EXPECT_THROW(reg.ReadString("v"), PlatformError);
    // The file must be byte-for-byte unchanged, so a failed load never triggers a rewrite.
    EXPECT_EQ(HiveText(Hive::CurrentUser), c.text);
  }
  // No temporary file was left behind either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(HivePath(Hive::CurrentUser).parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(RegistryTest, AcceptsLfRegedit4AndByteOrderMarks) {
  // A UTF-8 byte order mark, the REGEDIT4 header, LF line ends and ";" comment lines are all
  // accepted.
  SetHiveText(Hive::CurrentUser, "\xEF\xBB\xBFREGEDIT4\n[HKEY_CURRENT_USER\\A]\n@=\"x\"\n; comment\n");
  EXPECT_EQ(TRegistry(Hive::CurrentUser).OpenKey("A", false), true);
  // A regedit export in UTF-16LE, as Windows writes it.
  std::string utf8 = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\B]\r\n\"n\"=\"v\"\r\n";
  std::string utf16 = "\xFF\xFE";
  // Pairing each ASCII byte with a zero byte gives UTF-16LE for this ASCII-only text; the FF FE
  // mark before it announces that encoding.
  for (char c : utf8) utf16 += std::string{c, '\0'};
  SetHiveText(Hive::CurrentUser, utf16);
  TRegistry reg(Hive::CurrentUser);
  ASSERT_TRUE(reg.OpenKey("B", false));
  EXPECT_EQ(reg.ReadString("n"), "v");
}

TEST_F(RegistryTest, ParseRecordsForImport) {
  // The "[-...]" section becomes a DeleteKey record, and the value under it yields no record,
  // hence four in all. Doubled and trailing backslashes in the next section collapse to
  // "Software\\Y".
  std::vector<RegRecord> recs = ParseRegText(
      "Windows Registry Editor Version 5.00\r\n\r\n[-HKEY_CURRENT_USER\\Old]\r\n\"ignored\"=\"x\"\r\n"
      "[HKEY_LOCAL_MACHINE\\\\Software\\\\Y\\]\r\n\"gone\"=-\r\n\"@\"=\"named at\"\r\n",
      "import.reg");
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[0].kind, RegRecord::Kind::DeleteKey);
  EXPECT_EQ(recs[0].key_path, "Old");
  EXPECT_EQ(recs[1].kind, RegRecord::Kind::Key);
  EXPECT_EQ(recs[1].hive, Hive::LocalMachine);
  EXPECT_EQ(recs[1].key_path, "Software\\Y");
  // "gone"=- becomes a DeleteValue record.
  EXPECT_EQ(recs[2].kind, RegRecord::Kind::DeleteValue);
  // A quoted "@" is an ordinary value named @, unlike the bare @ of the unnamed value, and
  // FormatRegValue keeps the quotes.
  EXPECT_EQ(recs[3].value.name, "@");
  EXPECT_EQ(FormatRegValue(recs[3].value), "\"@\"=\"named at\"");
}

// Loading finds values by name through an index; deletions and case-only repeats must give what
// one value at a time gave: the first spelling kept, the last data, a deleted value set anew at
// the end, a deleted key's values gone when it comes back.
TEST_F(RegistryTest, LoadedValuesFollowRepeatsAndDeletionsInFileOrder) {
  // Replay trace: Name=1, then NAME=3 updates it in place, giving Name=3. b is deleted, c=4 is
  // added, and B=5 arrives as a new value at the end. Sub gets x, is deleted, and comes back
  // holding only y.
  RegistryKey root;
  ApplyRegRecords(
      root, Hive::LocalMachine,
      ParseRegText("Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_LOCAL_MACHINE\\A]\r\n\"Name\"=\"1\"\r\n\"b\"=\"2\"\r\n\"NAME\"=\"3\"\r\n"
                   "\"b\"=-\r\n\"c\"=\"4\"\r\n\"B\"=\"5\"\r\n"
                   "[HKEY_LOCAL_MACHINE\\a\\Sub]\r\n\"x\"=\"6\"\r\n"
                   "[-HKEY_LOCAL_MACHINE\\A\\SUB]\r\n"
                   "[HKEY_LOCAL_MACHINE\\A\\Sub]\r\n\"y\"=\"7\"\r\n",
                   "load.reg"));
  const RegistryKey* a = root.Find("A");
  ASSERT_NE(a, nullptr);
  std::vector<std::string> seen;
  for (const RegistryValue& v : a->values) seen.push_back(v.name + "=" + v.data);
  EXPECT_THAT(seen, ElementsAre("Name=3", "c=4", "B=5"));
  const RegistryKey* sub = root.Find("A\\Sub");
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(sub->values.size(), 1u);
  EXPECT_EQ(sub->values[0].name, "y");
}

TEST_F(RegistryTest, TwoProcessesWritingTheSameHiveLoseNoValue) {
  constexpr int kValues = 60;
  // Parent and child each write 60 values into one hive at the same time; a lost value would show
  // as a short count at the end.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves with _exit, skipping the test framework's teardown. Status 1 means a failed
  // open, 2 means an exception.
  if (child == 0) {
    int status = 0;
    try {
      TRegistry reg(Hive::LocalMachine);
      for (int i = 0; i < kValues; ++i) {
        // i % 7 spreads the child's writes over K0 to K6, while the parent uses K0 to K4.
        if (!reg.OpenKey(Numbered("\\Software\\Child\\K", i % 7), true)) status = 1;
        reg.WriteString(Numbered("v", i), "c");
      }
    } catch (...) {
      status = 2;
    }
    ::_exit(status);
  }
  TRegistry reg(Hive::LocalMachine);
  for (int i = 0; i < kValues; ++i) {
    ASSERT_TRUE(reg.OpenKey(Numbered("\\Software\\Parent\\K", i % 5), true));
    reg.WriteString(Numbered("v", i), "p");
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  RegistryKey root = LoadHive(Hive::LocalMachine);
  size_t parent_values = 0, child_values = 0;
  // The values are summed over all K subkeys; each process wrote one distinct name per iteration,
  // so each sum must be 60.
  for (const RegistryKey& k : root.Find("Software\\Parent")->subkeys) parent_values += k.values.size();
  for (const RegistryKey& k : root.Find("Software\\Child")->subkeys) child_values += k.values.size();
  EXPECT_EQ(parent_values, size_t{kValues});
  EXPECT_EQ(child_values, size_t{kValues});
}

// The changes of an installation and an uninstall in both hives: keys made with their parents,
// values written and overwritten, a value and a key tree deleted, a change that finds nothing
// to do, and reads of what the same run wrote before.
void ChangeBothHives() {
  // RegistryBatchTest seeds the hives, so "Old Maker" exists to delete and "Kept" precedes "" in
  // the user key.
  TRegistry machine(Hive::LocalMachine);
  ASSERT_TRUE(machine.OpenKey("\\Software\\Maker\\Tool", true));
  machine.WriteString("Path", "C:\\Apps\\Tool");
  machine.WriteString("Old", "1");
  // "path" matches "Path" regardless of case, so the data is replaced, as the next read shows.
  machine.WriteString("path", "C:\\Apps\\Tool2");
  EXPECT_EQ(machine.ReadString("PATH"), "C:\\Apps\\Tool2");
  EXPECT_TRUE(machine.DeleteValue("Old"));
  EXPECT_FALSE(machine.DeleteValue("Old"));
  // The twenty separate keys make an unbatched run replace files more than twenty times.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(machine.OpenKey(Numbered("\\Software\\Maker\\Many\\K", i), true));
    machine.WriteString("N", std::to_string(i));
  }
  EXPECT_TRUE(machine.DeleteKey("\\Software\\Old Maker"));
  EXPECT_FALSE(machine.KeyExists("\\Software\\Old Maker\\Sub"));
  // UpdateHive hands the loaded root to the callback for direct edits; MakeRaw stores the dword in
  // its file-text form.
  UpdateHive(Hive::LocalMachine, [](RegistryKey& root) {
    root.Create("Software\\Raw").SetValue(RegistryValue::MakeRaw("Flags", "dword:00000007"));
    return true;
  });
  TRegistry user(Hive::CurrentUser);
  ASSERT_TRUE(user.OpenKey("\\Software\\Maker", true));
  user.WriteString("", "unnamed");
  EXPECT_THAT(user.GetValueNames(), ElementsAre("Kept", ""));
}

// Both hives start from RegTextHeader() plus one key, so the two runs of ChangeBothHives begin
// from identical text.
class RegistryBatchTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    SetHiveText(Hive::LocalMachine, RegTextHeader() +
                                        "[HKEY_LOCAL_MACHINE\\Software\\Old Maker\\Sub]\r\n"
                                        "\"X\"=\"1\"\r\n\r\n");
    SetHiveText(Hive::CurrentUser, RegTextHeader() +
                                       "[HKEY_CURRENT_USER\\Software\\Maker]\r\n"
                                       "\"Kept\"=\"yes\"\r\n\r\n");
  }
};

TEST_F(RegistryBatchTest, ABatchWritesEachHiveOnceWithTheTextOfTheChangesOneByOne) {
  const std::string machine_before = HiveText(Hive::LocalMachine), user_before = HiveText(Hive::CurrentUser);
  // ReplacedFileCount counts hive file replacements, so differences measure how many writes a run
  // made.
  uint64_t writes = ReplacedFileCount();
  ChangeBothHives();
  const uint64_t single_writes = ReplacedFileCount() - writes;
  const std::string machine_single = HiveText(Hive::LocalMachine), user_single = HiveText(Hive::CurrentUser);
  EXPECT_GT(single_writes, 20u);

  // Restores the seeded text so the batched run starts where the unbatched one did.
  SetHiveText(Hive::LocalMachine, machine_before);
  SetHiveText(Hive::CurrentUser, user_before);
  writes = ReplacedFileCount();
  {
    RegistryBatch batch;
    // ChangeBothHives reads back its own writes, so inside a batch the pending changes must be
    // visible before Commit.
    ChangeBothHives();
    // Nothing reaches the files before the commit.
    EXPECT_EQ(HiveText(Hive::LocalMachine), machine_before);
    EXPECT_EQ(ReplacedFileCount(), writes);
    batch.Commit();
  }
  // One replacement per hive, and the texts equal the unbatched results.
  EXPECT_EQ(ReplacedFileCount() - writes, 2u);
  EXPECT_EQ(HiveText(Hive::LocalMachine), machine_single);
  EXPECT_EQ(HiveText(Hive::CurrentUser), user_single);

  // Reads and changes that change nothing write nothing.
  writes = ReplacedFileCount();
  {
    RegistryBatch batch;
    TRegistry reg(Hive::LocalMachine);
    // Opening an existing key with create and deleting a missing key change nothing, so Commit has
    // nothing to write.
    EXPECT_TRUE(reg.OpenKey("\\Software\\Maker\\Tool", true));
    EXPECT_FALSE(reg.DeleteKey("\\Software\\Missing"));
    batch.Commit();
  }
  EXPECT_EQ(ReplacedFileCount(), writes);
}

TEST_F(RegistryBatchTest, ABatchLeftByAnExceptionOrWithoutCommitWritesNothing) {
  const std::string machine_before = HiveText(Hive::LocalMachine), user_before = HiveText(Hive::CurrentUser);
  const uint64_t writes = ReplacedFileCount();
  try {
    RegistryBatch batch;
    ChangeBothHives();
    // The exception leaves the batch's scope without Commit, and the changes are dropped.
    throw PlatformError("cancelled");
  } catch (const PlatformError&) {
  }
  {
    RegistryBatch batch;
    // A batch destroyed without Commit also drops its changes, even a newly created key.
    TRegistry(Hive::LocalMachine).OpenKey("\\Software\\Left", true);
  }
  EXPECT_EQ(ReplacedFileCount(), writes);
  EXPECT_EQ(HiveText(Hive::LocalMachine), machine_before);
  EXPECT_EQ(HiveText(Hive::CurrentUser), user_before);
  // The lock went with the batch: a single change works again.
  TRegistry reg(Hive::LocalMachine);
  // Success here shows the hive accepts an unbatched change again after both abandoned batches.
  ASSERT_TRUE(reg.OpenKey("\\Software\\After", true));
  EXPECT_TRUE(reg.KeyExists("\\Software\\After"));
}

// Another process writes the hive after the batch has read it (the batch loads it again at its
// first change) and while the batch holds it (the writer waits for the commit): no change is lost.
TEST_F(RegistryBatchTest, AWriterBesideABatchLosesNoChange) {
  // Forks a child that creates one key and writes one value, returning its pid; joined then waits
  // and checks that the child exited with 0.
  auto write_in_child = [](const char* key) {
    pid_t child = ::fork();
    if (child == 0) {
      int status = 0;
      try {
        TRegistry reg(Hive::LocalMachine);
        if (!reg.OpenKey(key, true)) status = 1;
        reg.WriteString("By", "child");
      } catch (...) {
        status = 2;
      }
      ::_exit(status);
    }
    return child;
  };
  auto joined = [](pid_t child) {
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  pid_t waiting = -1;
  {
    RegistryBatch batch;
    TRegistry reg(Hive::LocalMachine);
    EXPECT_FALSE(reg.KeyExists("\\Software\\Before"));
    const pid_t before = write_in_child("\\Software\\Before");
    ASSERT_GT(before, 0);
    // The child finishes before the batch's first change, so its key is already in the file when
    // the batch reloads it.
    ASSERT_TRUE(joined(before));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Batch", true));
    reg.WriteString("By", "batch");
    EXPECT_TRUE(reg.KeyExists("\\Software\\Before"));
    // This child starts while the batch holds the hive; it can finish only after the commit, so it
    // is joined after the block.
    waiting = write_in_child("\\Software\\During");
    ASSERT_GT(waiting, 0);
    batch.Commit();
  }
  ASSERT_TRUE(joined(waiting));
  RegistryKey root = LoadHive(Hive::LocalMachine);
  // Both children's keys, the batch's key and the seeded key must all survive.
  for (const char* key :
       {"Software\\Before", "Software\\Batch", "Software\\During", "Software\\Old Maker\\Sub"})
    EXPECT_NE(root.Find(key), nullptr) << key;
}

}  // namespace
}  // namespace tavora
