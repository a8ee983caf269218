#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/LockedFile.h"
#include "platform/PlatformError.h"
#include "platform/ProfileFile.h"
#include "support/TempRoot.h"

namespace tavora {
namespace {

using test::TempRootTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class ProfileFileTest : public TempRootTest {};

// Built by append: GCC 12 warns falsely (-Wrestrict) about "literal" + std::string.
std::string Numbered(const char* prefix, int n) {
  std::string s(prefix);
  s += std::to_string(n);
  return s;
}

TEST_F(ProfileFileTest, ReadsNamesWithoutCaseAndValuesTrimmedAfterTheFirstEquals) {
  WriteFile("C:\\app.ini",
            "; comment\r\n[Setup Screen]\r\n  Text Line 1 = Tool = 1.0  \r\nEmpty=\r\n\tTabbed\t=\tx\t\r\n"
            "NoEquals\r\n[Other]\r\ntext line 1=other\r\n");
  EXPECT_EQ(ReadProfileString("C:\\app.ini", "setup screen", "TEXT LINE 1", "d"), "Tool = 1.0");
  EXPECT_EQ(ReadProfileString("C:\\APP.INI", " Setup Screen ", "tabbed", "d"), "x");
  EXPECT_EQ(ReadProfileString("C:\\app.ini", "Setup Screen", "Empty", "d"), "");
  EXPECT_EQ(ReadProfileValue("C:\\app.ini", "Setup Screen", "Missing"), std::nullopt);
  EXPECT_EQ(ReadProfileString("C:\\app.ini", "Setup Screen", "Missing", "d"), "d");
  EXPECT_EQ(ReadProfileString("C:\\app.ini", "No Such", "Empty", "d"), "d");
  EXPECT_EQ(ReadProfileString("C:\\app.ini", "Other", "Text Line 1", "d"), "other");
  // A key list is the text before the first "=" of each line, in file order; comments are not keys.
  EXPECT_THAT(ReadProfileSection("C:\\app.ini", "SETUP SCREEN"),
              ElementsAre("Text Line 1", "Empty", "Tabbed", "NoEquals"));
  EXPECT_THAT(ReadProfileSections("C:\\app.ini"), ElementsAre("Setup Screen", "Other"));
}

TEST_F(ProfileFileTest, MissingFileReadsAsFileWithNoKeys) {
  EXPECT_EQ(ReadProfileString("C:\\none.ini", "S", "K", "def"), "def");
  EXPECT_EQ(ReadProfileInteger("C:\\No Folder\\none.ini", "S", "K", -1), -1);
  EXPECT_THAT(ReadProfileSection("C:\\none.ini", "S"), IsEmpty());
  EXPECT_THAT(ReadProfileSections("C:\\none.ini"), IsEmpty());
}

TEST_F(ProfileFileTest, IntegersAndBooleans) {
  struct Case {
    const char* text;
    int32_t expected;  // with default 77
  };
  const Case cases[] = {
      {"12", 12},
      {"-12", -12},
      {"+7", 7},
      {"0x1F", 31},
      {"0X1f", 31},
      {"$10", 16},
      {"$FFFFFFFF", -1},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", 77},
      {"$100000000", 77},
      {"true", 77},
      {"12abc", 77},
      {"", 77},
      {"0x", 77},
      {"$", 77},
      {"-", 77},
      {"1 2", 77},
      {"-0x10", 77},
  };
  std::string text = "[S]\r\n";
  for (size_t i = 0; i < std::size(cases); ++i)
    text += Numbered("k", static_cast<int>(i)) + "=" + cases[i].text + "\r\n";
  WriteFile("C:\\n.ini", text);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ReadProfileInteger("C:\\n.ini", "S", Numbered("k", static_cast<int>(i)), 77), cases[i].expected)
        << cases[i].text;

  WriteFile("C:\\b.ini", "[S]\r\nzero=0\r\none=1\r\nminus=-5\r\nword=true\r\n");
  EXPECT_FALSE(ReadProfileBool("C:\\b.ini", "S", "zero", true));
  EXPECT_TRUE(ReadProfileBool("C:\\b.ini", "S", "one", false));
  EXPECT_TRUE(ReadProfileBool("C:\\b.ini", "S", "minus", false));
  EXPECT_FALSE(ReadProfileBool("C:\\b.ini", "S", "word", false));  // text gives the default
  EXPECT_TRUE(ReadProfileBool("C:\\b.ini", "S", "word", true));
  EXPECT_TRUE(ReadProfileBool("C:\\b.ini", "S", "missing", true));
}

TEST_F(ProfileFileTest, WritePlacesKeysAndSectionsAsTheProfileFunctionsDo) {
  WriteFile("C:\\w.ini", "[Files]\r\nC:\\A\\*.*=\r\n\r\n; note\r\n[Name]\r\nTitle=Old\r\n");
  WriteProfileString("C:\\w.ini", "files", "C:\\B\\*.*", "");  // after the last key, before the blank line
  WriteProfileString("C:\\w.ini", "NAME", "title", "New");     // keeps its line and spelling
  WriteProfileString("C:\\w.ini", "Folder", "C:\\F", "");      // new section at the end
  WriteProfileString("C:\\w.ini", "Folder", "C:\\G", "");
  EXPECT_EQ(ReadFile("C:\\w.ini"),
            "[Files]\r\nC:\\A\\*.*=\r\nC:\\B\\*.*=\r\n\r\n; note\r\n[Name]\r\nTitle=New\r\n"
            "[Folder]\r\nC:\\F=\r\nC:\\G=\r\n");

  // A key ends at its first "=": written whole, read back only up to it.
  WriteProfileString("C:\\w.ini", "Folder", "C:\\a=b", "");
  EXPECT_THAT(ReadProfileSection("C:\\w.ini", "Folder"), ElementsAre("C:\\F", "C:\\G", "C:\\a"));
}

TEST_F(ProfileFileTest, WriteCreatesFileWithCrlfAndKeepsAFilesOwnLineEnds) {
  WriteProfileString("C:\\new.ini", "S", "K", "V");
  WriteProfileString("C:\\new.ini", "S", "L", "W");
  EXPECT_EQ(ReadFile("C:\\new.ini"), "[S]\r\nK=V\r\nL=W\r\n");
  // The replacement keeps the permissions a new file gets, not those of its temporary file.
  mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(Host("C:\\new.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  ::chmod(Host("C:\\new.ini").c_str(), 0640);
  WriteProfileString("C:\\new.ini", "S", "K", "V2");
  ASSERT_EQ(::stat(Host("C:\\new.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  WriteFile("C:\\lf.ini", "[S]\nK=V");  // LF, no line end on the last line
  WriteProfileString("C:\\lf.ini", "S", "L", "W");
  WriteProfileString("C:\\lf.ini", "T", "M", "X");
  EXPECT_EQ(ReadFile("C:\\lf.ini"), "[S]\nK=V\nL=W\n[T]\nM=X\n");
  EXPECT_EQ(ReadProfileString("C:\\lf.ini", "S", "K", ""), "V");
}

TEST_F(ProfileFileTest, NameWithoutFolderLiesInTheWindowsFolder) {
  EXPECT_EQ(ProfileFilePath("MYAPP.INI"), "C:\\WINDOWS\\MYAPP.INI");
  WriteProfileString("MYAPP.INI", "Settings", "Path", "C:\\Apps");
  EXPECT_TRUE(std::filesystem::exists(Root() / "drive_c" / "WINDOWS" / "MYAPP.INI"));
  EXPECT_EQ(ReadProfileString("C:\\windows\\myapp.ini", "settings", "path", ""), "C:\\Apps");
  // A relative path with a folder starts at the current folder, as on Windows.
  EXPECT_EQ(ProfileFilePath("sub\\x.ini"), "C:\\sub\\x.ini");
}

TEST_F(ProfileFileTest, WriteFailuresRaisePlatformErrors) {
  try {
    WriteProfileString("C:\\Missing\\x.ini", "S", "K", "V");
    FAIL() << "no error";
  } catch (const PlatformError& e) {
    EXPECT_THAT(e.what(), HasSubstr("Unable to write to C:\\Missing\\x.ini"));
  }
  EXPECT_FALSE(std::filesystem::exists(Root() / "drive_c" / "Missing"));

  WriteFile("C:\\ro.ini", "[S]\r\nK=V\r\n");
  ::chmod(Host("C:\\ro.ini").c_str(), 0444);
  EXPECT_THROW(WriteProfileString("C:\\ro.ini", "S", "K", "W"), PlatformError);
  EXPECT_EQ(ReadProfileString("C:\\ro.ini", "S", "K", ""), "V");

  // A line break would forge a section or key of its own.
  EXPECT_THROW(WriteProfileString("C:\\x.ini", "S", "K", "V\r\n[Evil]"), PlatformError);
  EXPECT_THROW(WriteProfileString("C:\\x.ini", "S\n", "K", "V"), PlatformError);
  EXPECT_FALSE(std::filesystem::exists(Host("C:\\x.ini")));
}

TEST_F(ProfileFileTest, LongValuesAndLargeSectionsAreReadWhole) {
  // The Windows functions cut a value at 2047 characters and a key list at 16384 bytes; ours do not.
  std::string long_value(10000, 'v');
  WriteProfileString("C:\\big.ini", "S", "Long", long_value);
  EXPECT_EQ(ReadProfileString("C:\\big.ini", "S", "Long", ""), long_value);
  std::string text = "[Many]\r\n";
  for (int i = 0; i < 3000; ++i)
    text += Numbered("C:\\Some\\Rather\\Long\\Folder\\Name\\file", i) + ".dat=\r\n";
  WriteFile("C:\\many.ini", text);
  std::vector<std::string> keys = ReadProfileSection("C:\\many.ini", "Many");
  ASSERT_EQ(keys.size(), 3000u);
  EXPECT_EQ(keys.back(), "C:\\Some\\Rather\\Long\\Folder\\Name\\file2999.dat");
}

TEST_F(ProfileFileTest, TwoProcessesWritingTheSameFileLoseNoKey) {
  constexpr int kKeys = 60;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int status = 0;
    try {
      for (int i = 0; i < kKeys; ++i)
        WriteProfileString("shared.ini", "Child", Numbered("k", static_cast<int>(i)), "c");
    } catch (...) {
      status = 1;
    }
    ::_exit(status);
  }
  for (int i = 0; i < kKeys; ++i)
    WriteProfileString("shared.ini", "Parent", Numbered("k", static_cast<int>(i)), "p");
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadProfileSection("shared.ini", "Parent").size(), size_t{kKeys});
  EXPECT_EQ(ReadProfileSection("shared.ini", "Child").size(), size_t{kKeys});
  // No temporary files are left behind.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Root() / "drive_c" / "WINDOWS"))
    files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

// The writes of an installation's INI entries: new and existing keys and sections in two files,
// a key written twice, a key removed.
void WriteEntries() {
  for (int i = 0; i < 30; ++i) WriteProfileString("MYAPP.INI", Numbered("S", i % 3), Numbered("k", i), "v");
  WriteProfileString("MYAPP.INI", "Settings", "Path", "C:\\Old");
  WriteProfileString("MYAPP.INI", "settings", "PATH", "C:\\Apps");
  WriteProfileString("OTHER.INI", "Other", "Key", "x");
  EXPECT_TRUE(DeleteProfileKey("MYAPP.INI", "S0", "k3"));
}

TEST_F(ProfileFileTest, ABatchWritesEachFileOnceWithTheTextOfTheWritesOneByOne) {
  const std::string before = "; mine\n[Settings]\nKept=1\n";
  WriteFile("C:\\WINDOWS\\MYAPP.INI", before);
  uint64_t writes = ReplacedFileCount();
  WriteEntries();
  EXPECT_GT(ReplacedFileCount() - writes, 30u);
  const std::string single = ReadFile("C:\\WINDOWS\\MYAPP.INI"), other = ReadFile("C:\\WINDOWS\\OTHER.INI");

  WriteFile("C:\\WINDOWS\\MYAPP.INI", before);
  std::filesystem::remove(Host("C:\\WINDOWS\\OTHER.INI"));
  writes = ReplacedFileCount();
  {
    ProfileBatch batch;
    WriteEntries();
    EXPECT_EQ(ReadFile("C:\\WINDOWS\\MYAPP.INI"), before);
    EXPECT_EQ(ReplacedFileCount(), writes);
    batch.Commit();
  }
  EXPECT_EQ(ReplacedFileCount() - writes, 2u);
  EXPECT_EQ(ReadFile("C:\\WINDOWS\\MYAPP.INI"), single);
  EXPECT_EQ(ReadFile("C:\\WINDOWS\\OTHER.INI"), other);

  // Writes that leave the text as it is, and removals from a file that is gone, write nothing;
  // a batch left by an exception writes nothing either.
  writes = ReplacedFileCount();
  {
    ProfileBatch batch;
    WriteProfileString("MYAPP.INI", "Settings", "Path", "C:\\Apps");
    DeleteProfileKey("OTHER.INI", "Other", "Key");
    std::filesystem::remove(Host("C:\\WINDOWS\\OTHER.INI"));
    batch.Commit();
  }
  EXPECT_FALSE(std::filesystem::exists(Host("C:\\WINDOWS\\OTHER.INI")));
  try {
    ProfileBatch batch;
    WriteProfileString("MYAPP.INI", "Settings", "Path", "C:\\Else");
    throw PlatformError("cancelled");
  } catch (const PlatformError&) {
  }
  EXPECT_EQ(ReplacedFileCount(), writes);
  EXPECT_EQ(ReadFile("C:\\WINDOWS\\MYAPP.INI"), single);
}

// A batch applies its writes to the file as it is when it commits: a key another process wrote
// after the batch began stays.
TEST_F(ProfileFileTest, ABatchKeepsAKeyAnotherProcessWroteMeanwhile) {
  ProfileBatch batch;
  WriteProfileString("shared.ini", "Batch", "k", "b");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int status = 0;
    try {
      WriteProfileString("shared.ini", "Child", "k", "c");
    } catch (...) {
      status = 1;
    }
    ::_exit(status);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadProfileString("shared.ini", "Batch", "k", "none"), "none");
  batch.Commit();
  EXPECT_EQ(ReadProfileString("shared.ini", "Batch", "k", ""), "b");
  EXPECT_EQ(ReadProfileString("shared.ini", "Child", "k", ""), "c");
}

}  // namespace
}  // namespace tavora
