// tavora archive, run as a user runs it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "archive/ArchiveWriter.h"
#include "platform/Files.h"
#include "support/TempRoot.h"
#include "support/ToolRunner.h"

namespace fs = std::filesystem;

namespace tavora::test {
namespace {

// Every test works in C:\work, which is the host folder drive_c/work under the test's root. Run,
// HostWrite and Work address that folder from the host side, while WriteFile and ReadFile take
// Windows paths.
class ArchiveCommandTest : public TempRootTest {
 protected:
  // Runs tavora with --root and the arguments (quoted for the shell) from C:\work, a host folder
  // inside the root, so that even a name rooted on the current drive stays in the test's root.
  ToolResult Run(const std::vector<std::string>& args) {
    // The folder is created on every run because the spawn's chdir into it needs it to exist.
    fs::create_directories(Root() / "drive_c" / "work");
    return RunToolOn(Root(), args, RunOptions{{}, Root() / "drive_c" / "work", 0});
  }
  void HostWrite(const std::string& rel, const std::string& content) {
    fs::path p = Root() / "drive_c" / "work" / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  fs::path Work(const std::string& rel) { return Root() / "drive_c" / "work" / rel; }
  // Builds the archive inside the test process with method NON, so a test can store entry names,
  // such as ..\escape.txt, that it passes in directly.
  void WriteArchive(const std::string& rel, const std::vector<TMemoryEntry>& entries, int32_t key = 0) {
    auto bytes = BuildArchive(entries, "NON", key);
    HostWrite(rel, std::string(bytes.begin(), bytes.end()));
  }
};

TEST_F(ArchiveCommandTest, CreateListTestExtractEveryMethod) {
  std::string text;
  // 400 lines cycling through 13 variants give the compressing methods plenty of repeats to match.
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i % 13) + " ==========\n";
  HostWrite("src/a.txt", text);
  HostWrite("src/deep/b.bin", std::string(3000, '\x07'));
  HostWrite("src/empty", "");
  // Each method rewrites x.zlk and extracts into a freshly cleared out folder, so one pass cannot
  // pass on another's leftovers.
  for (std::string method : {"none", "rle", "lzh", "lh5"}) {
    SCOPED_TRACE(method);
    ToolResult r = Run({"archive", "create", "./x.zlk", "./src", "--method", method});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    r = Run({"archive", "list", "./x.zlk", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto list = nlohmann::json::parse(r.out);
    ASSERT_EQ(list.size(), 3u);
    std::map<std::string, nlohmann::json> by_name;
    // Names are stored relative and with backslashes; ./src/a.txt, for instance, lists as
    // src\a.txt.
    for (auto& e : list) by_name[e["name"]] = e;
    ASSERT_TRUE(by_name.count("src\\a.txt"));
    EXPECT_EQ(by_name["src\\a.txt"]["size"], text.size());
    EXPECT_EQ(by_name["src\\a.txt"]["locked"], false);
    EXPECT_EQ(by_name["src\\a.txt"]["attributes"], "---A");
    // The empty file is expected to be NON under every method. The 3000 repeated bytes must use
    // another method whenever compression is asked for.
    EXPECT_EQ(by_name["src\\empty"]["method"], "NON");
    if (method != "none") {
      EXPECT_NE(by_name["src\\deep\\b.bin"]["method"], "NON");
    }

    r = Run({"archive", "test", "./x.zlk"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;

    fs::remove_all(Work("out"));
    r = Run({"archive", "extract", "./x.zlk", "./out"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadHostFile(Work("out/src/a.txt")), text);
    EXPECT_EQ(ReadHostFile(Work("out/src/deep/b.bin")), std::string(3000, '\x07'));
    EXPECT_TRUE(fs::exists(Work("out/src/empty")));
  }
}

TEST_F(ArchiveCommandTest, EmptyFileNamedLastStillComesOut) {
  // Readers stop at the archive's total size, so the writer must not store an empty file last.
  HostWrite("a.txt", "some text");
  HostWrite("zero", "");
  ASSERT_EQ(Run({"archive", "create", "./e.zlk", "./a.txt", "./zero", "--method", "none"}).exit_code, 0);
  ToolResult r = Run({"archive", "extract", "./e.zlk", "./out"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::exists(Work("out/zero")));
  EXPECT_EQ(ReadHostFile(Work("out/a.txt")), "some text");
}

TEST_F(ArchiveCommandTest, WindowsPathsSelectionAndDates) {
  WriteFile("C:\\data.txt", "windows side");
  // Packed date: years since 1980 from bit 25, month at bit 21, day at 16, hour at 11, minute at 5
  // and halved seconds in the low bits. The 5 here therefore lists as 10 seconds in 2010-01-02
  // 03:04:10.
  const uint32_t date = ((2010 - 1980) << 25 | 1 << 21 | 2 << 16) | (3 << 11 | 4 << 5 | 5);
  SetFileDate("C:\\data.txt", date);
  SetFileAttributes("C:\\data.txt", faReadOnly);
  ToolResult r = Run({"archive", "create", "C:\\a.zlk", "C:\\data.txt", "--method", "none"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = Run({"archive", "list", "C:\\a.zlk"});
  // The R in the attribute column comes from the faReadOnly set above.
  EXPECT_NE(r.out.find("2010-01-02 03:04:10 R---"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("data.txt"), std::string::npos);  // absolute path: stored by its name

  // DATA.TXT still matches the stored data.txt, which is extracted, while missing.txt alone makes
  // the run exit 1.
  r = Run({"archive", "extract", "C:\\a.zlk", "C:\\dest", "DATA.TXT", "missing.txt"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("not in the archive: missing.txt"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile("C:\\dest\\data.txt"), "windows side");
  EXPECT_EQ(GetFileDate("C:\\dest\\data.txt"), date);
  EXPECT_TRUE(GetFileAttributes("C:\\dest\\data.txt") & faReadOnly);
}

TEST_F(ArchiveCommandTest, ExtractionStaysInsideTheFolderByDefault) {
  // Three names: one that climbs out with .., one rooted at the drive, and one whose .. cancels
  // its ok folder.
  WriteArchive("evil.zlk", {{"..\\escape.txt", Bytes("x"), {coNone}},
                            {"\\rooted.txt", Bytes("r"), {coNone}},
                            {"ok\\..\\fine.txt", Bytes("f"), {coNone}}});
  ToolResult r = Run({"archive", "extract", "./evil.zlk", "C:\\box"});
  // Only the escaping entry is refused. The rooted name lands inside C:\box and the third one
  // normalises to fine.txt, yet the run still exits 1.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("refused: ..\\escape.txt would leave C:\\box\\"), std::string::npos) << r.err;
  EXPECT_FALSE(FileExists("C:\\escape.txt"));
  EXPECT_EQ(ReadFile("C:\\box\\rooted.txt"), "r");
  EXPECT_EQ(ReadFile("C:\\box\\fine.txt"), "f");
  EXPECT_FALSE(FileExists("C:\\rooted.txt"));

  // With --absolute-names the names are used as stored. From C:\box\in, ..\escape.txt reaches
  // C:\box and \rooted.txt reaches C:\.
  r = Run({"archive", "extract", "./evil.zlk", "C:\\box\\in", "--absolute-names"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile("C:\\box\\escape.txt"), "x");
  EXPECT_EQ(ReadFile("C:\\rooted.txt"), "r");
}

TEST_F(ArchiveCommandTest, KeysAndDamage) {
  HostWrite("secret.txt", "the secret contents");
  // The same checks run for a plain key and for a key with --scramble.
  for (bool scramble : {false, true}) {
    SCOPED_TRACE(scramble);
    std::vector<std::string> args = {"archive",  "create", "./s.zlk", "./secret.txt",
                                     "--method", "none",   "--key",   "99"};
    if (scramble) args.push_back("--scramble");
    ASSERT_EQ(Run(args).exit_code, 0);
    // A wrong key fails the test command, and the locked entry is reported on standard output.
    ToolResult r = Run({"archive", "test", "./s.zlk", "--key", "98"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("FAILED  secret.txt: File locked -- valid key required"), std::string::npos)
        << r.out;
    r = Run({"archive", "extract", "./s.zlk", "./o"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("File locked -- valid key required"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Work("o/secret.txt")));  // nothing left that looks extracted
    r = Run({"archive", "extract", "./s.zlk", "./o", "--key", "99"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadHostFile(Work("o/secret.txt")), "the secret contents");
    fs::remove_all(Work("o"));
  }

  ASSERT_EQ(Run({"archive", "create", "./d.zlk", "./secret.txt", "--method", "none"}).exit_code, 0);
  std::string bytes = ReadHostFile(Work("d.zlk"));
  // Flips one bit three bytes before the end of the archive. The header stays readable, so the
  // failure shows up as a bad checksum.
  bytes[bytes.size() - 3] ^= 0x40;
  HostWrite("d.zlk", bytes);
  ToolResult r = Run({"archive", "test", "./d.zlk"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Bad checksum during expansion -- data may be invalid"), std::string::npos);
  r = Run({"archive", "extract", "./d.zlk", "C:\\dmg"});
  EXPECT_EQ(r.exit_code, 1);
  // Extraction reports the checksum error and then names the damaged output file by its Windows
  // path.
  EXPECT_NE(
      r.err.find("Bad checksum during expansion -- data may be invalid\ndamaged file: C:\\dmg\\secret.txt"),
      std::string::npos)
      << r.err;
}

TEST_F(ArchiveCommandTest, UsageAndHeaderErrors) {
  HostWrite("f.txt", "x");
  // Usage errors exit 2: --scramble without --key, --key 0, and an unknown method.
  EXPECT_EQ(Run({"archive", "create", "./a.zlk", "./f.txt", "--scramble"}).exit_code, 2);
  EXPECT_EQ(Run({"archive", "create", "./a.zlk", "./f.txt", "--key", "0"}).exit_code, 2);
  EXPECT_EQ(Run({"archive", "create", "./a.zlk", "./f.txt", "--method", "zip"}).exit_code, 2);
  // A missing input is a run error with exit 1, and no archive file may be left behind.
  ToolResult r = Run({"archive", "create", "./a.zlk", "./f.txt", "./nothing.txt"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(fs::exists(Work("a.zlk")));  // no half-built archive

  // Sixty bytes of x carry no recognisable header, and the message must match exactly, newline
  // included.
  HostWrite("bad.zlk", std::string(60, 'x'));
  r = Run({"archive", "list", "./bad.zlk"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "tavora: Can't recognize compressed file header\n");
}

}  // namespace
}  // namespace tavora::test
