// Listing and expansion of whole archives onto the Windows environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "ArchiveFixtures.h"
#include "archive/ArchiveWriter.h"
#include "archive/Compress.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/WinPath.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

constexpr uint32_t kDate = (((2024 - 1980) << 9 | 3 << 5 | 14) << 16) | (10 << 11 | 30 << 5 | 8);

TMemoryEntry Entry(const std::string& name, const std::string& text, int16_t attributes = faArchive) {
  return {name, Bytes(text), {coNone, 0, kDate, attributes}};
}

class CompressArchiveTest : public TempRootTest {
 protected:
  // Writes the archive to C:\test.zlk and returns its path.
  std::string ArchiveFile(const std::vector<uint8_t>& bytes) {
    TFileStream out("C:\\test.zlk", fmCreate);
    out.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    return "C:\\test.zlk";
  }
  std::vector<uint8_t> ThreeFiles() {
    return BuildArchive(
        {Entry("one.txt", "first"), Entry("sub\\two.txt", "second!"), Entry("three.txt", "third")});
  }
};

TEST_F(CompressArchiveTest, ListingReportsEveryEntryWithItsHeaderOffset) {
  std::vector<uint8_t> bytes = BuildArchive(
      {Entry("one.txt", "first", faReadOnly), {"two", Bytes("second"), {coNone, 1, kDate, faArchive}}}, "LH5",
      9);
  TCompress c;
  TArchiveListing list;
  c.ListArchiveFile(ArchiveFile(bytes), list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Name, "one.txt");
  EXPECT_EQ(list[0].Info.HeaderOffset, 21);
  EXPECT_EQ(list[0].Info.ExpandedSize, 5);
  EXPECT_EQ(list[0].Info.CompressedSize, 5);
  EXPECT_EQ(list[0].Info.Attributes, faReadOnly);
  EXPECT_EQ(list[0].Info.DateTime, kDate);
  EXPECT_EQ(list[0].Info.StoredChecksum, SumOf(Bytes("first")));
  EXPECT_FALSE(list[0].Info.Locked);
  EXPECT_EQ(list[1].Name, "two");
  EXPECT_EQ(list[1].Info.HeaderOffset, 21 + 25 + 7 + 5);
  EXPECT_TRUE(list[1].Info.Locked);
  EXPECT_EQ(list[1].Info.StoredChecksum, SumOf(Bytes("second")) + 9);
  // The caller's list is appended to.
  c.ListArchiveFile("C:\\test.zlk", list);
  EXPECT_EQ(list.size(), 4u);
}

TEST_F(CompressArchiveTest, ShortStreams) {
  TCompress c;
  std::vector<uint8_t> garbage(45, 'x');
  TMemoryStream s(garbage);
  TArchiveListing list;
  c.ListArchiveStream(s, list);  // under 46 bytes: not even the signature is checked
  EXPECT_TRUE(list.empty());
  TMemoryStream s2(garbage);
  EXPECT_THROW(c.ExpandArchiveStream(s2, nullptr), EInvalidHeader);  // 21 bytes are enough for the expansion
  TMemoryStream s3(std::vector<uint8_t>(20, 'x'));
  c.ExpandArchiveStream(s3, nullptr);
  // A header without entries.
  TMemoryStream s4(RawHeader(0));
  c.ExpandArchiveStream(s4, nullptr);
}

TEST_F(CompressArchiveTest, NegativeDataLengthEndsTheArchive) {
  // Stepping back by the second entry's length would land on the first entry again, for ever.
  std::vector<uint8_t> bytes = RawHeader(100);
  EntryHeader first;
  first.ExpandedSize = 1;
  first.StoredChecksum = 'a';
  AppendRawEntry(bytes, "a", Bytes("a"), first);
  EntryHeader back;
  back.NameLength = 1;
  back.CompressedSize = -(25 + 1 + 1 + 25 + 1);
  Append(bytes, back.Encode());
  bytes.push_back('b');
  TCompress c;
  TArchiveListing list;
  TMemoryStream s(bytes);
  c.ListArchiveStream(s, list);
  ASSERT_EQ(list.size(), 1u);
  c.SetTargetPath("C:\\");
  StringList files = {"x"};  // nothing selected: every entry is skipped by its data length
  TMemoryStream s2(bytes);
  c.ExpandArchiveStream(s2, &files);
  EXPECT_TRUE(files.empty());
}

TEST_F(CompressArchiveTest, ExpandsEverythingOrTheSelection) {
  TCompress c;
  c.SetTargetPath("C:\\out");
  c.MakeDirectories = true;
  auto bytes = ThreeFiles();
  TMemoryStream s(bytes);
  c.ExpandArchiveStream(s, nullptr);
  EXPECT_EQ(ReadFile("C:\\out\\one.txt"), "first");
  EXPECT_EQ(ReadFile("C:\\out\\sub\\two.txt"), "second!");
  EXPECT_EQ(ReadFile("C:\\out\\three.txt"), "third");

  struct Case {
    StringList selection;
    StringList written;
  };
  const Case cases[] = {
      {{}, {}},
      {{"THREE.TXT", "SUB\\two.TXT"},
       {"C:\\sel\\sub\\two.txt", "C:\\sel\\three.txt"}},  // archive order, any case
      {{"two.txt", "x\\one.txt"}, {}},  // by the stored name: a folder more or less does not match
  };
  for (const Case& k : cases) {
    TCompress d;
    d.SetTargetPath("C:\\sel");
    d.MakeDirectories = true;
    TMemoryStream src(bytes);
    StringList files = k.selection;
    d.ExpandArchiveFile(ArchiveFile(bytes), &files);
    EXPECT_EQ(files, k.written);
  }
  EXPECT_FALSE(FileExists("C:\\sel\\one.txt"));
}

TEST_F(CompressArchiveTest, CheckFileRenamesSkipsAndStops) {
  auto bytes = BuildArchive({Entry("a", "1"), Entry("b", "2"), Entry("c", "3"), Entry("d", "4")});
  TCompress c;
  c.SetTargetPath("C:\\t");
  std::vector<std::string> asked;
  c.OnCheckFile = [&](std::string& path, TCProcessMode mode) {
    EXPECT_EQ(mode, cmExpand);
    asked.push_back(path);
    if (path == "C:\\t\\a") path = "C:\\renamed";
    if (path == "C:\\t\\b") path = "";
    if (path == "C:\\t\\c") path = "*";
  };
  StringList files;
  files = {"a", "b", "c", "d"};
  c.ExpandArchiveStream(*std::make_unique<TMemoryStream>(bytes), &files);
  EXPECT_EQ(asked, (std::vector<std::string>{"C:\\t\\a", "C:\\t\\b", "C:\\t\\c"}));
  EXPECT_EQ(files, StringList{"C:\\renamed"});
  EXPECT_EQ(ReadFile("C:\\renamed"), "1");
  EXPECT_FALSE(FileExists("C:\\t\\b"));

  // "*" on the third entry leaves exactly the first two written and reported.
  TCompress d;
  d.SetTargetPath("C:\\");
  int calls = 0;
  d.OnCheckFile = [&](std::string& path, TCProcessMode) {
    if (++calls == 3) path = "*";
  };
  files = {"a", "b", "c", "d"};
  TMemoryStream s(bytes);
  d.ExpandArchiveStream(s, &files);
  EXPECT_EQ(files, (StringList{"C:\\a", "C:\\b"}));
  EXPECT_FALSE(FileExists("C:\\c"));
}

TEST_F(CompressArchiveTest, StopsAtTotalSize) {
  auto bytes = BuildArchive({Entry("a", "12"), Entry("b", "345"), Entry("c", "6")});
  // Claim only the first two entries' worth of data.
  bytes[8] = 5;
  TCompress c;
  c.SetTargetPath("C:\\");
  StringList files = {"a", "b", "c"};
  TMemoryStream s(bytes);
  c.ExpandArchiveStream(s, &files);
  EXPECT_EQ(files, (StringList{"C:\\a", "C:\\b"}));
  // Skipped entries count towards the total too.
  files = {"c"};
  TMemoryStream s2(bytes);
  c.ExpandArchiveStream(s2, &files);
  EXPECT_TRUE(files.empty());
}

// Writers other than ours store empty files after the last one with data: they are still
// created, though the total size is reached before them.
TEST_F(CompressArchiveTest, EmptyFilesAfterTheTotalSizeAreCreated) {
  auto bytes = BuildArchive({Entry("a", "12"), Entry("empty1", ""), Entry("empty2", "")});
  ForceDirectories("C:\\out");
  TCompress c;
  c.SetTargetPath("C:\\out");
  TMemoryStream all(bytes);
  c.ExpandArchiveStream(all, nullptr);
  EXPECT_TRUE(FileExists("C:\\out\\empty1"));
  EXPECT_TRUE(FileExists("C:\\out\\empty2"));
  EXPECT_EQ(ReadFile("C:\\out\\a"), "12");
  StringList files = {"a", "empty2"};
  TMemoryStream chosen(bytes);
  c.ExpandArchiveStream(chosen, &files);
  EXPECT_EQ(files, (StringList{"C:\\out\\a", "C:\\out\\empty2"}));
}

TEST_F(CompressArchiveTest, LeadingBackslashIgnoresTargetPath) {
  ForceDirectories("C:\\work");
  SetCurrentDir("C:\\work");
  TCompress c;
  c.SetTargetPath("C:\\target");
  auto bytes = BuildArchive({Entry("\\rooted.txt", "r"), Entry("rel.txt", "x")});
  c.SetTargetPath("");
  TMemoryStream s(bytes);
  c.ExpandArchiveStream(s, nullptr);
  EXPECT_EQ(ReadFile("C:\\rooted.txt"), "r");
  EXPECT_EQ(ReadFile("C:\\work\\rel.txt"), "x");  // no TargetPath: relative to the current folder
}

TEST_F(CompressArchiveTest, MissingFolderAndFileErrors) {
  auto bytes = BuildArchive({Entry("deep\\a.txt", "a"), Entry("b.txt", "b")});
  {
    TCompress c;
    c.SetTargetPath("C:\\x");
    StringList files = {"deep\\a.txt", "b.txt"};
    ForceDirectories("C:\\x");
    TMemoryStream s(bytes);
    c.ExpandArchiveStream(s, &files);  // the first cannot be created and is skipped without a trace
    EXPECT_EQ(files, StringList{"C:\\x\\b.txt"});
  }
  {
    TCompress c;
    c.SetTargetPath("C:\\y");
    c.ExceptionOnFileError = true;
    StringList files = {"deep\\a.txt"};
    TMemoryStream s(bytes);
    EXPECT_THROW(c.ExpandArchiveStream(s, &files), PlatformError);
    EXPECT_EQ(files, StringList{"deep\\a.txt"});  // the selection is left as it was
  }
  {
    TCompress c;
    c.SetTargetPath("C:\\z\\1\\2");
    c.MakeDirectories = true;
    c.ExceptionOnFileError = true;
    TMemoryStream s(bytes);
    c.ExpandArchiveStream(s, nullptr);
    EXPECT_EQ(ReadFile("C:\\z\\1\\2\\deep\\a.txt"), "a");
  }
}

// An archive file is read through a buffer: entries smaller and larger than it, skipped ones and
// expanded ones in any mix must come out as they went in.
TEST_F(CompressArchiveTest, ArchiveFileReadThroughItsBuffer) {
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> contents = {
      {"small1.txt", Bytes("one")},
      {"big.bin", RandomBytes(150000, 3)},  // stored: larger than the
                                            // buffer
      {"small2.txt", Bytes("two two")},
      {"mid.bin", RandomBytes(40000, 4)},
      {"last.txt", Bytes("the end")},
  };
  std::vector<TMemoryEntry> entries;
  for (const auto& [name, data] : contents) entries.push_back({name, data, {coLZH5, 0, kDate, faArchive}});
  const std::string archive = ArchiveFile(BuildArchive(entries));
  const std::vector<StringList> selections = {
      {"small1.txt", "big.bin", "small2.txt", "mid.bin", "last.txt"},
      {"big.bin", "last.txt"},
      {"small2.txt"},
      {"small1.txt", "mid.bin"},
  };
  for (const StringList& selection : selections) {
    SCOPED_TRACE(selection.size());
    ForceDirectories("C:\\buffered");
    TCompress c;
    c.SetTargetPath("C:\\buffered");
    c.ExceptionOnFileError = true;
    StringList files = selection;
    c.ExpandArchiveFile(archive, &files);
    EXPECT_EQ(files.size(), selection.size());
    for (const auto& [name, data] : contents) {
      const std::string path = "C:\\buffered\\" + name;
      const bool wanted = std::find(selection.begin(), selection.end(), name) != selection.end();
      ASSERT_EQ(FileExists(path), wanted) << name;
      if (wanted) {
        EXPECT_EQ(ReadFile(path), std::string(data.begin(), data.end())) << name;
      }
      DeleteFile(path);
    }
  }
}

// The folder of the previous entry is not looked at again for every file; when somebody removes
// it during the expansion, it is made again for the next file.
TEST_F(CompressArchiveTest, FolderRemovedDuringExpansionIsMadeAgain) {
  auto bytes = BuildArchive({Entry("a.txt", "aaaa"), Entry("b.txt", "bb"), Entry("c.txt", "c")});
  TCompress c;
  c.SetTargetPath("C:\\made\\here");
  c.MakeDirectories = true;
  c.ExceptionOnFileError = true;
  c.OnCheckFile = [&](std::string& path, TCProcessMode) {
    if (winpath::NamePart(path) != "b.txt") return;
    ASSERT_TRUE(DeleteFile("C:\\made\\here\\a.txt"));
    ASSERT_TRUE(RemoveDir("C:\\made\\here"));
    ASSERT_TRUE(RemoveDir("C:\\made"));
  };
  TMemoryStream s(bytes);
  c.ExpandArchiveStream(s, nullptr);
  EXPECT_FALSE(FileExists("C:\\made\\here\\a.txt"));
  EXPECT_EQ(ReadFile("C:\\made\\here\\b.txt"), "bb");
  EXPECT_EQ(ReadFile("C:\\made\\here\\c.txt"), "c");
  EXPECT_EQ(GetFileDate("C:\\made\\here\\c.txt"), kDate);
}

class FixedFreeSpace : public TCompress {
 public:
  double DriveFreeBytes(int drive) override {
    drives.push_back(drive);
    return free;
  }
  double free = 0;
  std::vector<int> drives;
};

TEST_F(CompressArchiveTest, FreeSpaceTest) {
  auto bytes = BuildArchive({Entry("a.txt", "aaaa"), Entry("b.txt", "bbbbbbbbbb")});
  FixedFreeSpace c;
  c.SetTargetPath("c:\\");
  c.free = 6;
  c.ExpandArchiveStream(*std::make_unique<TMemoryStream>(bytes), nullptr);  // not asked unless switched on
  EXPECT_TRUE(c.drives.empty());

  c.CheckSpaceBeforeExpand = true;
  DeleteFile("C:\\a.txt");
  DeleteFile("C:\\b.txt");
  TMemoryStream s(bytes);
  try {
    c.ExpandArchiveStream(s, nullptr);
    ADD_FAILURE();
  } catch (const EInsufficientDiskSpace& e) {
    EXPECT_STREQ(e.what(), "Not enough disk space to expand c:\\b.txt");
  }
  EXPECT_EQ(c.drives, (std::vector<int>{3, 3}));
  EXPECT_TRUE(FileExists("C:\\a.txt"));  // written before the failure, and kept
  EXPECT_FALSE(FileExists("C:\\b.txt"));

  // A file about to be overwritten gives its space back.
  WriteFile("C:\\b.txt", "1234");
  c.drives.clear();
  TMemoryStream s2(bytes);
  c.ExpandArchiveStream(s2, nullptr);
  EXPECT_EQ(ReadFile("C:\\b.txt"), "bbbbbbbbbb");

  EXPECT_EQ(c.FreeSpaceFor("relative.txt"), 6);
  EXPECT_EQ(c.drives.back(), 0);
  c.free = 1e12;
  EXPECT_EQ(c.FreeSpaceFor("C:\\x"), 2147483647);
  c.free = -1;  // a failed query
  EXPECT_EQ(c.FreeSpaceFor("C:\\b.txt"), 9);
}

// The drive is a host folder; the target below it may be a file system of its own with less
// room. An entry that declares more than the target's file system holds is refused before a
// byte of it is written.
class SmallTargetFileSystem : public TCompress {
 public:
  double DriveFreeBytes(int) override { return 1e9; }
  double FolderFreeBytes(const std::string& path) override {
    folders.push_back(path);
    return path.starts_with("c:\\mnt\\") ? 5 : 1e9;
  }
  std::vector<std::string> folders;
};

TEST_F(CompressArchiveTest, TargetsOwnFileSystemMustHoldTheDeclaredSize) {
  auto bytes = BuildArchive({Entry("a.txt", "aaaa"), Entry("b.txt", "bbbbbbbbbb")});
  ForceDirectories("C:\\mnt");
  SmallTargetFileSystem c;
  c.CheckSpaceBeforeExpand = true;
  c.SetTargetPath("c:\\mnt\\");
  TMemoryStream s(bytes);
  try {
    c.ExpandArchiveStream(s, nullptr);
    ADD_FAILURE() << "ten bytes expanded onto five free";
  } catch (const EInsufficientDiskSpace& e) {
    EXPECT_STREQ(e.what(), "Not enough disk space to expand c:\\mnt\\b.txt");
  }
  EXPECT_EQ(c.folders, (std::vector<std::string>{"c:\\mnt\\a.txt", "c:\\mnt\\b.txt"}));
  EXPECT_EQ(ReadFile("C:\\mnt\\a.txt"), "aaaa");
  EXPECT_FALSE(FileExists("C:\\mnt\\b.txt"));
  // Elsewhere on the drive there is room.
  c.SetTargetPath("c:\\other\\");
  c.MakeDirectories = true;
  TMemoryStream s2(bytes);
  c.ExpandArchiveStream(s2, nullptr);
  EXPECT_EQ(ReadFile("C:\\other\\b.txt"), "bbbbbbbbbb");
}

TEST_F(CompressArchiveTest, HostFolderFreeAsksTheNearestExistingFolder) {
  // A target folder that does not exist yet is measured where it will be created.
  EXPECT_GT(HostFolderFree("C:\\not\\yet\\there"), 0);
  EXPECT_EQ(HostFolderFree("Q:\\x"), -1);  // Q: is not mapped
}

TEST_F(CompressArchiveTest, DriveFreeBytesAsksTheDrive) {
  TCompress c;
  EXPECT_GT(c.DriveFreeBytes(3), 0);
  EXPECT_GT(c.DriveFreeBytes(0), 0);    // current drive C:
  EXPECT_EQ(c.DriveFreeBytes(17), -1);  // Q: is not mapped
  EXPECT_EQ(c.DriveFreeBytes(-15), -1);
}

TEST_F(CompressArchiveTest, DateAndAttributesOnWrittenFiles) {
  auto bytes = BuildArchive({Entry("ro.txt", "r", faReadOnly | faArchive), Entry("hid.txt", "h", faHidden)});
  TCompress c;
  c.SetTargetPath("C:\\d");
  c.MakeDirectories = true;
  TMemoryStream s(bytes);
  c.ExpandArchiveStream(s, nullptr);
  EXPECT_EQ(GetFileDate("C:\\d\\ro.txt"), kDate);
  EXPECT_EQ(GetFileDate("C:\\d\\hid.txt"), kDate);
  EXPECT_TRUE(GetFileAttributes("C:\\d\\ro.txt") & faReadOnly);
  EXPECT_FALSE(GetFileAttributes("C:\\d\\hid.txt") & faReadOnly);
  EXPECT_FALSE(DeleteFile("C:\\d\\ro.txt"));  // read-only really is
}

TEST_F(CompressArchiveTest, FailedEntries) {
  const int32_t key = 4711;
  std::vector<uint8_t> bytes = RawHeader(100);
  EntryHeader locked;
  locked.LockType = 2;
  locked.ExpandedSize = 6;
  locked.StoredChecksum = SumOf(Bytes("secret")) + key;
  AppendRawEntry(bytes, "locked.txt", Bytes("secret"), locked);  // not scrambled: any key gets garbage
  EntryHeader damaged;
  damaged.ExpandedSize = 7;
  damaged.StoredChecksum = 1;
  damaged.Attributes = faReadOnly;
  AppendRawEntry(bytes, "damaged.txt", Bytes("damaged"), damaged);

  TCompress c;
  c.SetTargetPath("C:\\");
  c.Key = key;
  StringList files = {"locked.txt"};
  TMemoryStream s(bytes);
  EXPECT_THROW(c.ExpandArchiveStream(s, &files), EInvalidKey);
  EXPECT_FALSE(FileExists("C:\\locked.txt"));  // a wrong key leaves nothing behind
  EXPECT_EQ(files, StringList{"locked.txt"});

  files = {"damaged.txt"};
  TMemoryStream s2(bytes);
  EXPECT_THROW(c.ExpandArchiveStream(s2, &files), EBadChecksum);
  EXPECT_EQ(ReadFile("C:\\damaged.txt"), "damaged");  // the partial file stays, with its attributes
  EXPECT_TRUE(GetFileAttributes("C:\\damaged.txt") & faReadOnly);

  // Asked to, the reader takes the cut file away instead.
  SetFileAttributes("C:\\damaged.txt", faArchive);
  DeleteFile("C:\\damaged.txt");
  c.RemovePartialFile = true;
  files = {"damaged.txt"};
  TMemoryStream s3(bytes);
  EXPECT_THROW(c.ExpandArchiveStream(s3, &files), EBadChecksum);
  EXPECT_FALSE(FileExists("C:\\damaged.txt"));
}

TEST_F(CompressArchiveTest, KeyLockThroughTheArchive) {
  const int32_t key = -123456;  // any non-zero key works for the entries; only the header notes key > 0
  for (int32_t lock : {1, 2}) {
    SCOPED_TRACE(lock);
    auto bytes =
        BuildArchive({{"l.txt", Bytes("locked content"), {coNone, lock, kDate, faArchive}}}, "NON", key);
    EXPECT_EQ(bytes[17], 0);  // header LockType 0: key not above 0
    TCompress c;
    c.SetTargetPath("C:\\");
    EXPECT_THROW(c.ExpandArchiveStream(*std::make_unique<TMemoryStream>(bytes), nullptr), EInvalidKey);
    c.Key = key + 1;
    EXPECT_THROW(c.ExpandArchiveStream(*std::make_unique<TMemoryStream>(bytes), nullptr), EInvalidKey);
    EXPECT_FALSE(FileExists("C:\\l.txt"));
    c.Key = key;
    c.ExpandArchiveStream(*std::make_unique<TMemoryStream>(bytes), nullptr);
    EXPECT_EQ(ReadFile("C:\\l.txt"), "locked content");
    DeleteFile("C:\\l.txt");
  }
}

TEST_F(CompressArchiveTest, MakeFolderPathAndNameInList) {
  TCompress::MakeFolderPath("C:\\m\\n\\o\\");
  EXPECT_TRUE(DirectoryExists("C:\\m\\n\\o"));
  TCompress::MakeFolderPath("C:\\m\\n\\o");                       // existing: nothing to do
  TCompress::MakeFolderPath("ab");                                // too short to be a folder
  EXPECT_THROW(TCompress::MakeFolderPath("xy:"), PlatformError);  // its own parent: no endless recursion
  // A file where a folder belongs: the host's reason and code come along with the message.
  WriteFile("C:\\m\\file", "x");
  try {
    TCompress::MakeFolderPath("C:\\m\\file\\sub");
    ADD_FAILURE() << "made";
  } catch (const PlatformError& e) {
    EXPECT_STREQ(e.what(), "I/O error: cannot create folder C:\\m\\file");
    EXPECT_EQ(e.Code(), EEXIST);
    EXPECT_FALSE(e.Reason().empty());
  }
  EXPECT_TRUE(TCompress::NameInList({"x", "Readme.TXT"}, "README.txt"));
  EXPECT_FALSE(TCompress::NameInList({"x", "Readme.TXT"}, "README.txt "));
}

}  // namespace
}  // namespace tavora::test
