// Temporary copies left by a process killed outright (kill -9 of reg add in the middle of a
// write) are removed by the next writer; copies of a running process and foreign names stay.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/Environment.h"
#include "platform/ProfileFile.h"
#include "platform/StaleFiles.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

namespace fs = std::filesystem;

// Forks a child that exits at once and reaps it with waitpid, returning the pid of a process that
// is already gone.
long DeadPid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

class StaleFilesTest : public TempRootTest {};

TEST_F(StaleFilesTest, NextWriteRemovesTheCopiesOfADeadWriterOnly) {
  WriteFile("C:\\app.ini", "[S]\r\nk=1\r\n");
  const fs::path folder = Host("C:\\");
  const std::string dead = ".app.ini.tavora-" + std::to_string(DeadPid()) + "-Ab12Cd";
  const std::string alive = ".app.ini.tavora-" + std::to_string(::getpid()) + "-Ab12Cd";
  // Names that do not fit that form for app.ini must survive: no pid, a pid that is not a number,
  // no leading dot, or another file's name even with a dead pid.
  const std::vector<std::string> foreign = {".app.ini.tavora-Ab12Cd", ".app.ini.tavora-x-1", "app.ini.bak",
                                            ".other.ini.tavora-" + std::to_string(DeadPid()) + "-Ab12Cd"};
  for (const std::string& name : std::vector<std::string>{dead, alive})
    std::ofstream(folder / name) << std::string(100000, 'x');
  for (const std::string& name : foreign) std::ofstream(folder / name) << "keep";

  // Writing the profile file is what sweeps its folder for stale copies.
  WriteProfileString("C:\\app.ini", "S", "k", "2");

  EXPECT_FALSE(fs::exists(folder / dead));
  EXPECT_TRUE(fs::exists(folder / alive));
  for (const std::string& name : foreign) EXPECT_TRUE(fs::exists(folder / name)) << name;
  EXPECT_EQ(ReadProfileString("C:\\app.ini", "S", "k", ""), "2");
}

TEST_F(StaleFilesTest, StaleFoldersGoWithTheirContentAndLinksAreNotFollowed) {
  const fs::path folder = Host("C:\\tmp");
  fs::create_directories(folder / "outside");
  std::ofstream(folder / "outside" / "precious") << "p";
  const std::string pid = std::to_string(DeadPid());
  fs::create_directories(folder / ("tavora-" + pid + "-0") / "sub");
  std::ofstream(folder / ("tavora-" + pid + "-0") / "sub" / "disk.$A$") << "x";
  // A name that looks stale but is a symlink to a folder outside: the link itself goes, and what
  // it points at keeps its content.
  fs::create_directory_symlink(folder / "outside", folder / ("tavora-" + pid + "-1"));
  RemoveStaleOwnFiles(folder, "tavora-");
  EXPECT_FALSE(fs::exists(folder / ("tavora-" + pid + "-0")));
  EXPECT_FALSE(fs::is_symlink(folder / ("tavora-" + pid + "-1")));
  EXPECT_TRUE(fs::exists(folder / "outside" / "precious"));
}

}  // namespace
}  // namespace tavora::test
