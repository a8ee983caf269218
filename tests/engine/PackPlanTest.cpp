// Which archives a medium holds and in which order, from a package folder's configuration.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/PackPlan.h"
#include "platform/Files.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

class PackPlanTest : public TempRootTest {};

TEST_F(PackPlanTest, SetupFilesFirstThenOneArchivePerFolderChainEmptyFilesFirst) {
  ForceDirectories("C:\\pkg");
  WriteFile("C:\\pkg\\install.cfg", "[Setup Screen]\r\nLogo File=art\\logo.bmp\r\nBitMap=back.bmp\r\n");
  WriteFile("C:\\pkg\\finstall.cfg",
            "$MAINDIR$\tapp.exe\r\n"
            "$MAINDIR$\tDATA\tbig.dat\r\n"
            "$MAINDIR$\tDATA,empty.dat\r\n"
            "\r\n"
            "$MAINDIR$\tDOCS\\\r\n"      // a folder to create: no file
            "$MAINDIR$\tREADME.TXT\r\n"  // same chain as app.exe
            "$SYSDIR$\treadme.txt\r\n"   // the same name again: packed once
            "$MAINDIR$\tback.bmp\r\n");  // also the bitmap: stays with the program's files
  for (const char* name : {"app.exe", "big.dat", "README.TXT", "logo.bmp", "back.bmp", "license.txt"})
    WriteFile(std::string("C:\\pkg\\") + name, "x");
  WriteFile("C:\\pkg\\empty.dat", "");

  const TPackPlan plan = PackDistribution("C:\\pkg", "pkg");
  const auto& archives = plan.Archives;
  ASSERT_EQ(archives.size(), 3u);
  EXPECT_EQ(archives[0].Template, "*.*");
  EXPECT_EQ(plan.NamesOf(archives[0]), (std::vector<std::string>{"license.txt", "logo.bmp"}));
  EXPECT_EQ(archives[1].Template, "$MAINDIR$\\*.*");
  EXPECT_EQ(plan.NamesOf(archives[1]), (std::vector<std::string>{"app.exe", "README.TXT", "back.bmp"}));
  EXPECT_EQ(archives[2].Template, "$MAINDIR$\\DATA\\*.*");
  EXPECT_EQ(plan.NamesOf(archives[2]), (std::vector<std::string>{"empty.dat", "big.dat"}));
  // The archives follow one another in the plan's run of files.
  EXPECT_EQ(archives[1].First, archives[0].First + archives[0].Count);
  EXPECT_EQ(archives[2].First + archives[2].Count, plan.FileCount());
}

TEST_F(PackPlanTest, MissingFilesAreNamedWithTheirLine) {
  struct Case {
    const char* finstall;
    const char* install;
    const char* message;
  };
  const Case cases[] = {
      {"Installation Directory\tthere.txt\r\nInstallation Directory\tgone.txt\r\n", "",
       "finstall.cfg line 2 (\"Installation Directory\tgone.txt\"): gone.txt is not in shown"},
      {"", "[Setup Screen]\nBitMap=nothing.bmp\n",
       "install.cfg names BitMap nothing.bmp, which is not in shown"},
  };
  ForceDirectories("C:\\p");
  for (const auto& c : cases) {
    WriteFile("C:\\p\\install.cfg", c.install);
    WriteFile("C:\\p\\finstall.cfg", c.finstall);
    WriteFile("C:\\p\\there.txt", "x");
    try {
      PackDistribution("C:\\p", "shown");
      ADD_FAILURE() << c.message;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// A name Windows would not create passes pack and test but fails every extraction: pack refuses
// it with the line that names it, even when the package folder holds such a file.
TEST_F(PackPlanTest, NamesWindowsRefusesAreRefusedWithTheirLine) {
  ForceDirectories("C:\\q");
  WriteFile("C:\\q\\install.cfg", "");
  WriteFile("C:\\q\\ok.txt", "x");
  const char* const names[] = {"readme.",   "notes ",    "CON",         "nul.txt",   "Com1.log",
                               "lpt9",      "a|b.txt",   "what?.txt",   "star*.txt", "quote\"d.txt",
                               "less<.txt", "more>.txt", "bell\x07.txt"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string line = std::string("Installation Directory\t") + name;
    WriteFile("C:\\q\\finstall.cfg", "Installation Directory\tok.txt\r\n" + line + "\r\n");
    try {
      PackDistribution("C:\\q", "shown");
      ADD_FAILURE() << "packed";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), ::testing::StartsWith("finstall.cfg line 2 (\"" + line + "\"): \"" + name +
                                                  "\" is a name Windows cannot create"));
    }
  }
  // Names that only look like those are packed.
  for (const char* name : {"CONSOLE.TXT", "com10.log", "a.b c", "nul_x.txt"}) {
    SCOPED_TRACE(name);
    WriteFile(std::string("C:\\q\\") + name, "y");
    WriteFile("C:\\q\\finstall.cfg", std::string("Installation Directory\t") + name + "\r\n");
    EXPECT_NO_THROW(PackDistribution("C:\\q", "shown"));
  }
  WriteFile("C:\\q\\finstall.cfg", "Installation Directory\tok.txt\r\n");
  WriteFile("C:\\q\\install.cfg", "[Setup Screen]\r\nBitMap=art\\back.bmp.\r\n");
  try {
    PackDistribution("C:\\q", "shown");
    ADD_FAILURE() << "packed";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(),
                ::testing::StartsWith("install.cfg BitMap=back.bmp.: \"back.bmp.\" is a name Windows"));
  }
}

// A package laid out like its target: each file from the folder that mirrors its destination,
// else from the top of the package.
TEST_F(PackPlanTest, FilesComeFromTheFolderThatMirrorsTheirDestination) {
  for (const char* folder : {"C:\\pkg\\bin", "C:\\pkg\\Data\\Charts", "C:\\pkg\\System"})
    ForceDirectories(folder);
  WriteFile("C:\\pkg\\install.cfg", "");
  WriteFile("C:\\pkg\\finstall.cfg",
            "Installation Directory\tbin\tapp.exe\r\n"
            "Installation Directory\tData\treadme.txt\r\n"  // not in Data\: from the top
            "Installation Directory\tdata/charts\tnorth.txt\r\n"
            "Windows\tSystem\thelp.dll\r\n"             // reserved tokens mirror no folder
            "Installation Directory\t..\tup.txt\r\n");  // never from outside the package
  WriteFile("C:\\pkg\\bin\\app.exe", "app");
  WriteFile("C:\\pkg\\readme.txt", "top");
  WriteFile("C:\\pkg\\Data\\Charts\\north.txt", "north");
  WriteFile("C:\\pkg\\help.dll", "help");
  WriteFile("C:\\pkg\\System\\help.dll", "not this one");
  WriteFile("C:\\pkg\\up.txt", "up");

  const TPackPlan plan = PackDistribution("C:\\pkg", "pkg");
  std::vector<std::string> names, sources;
  for (const auto& arc : plan.Archives) {
    for (const std::string& name : plan.NamesOf(arc)) names.push_back(name);
    for (const std::string& source : plan.SourcesOf(arc)) sources.push_back(source);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"app.exe", "readme.txt", "north.txt", "help.dll", "up.txt"}));
  EXPECT_EQ(sources, (std::vector<std::string>{"bin\\app.exe", "readme.txt", "data\\charts\\north.txt",
                                               "help.dll", "up.txt"}));
}

// The setup expands every file into one folder by its name: two different files of one name
// are refused with both, never packed as one; the same file, or the same content, is packed once.
TEST_F(PackPlanTest, TwoFilesOfOneNameAreRefusedWithBoth) {
  struct Case {
    const char* what;
    const char* second_content;
    const char* second_folder;
    const char* second_name;
    const char* message;  // empty: packed once
  };
  const Case cases[] = {
      {"different content", "other", "Docs", "readme.txt",
       "finstall.cfg line 1 and finstall.cfg line 2 name two different files called readme.txt "
       "(Data\\readme.txt and Docs\\readme.txt in pkg)"},
      {"only the case differs", "other", "Docs", "README.TXT", "two different files called README.TXT"},
      {"the same content", "same", "Docs", "readme.txt", ""},
      {"the same file twice", nullptr, "Data", "readme.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForceDirectories("C:\\p\\Data");
    ForceDirectories("C:\\p\\Docs");
    WriteFile("C:\\p\\install.cfg", "");
    WriteFile("C:\\p\\Data\\readme.txt", "same");
    if (c.second_content) WriteFile(std::string("C:\\p\\Docs\\") + c.second_name, c.second_content);
    WriteFile("C:\\p\\finstall.cfg", std::string("Installation Directory\tData\treadme.txt\r\n") +
                                         "Installation Directory\t" + c.second_folder + "\t" + c.second_name +
                                         "\r\n");
    try {
      const TPackPlan plan = PackDistribution("C:\\p", "pkg");
      EXPECT_STREQ(c.message, "");
      ASSERT_EQ(plan.Archives.size(), 1u);
      EXPECT_EQ(plan.SourcesOf(plan.Archives[0]), (std::vector<std::string>{"Data\\readme.txt"}));
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message));
      EXPECT_STRNE(c.message, "");
    }
    std::filesystem::remove_all(Host("C:\\p"));
  }
}

// finstall.cfg is read in steps of 64 KB: lines are cut as ReadInstallFileList cuts them (CR LF,
// LF or a lone CR; the last line without an end) also where a step ends between CR and LF, and
// their numbers run on across the steps.
TEST_F(PackPlanTest, LongListsAreCutIntoTheSameLinesAcrossReadSteps) {
  ForceDirectories("C:\\big");
  WriteFile("C:\\big\\install.cfg", "");
  WriteFile("C:\\big\\a.txt", "x");
  const std::string line = "Installation Directory\ta.txt";  // 28 bytes
  for (size_t cr_at : {65535u, 65534u, 65536u}) {
    SCOPED_TRACE(cr_at);
    std::string list;
    size_t lines = 0;
    const char* const ends[] = {"\r\n", "\n", "\r"};
    while (list.size() + line.size() + 2 + 40 < cr_at) {
      list += line + ends[lines % 3];
      ++lines;
    }
    // A folder to create (no file) whose line ends at cr_at.
    const std::string folder_line = "Installation Directory\t";
    list += folder_line + std::string(cr_at - list.size() - folder_line.size() - 1, 'D') + "\\";
    list += "\r\n";
    ++lines;
    list += "Installation Directory\tgone.txt";  // the last line, without an end
    ++lines;
    WriteFile("C:\\big\\finstall.cfg", list);
    try {
      PackDistribution("C:\\big", "big");
      ADD_FAILURE() << "packed";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), ::testing::StartsWith("finstall.cfg line " + std::to_string(lines) +
                                                  " (\"Installation Directory\tgone.txt\")"));
    }
  }
}

}  // namespace
}  // namespace tavora::test
