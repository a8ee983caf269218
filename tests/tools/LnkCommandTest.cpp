/*
 * Runs the tool's lnk subcommands inside a temporary root and checks what they write and print.
 * One test creates a link from UTF-8 arguments, then reads it back three ways: directly, where
 * strings are Windows-1252 bytes; through `lnk show` in JSON and plain form, where they are UTF-8
 * again; and through lnkinfo. The other checks the working folder flag and the exit codes: 2 for
 * usage errors, 1 for a link that cannot be read or written.
 */
#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include "platform/ShellLink.h"
#include "support/LnkInfo.h"
#include "support/TempRoot.h"
#include "support/ToolRunner.h"

namespace tavora {
namespace {

using ::testing::HasSubstr;

class LnkCommandTest : public test::TempRootTest {
 protected:
  // Puts --root first, so every run resolves its Windows paths inside this test's own root.
  test::ToolResult Tool(std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", Root().string()});
    return test::RunTool(args);
  }
};

// A link made from UTF-8 flags holds Windows-1252 strings: our reader, lnkinfo and the JSON of
// `lnk show` agree on every string.
TEST_F(LnkCommandTest, CreateThenShowRoundTripsNonAsciiNames) {
  const std::string target = "C:\\Programme\\Caf\u00E9\\na\u00EFve \u20AC.exe";
  auto made = Tool({"lnk", "create", "--target", target, "--icon", "C:\\Programme\\\u00A9.ico", "-o",
                    "C:\\WINDOWS\\Desktop\\Caf\u00E9.lnk"});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::string link_path = "C:\\WINDOWS\\Desktop\\Caf\xE9.lnk";  // the file name is ANSI too
  ShellLink link = LoadShellLink(link_path);
  // Each non-ASCII character is one Windows-1252 byte here: é is E9, ï is EF and € is 80.
  EXPECT_EQ(link.target, "C:\\Programme\\Caf\xE9\\na\xEFve \x80.exe");
  // Without --working-dir, the working folder is the target's folder with its trailing backslash.
  EXPECT_EQ(link.working_directory, "C:\\Programme\\Caf\xE9\\");

  auto shown = Tool({"lnk", "show", "--json", "C:\\WINDOWS\\Desktop\\Caf\u00E9.lnk"});
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  auto j = nlohmann::json::parse(shown.out);
  EXPECT_EQ(j["target"], target);
  EXPECT_EQ(j["working_folder"], "C:\\Programme\\Caf\u00E9\\");
  EXPECT_EQ(j["icon_location"], "C:\\Programme\\\u00A9.ico");
  // The --icon value carried no index, so the index is 0.
  EXPECT_EQ(j["icon_index"], 0);

  test::LnkInfoReport info = test::RunLnkInfo(Host(link_path));
  ASSERT_EQ(info.exit_code, 0) << info.output;
  EXPECT_EQ(info.fields["Local path"], target);
  EXPECT_EQ(info.fields["Icon location"], "C:\\Programme\\\u00A9.ico");

  auto plain = Tool({"lnk", "show", "C:\\WINDOWS\\Desktop\\Caf\u00E9.lnk"});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_THAT(plain.out, HasSubstr("target:          " + target + "\n"));
  // Plain output pads each label to one column and joins the icon location and index with a comma.
  EXPECT_THAT(plain.out, HasSubstr("icon location:   C:\\Programme\\\u00A9.ico,0\n"));
}

TEST_F(LnkCommandTest, WorkingFolderFlagAndFailures) {
  auto made =
      Tool({"lnk", "create", "--target", "C:\\A\\a.exe", "--working-dir", "D:\\Data", "-o", "C:\\a.lnk"});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  EXPECT_EQ(LoadShellLink("C:\\a.lnk").working_directory, "D:\\Data");

  // A character Windows-1252 has no byte for is a usage error; so is a missing flag.
  EXPECT_EQ(Tool({"lnk", "create", "--target", "C:\\\u4E2D.exe", "-o", "C:\\b.lnk"}).exit_code, 2);
  EXPECT_EQ(Tool({"lnk", "create", "-o", "C:\\b.lnk"}).exit_code, 2);
  WriteFile("C:\\not.lnk", "plain text, no link");
  auto bad = Tool({"lnk", "show", "C:\\not.lnk"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_THAT(bad.err, HasSubstr("Invalid shell link"));
  EXPECT_EQ(Tool({"lnk", "show", "C:\\missing.lnk"}).exit_code, 1);
  // The path is well formed as a flag, so a "|" in the name fails the write with 1, not 2.
  EXPECT_EQ(Tool({"lnk", "create", "--target", "C:\\a.exe", "-o", "C:\\x|y.lnk"}).exit_code, 1);
}

}  // namespace
}  // namespace tavora
