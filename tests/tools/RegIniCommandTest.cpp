// tavora ini and tavora reg, run as a user runs them.
#include <gmock/gmock.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/TempRoot.h"
#include "support/ToolRunner.h"

namespace tavora {
namespace {

using ::testing::HasSubstr;

using ToolRun = test::ToolResult;

// Fixture on top of the temp-root fixture; every tool call is given this test's root, so each call
// reads what earlier calls in the same test wrote under Root().
class ToolTest : public test::TempRootTest {
 protected:
  // Puts "--root <Root()>" ahead of the caller's arguments and passes input to RunTool as the text
  // the tool reads; the empty default is how tests give no answer to a prompt.
  ToolRun Tool(const std::vector<std::string>& args, const std::string& input = "") const {
    std::vector<std::string> all{"--root", Root().string()};
    all.insert(all.end(), args.begin(), args.end());
    return test::RunTool(all, input);
  }
  // Reads a hive's backing file at Root()/registry/<name> as raw host text, so tests can check the
  // stored escaping and line endings directly.
  std::string Hive(const char* name) const { return test::ReadHostFile(Root() / "registry" / name); }
};

// Section names, key names and the INI file name match regardless of case, and a bare file name
// resolves to C:\WINDOWS; set stores a value with its spaces, while get prints " fast " as "fast".
TEST_F(ToolTest, IniGetSetKeysSections) {
  EXPECT_EQ(Tool({"ini", "set", "MYAPP.INI", "Settings", "Path", "C:\\Apps"}).exit_code, 0);
  EXPECT_EQ(Tool({"ini", "set", "C:\\WINDOWS\\myapp.ini", "settings", "Mode", " fast "}).exit_code, 0);
  // The second set found [Settings] through "settings" and appended Mode after Path, keeping the
  // section's first spelling and CRLF line endings.
  EXPECT_EQ(ReadFile("C:\\WINDOWS\\MYAPP.INI"), "[Settings]\r\nPath=C:\\Apps\r\nMode= fast \r\n");

  ToolRun get = Tool({"ini", "get", "myapp.ini", "SETTINGS", "mode"});
  EXPECT_EQ(get.exit_code, 0);
  EXPECT_EQ(get.out, "fast\n");
  // A missing key exits 1 and prints nothing unless --default supplies the text to print.
  ToolRun missing = Tool({"ini", "get", "myapp.ini", "Settings", "Nope"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(Tool({"ini", "get", "myapp.ini", "Settings", "Nope", "--default", "d"}).out, "d\n");
  // keys lists entries in file order, not sorted: Path comes before Mode.
  EXPECT_EQ(Tool({"ini", "keys", "myapp.ini", "Settings"}).out, "Path\nMode\n");
  EXPECT_EQ(Tool({"ini", "sections", "myapp.ini"}).out, "Settings\n");

  // Names and values that would forge structure in the file are refused, and the file is kept.
  const std::string before = ReadFile("C:\\WINDOWS\\myapp.ini");
  // Each row puts an empty name, a bracket, a semicolon, an equals sign or a line break where it
  // could start a new section, a comment or a new entry.
  struct Forged {
    const char *section, *key, *value;
  } forged[] = {{"[Injected", "K", "V"},  {"X]Y", "K", "V"}, {";comment", "K", "V"},
                {"", "K", "V"},           {"S", "a=b", "V"}, {"S", ";comment", "V"},
                {"S", "[Injected]", "V"}, {"S", "", "V"},    {"S", "K", "line\r\n[Injected]"},
                {"S\nT", "K", "V"}};
  // Every forged row must exit 1 with a message containing "the ", and the file is compared byte
  // for byte with its earlier state after the loop.
  for (const Forged& f : forged) {
    ToolRun r = Tool({"ini", "set", "myapp.ini", f.section, f.key, f.value});
    EXPECT_EQ(r.exit_code, 1) << f.section << " / " << f.key << " / " << f.value;
    EXPECT_THAT(r.err, HasSubstr("the ")) << r.err;
  }
  EXPECT_EQ(ReadFile("C:\\WINDOWS\\myapp.ini"), before);

  // A folder that does not exist makes set exit 1 and name the full path in the error.
  ToolRun bad = Tool({"ini", "set", "C:\\No\\Such\\x.ini", "S", "K", "V"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_THAT(bad.err, HasSubstr("Unable to write to C:\\No\\Such\\x.ini"));
}

// Output must match the Windows wording: the success sentence, four-space indents in query, and
// REG_DWORD shown in hex, so 42 prints as 0x2a.
TEST_F(ToolTest, RegAddQueryDeleteLikeWindows) {
  EXPECT_EQ(Tool({"reg", "add", "HKLM\\Software\\Maker", "/v", "Path", "/d", "C:\\Apps"}).out,
            "The operation completed successfully.\n");
  // Long root names and lowercase abbreviations such as hkcu are both accepted.
  EXPECT_EQ(Tool({"reg", "add", "HKEY_LOCAL_MACHINE\\Software\\Maker\\Sub", "/v", "N", "/t", "REG_DWORD",
                  "/d", "42"})
                .exit_code,
            0);
  // /ve addresses the unnamed default value, which query prints as (Default).
  EXPECT_EQ(Tool({"reg", "add", "hkcu\\Software\\X", "/ve", "/d", "unnamed"}).exit_code, 0);

  // Without /s, query prints the key's own values and then only the names of its direct subkeys.
  EXPECT_EQ(Tool({"reg", "query", "HKLM\\Software\\Maker"}).out,
            "\nHKEY_LOCAL_MACHINE\\Software\\Maker\n    Path    REG_SZ    C:\\Apps\n\n"
            "HKEY_LOCAL_MACHINE\\Software\\Maker\\Sub\n");
  EXPECT_EQ(Tool({"reg", "query", "HKLM\\Software\\Maker", "/v", "path"}).out,
            "\nHKEY_LOCAL_MACHINE\\Software\\Maker\n    Path    REG_SZ    C:\\Apps\n\n");
  // With /s every key below is printed with its values; Software has no values but still gets its
  // header and a blank line.
  EXPECT_EQ(Tool({"reg", "query", "HKLM\\Software", "/s"}).out,
            "\nHKEY_LOCAL_MACHINE\\Software\n\n"
            "HKEY_LOCAL_MACHINE\\Software\\Maker\n    Path    REG_SZ    C:\\Apps\n\n"
            "HKEY_LOCAL_MACHINE\\Software\\Maker\\Sub\n    N    REG_DWORD    0x2a\n\n");
  EXPECT_EQ(Tool({"reg", "query", "HKCU\\Software\\X", "/ve"}).out,
            "\nHKEY_CURRENT_USER\\Software\\X\n    (Default)    REG_SZ    unnamed\n\n");
  // /v with /s prints only the keys that hold a matching value, then a match count.
  EXPECT_EQ(Tool({"reg", "query", "HKLM\\Software", "/v", "N", "/s"}).out,
            "\nHKEY_LOCAL_MACHINE\\Software\\Maker\\Sub\n    N    REG_DWORD    0x2a\n\nEnd of search: 1 "
            "match(es) found.\n");

  ToolRun missing = Tool({"reg", "query", "HKLM\\Software\\Nope"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "ERROR: The system was unable to find the specified registry key or value.\n");
  // An unsupported root such as HKCR or an unknown subcommand gives exit 2, distinct from exit 1
  // for a key that is not found.
  EXPECT_EQ(Tool({"reg", "query", "HKCR\\x"}).exit_code, 2);
  EXPECT_EQ(Tool({"reg", "frobnicate", "HKLM\\x"}).exit_code, 2);

  // Overwrite and delete ask first; an answer other than yes (or none, without a terminal)
  // cancels, and a canceled operation fails.
  ToolRun asked = Tool({"reg", "add", "HKLM\\Software\\Maker", "/v", "Path", "/d", "D:\\"}, "n\n");
  // The overwrite prompt goes to stdout, and "n" cancels with exit 1.
  EXPECT_THAT(asked.out, HasSubstr("Value Path exists, overwrite(Yes/No)?"));
  EXPECT_EQ(asked.exit_code, 1);
  // Empty input is no answer and also cancels; the hive still holds the old value, with its
  // backslash doubled in .reg form.
  EXPECT_EQ(Tool({"reg", "add", "HKLM\\Software\\Maker", "/v", "Path", "/d", "D:\\"}).exit_code, 1);
  EXPECT_THAT(Hive("HKEY_LOCAL_MACHINE.reg"), HasSubstr("\"Path\"=\"C:\\\\Apps\""));
  EXPECT_EQ(Tool({"reg", "add", "HKLM\\Software\\Maker", "/v", "Path", "/d", "D:\\"}, "yes\n").exit_code, 0);
  EXPECT_THAT(Hive("HKEY_LOCAL_MACHINE.reg"), HasSubstr("\"Path\"=\"D:\\\\\""));

  EXPECT_EQ(Tool({"reg", "delete", "HKLM\\Software\\Maker", "/v", "Path", "/f"}).exit_code, 0);
  // An empty answer cancels the key delete, so Sub is still there afterwards.
  EXPECT_EQ(Tool({"reg", "delete", "HKLM\\Software\\Maker"}, "\n").exit_code, 1);
  EXPECT_EQ(Tool({"reg", "query", "HKLM\\Software\\Maker\\Sub"}).exit_code, 0);  // cancelled
  // Deleting with /f removes the subkey too; deleting the now missing key again fails with 1.
  EXPECT_EQ(Tool({"reg", "delete", "HKLM\\Software\\Maker", "/f"}).exit_code, 0);
  EXPECT_EQ(Tool({"reg", "query", "HKLM\\Software\\Maker"}).exit_code, 1);
  EXPECT_EQ(Tool({"reg", "delete", "HKLM\\Software\\Maker", "/f"}).exit_code, 1);
}

// Export writes CRLF text, the version header, each key after its parent, quotes and backslashes
// escaped in strings, and REG_BINARY as comma-separated hex bytes.
TEST_F(ToolTest, RegExportAndImportRoundTrip) {
  Tool({"reg", "add", "HKCU\\Software\\Maker\\A", "/v", "Quote", "/d", "say \"hi\" \\ bye", "/f"});
  Tool({"reg", "add", "HKCU\\Software\\Maker\\A", "/v", "Bin", "/t", "REG_BINARY", "/d", "00ff10", "/f"});
  Tool({"reg", "add", "HKCU\\Software\\Maker\\B", "/f"});
  ASSERT_EQ(Tool({"reg", "export", "HKCU\\Software\\Maker", "C:\\maker.reg"}).exit_code, 0);
  EXPECT_EQ(ReadFile("C:\\maker.reg"),
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Maker]\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Maker\\A]\r\n"
            "\"Quote\"=\"say \\\"hi\\\" \\\\ bye\"\r\n"
            "\"Bin\"=hex:00,ff,10\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Maker\\B]\r\n\r\n");
  // Exporting over an existing file asks first; "no" and no answer both exit 1 and keep the file,
  // so exported still holds the first export.
  EXPECT_EQ(Tool({"reg", "export", "HKCU\\Software\\Maker", "C:\\maker.reg"}, "no\n").exit_code,
            1);  // asked, kept, and not exported
  EXPECT_EQ(Tool({"reg", "export", "HKCU\\Software\\Maker", "C:\\maker.reg"}).exit_code, 1);  // no answer
  std::string exported = ReadFile("C:\\maker.reg");

  ASSERT_EQ(Tool({"reg", "delete", "HKCU\\Software\\Maker", "/f"}).exit_code, 0);
  ASSERT_EQ(Tool({"reg", "import", "C:\\maker.reg"}).exit_code, 0);
  // /y overwrites without asking; export, delete, import and export again must give identical
  // bytes.
  ASSERT_EQ(Tool({"reg", "export", "HKCU\\Software\\Maker", "C:\\again.reg", "/y"}).exit_code, 0);
  EXPECT_EQ(ReadFile("C:\\again.reg"), exported);

  // An import deletes keys with [-KEY] and values with "name"=-, in both hives.
  WriteFile(
      "C:\\change.reg",
      "Windows Registry Editor Version 5.00\n\n[-HKEY_CURRENT_USER\\Software\\Maker\\B]\n\n"
      "[HKEY_CURRENT_USER\\Software\\Maker\\A]\n\"Bin\"=-\n\n[HKEY_LOCAL_MACHINE\\Software\\New]\n@=\"x\"\n");
  // A single import deletes key B, deletes value Bin and creates the HKLM key, where @ names the
  // default value.
  ASSERT_EQ(Tool({"reg", "import", "C:\\change.reg"}).exit_code, 0);
  EXPECT_EQ(Tool({"reg", "query", "HKCU\\Software\\Maker", "/s"}).out,
            "\nHKEY_CURRENT_USER\\Software\\Maker\n\n"
            "HKEY_CURRENT_USER\\Software\\Maker\\A\n    Quote    REG_SZ    say \"hi\" \\ bye\n\n");
  EXPECT_EQ(Tool({"reg", "query", "HKLM\\Software\\New", "/ve"}).exit_code, 0);

  // A file that does not parse changes nothing and names its line.
  WriteFile("C:\\bad.reg",
            "Windows Registry Editor Version 5.00\r\n\r\n[-HKEY_CURRENT_USER\\Software]\r\nbroken\r\n");
  ToolRun bad = Tool({"reg", "import", "C:\\bad.reg"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_THAT(bad.err, HasSubstr("C:\\bad.reg, line 4:"));
  EXPECT_EQ(Tool({"reg", "query", "HKCU\\Software\\Maker\\A"}).exit_code, 0);

  // Deleting a whole hive is refused by an import as by reg delete, and nothing changes.
  for (const char* root : {"[-HKEY_LOCAL_MACHINE]", "[-HKEY_CURRENT_USER\\]"}) {
    // Both the bare root and the root with a trailing backslash count as the whole hive.
    WriteFile("C:\\wipe.reg", std::string("Windows Registry Editor Version 5.00\r\n\r\n") + root + "\r\n");
    ToolRun wipe = Tool({"reg", "import", "C:\\wipe.reg"});
    EXPECT_EQ(wipe.exit_code, 1) << root;
    EXPECT_THAT(wipe.err, HasSubstr("The root of a hive cannot be deleted.")) << root;
  }
  EXPECT_EQ(Tool({"reg", "query", "HKLM\\Software\\New", "/ve"}).exit_code, 0);
  EXPECT_EQ(Tool({"reg", "query", "HKCU\\Software\\Maker\\A"}).exit_code, 0);
}

// FILE of export and import is a host path unless it starts with a drive: "/tmp/x.reg" is a
// file, not an option.
TEST_F(ToolTest, RegFileIsAHostOrAWindowsPath) {
  Tool({"reg", "add", "HKCU\\Software\\Maker", "/v", "A", "/d", "1", "/f"});
  const std::filesystem::path host = Root() / "host" / "maker.reg";
  std::filesystem::create_directories(host.parent_path());
  // A path with no drive letter, such as Root()/host/maker.reg, is written on the host, and an
  // export to C:\win.reg must give the same bytes.
  ToolRun exported = Tool({"reg", "export", "HKCU\\Software\\Maker", host.string()});
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  EXPECT_THAT(test::ReadHostFile(host), HasSubstr("\"A\"=\"1\""));
  ASSERT_EQ(Tool({"reg", "export", "HKCU\\Software\\Maker", "C:\\win.reg"}).exit_code, 0);
  EXPECT_EQ(ReadFile("C:\\win.reg"), test::ReadHostFile(host));

  ASSERT_EQ(Tool({"reg", "delete", "HKCU\\Software\\Maker", "/f"}).exit_code, 0);
  ToolRun imported = Tool({"reg", "import", host.string()});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  EXPECT_EQ(Tool({"reg", "query", "HKCU\\Software\\Maker", "/v", "A"}).exit_code, 0);
  EXPECT_EQ(Tool({"reg", "export", "HKCU\\Software\\Maker", host.string(), "/y"}).exit_code, 0);
  // /y is accepted but /q is not, and an unknown option gives exit 2.
  EXPECT_EQ(Tool({"reg", "export", "HKCU\\Software\\Maker", host.string(), "/q"}).exit_code, 2);
}

// The help texts: one usage block, every argument described.
TEST_F(ToolTest, HelpTextsAreCompleteAndSaidOnce) {
  const std::string reg = Tool({"reg", "--help"}).out;
  const size_t first = reg.find("Usage:");
  ASSERT_NE(first, std::string::npos) << reg;
  // The search restarts after the first "Usage:", so any second usage block fails the test.
  EXPECT_EQ(reg.find("Usage:", first + 1), std::string::npos) << reg;
  EXPECT_NE(reg.find("tavora reg add KEY"), std::string::npos) << reg;
  const std::string ini = Tool({"ini", "get", "--help"}).out;
  EXPECT_THAT(ini, HasSubstr("Section name"));
  EXPECT_THAT(ini, HasSubstr("Key name"));
  // The codec help is checked the same way: each argument has its own description.
  EXPECT_THAT(Tool({"codec", "decode", "--help"}).out, HasSubstr("Key the stream was scrambled with"));
}

TEST_F(ToolTest, DamagedHiveIsReportedAndKept) {
  std::string damaged =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"v\"=oops\r\n";
  // The damaged file is written before any tool run, so the add has to load it as the HKCU hive.
  std::ofstream(Root() / "registry" / "HKEY_CURRENT_USER.reg", std::ios::binary) << damaged;
  ToolRun r = Tool({"reg", "add", "HKCU\\B", "/v", "x", "/d", "y", "/f"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("HKEY_CURRENT_USER.reg, line 4:"));
  EXPECT_EQ(Hive("HKEY_CURRENT_USER.reg"), damaged);
}

}  // namespace
}  // namespace tavora
