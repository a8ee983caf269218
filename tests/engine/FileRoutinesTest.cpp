/*
 * Tests the engine's file routines on the test root's emulated drives. They cover whole-file
 * copies into a folder and the manifest entry each copy returns, the error text when a copy fails,
 * pattern deletion, and running or opening programs through a replaceable process launcher. One
 * case runs in a child process so that a file-size limit can cut a copy short without affecting
 * the test runner.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "engine/FileRoutines.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "support/RecordingPrompts.h"
#include "support/TempRoot.h"

namespace tavora {
namespace {

class FileRoutinesTest : public test::TempRootTest {};

// Runs in a child: exits 0 when the copy fails with the right message and leaves no file.
void CopyUnderFileSizeLimit() {
  ::signal(SIGXFSZ, SIG_IGN);
  // The 10000-byte cap sits well inside the 40000-byte source, so the copy fails partway through.
  struct rlimit limit = {10000, 10000};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  // Exit code 3 means no PlatformError was raised, 4 means the message was wrong or a partial file
  // was left behind, and 0 means success.
  int code = 3;
  try {
    CopyFileToFolder("C:\\big.bin", "C:\\dst");
  } catch (const PlatformError& e) {
    bool right =
        std::string(e.what()) == "Cannot write file C:\\dst\\big.bin" && !FileExists("C:\\dst\\big.bin");
    code = right ? 0 : 4;
  }
  // std::exit hands the verdict to EXPECT_EXIT in the parent; returning would let the child carry
  // on running the rest of the test binary.
  std::exit(code);
}

TEST_F(FileRoutinesTest, CopiesWholeFilesAcrossBufferBoundaries) {
  ForceDirectories("C:\\src");
  ForceDirectories("C:\\dst");
  // Sizes cover an empty file, one byte, either side of 8192 and a 70000-byte file spanning many
  // such blocks.
  for (size_t size : {size_t{0}, size_t{1}, size_t{8191}, size_t{8192}, size_t{8193}, size_t{70000}}) {
    // Seeding with size+1 gives each file different bytes and avoids a zero seed for the empty
    // file.
    auto data = test::RandomBytes(size, static_cast<uint32_t>(size + 1));
    std::string name = "C:\\src\\f" + std::to_string(size) + ".bin";
    WriteFile(name, std::string(data.begin(), data.end()));
    CopyFileToFolder(name, "C:\\dst");  // no trailing backslash: still inside the folder
    EXPECT_EQ(ReadFile("C:\\dst\\f" + std::to_string(size) + ".bin"), std::string(data.begin(), data.end()));
  }
}

TEST_F(FileRoutinesTest, CopyReplacesWithFreshTimeAndNormalAttributes) {
  ForceDirectories("C:\\dst");
  WriteFile("C:\\a.txt", "new");
  ASSERT_TRUE(SetFileAttributes("C:\\a.txt", faReadOnly));
  WriteFile("C:\\dst\\a.txt", "old and longer");
  // The DOS date packs year-1980 from bit 25, month from bit 21 and day from bit 16, so 10, 1, 1
  // gives 1 January 1990 at midnight.
  ASSERT_TRUE(SetFileDate("C:\\dst\\a.txt", (uint32_t{10} << 25) | (1u << 21) | (1u << 16)));
  CopyFileToFolder("C:\\a.txt", "C:\\dst\\");
  EXPECT_EQ(ReadFile("C:\\dst\\a.txt"), "new");
  EXPECT_FALSE(GetFileAttributes("C:\\dst\\a.txt") & faReadOnly);
  // A stamp no older than two minutes shows that the copy takes the time of the copy, not the
  // destination's old date.
  EXPECT_GT(DosDateTimeToTime(GetFileDate("C:\\dst\\a.txt")), std::time(nullptr) - 120);
}

// The copy has the time of the copy, to the whole second, and the entry records that time: any
// later write stamps a fraction of a second again (the test root's file system keeps them).
TEST_F(FileRoutinesTest, CopyTakesTheTimeOfTheCopyToTheSecondAndReturnsTheManifestEntryOfTheCopy) {
  ForceDirectories("C:\\dst");
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  WriteFile("C:\\old.txt", "abc");
  const uint32_t year_2000 = (uint32_t{20} << 25) | (1u << 21) | (1u << 16);
  ASSERT_TRUE(SetFileDate("C:\\old.txt", year_2000));
  // Seconds are scaled to nanoseconds to match ManifestEntry::Modified. The one-second slack below
  // allows for the copy's time being cut to a whole second.
  const int64_t before = int64_t{std::time(nullptr)} * 1000000000;
  const ManifestEntry copy = CopyFileToFolder("C:\\old.txt", "C:\\dst");
  EXPECT_EQ(copy.Path, "C:\\dst\\old.txt");
  EXPECT_EQ(copy.Size, 3u);
  EXPECT_EQ(copy.Sha256, abc);
  EXPECT_EQ(copy.Modified % 1000000000, 0);
  EXPECT_GE(copy.Modified, before - 1000000000);
  EXPECT_LE(copy.Modified, int64_t{std::time(nullptr)} * 1000000000);
  // The entry's time must equal what a fresh directory listing reports for the copy.
  ASSERT_THAT(FindFiles("C:\\dst\\old.txt", faAnyFile), ::testing::SizeIs(1));
  EXPECT_EQ(FindFiles("C:\\dst\\old.txt", faAnyFile)[0].modified, copy.Modified);
  WriteFile("C:\\dst\\old.txt", "abd");  // a later write of the same size
  EXPECT_NE(FindFiles("C:\\dst\\old.txt", faAnyFile)[0].modified, copy.Modified);
  WriteFile("C:\\new.txt", "");
  const ManifestEntry empty = CopyFileToFolder("C:\\new.txt", "C:\\dst");
  EXPECT_EQ(empty.Sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(empty.Size, 0u);
}

TEST_F(FileRoutinesTest, CopyFailuresNameTheFile) {
  ForceDirectories("C:\\dst");
  WriteFile("C:\\a.txt", "x");
  WriteFile("C:\\dst\\a.txt", "guarded");
  ASSERT_TRUE(SetFileAttributes("C:\\dst\\a.txt", faReadOnly));
  // Returns "no error" when the call raises nothing, so a missing exception shows up as a mismatch
  // rather than a crash.
  auto message_of = [](auto&& fn) {
    try {
      fn();
    } catch (const PlatformError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_THAT(message_of([] { CopyFileToFolder("C:\\nope.txt", "C:\\dst"); }),
              ::testing::StartsWith("Cannot open file C:\\nope.txt"));
  EXPECT_THAT(message_of([] { CopyFileToFolder("C:\\a.txt", "C:\\dst"); }),
              ::testing::StartsWith("Cannot create file C:\\dst\\a.txt"));
  // A failed create leaves the read-only destination's content untouched.
  EXPECT_EQ(ReadFile("C:\\dst\\a.txt"), "guarded");
  EXPECT_THAT(message_of([] { CopyFileToFolder("C:\\a.txt", "C:\\missing"); }),
              ::testing::StartsWith("Cannot create file C:\\missing\\a.txt"));
}

TEST_F(FileRoutinesTest, ShortWriteRemovesThePartialCopy) {
  ForceDirectories("C:\\dst");
  auto data = test::RandomBytes(40000, 7);
  WriteFile("C:\\big.bin", std::string(data.begin(), data.end()));
  // A file-size limit makes the host refuse writes past 10000 bytes, as a full disk would.
  EXPECT_EXIT(CopyUnderFileSizeLimit(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FileRoutinesTest, DeleteMatchingFilesLeavesFoldersAndReadOnlyFiles) {
  ForceDirectories("C:\\w\\sub");
  for (const char* n :
       {"C:\\w\\a.tmp", "C:\\w\\b.txt", "C:\\w\\NOEXT", "C:\\w\\sub\\inner.txt", "C:\\w\\ro.txt"})
    WriteFile(n, "x");
  ASSERT_TRUE(SetFileAttributes("C:\\w\\ro.txt", faReadOnly));
  // The folder argument ends in a backslash and the pattern is matched against names inside that
  // folder only.
  DeleteMatchingFiles("C:\\w\\", "*.tmp");
  EXPECT_FALSE(FileExists("C:\\w\\a.tmp"));
  EXPECT_TRUE(FileExists("C:\\w\\b.txt"));
  // "*.*" also removes the name without a dot, but not the read-only file or anything in the
  // subfolder.
  DeleteMatchingFiles("C:\\w\\", "*.*");
  EXPECT_FALSE(FileExists("C:\\w\\b.txt"));
  EXPECT_FALSE(FileExists("C:\\w\\NOEXT"));
  EXPECT_TRUE(FileExists("C:\\w\\ro.txt"));
  EXPECT_TRUE(FileExists("C:\\w\\sub\\inner.txt"));
  DeleteMatchingFiles("C:\\missing\\", "*.*");  // never raises
}

TEST_F(FileRoutinesTest, ProcessRoutinesGoThroughTheLauncher) {
  test::RecordingLauncher launcher;
  // Every RunAndWait and OpenWithShell call goes to the recording launcher until the launcher is
  // reset.
  SetProcessLauncher(&launcher);
  launcher.exit_code = -1;
  // RunAndWait returns the launcher's exit code unchanged, here -1.
  EXPECT_EQ(RunAndWait("C:\\app.exe /quiet", 1), -1);
  OpenWithShell("C:\\Apps\\readme.txt", "", "C:\\Apps", 1);
  // Reset before the expectations so that a failing check cannot leave a pointer to this stack
  // object for later tests.
  SetProcessLauncher(nullptr);
  EXPECT_EQ(launcher.runs, std::vector<std::string>{"C:\\app.exe /quiet"});
  // Each open is recorded as file, parameters and folder joined by "|"; the empty parameters give
  // "||".
  EXPECT_EQ(launcher.opens, std::vector<std::string>{"C:\\Apps\\readme.txt||C:\\Apps"});
}

}  // namespace
}  // namespace tavora
