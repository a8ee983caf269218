/*
 * Tests of the file layer that maps Windows paths onto a host folder tree: the TempRootTest
 * fixture supplies a fresh Root() with drive_c beneath it, and Host() gives the host path a
 * Windows path resolves to, against which the results are checked. The cases cover
 * case-insensitive lookup, Windows-1252 names kept as UTF-8 on the host, clamping at the drive
 * root, errors with their host reason, attributes and DOS dates, enumeration masks and the stream
 * classes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/Stream.h"
#include "support/TempRoot.h"

namespace fs = std::filesystem;

namespace tavora {
namespace {

using test::TempRootTest;
using ::testing::UnorderedElementsAre;

class FilesTest : public TempRootTest {
 protected:
  // FindFiles returns full entries; only the names are kept so the order-free matchers below can
  // compare them.
  std::vector<std::string> Names(const std::string& pattern, uint32_t mask) {
    std::vector<std::string> names;
    for (const auto& e : FindFiles(pattern, mask)) names.push_back(e.name);
    return names;
  }
};

TEST_F(FilesTest, RootIsLaidOutOnFirstUse) {
  EXPECT_TRUE(fs::is_directory(Root() / "drive_c" / "WINDOWS" / "Temp"));
  EXPECT_EQ(GetWindowsDirectory(), "C:\\WINDOWS");
  // Z: maps to the host's own root, while a letter nothing maps to has an empty folder.
  EXPECT_EQ(Environment::Current().DriveFolder('Z'), fs::path("/"));
  EXPECT_TRUE(Environment::Current().DriveFolder('Q').empty());
  EXPECT_TRUE(DirectoryExists("Z:\\"));
}

TEST_F(FilesTest, LookupIgnoresCaseAndPreservesIt) {
  ForceDirectories("C:\\Program Files\\MyApp");
  WriteFile("c:\\PROGRAM FILES\\myapp\\ReadMe.TXT", "hello");
  EXPECT_TRUE(fs::exists(Root() / "drive_c" / "Program Files" / "MyApp" / "ReadMe.TXT"));
  EXPECT_TRUE(FileExists("C:\\program files\\MYAPP\\readme.txt"));
  EXPECT_EQ(ReadFile("C:\\Program Files\\MyApp\\README.txt"), "hello");
  // The exact spelling wins over a case-insensitive match.
  fs::create_directories(Root() / "drive_c" / "Dup");
  // On a case-sensitive host both spellings can exist at once, so the lookup must prefer the exact
  // one.
  fs::create_directories(Root() / "drive_c" / "dup");
  EXPECT_EQ(Host("C:\\dup").filename(), "dup");
  EXPECT_EQ(Host("C:\\Dup").filename(), "Dup");
}

// The lookup takes the longest prefix spelled as on disk at once and looks the rest up without
// regard to case; the answer must be the one a lookup component by component gives.
TEST_F(FilesTest, HostPathOfMixedSpellings) {
  fs::create_directories(Root() / "drive_c" / "Mix" / "Inner");
  fs::create_directories(Root() / "drive_c" / "Dup" / "Only");
  fs::create_directories(Root() / "drive_c" / "dup");
  WriteFile("C:\\Mix\\Inner\\file.txt", "x");
  const fs::path c = Root() / "drive_c";
  const struct {
    const char* win;
    fs::path host;
  } cases[] = {
      {"C:\\Mix\\Inner\\file.txt", c / "Mix/Inner/file.txt"},
      {"C:\\mix\\INNER\\FILE.TXT", c / "Mix/Inner/file.txt"},
      {"C:\\Mix\\inner\\file.txt", c / "Mix/Inner/file.txt"},
      {"C:\\Mix\\Inner\\New.txt", c / "Mix/Inner/New.txt"},
      {"C:\\MIX\\inner\\new\\deeper.txt", c / "Mix/Inner/new/deeper.txt"},
      {"C:\\Mix\\Inner\\file.txt\\x", c / "Mix/Inner/file.txt/x"},  // a file on the way
      {"C:\\dup\\only", c / "dup/only"},                            // exact "dup" wins, "only" is new there
  };
  // The last case shows the exact match winning per component: "dup" exists as spelled, so "only"
  // is resolved inside it and counts as new there, even though Dup\Only exists.
  for (const auto& [win, host] : cases) EXPECT_EQ(Host(win), host) << win;
}

// Windows names are Windows-1252; on the host they are their UTF-8 spelling, as Wine keeps them,
// and host names are read back through the same table. A folder an older version made with the
// raw Windows-1252 bytes is still found, under the same Windows name.
TEST_F(FilesTest, WindowsNamesAreUtf8OnTheHostAndRawOldNamesAreStillFound) {
  const fs::path c = Root() / "drive_c";
  // The bytes \xFC and \xDF are Windows-1252 and must appear on the host as the UTF-8 letters
  // checked below.
  ForceDirectories(
      "C:\\Gr\xFC\xDF"
      "e");
  WriteFile(
      "C:\\Gr\xFC\xDF"
      "e\\\x80 f\xFCr \xC4rger.txt",
      "x");
  EXPECT_TRUE(fs::exists(c / "Gr\u00FC\u00DFe" / "\u20AC f\u00FCr \u00C4rger.txt"));
  // Found without regard to case, the accented letters too (\xDC is the capital of \xFC).
  EXPECT_EQ(ReadFile("c:\\GR\xDC\xDF"
                     "E\\\x80 F\xDCR \xE4RGER.TXT"),
            "x");
  // FindFiles hands names back in Windows-1252, so the UTF-8 host name comes out as the original
  // bytes.
  const std::vector<FindEntry> found = FindFiles(
      "C:\\Gr\xFC\xDF"
      "e\\*.txt",
      faAnyFile);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "\x80 f\xFCr \xC4rger.txt");
  EXPECT_EQ(Environment::Current().WinPathOfHost(c / "Gr\u00FC\u00DFe"),
            "C:\\Gr\xFC\xDF"
            "e");

  // An older root: the raw bytes on the host.
  fs::create_directories(c / "Alt" / "M\xFCller");
  // Written straight on the host, bypassing the layer, so the names hold raw Windows-1252 bytes as
  // an older root would.
  std::ofstream(c / "Alt" / "M\xFCller" /
                "s\xFC"
                "d.txt")
      << "old";
  EXPECT_EQ(ReadFile("C:\\Alt\\m\xFCller\\S\xDC"
                     "D.TXT"),
            "old");
  // A new file goes into the existing raw-byte folder rather than into a fresh UTF-8 twin of it.
  EXPECT_EQ(Host("C:\\Alt\\M\xFCller\\new.txt"), c / "Alt" / "M\xFCller" / "new.txt");
  EXPECT_EQ(FindFiles("C:\\Alt\\*", faAnyFile).at(0).name, "M\xFCller");
  EXPECT_TRUE(
      DeleteFile("C:\\Alt\\M\xFCller\\s\xFC"
                 "d.txt"));
  // A host name Windows-1252 cannot spell keeps its bytes as its Windows name, and is found by it.
  std::ofstream(c / "Alt" / "\u4E2D.txt") << "wide";
  const std::vector<FindEntry> wide = FindFiles("C:\\Alt\\*.txt", faAnyFile);
  ASSERT_EQ(wide.size(), 1u);
  // The name FindFiles returned must lead back to the same file when used as a Windows path.
  EXPECT_EQ(ReadFile("C:\\Alt\\" + wide[0].name), "wide");
}

TEST_F(FilesTest, HostPathNeverLeavesTheDrive) {
  // Each ".." stops at the drive's root, so the path stays under drive_c instead of reaching the
  // host's /etc.
  EXPECT_EQ(Host("C:\\..\\..\\..\\etc\\passwd"), Root() / "drive_c" / "etc" / "passwd");
  // Z:'s root is the host's /, so here the ".." steps can only climb back to /, giving /tmp.
  EXPECT_EQ(Environment::Current().HostPath("Z:\\etc\\..\\..\\tmp"), fs::path("/tmp"));
  EXPECT_THROW(Environment::Current().HostPath("Q:\\x"), PlatformError);
}

TEST_F(FilesTest, CurrentFolderAndRelativePaths) {
  ForceDirectories("C:\\Work\\Sub");
  EXPECT_TRUE(SetCurrentDir("c:\\work"));
  // The drive letter is upper-cased but the rest keeps the spelling passed in, not the on-disk
  // "Work".
  EXPECT_EQ(GetCurrentDir(), "C:\\work");
  EXPECT_EQ(ExpandFileName("Sub\\..\\a.txt"), "C:\\work\\a.txt");
  EXPECT_FALSE(SetCurrentDir("C:\\Missing"));
  // A failed change leaves the previous current folder in place.
  EXPECT_EQ(GetCurrentDir(), "C:\\work");
  EXPECT_EQ(Environment::Current().WinPathOfHost(Root() / "drive_c" / "WINDOWS"), "C:\\WINDOWS");
  // A host path outside drive_c is named through Z:.
  EXPECT_EQ(Environment::Current().WinPathOfHost("/usr/lib"), "Z:\\usr\\lib");
}

TEST_F(FilesTest, ForceDirectoriesAndRemoval) {
  ForceDirectories("C:\\a\\b\\c");
  EXPECT_TRUE(DirectoryExists("C:\\A\\B\\C"));
  ForceDirectories("C:\\a\\b\\c");  // existing folders are fine
  EXPECT_THROW(ForceDirectories(""), PlatformError);
  EXPECT_THROW(ForceDirectories("C:\\a\\bad|name"), PlatformError);
  WriteFile("C:\\a\\file", "x");
  // A file where a folder is needed cannot be turned into one, so this throws rather than silently
  // stopping.
  EXPECT_THROW(ForceDirectories("C:\\a\\file\\below"), PlatformError);
  EXPECT_FALSE(RemoveDir("C:\\a\\b"));  // not empty
  EXPECT_TRUE(RemoveDir("C:\\a\\b\\c"));
  // The drive's root is never removed.
  EXPECT_FALSE(RemoveDir("C:\\"));
}

// The message is the run-time library's own text, exactly; the host's reason rides beside it.
TEST_F(FilesTest, FileErrorsKeepTheMessageAndCarryTheHostReason) {
  ForceDirectories("C:\\dir");
  WriteFile("C:\\ro.txt", "x");
  ASSERT_TRUE(SetFileAttributes("C:\\ro.txt", faReadOnly));
  struct Case {
    const char* path;
    uint16_t mode;
    const char* message;
    int code;
  };
  // Code holds the host errno; the unmapped drive has none and expects 0, yet Reason must still be
  // filled.
  for (const Case& c : std::vector<Case>{
           {"C:\\missing.txt", fmOpenRead, "Cannot open file C:\\missing.txt", ENOENT},
           {"C:\\dir", fmOpenRead, "Cannot open file C:\\dir", EISDIR},
           {"C:\\ro.txt", fmOpenReadWrite, "Cannot open file C:\\ro.txt", EACCES},
           {"C:\\nofolder\\x.txt", fmCreate, "Cannot create file C:\\nofolder\\x.txt", ENOENT},
           {"C:\\what?.txt", fmCreate, "Cannot create file C:\\what?.txt", EINVAL},
           {"Q:\\x.txt", fmOpenRead, "Cannot open file Q:\\x.txt", 0},
       }) {
    SCOPED_TRACE(c.path);
    try {
      TFileStream stream(c.path, c.mode);
      ADD_FAILURE() << "opened";
    } catch (const PlatformError& e) {
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_EQ(e.Code(), c.code);
      EXPECT_FALSE(e.Reason().empty());
      // DescribeError joins the fixed message and the host reason in parentheses.
      EXPECT_EQ(DescribeError(e), std::string(c.message) + " (" + e.Reason() + ")");
    }
  }
}

// A full disk is named as such, with the file it happened on.
TEST_F(FilesTest, WriteErrorNamesTheFileAndAFullDisk) {
  // A device such as /dev/full is refused at open (only regular files are opened), so the short
  // write comes from a file size limit; the full-disk wording is the reason's own rule.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // With a limit of 2 bytes, a 4-byte write is cut short by the host.
  small.rlim_cur = 2;
  // SIGXFSZ would otherwise end the process when the limit is crossed; ignored, the write just
  // fails.
  void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  TFileStream stream("C:\\big.bin", fmCreate);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  try {
    stream.WriteBuffer("data", 4);
    ADD_FAILURE() << "written";
  } catch (const PlatformError& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
    EXPECT_THAT(e.Reason(), ::testing::StartsWith("C:\\big.bin: "));
  }
  // The limit and handler belong to the whole process, so they are put back before later tests
  // write files.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  // A real full disk cannot be made here, so the wording for ENOSPC is checked on its own.
  EXPECT_EQ(HostReason(ENOSPC), "disk full");
}

TEST_F(FilesTest, CreatingRefusesInvalidNamesAndReadOnlyTargets) {
  EXPECT_THROW(TFileStream("C:\\what?.txt", fmCreate), PlatformError);
  // A trailing dot is refused at creation, like the reserved '?'.
  EXPECT_THROW(TFileStream("C:\\trailing.", fmCreate), PlatformError);
  EXPECT_THROW(TFileStream("C:\\NoSuchFolder\\x.txt", fmCreate), PlatformError);
  try {
    TFileStream("C:\\missing.txt", fmOpenRead);
    FAIL();
  } catch (const PlatformError& e) {
    EXPECT_THAT(e.what(), ::testing::StartsWith("Cannot open file C:\\missing.txt"));
  }
  WriteFile("C:\\locked.txt", "keep");
  ASSERT_TRUE(SetFileAttributes("C:\\locked.txt", faReadOnly));
  EXPECT_TRUE(GetFileAttributes("C:\\locked.txt") & faReadOnly);
  EXPECT_THROW(TFileStream("C:\\locked.txt", fmCreate), PlatformError);
  EXPECT_THROW(TFileStream("C:\\locked.txt", fmOpenReadWrite), PlatformError);
  // Read-only blocks deletion as well as opening for writing, and the content stays as it was.
  EXPECT_FALSE(DeleteFile("C:\\locked.txt"));
  EXPECT_EQ(ReadFile("C:\\locked.txt"), "keep");
  ASSERT_TRUE(SetFileAttributes("C:\\locked.txt", 0));
  EXPECT_TRUE(DeleteFile("C:\\locked.txt"));
  EXPECT_FALSE(FileExists("C:\\locked.txt"));
}

// An extraction sets date and attributes through the file it has just written.
TEST_F(FilesTest, DateAndAttributesOfAnOpenFile) {
  // Date in the high word: year 40 (2020 - 1980) shifted by 9, month 7 by 5, day 4; time 12:34
  // with seconds stored halved, so 28 means 56.
  const uint32_t dos = (((2020 - 1980) << 9 | 7 << 5 | 4) << 16) | (12 << 11 | 34 << 5 | 28);
  for (const uint32_t attributes : {uint32_t{faArchive}, uint32_t{faReadOnly | faHidden}, uint32_t{0}}) {
    {
      TFileStream out("C:\\open.txt", fmCreate);
      out.WriteBuffer("abc", 3);
      EXPECT_TRUE(out.SetDate(dos));
      EXPECT_TRUE(out.SetAttributes(attributes));
    }
    EXPECT_EQ(GetFileDate("C:\\open.txt"), dos);
    // Only ReadOnly and Hidden are compared; the archive bit is not required to survive.
    EXPECT_EQ(GetFileAttributes("C:\\open.txt") & (faReadOnly | faHidden),
              attributes & (faReadOnly | faHidden));
    EXPECT_EQ(ReadFile("C:\\open.txt"), "abc");
    // The read-only attribute is cleared first, or the delete would fail.
    ASSERT_TRUE(SetFileAttributes("C:\\open.txt", 0));
    ASSERT_TRUE(DeleteFile("C:\\open.txt"));
  }
}

TEST_F(FilesTest, ProgramNamesBecomeExecutable) {
  // The extension is matched without regard to case, so "tool.EXE" gets the owner's execute bit.
  WriteFile("C:\\tool.EXE", "MZ");
  WriteFile("C:\\notes.txt", "");
  auto exec = [&](const char* p) {
    return (fs::status(Host(p)).permissions() & fs::perms::owner_exec) != fs::perms::none;
  };
  EXPECT_TRUE(exec("C:\\tool.exe"));
  EXPECT_FALSE(exec("C:\\notes.txt"));
}

TEST_F(FilesTest, EnumerationFollowsMasksAndAttributeMask) {
  ForceDirectories("C:\\d\\Sub");
  for (const char* n : {"C:\\d\\a.txt", "C:\\d\\B.TXT", "C:\\d\\README", "C:\\d\\hidden.txt"})
    WriteFile(n, "x");
  // The hidden check runs only if the host keeps the Hidden attribute; otherwise the file shows as
  // a plain one.
  bool xattrs =
      SetFileAttributes("C:\\d\\hidden.txt", faHidden) && (GetFileAttributes("C:\\d\\hidden.txt") & faHidden);
  EXPECT_THAT(Names("C:\\d\\*.txt", faAnyFile), UnorderedElementsAre("a.txt", "B.TXT", "hidden.txt"));
  EXPECT_THAT(Names("C:\\D\\*.*", faAnyFile),
              UnorderedElementsAre("a.txt", "B.TXT", "README", "hidden.txt", "Sub"));
  if (xattrs) {
    // Mask 0 leaves out hidden files and folders, so neither hidden.txt nor Sub is listed.
    EXPECT_THAT(Names("C:\\d\\*.*", 0), UnorderedElementsAre("a.txt", "B.TXT", "README"));
  } else {
    EXPECT_THAT(Names("C:\\d\\*.*", 0), UnorderedElementsAre("a.txt", "B.TXT", "README", "hidden.txt"));
  }
  // A missing folder gives an empty list, not an error.
  EXPECT_TRUE(Names("C:\\missing\\*.*", faAnyFile).empty());
  // A pattern with no wildcard finds the entry itself, here a folder.
  auto entries = FindFiles("C:\\d\\Sub", faDirectory);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].attributes & faDirectory);
}

TEST_F(FilesTest, DosDateTimesRoundTripInLocalTime) {
  WriteFile("C:\\dated.txt", "x");
  // 2003-07-15 13:45:30: date 0x2EEF, time 0x6DAF.
  const uint32_t dos = (uint32_t{23} << 25) | (7u << 21) | (15u << 16) | (13u << 11) | (45u << 5) | 15u;
  ASSERT_TRUE(SetFileDate("C:\\dated.txt", dos));
  EXPECT_EQ(GetFileDate("C:\\dated.txt"), dos);
  std::time_t t = DosDateTimeToTime(dos);
  std::tm tm{};
  localtime_r(&t, &tm);
  EXPECT_EQ(tm.tm_hour, 13);
  EXPECT_EQ(tm.tm_year + 1900, 2003);
  // A file that does not exist reports 0xFFFFFFFF.
  EXPECT_EQ(GetFileDate("C:\\none"), 0xFFFFFFFFu);
}

TEST_F(FilesTest, FreeSpaceOfMappedDrivesOnly) {
  EXPECT_GT(DiskFree("C:\\"), 0);
  // A drive nothing maps to gives -1 rather than a size.
  EXPECT_EQ(DiskFree("Q:\\"), -1);
}

TEST_F(FilesTest, StreamsReadWriteSeek) {
  {
    TFileStream out("C:\\s.bin", fmCreate);
    out.WriteBuffer("abcdef", 6);
    EXPECT_EQ(out.Size(), 6);
  }
  TFileStream in("C:\\s.bin", fmOpenRead | fmShareDenyWrite);
  char buf[8] = {};
  in.Seek(2, SeekOrigin::Begin);
  // Read may return fewer bytes than asked: from offset 2 of 6 only 4 remain.
  EXPECT_EQ(in.Read(buf, 8), 4);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  // ReadBuffer demands the full count, so at the end it throws instead of returning short.
  EXPECT_THROW(in.ReadBuffer(buf, 1), PlatformError);

  TMemoryStream mem;
  mem.WriteBuffer("xyz", 3);
  mem.SetPosition(1);
  // From position 1 of 3 bytes, two remain.
  EXPECT_EQ(mem.Read(buf, 5), 2);
  TMemoryStream copy;
  // A count of 0 copies the whole source from its start, whatever its current position.
  copy.CopyFrom(mem, 0);
  EXPECT_EQ(copy.View(), "xyz");
}

}  // namespace
}  // namespace tavora
