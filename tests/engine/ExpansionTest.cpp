// The expansion stage of setup: a medium built by our own writers, a scripted Prompts that can
// put a missing volume back while its prompt is open, and a recorded progress view.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "archive/ArchiveFixtures.h"
#include "archive/SegFixtures.h"
#include "engine/Configuration.h"
#include "engine/Expansion.h"
#include "platform/Files.h"
#include "support/RecordingPrompts.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

namespace fs = std::filesystem;

const char* const kSource = "C:\\MEDIA\\";
const char* const kWork = "C:\\WINDOWS\\Temp\\tavora_123456\\";
const char* const kSegTemp = "C:\\WINDOWS\\Temp\\";
const char* const kInsertDisk2 = "Please Insert Disk #2 into Floppy Drive.";
const char* const kInsertDisk1 = "Please Insert Disk #1 into Floppy Drive.";

const std::vector<ArchiveLayout> kSample = {
    {"C:\\pkg\\app\\*.*", {{"app.exe", "MZ program"}, {"readme.txt", "read me\r\n"}}},
    {"C:\\pkg\\data\\*.*", {{"catalog.dat", std::string(3000, 'c')}}},
    // An empty file goes first: the archive reader stops once the sizes add up (as the packer knows).
    {"C:\\pkg\\help\\*.hlp", {{"more.hlp", ""}, {"app.hlp", "help"}}},
};

// One log for every prompt, load and progress step, so the tests can check their order.
class StageLog {
 public:
  std::vector<std::string> events;
  void Add(std::string event) { events.push_back(std::move(event)); }
  size_t Count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }
};

class ScriptedPrompts : public RecordingPrompts {
 public:
  explicit ScriptedPrompts(StageLog& log) : log_(log) {}
  // Runs while a prompt is open, before it is answered: the user changing disks.
  std::function<void(const Shown&)> on_show;

  void Message(std::string_view id, const std::string& text) override {
    RecordingPrompts::Message(id, text);
    Shown();
  }
  bool ErrorOkCancel(std::string_view id, const std::string& text) override {
    log_.Add("prompt " + std::string(id));
    if (on_show) on_show({std::string(id), text});
    return RecordingPrompts::ErrorOkCancel(id, text);
  }

 private:
  void Shown() {
    log_.Add("prompt " + shown.back().id + " " + shown.back().text);
    if (on_show) on_show(shown.back());
  }
  StageLog& log_;
};

class RecordingProgress : public ExpandProgressView {
 public:
  explicit RecordingProgress(StageLog& log) : log_(log) {}
  int max = 100, position = 0, messages = 0;
  std::vector<int> positions;
  void SetProgressBar1Max(int value) override {
    max = value;
    log_.Add("max " + std::to_string(value));
  }
  void SetProgressBar1Position(int value) override {
    position = value;
    positions.push_back(value);
  }
  void ProcessMessages() override { ++messages; }

 private:
  StageLog& log_;
};

class ExpansionTest : public TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    ForceDirectories(kSource);
  }

  // The medium: the set stream cut into volumes of payload bytes, and the three setup files.
  int WriteMedium(const std::vector<ArchiveLayout>& archives, size_t payload, const std::string& finstall) {
    WriteFile(std::string(kSource) + "setup.exe", "MZ setup");
    WriteFile(std::string(kSource) + "install.cfg", "[Setup Screen]\r\nText Line 1=Orrery\r\n");
    WriteFile(std::string(kSource) + "finstall.cfg", finstall);
    return WriteSegments(kSource, "disk", SetStream(archives), payload);
  }
  static std::string Volume(int number) {
    return SegmentPath(kSource, "disk", "", static_cast<uint32_t>(number));
  }
  // Moves a volume out of the medium; the returned action puts it back.
  std::function<void()> TakeAway(int number) {
    const fs::path from = Host(Volume(number));
    const fs::path to = Root() / ("away." + std::to_string(number));
    fs::rename(from, to);
    return [from, to] {
      if (fs::exists(to)) fs::rename(to, from);
    };
  }

  bool Run() {
    ExpansionFolders folders{kSource, kWork, kSegTemp};
    auto load = [this](const std::string& dir) {
      log.Add("load " + dir);
      // As the session loads it: a missing finstall.cfg keeps the lines read before.
      Configuration config = ReadConfiguration(dir, DesignTitleLines());
      if (config.InstallFiles) install_files = *config.InstallFiles;
      return install_files.size();
    };
    stage.emplace(folders, load, progress, prompts,
                  [this](const std::string& reason) { reasons.push_back(reason); });
    if (folder_free) stage->Medium.FolderFreeBytes = folder_free;
    const bool failed = !stage->ExpandDistribution();
    EXPECT_EQ(failed, stage->ExpandFailed);
    // However the stage ends, the reader's lists are left empty.
    EXPECT_TRUE(stage->SegCompEZ1.SegArcList.empty());
    EXPECT_TRUE(stage->SegCompEZ1.SegSource().empty());
    return failed;
  }

  std::vector<std::string> WorkFiles() const { return HostFilesUnder(Host(kWork)); }
  std::vector<std::string> PromptTexts() const {
    std::vector<std::string> out;
    for (const auto& shown : prompts.shown) out.push_back(shown.text);
    return out;
  }
  void ExpectSampleExpanded() {
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"app.exe", "app.hlp", "catalog.dat", "finstall.cfg",
                                                     "install.cfg", "more.hlp", "readme.txt", "setup.exe"}));
    EXPECT_EQ(ReadFile(std::string(kWork) + "app.exe"), "MZ program");
    EXPECT_EQ(ReadFile(std::string(kWork) + "catalog.dat"), std::string(3000, 'c'));
    EXPECT_EQ(ReadFile(std::string(kWork) + "setup.exe"), "MZ setup");
    // Only the templates' folders were dropped: nothing lands where the packager's files were.
    EXPECT_FALSE(DirectoryExists("C:\\pkg"));
  }
  // The box says only that it failed; the reason, beginning with the given text, goes aside.
  void ExpectFailedWith(const std::string& reason) {
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().id, expandprompt::kError);
    EXPECT_EQ(prompts.shown.back().text, "Error Expanding Files!!");
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0].substr(0, reason.size()), reason);
  }

  StageLog log;
  ScriptedPrompts prompts{log};
  RecordingProgress progress{log};
  std::vector<std::string> reasons;
  StringList install_files;  // what the loads put into InstallFiles
  std::optional<DistributionExpansion> stage;
  // Stands in for the free bytes of the host file system of a path, when set.
  std::function<double(const std::string&)> folder_free;
};

TEST_F(ExpansionTest, AllVolumesPresentExpandWithoutAPromptAndLoadTheWorkFolderLast) {
  ASSERT_EQ(WriteMedium(kSample, 1000, "Installation Directory\tapp.exe\r\n"), 4);
  EXPECT_FALSE(Run());
  EXPECT_TRUE(prompts.shown.empty());
  ExpectSampleExpanded();
  EXPECT_EQ(log.events, (std::vector<std::string>{"load C:\\MEDIA\\", "max 3",
                                                  "load C:\\WINDOWS\\Temp\\tavora_123456\\"}));
  EXPECT_EQ(install_files, std::vector<std::string>{"Installation Directory\tapp.exe"});
  // The reader's temporary archives are gone from SegTempDir; only the work folder stays.
  EXPECT_EQ(HostFilesUnder(Host(kSegTemp)).size(), WorkFiles().size());
  EXPECT_TRUE(reasons.empty());
}

TEST_F(ExpansionTest, AMissingVolumeIsPromptedForTwiceAndThenLeftToTheReadersDialog) {
  struct Case {
    const char* name;
    int supply_at_prompt;  // the prompt (1-based) during which the user inserts disk 2
    std::vector<std::string> expected;
  };
  const std::string insert = std::string("prompt ") + expandprompt::kInsertDisk + " " + kInsertDisk2;
  const Case cases[] = {
      {"at the first prompt", 1, {insert}},
      {"at the second prompt", 2, {insert, insert}},
      // The reader's OK runs the handler again, which finds the disk now.
      {"at the reader's dialog", 3, {insert, insert, "prompt seg.retry"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(WriteMedium(kSample, 1000, ""), 4);
    auto put_back = TakeAway(2);
    int count = 0;
    prompts.on_show = [&](const RecordingPrompts::Shown&) {
      if (++count == c.supply_at_prompt) put_back();
    };
    prompts.answers = {PromptAnswer::Ok};
    EXPECT_FALSE(Run());
    std::vector<std::string> shown;
    for (const std::string& event : log.events)
      if (event.rfind("prompt", 0) == 0) shown.push_back(event);
    EXPECT_EQ(shown, c.expected);
    ExpectSampleExpanded();
    log.events.clear();
    prompts.shown.clear();
    prompts.answers.clear();
  }
}

TEST_F(ExpansionTest, AMissingFirstVolumeStillLoadsTheMediumAndCopiesTheSetupFiles) {
  ASSERT_EQ(WriteMedium(kSample, 1000, "a\r\nb\r\n"), 4);
  auto put_back = TakeAway(1);
  prompts.on_show = [&](const RecordingPrompts::Shown& shown) {
    if (shown.id == "seg.retry") {
      // By the time the reader asks, the handler has already copied the setup files.
      EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"finstall.cfg", "install.cfg", "setup.exe"}));
      put_back();
    }
  };
  prompts.answers = {PromptAnswer::Ok};
  EXPECT_FALSE(Run());
  const std::string insert = std::string("prompt ") + expandprompt::kInsertDisk + " " + kInsertDisk1;
  EXPECT_EQ(log.events, (std::vector<std::string>{insert, insert, "load C:\\MEDIA\\", "max 4",
                                                  "prompt seg.retry", "load C:\\MEDIA\\", "max 4",
                                                  "load C:\\WINDOWS\\Temp\\tavora_123456\\"}));
  ExpectSampleExpanded();
}

TEST_F(ExpansionTest, CancelAtTheReadersDialogFailsTheStage) {
  ASSERT_EQ(WriteMedium(kSample, 1000, ""), 4);
  TakeAway(3);
  prompts.answers = {PromptAnswer::Cancel};
  EXPECT_TRUE(Run());
  EXPECT_EQ(PromptTexts().size(), 4u);  // two prompts for disk 3, the reader's dialog, the error
  EXPECT_EQ(prompts.shown[0].text, "Please Insert Disk #3 into Floppy Drive.");
  ExpectFailedWith("(TSegCompress) Operation aborted by user");
  EXPECT_EQ(log.Count("load C:\\WINDOWS\\Temp\\tavora_123456\\"), 0u);
}

TEST_F(ExpansionTest, ADamagedArchiveFailsTheStageAndKeepsWhatWasWritten) {
  std::vector<uint8_t> set = SetStream(kSample);
  const std::string content = std::string(3000, 'c');
  auto at = std::search(set.begin(), set.end(), content.begin(), content.end());
  ASSERT_NE(at, set.end());
  at[1500] = 'x';
  WriteFile(std::string(kSource) + "setup.exe", "MZ setup");
  WriteFile(std::string(kSource) + "install.cfg", "");
  WriteFile(std::string(kSource) + "finstall.cfg", "");
  WriteSegments(kSource, "disk", set, 300);
  EXPECT_TRUE(Run());
  ExpectFailedWith("Bad checksum during expansion -- data may be invalid");
  EXPECT_TRUE(FileExists(std::string(kWork) + "app.exe"));
  EXPECT_FALSE(FileExists(std::string(kWork) + "app.hlp"));
}

TEST_F(ExpansionTest, AMissingSetupFileOnTheMediumFailsTheStageAndNamesTheFile) {
  for (const char* name : {"setup.exe", "install.cfg", "finstall.cfg"}) {
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    WriteMedium(kSample, 1000, "x\r\n");
    DeleteFile(std::string(kSource) + name);
    reasons.clear();
    EXPECT_TRUE(Run());
    ExpectFailedWith(std::string("Cannot open file C:\\MEDIA\\") + name);
    // The failure comes before the set header is read: no file of the archives is written.
    EXPECT_FALSE(FileExists(std::string(kWork) + "app.exe"));
    prompts.shown.clear();
  }
}

TEST_F(ExpansionTest, TenLinesAndTwelveFilesFillTheBarAfterNineFilesAndKeepItFull) {
  std::vector<ArchiveLayout> archives = {{"C:\\pkg\\a\\*.*", {}}, {"C:\\pkg\\b\\*.*", {}}};
  auto name = [](int i) { return std::string("f").append(std::to_string(i)).append(".txt"); };
  for (int i = 0; i < 12; ++i) archives[i / 6].Files.push_back({name(i), "x"});
  std::string finstall;
  for (int i = 0; i < 10; ++i) finstall.append("Installation Directory\t").append(name(i)).append("\r\n");
  WriteMedium(archives, 100000, finstall);
  EXPECT_FALSE(Run());
  EXPECT_EQ(progress.max, 12);
  EXPECT_EQ(progress.positions, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12, 12, 12}));
  EXPECT_EQ(WorkFiles().size(), 15u);
}

TEST_F(ExpansionTest, TwoStoredFilesOfOneNameLeaveTheLaterOne) {
  const std::vector<ArchiveLayout> archives = {
      {"C:\\pkg\\one\\*.*", {{"same.txt", "first"}}},
      {"C:\\pkg\\two\\*.*", {{"same.txt", "second"}, {"sub\\inner.txt", "1"}, {"other\\inner.txt", "2"}}},
  };
  WriteMedium(archives, 200, "");
  EXPECT_FALSE(Run());
  EXPECT_EQ(ReadFile(std::string(kWork) + "same.txt"), "second");
  EXPECT_EQ(ReadFile(std::string(kWork) + "inner.txt"), "2");
}

TEST_F(ExpansionTest, StoredNamesNeverReachOutsideTheWorkFolder) {
  const std::vector<ArchiveLayout> archives = {
      {"C:\\pkg\\*.*",
       {{"..\\..\\..\\evil1.txt", "1"},
        {"\\WINDOWS\\evil2.txt", "2"},
        {"C:\\evil3.txt", "3"},
        {"../../evil4.txt", "4"},
        {"D:evil5.txt", "5"},
        {"sub/..\\evil6.txt", "6"}}},
  };
  WriteMedium(archives, 200, "");
  EXPECT_FALSE(Run());
  EXPECT_EQ(ReadFile(std::string(kWork) + "evil1.txt"), "1");
  EXPECT_EQ(WorkFiles(),
            (std::vector<std::string>{"evil1.txt", "evil2.txt", "evil3.txt", "evil4.txt", "evil5.txt",
                                      "evil6.txt", "finstall.cfg", "install.cfg", "setup.exe"}));
  // Nothing anywhere else under the root but the medium and the work folder.
  for (const std::string& file : HostFilesUnder(Root() / "drive_c")) {
    const bool in_medium = file.rfind("MEDIA/", 0) == 0;
    const bool in_work = file.rfind("WINDOWS/Temp/tavora_123456/", 0) == 0;
    EXPECT_TRUE(in_medium || in_work) << file;
  }
}

// The work folder is the run's own, made fresh: a folder, a file or a link planted at its name
// (to lead the expanded files elsewhere) fails the stage before anything is written.
TEST_F(ExpansionTest, SomethingStandingAtTheWorkFoldersNameFailsTheStage) {
  const std::vector<std::function<void(const fs::path&)>> plants = {
      [](const fs::path& at) { fs::create_directories(at); },
      [](const fs::path& at) { std::ofstream(at) << "a file"; },
      [this](const fs::path& at) { fs::create_directory_symlink(Root() / "elsewhere", at); },
  };
  for (size_t i = 0; i < plants.size(); ++i) {
    SCOPED_TRACE(i);
    TearDown();
    SetUp();
    WriteMedium({{"C:\\pkg\\*.*", {{"good.txt", "g"}}}}, 200, "");
    fs::create_directories(Root() / "elsewhere");
    fs::create_directories(Host(kWork).parent_path());
    plants[i](Host(std::string(kWork).substr(0, std::string(kWork).size() - 1)));
    reasons.clear();
    EXPECT_TRUE(Run());
    ExpectFailedWith("Cannot create the work folder C:\\WINDOWS\\Temp\\tavora_123456");
    EXPECT_TRUE(fs::is_empty(Root() / "elsewhere"));
  }
}

TEST_F(ExpansionTest, AStoredNameWithoutAFileNameFailsTheStageAndIsNamed) {
  for (const char* stored : {"..", ".", "sub\\..", "dir\\", "evil/", "x:", "a/."}) {
    SCOPED_TRACE(stored);
    TearDown();
    SetUp();
    WriteMedium({{"C:\\pkg\\*.*", {{"good.txt", "g"}, {stored, "bad"}}}}, 200, "");
    reasons.clear();
    EXPECT_TRUE(Run());
    ExpectFailedWith(std::string("Stored file \"C:\\pkg\\") + stored + "\" has no usable file name");
    EXPECT_EQ(ReadFile(std::string(kWork) + "good.txt"), "g");
    prompts.shown.clear();
  }
}

TEST(ExpandedFilePathTest, KeepsTheNamePartAfterAnySeparator) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\pkg\\app\\app.exe", "W:\\app.exe"}, {"a/b/c.txt", "W:\\c.txt"},     {"D:x.txt", "W:\\x.txt"},
      {"..\\..\\y.txt", "W:\\y.txt"},           {"plain.txt", "W:\\plain.txt"}, {"..a", "W:\\..a"},
  };
  for (const auto& [stored, expected] : cases)
    EXPECT_EQ(ExpandedFilePath("W:\\", stored), expected) << stored;
  for (const char* stored : {"", ".", "..", "a\\", "a/..", "C:"})
    EXPECT_THROW(ExpandedFilePath("W:\\", stored), EBadStoredName) << stored;
}

TEST_F(ExpansionTest, MoreThan999VolumesInTheSourceFolderNeedNoPrompt) {
  // A tiny payload per volume spreads the sample over disk.001 to disk.1000 and beyond.
  const int volumes = WriteMedium(kSample, 3, "");
  ASSERT_GT(volumes, 1000);
  EXPECT_TRUE(FileExists(std::string(kSource) + "disk.1000"));
  EXPECT_FALSE(Run());
  EXPECT_TRUE(prompts.shown.empty());
  ExpectSampleExpanded();
}

}  // namespace
}  // namespace tavora::test

namespace tavora::test {
namespace {

// An entry written by hand: its data, the size it declares, its method and stored checksum.
struct RawFile {
  std::string name;
  std::string data;
  int32_t declared;
  uint8_t method;
  int32_t checksum;
};

int32_t SumOfText(const std::string& text) {
  return SumOf(std::vector<uint8_t>(text.begin(), text.end()));
}

RawFile Sound(const std::string& name, const std::string& data) {
  return {name, data, static_cast<int32_t>(data.size()), coNone, SumOfText(data)};
}

std::vector<uint8_t> RawArchive(int32_t total_size, const std::vector<RawFile>& files) {
  std::vector<uint8_t> archive = RawHeader(total_size);
  for (const RawFile& file : files) {
    EntryHeader h;
    h.ExpandedSize = file.declared;
    h.EntryMethod = file.method;
    h.StoredChecksum = file.checksum;
    h.Attributes = faArchive;
    AppendRawEntry(archive, file.name, {file.data.begin(), file.data.end()}, h);
  }
  return archive;
}

class HostileExpansionTest : public ExpansionTest {
 protected:
  // A medium of one archive for C:\pkg\ whose directory lists every file of it.
  void WriteRawMedium(int32_t total_size, const std::vector<RawFile>& files) {
    WriteFile(std::string(kSource) + "setup.exe", "MZ setup");
    WriteFile(std::string(kSource) + "install.cfg", "");
    WriteFile(std::string(kSource) + "finstall.cfg", "");
    constexpr size_t kRecord = 32;
    std::string listing;
    for (const RawFile& file : files) listing += file.name + std::string(kRecord - file.name.size(), ' ');
    std::vector<uint8_t> set;
    AppendSetHeader(set, 1);
    AppendScanBlock(set, "C:\\pkg\\*.*", kRecord, DirectoryArchive(listing));
    AppendArcBlock(set, 0, RawArchive(total_size, files));
    WriteSegments(kSource, "disk", set, 100000);
  }
};

// A medium whose entries are damaged or forged fails the stage as tavora test fails on it: the
// reason names the entry, the file it cut short is gone, and the work folder is never loaded.
TEST_F(HostileExpansionTest, WhatTavoraTestFindsFailsTheStageAndNamesTheEntry) {
  const std::string ten = "0123456789";
  struct Case {
    const char* fault;
    std::optional<int32_t> total_size;  // none: the sum of the declared sizes
    std::vector<RawFile> files;
    const char* reason;  // a part of the reason
    const char* gone;    // a file that is not left in the work folder
  };
  const Case cases[] = {
      {"ten bytes that declare 64 MB",
       std::nullopt,
       {Sound("good.txt", "g"), {"bomb.bin", ten, 64 << 20, coNone, SumOfText(ten)}},
       "Compressed data ends before the file is complete: C:\\pkg\\bomb.bin",
       "bomb.bin"},
      {"a bit flip that the checksum catches",
       std::nullopt,
       {Sound("good.txt", "g"), {"flip.txt", "hello world", 11, coNone, SumOfText("hello world") + 1}},
       "Bad checksum during expansion -- data may be invalid: C:\\pkg\\flip.txt",
       "flip.txt"},
      {"the custom method, which has no decoder",
       std::nullopt,
       {Sound("good.txt", "g"), {"custom.bin", "xyz", 100, coCustom, 0}},
       "C:\\pkg\\custom.bin: expanded to 0 bytes, not 100",
       "custom.bin"},
      {"a method of no number",
       std::nullopt,
       {Sound("good.txt", "g"), {"odd.bin", "xyz", 3, 9, 0}},
       "C:\\pkg\\odd.bin: expanded to 0 bytes, not 3",
       "odd.bin"},
      {"a total size of 0",
       0,
       {Sound("good.txt", "g"), Sound("lost.txt", "lost")},
       "C:\\pkg\\*.*: lost.txt: listed in the directory but not in the archive",
       "lost.txt"},
      {"a negative total size",
       -5,
       {Sound("good.txt", "g"), Sound("lost.txt", "lost")},
       "C:\\pkg\\*.*: lost.txt: listed in the directory but not in the archive",
       "lost.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    TearDown();
    SetUp();
    int32_t total = 0;
    for (const RawFile& file : c.files) total += file.declared;
    WriteRawMedium(c.total_size.value_or(total), c.files);
    reasons.clear();
    prompts.shown.clear();
    log.events.clear();
    EXPECT_TRUE(Run());
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().text, "Error Expanding Files!!");
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_NE(reasons[0].find(c.reason), std::string::npos) << reasons[0];
    EXPECT_FALSE(FileExists(std::string(kWork) + c.gone));
    // What came before the fault stays, as it always did.
    if (!c.total_size) {
      EXPECT_EQ(ReadFile(std::string(kWork) + "good.txt"), "g");
    }
    EXPECT_EQ(log.Count(std::string("load ") + kWork), 0u);
  }
}

// Before an entry is written, the host file system that holds the work folder must have room
// for the size it declares; the drive alone may promise room that folder does not have.
TEST_F(HostileExpansionTest, AnEntryLargerThanTheWorkFoldersFileSystemIsRefusedBeforeItIsWritten) {
  ASSERT_EQ(WriteMedium(kSample, 1000, ""), 4);
  std::vector<std::string> asked;
  folder_free = [&](const std::string& path) {
    asked.push_back(path);
    return path.starts_with(kWork) ? 1000.0 : 1e12;
  };
  EXPECT_TRUE(Run());
  ExpectFailedWith(std::string("Not enough disk space to expand ") + kWork + "catalog.dat");
  EXPECT_EQ(ReadFile(std::string(kWork) + "app.exe"), "MZ program");
  EXPECT_FALSE(FileExists(std::string(kWork) + "catalog.dat"));
  EXPECT_NE(std::find(asked.begin(), asked.end(), std::string(kWork) + "app.exe"), asked.end());
}

}  // namespace
}  // namespace tavora::test
