/*
 * Checks how an install manifest becomes a table of installed files, and how far that table can be
 * trusted later. Each test writes manifest text of tab-separated lines (path, size, SHA-256 and an
 * optional modified time, with folder and registry lines mixed in), reads it, and looks records up
 * by full path or by folder and name. The digest is not kept in the record but read back from the
 * manifest on demand, so a rewritten manifest must yield no digest. A last test checks that
 * reading the file block by block, with or without a per-line callback, gives what parsing the
 * whole text gives.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/InstallManifest.h"
#include "engine/ManifestTable.h"
#include "platform/Files.h"
#include "support/TempRoot.h"

namespace tavora {
namespace {

using ::testing::ElementsAre;

// Shared manifest location; SetUp creates its folder so every test can write the file directly.
constexpr const char* kManifest = "C:\\Apps\\Tool\\install.manifest";
// SHA-256 of "abc" and of no bytes.
constexpr const char* kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr const char* kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

class ManifestTableTest : public test::TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    // Without this folder the WriteFile calls on kManifest would have no place to write.
    ForceDirectories("C:\\Apps\\Tool");
  }
  // Reads the manifest's file lines into a table; whatever Read puts into its second argument is
  // dropped, as only the file table is checked here.
  InstalledFiles Read() {
    InstallRecord rest;
    return InstalledFiles::Read(kManifest, rest);
  }
};

TEST_F(ManifestTableTest, FindsEachListedFileInAnySpellingWithTheLastLineOfItsPath) {
  // Six lines: tool.exe with a modified time, read me.txt without one, a folder line, a file whose
  // name holds a non-ASCII byte, tool.exe again in upper case with new values, and a last line cut
  // off before its line end.
  WriteFile(kManifest, std::string("C:\\Apps\\Tool\\tool.exe\t3\t") + kAbc + "\t1000\r\n" +
                           "C:\\Apps\\Tool\\doc\\read me.txt\t0\t" + kEmpty + "\r\n" +
                           "folder\tC:\\Apps\\Tool\\doc\r\n" + "C:\\Apps\\Tool\\caf\xe9.txt\t3\t" + kAbc +
                           "\r\n" + "C:\\APPS\\TOOL\\TOOL.EXE\t0\t" + kEmpty +
                           "\t2000\r\n" +                            // the same path again
                           "C:\\Apps\\Tool\\torn.txt\t3\t" + kAbc);  // no line end
  const InstalledFiles table = Read();
  // Three records: the two tool.exe lines collapse into one, the folder line is no file, and the
  // unterminated last line is not taken.
  EXPECT_EQ(table.Size(), 3u);
  // One lookup and what it must return; size and modified are checked only for listed paths.
  struct Case {
    const char* path;
    bool listed;
    int64_t size;
    // -1 where the line carried no modified field, as for the read me.txt line.
    int64_t modified;
  };
  // Slashes, case, "." and ".." all lead to the same tool.exe record, whose values come from its
  // later line (size 0, modified 2000), not the first (3, 1000); the torn line, the folder, a name
  // in the wrong folder and another drive find nothing.
  for (const Case& c : std::vector<Case>{
           {"C:\\Apps\\Tool\\tool.exe", true, 0, 2000},
           {"c:/apps/tool/./TOOL.exe", true, 0, 2000},
           {"C:\\Apps\\Other\\..\\Tool\\tool.exe", true, 0, 2000},
           {"C:\\Apps\\Tool\\doc\\READ ME.TXT", true, 0, -1},
           {"C:\\Apps\\Tool\\CAF\xc9.TXT", true, 3, -1},  // Windows-1252 upper case
           {"C:\\Apps\\Tool\\torn.txt", false, 0, 0},
           {"C:\\Apps\\Tool\\doc", false, 0, 0},
           {"C:\\Apps\\Tool\\read me.txt", false, 0, 0},
           {"D:\\Apps\\Tool\\tool.exe", false, 0, 0},
       }) {
    SCOPED_TRACE(c.path);
    const InstalledFiles::Record* record = table.Find(c.path);
    // A wrong presence fails the whole test; unlisted paths then skip the field checks below.
    ASSERT_EQ(record != nullptr, c.listed);
    if (!record) continue;
    EXPECT_EQ(record->Size, c.size);
    EXPECT_EQ(record->Modified, c.modified);
  }
  // The lookup by folder and name finds the same records, a name that is no plain name through
  // its whole path.
  const InstalledFiles::Folder tool = table.FolderOf("C:\\apps\\TOOL\\");
  EXPECT_EQ(table.Find(tool, "Tool.Exe"), table.Find("C:\\Apps\\Tool\\tool.exe"));
  EXPECT_EQ(table.Find(tool, "caf\xe9.TXT"), table.Find("C:\\Apps\\Tool\\caf\xe9.txt"));
  EXPECT_EQ(table.Find(tool, "doc\\read me.txt"), table.Find("C:\\Apps\\Tool\\doc\\read me.txt"));
  // read me.txt lies in doc, not directly in Tool, so the bare name misses.
  EXPECT_EQ(table.Find(tool, "read me.txt"), nullptr);
  // Names match whole, never by prefix.
  EXPECT_EQ(table.Find(tool, "tool.ex"), nullptr);
  // A parent folder does not reach into its subfolders by a bare name.
  EXPECT_EQ(table.Find(table.FolderOf("C:\\Apps\\"), "tool.exe"), nullptr);
  // An unlisted folder yields a folder that matches nothing.
  EXPECT_EQ(table.Find(table.FolderOf("C:\\Elsewhere"), "tool.exe"), nullptr);
}

TEST_F(ManifestTableTest, TheDigestIsReadBackFromTheLineOnlyWhileItNamesTheFile) {
  const std::string first = std::string("C:\\Apps\\Tool\\a.txt\t3\t") + kAbc + "\r\n";
  // b carries a modified field (5) and a has none; both are found by full path before any rewrite.
  WriteFile(kManifest, first + "C:\\Apps\\Tool\\b.txt\t0\t" + kEmpty + "\t5\r\n");
  const InstalledFiles table = Read();
  const InstalledFiles::Record* a = table.Find("C:\\Apps\\Tool\\a.txt");
  const InstalledFiles::Record* b = table.Find("C:\\Apps\\Tool\\b.txt");
  ASSERT_TRUE(a && b);
  // Right after reading, each record's line still names it, so its digest comes back.
  EXPECT_EQ(table.Sha256Of(*a), kAbc);
  EXPECT_EQ(table.Sha256Of(*b), kEmpty);
  // The manifest changed under the run: a line that names another file, another size or no
  // file at all vouches for nothing.
  for (const std::string& now : {"C:\\Apps\\Tool\\x.txt\t3\t" + std::string(kAbc) + "\r\n" + first,
                                 std::string("C:\\Apps\\Tool\\b.txt\t0\t") + kEmpty + "\t6\r\n" + first,
                                 std::string("folder\tC:\\Apps\\Tool\r\n") + first, std::string()}) {
    // Rewrites the manifest under the table already read: x.txt ahead of a, b with another
    // modified value ahead of a, a folder line ahead of a, or nothing at all.
    WriteFile(kManifest, now);
    // Sha256Of consults the file as it is now, not the earlier read, so none of these rewrites
    // confirms a or b.
    EXPECT_EQ(table.Sha256Of(*a), std::nullopt) << now;
    EXPECT_EQ(table.Sha256Of(*b), std::nullopt) << now;
  }
}

// The reader takes the file a block at a time: lines across the blocks' edges read as the
// whole text parses, and a reader keeping the files itself gets every file line with its offset.
TEST_F(ManifestTableTest, ABlockwiseReadGivesWhatTheWholeTextGives) {
  std::string text;
  std::vector<uint64_t> offsets;
  // About 300 KB of lines, so many lines cross the edges between read blocks; line lengths vary
  // with i, so the edges fall at different places within lines.
  for (int i = 0; text.size() < 300000; ++i) {
    // Every 97th step adds a registry line and every 13th a folder line padded with i%300 'x's;
    // neither gets an offset.
    if (i % 97 == 0)
      text += "regvalue\tHKEY_LOCAL_MACHINE\\Software\\Maker\tName" + std::to_string(i) + "\r\n";
    if (i % 13 == 0)
      text += "folder\tC:\\Apps\\Tool\\f" + std::to_string(i) + std::string(i % 300, 'x') + "\r\n";
    // The offset where this step's file line begins, which the callback must report.
    offsets.push_back(text.size());
    // Folder f(i%1000), a name of i%500 'n's, size i and alternating digests; when i%3 is 0 the
    // line adds a modified field of 17 and ends with a bare LF, otherwise with CR LF. For i=0 this
    // is "C:\Apps\Tool\f0\.txt", size 0, kEmpty, then "\t17\n", after a registry and a folder
    // line.
    text += "C:\\Apps\\Tool\\f" + std::to_string(i % 1000) + "\\" + std::string(i % 500, 'n') + ".txt\t" +
            std::to_string(i) + "\t" + (i % 2 ? kAbc : kEmpty) + (i % 3 ? "\r\n" : "\t17\n");
  }
  // An unterminated last line, which must yield neither a file nor an offset.
  text += "C:\\Apps\\Tool\\torn";
  WriteFile(kManifest, text);
  // Parsing the whole text is the reference the blockwise read must match.
  const InstallRecord whole = ParseInstallRecord(text);
  const InstallRecord read = ReadInstallRecord(kManifest);
  EXPECT_EQ(read.Files, whole.Files);
  EXPECT_EQ(read.Folders, whole.Folders);
  EXPECT_EQ(read.RegistryValues, whole.RegistryValues);
  std::vector<uint64_t> seen;
  // With a callback, each file line goes to it with its start offset instead of into Files;
  // re-reading the single line at that offset must give the same entry.
  const InstallRecord rest = ReadInstallRecord(kManifest, [&](const ManifestEntry& entry, uint64_t offset) {
    seen.push_back(offset);
    EXPECT_EQ(ReadManifestFileLine(kManifest, offset), entry);
  });
  // Every file line reached the callback, in order and at its start offset.
  EXPECT_EQ(seen, offsets);
  EXPECT_TRUE(rest.Files.empty());
  EXPECT_EQ(rest.Folders, whole.Folders);
  // Five bytes before the second file line lies inside the first, where no line starts.
  EXPECT_EQ(ReadManifestFileLine(kManifest, offsets[1] - 5), std::nullopt);   // no line starts there
  // Five bytes before the end falls in the torn line, which has no end and so is no line.
  EXPECT_EQ(ReadManifestFileLine(kManifest, text.size() - 5), std::nullopt);  // the torn line
}

}  // namespace
}  // namespace tavora
