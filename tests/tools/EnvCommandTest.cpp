/*
 * Runs the env and path commands against a temporary root and checks what they report: where C:
 * and the hives live on the host, how Windows paths map and clamp, and how exit codes tell usage
 * (2) from failure (1). It also checks that commands which only read leave a missing root missing,
 * while a writing command or env --create makes it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/TempRoot.h"
#include "support/ToolRunner.h"

namespace tavora {
namespace {

class EnvCommandTest : public test::TempRootTest {};

TEST_F(EnvCommandTest, EnvDescribesTheRootAsJson) {
  auto r = test::RunTool({"--root", Root().string(), "env", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  // The JSON maps the drive C: to drive_c under the root and each hive to a .reg file under
  // registry.
  EXPECT_EQ(j["windows_folder"], "C:\\WINDOWS");
  EXPECT_EQ(j["drives"]["C:"], (Root() / "drive_c").string());
  EXPECT_EQ(j["hives"]["HKEY_LOCAL_MACHINE"], (Root() / "registry" / "HKEY_LOCAL_MACHINE.reg").string());
}

TEST_F(EnvCommandTest, PathMapsAndClampsWindowsPaths) {
  auto r = test::RunTool({"--root", Root().string(), "path", "c:\\windows\\..\\..\\x.txt", "C:\\Windows"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out,
              ::testing::HasSubstr("C:\\x.txt -> " + (Root() / "drive_c" / "x.txt").string() + " (missing)"));
  EXPECT_THAT(r.out, ::testing::HasSubstr((Root() / "drive_c" / "WINDOWS").string() + " (folder)"));
}

TEST_F(EnvCommandTest, ExitCodesSeparateUsageFromFailure) {
  // No command, a command without its arguments and an unknown command all give 2; an unmapped
  // drive is a failure, 1.
  EXPECT_EQ(test::RunTool({"--root", Root().string()}).exit_code, 2);
  EXPECT_EQ(test::RunTool({"--root", Root().string(), "path"}).exit_code, 2);
  EXPECT_EQ(test::RunTool({"--root", Root().string(), "no-such-command"}).exit_code, 2);
  auto r = test::RunTool({"--root", Root().string(), "path", "Q:\\x"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.out, ::testing::HasSubstr("drive Q: is not mapped"));
  EXPECT_EQ(test::RunTool({"--help"}).exit_code, 0);
  EXPECT_THAT(test::RunTool({"--version"}).out, ::testing::StartsWith("tavora "));
}

// Commands that only read leave a missing root missing and say how to make it; a command that
// writes makes it and says so, once. (Those that read only media, such as list, do not even
// mention it: CommandLineTest.)
TEST_F(EnvCommandTest, OnlyWritingCommandsCreateAMissingRoot) {
  const std::filesystem::path fresh = Root() / "fresh";
  for (std::vector<std::string> args :
       {std::vector<std::string>{"env"}, {"env", "--json"}, {"path", "C:\\x"}, {"config", "C:\\"}}) {
    SCOPED_TRACE(args[0]);
    args.insert(args.begin(), {"--root", fresh.string()});
    auto r = test::RunTool(args);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_THAT(r.err, ::testing::HasSubstr("the root " + fresh.string() + " does not exist"));
    EXPECT_THAT(r.err, ::testing::HasSubstr("env --create"));
  }
  // reg add writes, so it creates the root with drive_c\WINDOWS and says so once; the second write
  // and a later env print nothing to standard error.
  auto made = test::RunTool({"--root", fresh.string(), "reg", "add", "HKCU\\Software\\X", "/f"});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  EXPECT_THAT(made.err, ::testing::HasSubstr("created the root " + fresh.string()));
  EXPECT_TRUE(std::filesystem::is_directory(fresh / "drive_c" / "WINDOWS"));
  auto again = test::RunTool({"--root", fresh.string(), "reg", "add", "HKCU\\Software\\Y", "/f"});
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(test::RunTool({"--root", fresh.string(), "env"}).err, "");

  const std::filesystem::path other = Root() / "other";
  auto created = test::RunTool({"--root", other.string(), "env", "--create"});
  ASSERT_EQ(created.exit_code, 0) << created.err;
  EXPECT_TRUE(std::filesystem::is_directory(other / "registry"));
}

// path goes on past a drive that is not mapped and says how to map it; --json has every path.
TEST_F(EnvCommandTest, PathGoesOnPastAnUnmappedDrive) {
  // The unmapped D: sets exit 1, yet C:\WINDOWS after it is still resolved, and the message names
  // the folder to create.
  auto r = test::RunTool({"--root", Root().string(), "path", "D:\\setup.exe", "C:\\WINDOWS"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.out, ::testing::HasSubstr("drive D: is not mapped: create " + (Root() / "drive_d").string()));
  EXPECT_THAT(r.out, ::testing::HasSubstr((Root() / "drive_c" / "WINDOWS").string() + " (folder)"));
  auto j = test::RunTool({"--root", Root().string(), "path", "--json", "D:\\setup.exe", "C:\\WINDOWS"});
  EXPECT_EQ(j.exit_code, 1);
  auto list = nlohmann::json::parse(j.out);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["exists"], "unmapped");
  // In JSON an unmapped path has "unmapped" as its state and a null host path.
  EXPECT_TRUE(list[0]["host"].is_null());
  EXPECT_EQ(list[1]["exists"], "folder");
}

}  // namespace
}  // namespace tavora
