#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Environment.h"
#include "platform/Files.h"
#include "support/TempRoot.h"

namespace fs = std::filesystem;

namespace tavora {
namespace {

using test::TempRootTest;

// The case-insensitive lookup remembers folders it has read; every change made to a folder
// afterwards, by this process or another, must show in the next answer.
class FolderNamesTest : public TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    ForceDirectories("C:\\Data");
    WriteFile("C:\\Data\\Keep.txt", "k");
    Prime();
  }
  // Makes the lookup read C:\Data (a name that misses the exact spelling).
  void Prime() { Host("C:\\DATA\\keep.TXT"); }
  // Runs a shell command in the host folder of C:\Data, as another process.
  void Shell(const std::string& command) {
    std::string line = "cd '" + (Root() / "drive_c" / "Data").string() + "' && " + command;
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
  }
  std::string Spelling(const std::string& winpath) { return Host(winpath).filename().string(); }
};

TEST_F(FolderNamesTest, ChangesByAnotherProcessAreSeen) {
  struct Case {
    const char* what;
    const char* command;
    const char* lookup;
    const char* spelling;  // the host name the lookup must give
  };
  const Case cases[] = {
      {"created", "echo x > NewFile.Txt", "C:\\Data\\NEWFILE.TXT", "NewFile.Txt"},
      {"renamed away", "mv NewFile.Txt Other.txt", "C:\\Data\\newfile.txt", "newfile.txt"},
      {"renamed to", "true", "C:\\Data\\OTHER.TXT", "Other.txt"},
      {"removed", "rm Other.txt", "C:\\Data\\other.txt", "other.txt"},
      {"folder created", "mkdir SubDir && echo y > SubDir/Inner.Dat", "C:\\Data\\subdir\\INNER.dat",
       "Inner.Dat"},
      {"folder replaced", "rm -r SubDir && mkdir SUBDIR && echo z > SUBDIR/Fresh.Dat",
       "C:\\Data\\subdir\\fresh.dat", "Fresh.Dat"},
      {"moved in from elsewhere", "echo w > ../Outside.Bin && mv ../Outside.Bin .", "C:\\Data\\outside.bin",
       "Outside.Bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Shell(c.command);
    EXPECT_EQ(Spelling(c.lookup), c.spelling);
    Prime();
  }
  EXPECT_EQ(ReadFile("C:\\DATA\\SUBDIR\\FRESH.DAT"), "z\n");
}

TEST_F(FolderNamesTest, OwnCreationsAndDeletionsAreSeen) {
  for (int i = 0; i < 50; ++i) WriteFile("C:\\Data\\File" + std::to_string(i) + ".Txt", "f");
  EXPECT_TRUE(FileExists("C:\\DATA\\FILE49.TXT"));
  EXPECT_EQ(Spelling("C:\\data\\file7.txt"), "File7.Txt");
  EXPECT_TRUE(DeleteFile("C:\\data\\file7.txt"));
  EXPECT_FALSE(FileExists("C:\\DATA\\FILE7.TXT"));
  EXPECT_TRUE(RenameFile("C:\\data\\file8.txt", "C:\\Data\\Renamed.Txt"));
  EXPECT_FALSE(FileExists("C:\\data\\FILE8.txt"));
  EXPECT_EQ(Spelling("C:\\data\\RENAMED.TXT"), "Renamed.Txt");
}

TEST_F(FolderNamesTest, AnotherSpellingOfTheSameNameTakesOverWhenOneGoes) {
  Shell("echo a > dup.txt && echo b > DUP.TXT");
  std::string first = Spelling("C:\\Data\\Dup.Txt");
  EXPECT_TRUE(first == "dup.txt" || first == "DUP.TXT");
  Shell("rm " + first);
  EXPECT_EQ(Spelling("C:\\Data\\Dup.Txt"), first == "dup.txt" ? "DUP.TXT" : "dup.txt");
  Shell("rm dup.txt DUP.TXT 2>/dev/null; true");
  EXPECT_EQ(Spelling("C:\\Data\\Dup.Txt"), "Dup.Txt");
}

// Coding threads look names up at once (pack -j, the medium checksums): one folder read, shared,
// while files come and go in it.
TEST_F(FolderNamesTest, LookupsFromSeveralThreadsAtOnce) {
  const fs::path folder = Root() / "drive_c" / "Data";
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        // Built with += : GCC 12 warns falsely (-Wrestrict) on "literal" + std::string here.
        std::string number = std::to_string(t);
        number += "-F";
        number += std::to_string(i);
        std::string name = "T";
        name += number;
        name += ".Txt";
        std::ofstream(folder / name) << "f";
        std::string other_case = "C:\\DATA\\t";
        other_case += number;
        other_case += ".TXT";
        EXPECT_EQ(Spelling(other_case), name);
        EXPECT_EQ(Spelling("C:\\data\\KEEP.txt"), "Keep.txt");
        if (i % 2) fs::remove(folder / name);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(Spelling("C:\\DATA\\T3-F38.TXT"), "T3-F38.Txt");
  EXPECT_EQ(Spelling("C:\\DATA\\T3-F39.TXT"), "T3-F39.TXT");  // gone: the name as asked
}

}  // namespace
}  // namespace tavora
