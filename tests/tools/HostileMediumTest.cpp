// Media built to attack the reader: stored names that climb out, name nothing or are planted
// beside links. Each runs through tavora extract (by name and with --templates), list, test and
// the setup's expansion stage; nothing may be written or deleted outside the output folder,
// whatever the command.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "../archive/SegFixtures.h"
#include "archive/SegCompEZ.h"
#include "engine/Expansion.h"
#include "platform/WinPath.h"
#include "support/TempRoot.h"
#include "support/ToolRunner.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace tavora::test {
namespace {

std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where a hostile name sits: in the archive of files, or as a second entry of the directory
// archive that the reader expands into its scratch folder.
enum class Place { Files, Directory };

struct HostileName {
  const char* stored;
  bool has_name;  // a usable name part remains once the folders are cut away
};

// Every name climbs to C:\canary.txt from the output folder (C:\out) and from the scratch
// folder (C:\tmp\t\tavora-PID-N), or names no file at all.
const HostileName kHostileNames[] = {
    {"../../../canary.txt", true},
    {"..\\..\\..\\canary.txt", true},
    {"C:..\\..\\..\\canary.txt", true},
    {"..\\../..\\canary.txt", true},
    {"sub/../../../../canary.txt", true},
    {"\\canary.txt", true},
    {"C:\\canary.txt", true},
    {"..", false},
    {".", false},
    {"", false},
    {"sub/..", false},
    {"../", false},
};

// The expansion's dialog, which nobody looks at here.
class UnseenProgress : public ExpandProgressView {
 public:
  void SetProgressBar1Max(int) override {}
  void SetProgressBar1Position(int) override {}
  void ProcessMessages() override {}
};

class HostileMediumTest : public TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    ForceDirectories("C:\\dist");
    ForceDirectories("C:\\tmp\\t");
    WriteFile("C:\\canary.txt", "keep");
  }

  // TMPDIR points into the root, so that the scratch files a run leaves behind can be seen.
  ToolResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> all{"TMPDIR=" + Host("C:\\tmp\\t").string(), TAVORA_TOOL, "--root",
                                 Root().string()};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/env", all, RunOptions{{}, {}, 60});
  }

  // A one-archive set for C:\app\ holding ok.txt and the hostile name where asked.
  void WriteMedium(const std::string& stored, Place place) {
    fs::remove_all(Host("C:\\dist"));
    ForceDirectories("C:\\dist");
    constexpr int32_t kRecord = 64;
    auto record = [&](const std::string& name) { return name + std::string(kRecord - name.size(), ' '); };
    std::vector<std::pair<std::string, std::string>> files = {{"ok.txt", "fine"}};
    std::string listing = record("ok.txt");
    if (place == Place::Files) {
      files.push_back({stored, "evil"});
      listing += record(stored);
    }
    std::vector<std::pair<std::string, std::string>> directory = {{"dir.lst", listing}};
    if (place == Place::Directory) directory.push_back({stored, "evil"});
    std::vector<uint8_t> set;
    AppendSetHeader(set, 1);
    AppendScanBlock(set, "C:\\app\\", kRecord, StoredArchive(directory));
    AppendArcBlock(set, 0, StoredArchive(files));
    WriteSegments("C:\\dist", "disk", set, 100000);
    // What the setup's expansion copies from the medium besides the set.
    for (const char* name : {"setup.exe", "install.cfg", "finstall.cfg"})
      WriteFile(std::string("C:\\dist\\") + name, "");
  }

  // The setup's expansion stage on C:\dist with its work folder (and the reader's temporary
  // folder) in C:\out; true when it failed.
  bool Expand() {
    RecordingPrompts prompts;
    UnseenProgress progress;
    DistributionExpansion stage(
        {"C:\\dist\\", "C:\\out\\", "C:\\out\\seg\\"}, [](const std::string&) { return size_t{0}; }, progress,
        prompts);
    return !stage.ExpandDistribution();
  }

  // Every host file under the root with its content, but for the output folder.
  std::map<std::string, std::string> Outside() {
    std::map<std::string, std::string> files;
    for (const std::string& f : HostFilesUnder(Root()))
      if (!f.starts_with("drive_c/out/") && f != "out.txt" && f != "err.txt")
        files[f] = ReadHostFile(Root() / f);
    return files;
  }
};

TEST_F(HostileMediumTest, StoredNamesNeverLeaveTheOutputFolder) {
  for (Place place : {Place::Files, Place::Directory}) {
    for (const HostileName& name : kHostileNames) {
      SCOPED_TRACE(std::string(place == Place::Files ? "files: " : "directory: ") + "\"" + name.stored +
                   "\"");
      WriteMedium(name.stored, place);
      const auto before = Outside();
      const std::string dist = Host("C:\\dist").string(), out = Host("C:\\out").string();

      for (const char* command : {"list", "test"}) {
        ToolResult r = Run({command, dist, "--batch"});
        EXPECT_EQ(r.exit_code, 0) << command << ": " << r.err;
        EXPECT_EQ(Outside(), before) << command;
      }

      fs::remove_all(out);
      ToolResult by_name = Run({"extract", dist, out, "--batch"});
      EXPECT_EQ(Outside(), before) << "extract";
      EXPECT_EQ(ReadFile("C:\\out\\ok.txt"), "fine");
      if (place == Place::Directory || name.has_name) {
        EXPECT_EQ(by_name.exit_code, 0) << by_name.err;
      } else {
        EXPECT_EQ(by_name.exit_code, 1);
        EXPECT_THAT(by_name.err, HasSubstr("refused: "));
      }
      if (place == Place::Files && name.has_name) {
        EXPECT_EQ(ReadFile("C:\\out\\canary.txt"), "evil");
      }

      fs::remove_all(out);
      ToolResult templates = Run({"extract", dist, out, "--templates", "--batch"});
      EXPECT_EQ(Outside(), before) << "extract --templates";
      EXPECT_EQ(ReadFile("C:\\out\\app\\ok.txt"), "fine");
      // A name that climbs is resolved inside the folder, as tar does; one that names no file
      // is refused and fails the command.
      if (place == Place::Files && !name.has_name) {
        EXPECT_EQ(templates.exit_code, 1);
        EXPECT_THAT(templates.err, HasSubstr("refused: "));
      }
      EXPECT_TRUE(fs::is_empty(Host("C:\\tmp\\t"))) << "the scratch folder is removed";

      // The expansion keeps only the name part, as extract does, and fails on a name that
      // names no file.
      fs::remove_all(out);
      const bool failed = Expand();
      EXPECT_EQ(Outside(), before) << "expansion";
      EXPECT_EQ(failed, place == Place::Files && !name.has_name);
      EXPECT_EQ(ReadFile("C:\\out\\ok.txt"), "fine");
      if (place == Place::Files && name.has_name) {
        EXPECT_EQ(ReadFile("C:\\out\\canary.txt"), "evil");
      }
    }
  }
}

// What tavora test reports, extract reports too: a listed file that the archive does not hold,
// and an archive whose total size reads as 0, which would otherwise expand nothing and pass.
TEST_F(HostileMediumTest, ExtractFailsWhereTestFails) {
  const std::string dist = Host("C:\\dist").string(), out = Host("C:\\out").string();
  for (bool zero_total : {false, true}) {
    SCOPED_TRACE(zero_total ? "total size 0" : "listed, not stored");
    fs::remove_all(Host("C:\\dist"));
    ForceDirectories("C:\\dist");
    std::vector<uint8_t> archive = StoredArchive({{"ok.txt", "fine"}, {"more.txt", "more"}});
    std::string listing = "ok.txt  more.txt";
    if (zero_total) {
      std::fill(archive.begin() + 8, archive.begin() + 12, 0);  // ArchiveHeader.TotalSize
    } else {
      listing += "gone.txt";
    }
    std::vector<uint8_t> set;
    AppendSetHeader(set, 1);
    AppendScanBlock(set, "C:\\app\\", 8, DirectoryArchive(listing));
    AppendArcBlock(set, 0, archive);
    WriteSegments("C:\\dist", "disk", set, 100000);
    EXPECT_EQ(Run({"test", dist, "--batch"}).exit_code, 1);
    ToolResult r = Run({"extract", dist, out, "--batch"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr(zero_total ? "ok.txt: listed in the directory but not in the archive"
                                            : "gone.txt: listed in the directory but not in the archive"));
  }
}

// Only regular files are read: a FIFO in a segment's place and a device as a profile end in an
// error at once instead of blocking or reading without end.
TEST_F(HostileMediumTest, DevicesAndFifosAreNotRead) {
  WriteMedium("x.txt", Place::Files);
  const std::vector<uint8_t> set = ReadFileBytes(Host("C:\\dist") / "disk.001");
  fs::remove(Host("C:\\dist") / "disk.001");
  std::vector<uint8_t> stream(set.begin() + kSegmentIdSize, set.end());
  WriteSegments("C:\\dist", "disk", stream, stream.size() / 2 + 1);
  fs::remove(Host("C:\\dist") / "disk.002");
  ASSERT_EQ(::mkfifo((Host("C:\\dist") / "disk.002").c_str(), 0600), 0);
  ToolResult fifo = Run({"test", Host("C:\\dist").string(), "--batch"});
  EXPECT_EQ(fifo.exit_code, 1) << fifo.err;
  ToolResult zero = Run({"ini", "get", "Z:\\dev\\zero", "S", "K"});
  EXPECT_EQ(zero.exit_code,
            1);  // read as no file at all, as the profile functions treat one they cannot read
}

// A file that already sits in the scratch folder under a name of the directory archive is not
// the reader's: it is neither overwritten nor deleted.
TEST_F(HostileMediumTest, DirectoryArchiveLeavesForeignFilesInItsFolderAlone) {
  WriteMedium("notes.txt", Place::Directory);
  RecordingPrompts prompts;
  TSegCompEZ reader(prompts);
  reader.SegPopUp = false;
  reader.SetSegBaseName("disk");
  reader.SetSegDir("C:\\dist");
  reader.SetSegTmpDir("C:\\work");
  ForceDirectories("C:\\work");
  WriteFile("C:\\work\\notes.txt", "mine");
  reader.OnCheckFile = [](std::string& path, TCProcessMode) { path = "C:\\out\\" + winpath::NamePart(path); };
  ForceDirectories("C:\\out");
  reader.Expand();
  EXPECT_EQ(ReadFile("C:\\out\\ok.txt"), "fine");
  EXPECT_EQ(ReadFile("C:\\work\\notes.txt"), "mine");
}

// Links planted in the output folder: a link in a file's place is replaced by the file, a
// linked folder is refused with a clear message, and what they point at stays as it was.
TEST_F(HostileMediumTest, LinksPlantedInTheOutputFolderAreNotFollowed) {
  WriteMedium("ok2.txt", Place::Files);
  const std::string dist = Host("C:\\dist").string(), out = Host("C:\\out").string();
  WriteFile("C:\\victim.txt", "victim");
  ForceDirectories("C:\\victims");
  ForceDirectories("C:\\out");
  fs::create_symlink(Host("C:\\victim.txt"), Host("C:\\out") / "ok.txt");
  ToolResult by_name = Run({"extract", dist, out, "--batch"});
  EXPECT_EQ(by_name.exit_code, 0) << by_name.err;
  EXPECT_FALSE(fs::is_symlink(Host("C:\\out") / "ok.txt"));
  EXPECT_EQ(ReadFile("C:\\out\\ok.txt"), "fine");
  EXPECT_EQ(ReadFile("C:\\victim.txt"), "victim");

  fs::remove_all(out);
  ForceDirectories("C:\\out");
  fs::create_directory_symlink(Host("C:\\victims"), Host("C:\\out") / "app");
  ToolResult templates = Run({"extract", dist, out, "--templates", "--batch"});
  EXPECT_EQ(templates.exit_code, 1);
  EXPECT_THAT(templates.err, HasSubstr("is a symbolic link"));
  EXPECT_TRUE(fs::is_empty(Host("C:\\victims")));

  // A single archive, the same way.
  TFileStream archive("C:\\one.arc", fmCreate);
  const std::vector<uint8_t> bytes = StoredArchive({{"app\\x.txt", "x"}, {"top.txt", "t"}});
  archive.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  ToolResult single = Run({"archive", "extract", "C:\\one.arc", "C:\\out"});
  EXPECT_EQ(single.exit_code, 1);
  EXPECT_THAT(single.err, HasSubstr("is a symbolic link"));
  EXPECT_TRUE(fs::is_empty(Host("C:\\victims")));
  EXPECT_EQ(ReadFile("C:\\out\\top.txt"), "t");
}

}  // namespace
}  // namespace tavora::test

namespace tavora::test {
namespace {

// Names are ANSI (Windows-1252) bytes: JSON carries them as UTF-8, and a terminal sees control
// characters escaped, never raw (an escape sequence in a name could rewrite the screen).
TEST_F(HostileMediumTest, AnsiNamesAndControlCharactersAreShownSafely) {
  const std::string cafe = "caf\xE9.txt";
  const std::string escape = "x\x1B]0;owned\x07.txt";
  std::vector<uint8_t> set;
  AppendSetHeader(set, 1);
  const std::string listing =
      cafe + std::string(64 - cafe.size(), ' ') + escape + std::string(64 - escape.size(), ' ');
  AppendScanBlock(set, "C:\\app\\", 64, DirectoryArchive(listing));
  AppendArcBlock(set, 0, StoredArchive({{cafe, "c"}, {escape, "e"}}));
  WriteSegments("C:\\dist", "disk", set, 100000);
  const std::string dist = Host("C:\\dist").string();

  ToolResult json = Run({"list", dist, "--json", "--batch"});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  EXPECT_THAT(json.out, HasSubstr("caf\xC3\xA9.txt"));
  EXPECT_THAT(json.out, HasSubstr("\\u001b]0;owned\\u0007.txt"));

  ToolResult text = Run({"list", dist, "--batch"});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_THAT(text.out, HasSubstr("caf\xC3\xA9.txt"));
  EXPECT_THAT(text.out, HasSubstr("x\\x1B]0;owned\\x07.txt"));
  EXPECT_EQ(text.out.find('\x1B'), std::string::npos);
  EXPECT_EQ(text.out.find('\x07'), std::string::npos);
}

// Two stored names that differ only in case are one Windows file: extract says so instead of
// counting two files written onto one; a file given as the output folder gets a plain message.
TEST_F(HostileMediumTest, CaseOnlyDuplicatesAndAFileAsOutputFolderAreReportedPlainly) {
  std::vector<uint8_t> set;
  AppendSetHeader(set, 1);
  AppendScanBlock(set, "C:\\app\\", 8, DirectoryArchive("ReadMe  README  "));
  AppendArcBlock(set, 0, StoredArchive({{"ReadMe", "first"}, {"README", "second"}}));
  WriteSegments("C:\\dist", "disk", set, 100000);
  const std::string dist = Host("C:\\dist").string(), out = Host("C:\\out").string();

  ToolResult r = Run({"extract", dist, out, "--batch"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.out, HasSubstr("extracted 1 file"));
  EXPECT_THAT(r.err, HasSubstr("README and C:\\app\\ReadMe differ only in case"));
  EXPECT_EQ(ReadFile("C:\\out\\ReadMe"), "first");

  WriteFile("C:\\plain.txt", "x");
  ToolResult file = Run({"extract", dist, Host("C:\\plain.txt").string(), "--batch"});
  EXPECT_EQ(file.exit_code, 1);
  EXPECT_THAT(file.err, HasSubstr("is a file, not a folder"));
  EXPECT_EQ(file.err.find("filesystem error"), std::string::npos) << file.err;
}

// Ctrl-C or TERM in the middle of a read removes the scratch folder with its disk.$A$; a scratch
// folder left by a process killed outright goes with the next run.
TEST_F(HostileMediumTest, SignalsAndKilledRunsLeaveNoScratchFolder) {
  std::vector<uint8_t> set;
  AppendSetHeader(set, 1);
  AppendScanBlock(set, "C:\\app\\", 8, DirectoryArchive("big.bin "));
  const std::vector<uint8_t> big = RandomBytes(48 << 20, 9);
  AppendArcBlock(set, 0, StoredArchive({{"big.bin", std::string(big.begin(), big.end())}}));
  WriteSegments("C:\\dist", "disk", set, 1 << 20);
  const fs::path scratch_parent = Host("C:\\tmp\\t");

  for (int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    fs::remove_all(Host("C:\\out"));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::setenv("TMPDIR", scratch_parent.c_str(), 1);
      ::signal(SIGINT, SIG_DFL);  // a shell's background job would pass it on ignored
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      ::execl(TAVORA_TOOL, TAVORA_TOOL, "--root", Root().c_str(), "test", Host("C:\\dist").c_str(), "--batch",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Once the scratch folder holds the archive's temporary copy, the read is under way.
    bool started = false;
    for (int i = 0; i < 20000 && !started; ++i) {
      std::error_code ec;  // the folder may go while it is looked at
      for (fs::recursive_directory_iterator it(scratch_parent, ec), end; !ec && it != end; it.increment(ec))
        started = started || it->path().filename() == "disk.$A$";
      if (!started) ::usleep(500);
    }
    ::kill(child, signal_number);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(started) << "the read ended before it could be interrupted";
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fs::is_empty(scratch_parent)) << "scratch folder left behind";
  }

  // A folder of a process that no longer runs, by our name pattern, goes with the next run.
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const fs::path stale = scratch_parent / ("tavora-" + std::to_string(gone) + "-0");
  fs::create_directories(stale);
  std::ofstream(stale / "disk.$A$") << "left over";
  ToolResult listed = Run({"list", Host("C:\\dist").string(), "--batch"});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_FALSE(fs::exists(stale));
}

}  // namespace
}  // namespace tavora::test
