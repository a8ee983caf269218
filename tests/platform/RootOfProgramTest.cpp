// The root a program installed into a Windows environment belongs to: setup started by Wine's
// uninstaller, without TAVORA_ROOT, finds its prefix from its own path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Environment.h"

namespace fs = std::filesystem;

namespace tavora {
namespace {

TEST(RootOfProgram, AProgramUnderDriveCOfAPrefixOrOfOurRootBelongsToItAndNothingElseDoes) {
  std::string tmpl = (fs::temp_directory_path() / "tavora-rootof-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path base = tmpl;
  const fs::path prefix = base / "prefix", ours = base / "ours", neither = base / "neither";
  fs::create_directories(prefix / "drive_c" / "Program Files" / "Tool");
  fs::create_directories(prefix / "dosdevices");
  fs::create_symlink("../drive_c", prefix / "dosdevices" / "c:");
  std::ofstream(prefix / "system.reg") << "WINE REGISTRY Version 2\n";
  fs::create_directories(ours / "drive_c" / "Apps");
  fs::create_directories(ours / "registry");
  fs::create_directories(neither / "drive_c" / "Apps");
  // Our own root kept inside the prefix's drive C:: the innermost root wins.
  const fs::path nested = prefix / "drive_c" / "roots" / "inner";
  fs::create_directories(nested / "drive_c" / "Apps");
  fs::create_directories(nested / "registry");

  struct Case {
    fs::path program;
    fs::path root;
  } cases[] = {
      {prefix / "drive_c" / "Program Files" / "Tool" / "setup.exe", prefix},
      {prefix / "dosdevices" / "c:" / "Program Files" / "Tool" / "setup.exe", prefix},  // through Wine's link
      {ours / "drive_c" / "Apps" / "setup.exe", ours},
      {nested / "drive_c" / "Apps" / "setup.exe", nested},
      {neither / "drive_c" / "Apps" / "setup.exe", {}},  // a drive_c of no root
      {prefix / "setup.exe", {}},                        // beside drive_c, not on it
      {base / "dist" / "setup.exe", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Environment::RootOfProgram(c.program), c.root.empty() ? fs::path() : fs::canonical(c.root))
        << c.program;
  fs::remove_all(base);
}

}  // namespace
}  // namespace tavora
