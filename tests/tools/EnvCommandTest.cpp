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
  EXPECT_EQ(test::RunTool({"--root", Root().string()}).exit_code, 2);
  EXPECT_EQ(test::RunTool({"--root", Root().string(), "path"}).exit_code, 2);
  EXPECT_EQ(test::RunTool({"--root", Root().string(), "no-such-command"}).exit_code, 2);
  auto r = test::RunTool({"--root", Root().string(), "path", "Q:\\x"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, ::testing::HasSubstr("Drive Q: is not mapped"));
  EXPECT_EQ(test::RunTool({"--help"}).exit_code, 0);
  EXPECT_THAT(test::RunTool({"--version"}).out, ::testing::StartsWith("tavora "));
}

}  // namespace
}  // namespace tavora
