// Reading volume sets: segments, prompts for missing and wrong ones, the set stream's blocks,
// the descriptors, the events and their order, and the errors with the temporary files they leave.
#include <gtest/gtest.h>

#include <filesystem>

#include "SegFixtures.h"
#include "archive/SegCompEZ.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

namespace fs = std::filesystem;

// Three archives: the 3000-byte file forces a spread across 1500-byte segments, the help archive
// has an empty file and a template with a pattern, and its files are listed out of name order.
const std::vector<ArchiveLayout> kThreeArchives = {
    {"C:\\src\\app\\*.*", {{"app.exe", "MZ program"}, {"readme.txt", "read me\r\n"}}},
    {"C:\\src\\data\\*.*", {{"catalog.dat", std::string(3000, 'c')}}},
    {"C:\\src\\help\\*.hlp", {{"more.hlp", ""}, {"app.hlp", "help"}}},
};

class SegExpandTest : public TempRootTest {
 protected:
  // SegPopUp is turned off so that no test meets the folder prompt unless it turns it back on;
  // every run reads disk.NNN from C:\dist and uses C:\tmp\seg for its temporary files.
  void SetUp() override {
    TempRootTest::SetUp();
    ForceDirectories("C:\\dist");
    reader.SegPopUp = false;
    reader.SetSegBaseName("disk");
    reader.SetSegDir("C:\\dist");
    reader.SetSegTmpDir("C:\\tmp\\seg");
  }

  // The temporary folder must be empty after every run, whatever its outcome.
  void ExpectNoTempFiles() { EXPECT_EQ(HostFilesUnder(Host("C:\\tmp\\seg")), std::vector<std::string>{}); }

  void ExpectThreeArchivesWritten() {
    EXPECT_EQ(ReadFile("C:\\src\\app\\app.exe"), "MZ program");
    EXPECT_EQ(ReadFile("C:\\src\\app\\readme.txt"), "read me\r\n");
    EXPECT_EQ(ReadFile("C:\\src\\data\\catalog.dat"), std::string(3000, 'c'));
    EXPECT_EQ(ReadFile("C:\\src\\help\\app.hlp"), "help");
    EXPECT_TRUE(FileExists("C:\\src\\help\\more.hlp"));
  }

  // Set errors come back as their bare message; any other exception is prefixed with "other: ",
  // and a run that returns yields "no error", so one string comparison tells all three apart.
  std::string ErrorOf(const std::function<void()>& run) {
    try {
      run();
    } catch (const ESegError& e) {
      return e.what();
    } catch (const std::exception& e) {
      return std::string("other: ") + e.what();
    }
    return "no error";
  }

  // The recorded prompts are handed to the reader, so tests script answers and inputs in advance
  // and inspect every dialog shown afterwards.
  RecordingPrompts prompts;
  TSegCompEZ reader{prompts};
};

TEST(SegNamingTest, NumbersAreZeroPaddedToThreeDigitsAndAFixedExtensionWins) {
  // Numbers below 1000 are padded to three digits; 1000 keeps its four.
  EXPECT_EQ(SegmentFileName("disk", "", 7), "disk.007");
  EXPECT_EQ(SegmentFileName("disk", "", 12), "disk.012");
  EXPECT_EQ(SegmentFileName("disk", "", 1000), "disk.1000");
  // A fixed extension replaces the number, so every segment of such a set has the same file name.
  EXPECT_EQ(SegmentFileName("disk", "vol", 3), "disk.vol");
  EXPECT_EQ(SegmentPath("a:\\", "disk", "", 1), "a:\\disk.001");
  // A bare drive gets a backslash, and a folder given with or without a trailing backslash yields
  // the same path.
  EXPECT_EQ(SegmentPath("a:", "disk", "", 1), "a:\\disk.001");
  EXPECT_EQ(SegmentPath("c:\\dist", "disk", "", 2), SegmentPath("c:\\dist\\", "disk", "", 2));
}

TEST_F(SegExpandTest, PropertiesFollowTheirSetterRules) {
  RecordingPrompts p;
  TSegCompress c(p);
  EXPECT_EQ(c.SegBaseName(), "SegData");
  EXPECT_EQ(c.SegDir(), "a:\\");
  EXPECT_EQ(c.SegSize(), 1440000);
  EXPECT_TRUE(c.SegPopUp);
  EXPECT_EQ(c.SegMode(), 0);
  // The temporary folder defaults to the current folder with its trailing backslash removed.
  EXPECT_EQ(c.SegTmpDir(), "c:");  // the current folder C:\ with its backslash removed

  c.SetSegBaseName("Z:\\Media\\CD\\DISK");
  // Only the name part is kept, lower-cased; an empty name restores the default.
  EXPECT_EQ(c.SegBaseName(), "disk");
  c.SetSegBaseName("");
  EXPECT_EQ(c.SegBaseName(), "SegData");
  c.SetSegDir("Dist\\Sub\\..\\Set");
  // A relative folder is resolved against the current folder C:\, with ".." folded away and the
  // result lower-cased.
  EXPECT_EQ(c.SegDir(), "c:\\dist\\set");
  c.SetSegDir("");
  EXPECT_EQ(c.SegDir(), "a:\\");
  c.SetSegExt("volume");
  // Extensions are cut to three characters.
  EXPECT_EQ(c.SegExt(), "vol");
  c.SetSegSize(100);
  // Sizes below 16384 are raised to it, while 20000 is kept as given.
  EXPECT_EQ(c.SegSize(), 16384);
  c.SetSegSize(20000);
  EXPECT_EQ(c.SegSize(), 20000);
  c.SetSegTmpDir("C:\\WINDOWS\\Temp\\");
  EXPECT_EQ(c.SegTmpDir(), "c:\\windows\\temp");
  c.SetSegTmpDir("");
  EXPECT_EQ(c.SegTmpDir(), "c:");
  // The temporary archive lies in the temporary folder under the base name with the extension
  // ".$A$".
  EXPECT_EQ(c.TempArchivePath(), "c:\\SegData.$A$");
}

TEST_F(SegExpandTest, ExpandsEveryArchiveIntoItsTemplateFolderWithEventsInOrder) {
  auto set = SetStream(kThreeArchives);
  int segments = WriteSegments("C:\\dist", "disk", set, 1500);
  // The set stream fits in three 1500-byte payloads.
  ASSERT_EQ(segments, 3);

  std::vector<std::string> events;
  reader.OnSegBefore = [&](TSegMode mode, const std::string& name, uint16_t n) {
    events.push_back("before " + std::to_string(mode) + " " + name + " " + std::to_string(n));
  };
  reader.OnSegAfter = [&](TSegMode, const std::string& name, uint16_t n) {
    events.push_back("after " + name + " " + std::to_string(n));
  };
  reader.OnSegBeforeExpand = [&](TSegArcList& list) {
    events.push_back("descriptors " + std::to_string(list.size()));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1]->Template, "C:\\src\\data\\*.*");
    EXPECT_EQ(list[1]->TargetDir, "C:\\src\\data\\");
    EXPECT_EQ(list[1]->Index, 1);
    EXPECT_EQ(list[2]->Files, (StringList{"more.hlp", "app.hlp"}));
  };
  reader.OnCheckFile = [&](std::string& path, TCProcessMode mode) {
    EXPECT_EQ(mode, cmExpand);
    events.push_back("file " + path);
  };
  int progress_calls = 0;
  reader.OnSegShowProgress = [&](int32_t percent) {
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    ++progress_calls;
    if (percent == 100) events.push_back("copied");
  };
  reader.OnSegAfterArchive = [&](const TSegArcHeader& h, const std::string& templ) {
    events.push_back("archive " + std::to_string(h.Sequence) + " " + templ);
    EXPECT_TRUE(FileExists(reader.TempArchivePath()));  // still there for the handler
  };
  // Both settings are changed before Expand to show that the expansion ignores them: files still
  // land in their template folders, and the checks after the run see them reset.
  reader.MakeDirectories = false;
  reader.SetTargetPath("C:\\elsewhere");
  reader.Expand();

  ExpectThreeArchivesWritten();
  ExpectNoTempFiles();
  EXPECT_TRUE(reader.MakeDirectories);
  EXPECT_EQ(reader.TargetPath(), "");
  // SegMode reads 1 after an expansion, the mode also passed to OnSegBefore.
  EXPECT_EQ(reader.SegMode(), 1);
  EXPECT_EQ(reader.SegSource(),
            (StringList{"C:\\src\\app\\*.*", "C:\\src\\data\\*.*", "C:\\src\\help\\*.hlp"}));
  // After expansion a descriptor's Files holds full paths under its template folder, where
  // OnSegBeforeExpand saw bare names.
  EXPECT_EQ(reader.SegArcList[0]->Files, (StringList{"C:\\src\\app\\app.exe", "C:\\src\\app\\readme.txt"}));
  // With three archives at least three progress calls are expected.
  EXPECT_GE(progress_calls, 3);

  // The listing files never reach the owner's OnCheckFile; segments are left in order and the
  // last one is never followed by a request for another.
  std::vector<std::string> expected_start = {"before 1 disk.001 1", "descriptors 3"};
  // The first event is the opening of segment 1, and the descriptors are reported exactly once.
  std::vector<std::string> got_start = {events[0]};
  for (const auto& e : events)
    if (e.starts_with("descriptors")) got_start.push_back(e);
  EXPECT_EQ(got_start, expected_start);
  int befores = 0, afters = 0;
  for (const auto& e : events) {
    befores += e.starts_with("before");
    afters += e.starts_with("after");
  }
  EXPECT_EQ(befores, 3);
  // Three segments opened but only two left, so OnSegAfter fires when moving on to a next segment,
  // not after the last.
  EXPECT_EQ(afters, 2);
  auto pos = [&](const std::string& e) {
    return std::find(events.begin(), events.end(), e) - events.begin();
  };
  EXPECT_LT(pos("after disk.001 1"), pos("before 1 disk.002 2"));
  EXPECT_LT(pos("descriptors 3"), pos("file C:\\src\\app\\app.exe"));
  // An archive's files are all checked before its OnSegAfterArchive, which comes before the next
  // archive's first file.
  EXPECT_LT(pos("file C:\\src\\app\\readme.txt"), pos("archive 0 C:\\src\\app\\*.*"));
  EXPECT_LT(pos("archive 0 C:\\src\\app\\*.*"), pos("file C:\\src\\data\\catalog.dat"));
  // The last archive's event is the final one of the run.
  EXPECT_EQ(pos("archive 2 C:\\src\\help\\*.hlp"), static_cast<long>(events.size()) - 1);
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(SegExpandTest, BlocksSplitAcrossSegmentsAtEveryByte) {
  const std::vector<ArchiveLayout> small = {{"C:\\out\\a\\", {{"one.txt", "first file"}, {"two.txt", "2"}}},
                                            {"C:\\out\\b\\", {{"three.txt", "third"}}}};
  auto set = SetStream(small);
  // Every cut between two segments, then sets cut into tiny segments so that one read crosses
  // many of them.
  std::vector<std::vector<size_t>> layouts;
  // Every cut point splits the stream into two segments, from one byte in the first to one byte in
  // the second.
  for (size_t cut = 1; cut < set.size(); ++cut) layouts.push_back({cut, set.size() - cut});
  // Payloads of 1, 2 and 7 bytes make the smallest reads cross several segments.
  for (size_t payload : {1, 2, 7}) {
    std::vector<size_t> sizes;
    for (size_t at = 0; at < set.size(); at += payload) sizes.push_back(std::min(payload, set.size() - at));
    layouts.push_back(sizes);
  }
  for (const auto& sizes : layouts) {
    SCOPED_TRACE("first segment " + std::to_string(sizes[0]) + " of " + std::to_string(sizes.size()));
    fs::remove_all(Host("C:\\dist"));
    fs::remove_all(Host("C:\\out"));
    ForceDirectories("C:\\dist");
    size_t at = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
      WriteSegment(SegmentPath("C:\\dist", "disk", "", static_cast<uint32_t>(i + 1)),
                   static_cast<uint16_t>(i + 1), set.data() + at, sizes[i]);
      at += sizes[i];
    }
    // A decoy after the last segment: reading to the last byte must never open it.
    WriteFile(SegmentPath("C:\\dist", "disk", "", static_cast<uint32_t>(sizes.size() + 1)), "decoy");
    uint16_t highest = 0;
    reader.OnSegBefore = [&](TSegMode, const std::string&, uint16_t n) {
      // Segments must be requested strictly one after another, each one higher than the last.
      EXPECT_EQ(n, highest + 1);
      highest = n;
    };
    reader.Expand();
    // Reaching exactly the written count means the decoy segment was never opened.
    EXPECT_EQ(highest, sizes.size());
    EXPECT_EQ(ReadFile("C:\\out\\a\\one.txt"), "first file");
    EXPECT_EQ(ReadFile("C:\\out\\a\\two.txt"), "2");
    EXPECT_EQ(ReadFile("C:\\out\\b\\three.txt"), "third");
    // Stop at the first failing layout so one fault does not report hundreds of times.
    if (HasFailure()) break;
  }
  ExpectNoTempFiles();
}

TEST_F(SegExpandTest, SegmentHoldingOnlyItsIdentifierIsPassedOver) {
  auto set = SetStream(kThreeArchives);
  const size_t half = set.size() / 2;
  WriteSegment("C:\\dist\\disk.001", 1, set.data(), half);
  // Segments 2 and 3 carry no payload, only their identifying header.
  WriteSegment("C:\\dist\\disk.002", 2, set.data(), 0);
  WriteSegment("C:\\dist\\disk.003", 3, set.data() + half, 0);
  WriteSegment("C:\\dist\\disk.004", 4, set.data() + half, set.size() - half);
  std::vector<int> opened;
  reader.OnSegBefore = [&](TSegMode, const std::string&, uint16_t n) { opened.push_back(n); };
  reader.Expand();
  // The empty segments are still opened in turn, and the data resumes from segment 4.
  EXPECT_EQ(opened, (std::vector<int>{1, 2, 3, 4}));
  ExpectThreeArchivesWritten();
}

TEST_F(SegExpandTest, MissingSegmentIsAskedForUntilItIsThere) {
  auto set = SetStream(kThreeArchives);
  WriteSegments("C:\\dist", "disk", set, 1500);
  // The segment is moved out of the host folder rather than deleted so it can be restored mid-run.
  fs::rename(Host("C:\\dist\\disk.002"), Root() / "away.002");
  int calls_for_2 = 0;
  reader.OnSegBefore = [&](TSegMode, const std::string&, uint16_t n) {
    // The user "inserts the disk" before the second attempt.
    if (n == 2 && ++calls_for_2 == 2) fs::rename(Root() / "away.002", Host("C:\\dist\\disk.002"));
  };
  // The single OK answers that prompt; no further answers are scripted.
  prompts.answers = {PromptAnswer::Ok};
  reader.Expand();
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].id, "seg.retry");
  EXPECT_EQ(
      prompts.shown[0].text,
      "Unable to locate \"disk.002\" on this segment!\n\rCorrect and then press OK, or Cancel to abort");
  EXPECT_EQ(calls_for_2, 2);
  ExpectThreeArchivesWritten();
  ExpectNoTempFiles();
}

TEST_F(SegExpandTest, CancelOnAMissingSegmentAbortsAndCleansUp) {
  auto set = SetStream(kThreeArchives);
  WriteSegments("C:\\dist", "disk", set, 1500);
  DeleteFile("C:\\dist\\disk.003");
  // The first prompt is answered OK while the file is still absent, so it is asked for again and
  // Cancel then aborts.
  prompts.answers = {PromptAnswer::Ok, PromptAnswer::Cancel};
  EXPECT_EQ(ErrorOf([&] { reader.Expand(); }), "(TSegCompress) Operation aborted by user");
  EXPECT_EQ(prompts.shown.size(), 2u);
  // An aborted run clears SegSource.
  EXPECT_TRUE(reader.SegSource().empty());
  ExpectNoTempFiles();
}

TEST_F(SegExpandTest, WrongDiskUnderAFixedExtensionIsRefusedUntilSwapped) {
  // Every segment is disk.vol; the test plays the user swapping floppy disks.
  auto set = SetStream(kThreeArchives);
  ForceDirectories("C:\\stack");
  WriteSegments("C:\\stack", "disk", set, 1500);
  reader.SetSegExt("vol");
  // Copies segment n of the stack over the single disk.vol, as a user swapping disks.
  auto insert = [&](int n) {
    fs::copy_file(Host(SegmentPath("C:\\stack", "disk", "", static_cast<uint32_t>(n))),
                  Host("C:\\dist") / "disk.vol", fs::copy_options::overwrite_existing);
  };
  insert(1);
  int calls_for_2 = 0;
  std::vector<std::string> names;
  reader.OnSegBefore = [&](TSegMode, const std::string& name, uint16_t n) {
    names.push_back(name);
    // Leaving disk.vol as segment 1 on the first request for segment 2 makes the reader see the
    // wrong segment number.
    if (n == 2 && ++calls_for_2 == 1) return;  // the user forgets to swap the first time
    if (n > 1) insert(n);
  };
  prompts.answers = {PromptAnswer::Ok};
  reader.Expand();
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text,
            "Incorrect segmented mounted!\n\rCorrect and then press OK, or Cancel to abort");
  // Four requests: segment 1, segment 2 twice around the wrong-disk prompt, then segment 3.
  EXPECT_EQ(names, (std::vector<std::string>{"disk.vol", "disk.vol", "disk.vol", "disk.vol"}));
  ExpectThreeArchivesWritten();
}

TEST_F(SegExpandTest, FolderPromptAsksAgainOnEmptyTextAndTakesTheAnswerAsTyped) {
  auto set = SetStream(kThreeArchives);
  ForceDirectories("C:\\Media\\CD");
  WriteSegments("C:\\Media\\CD", "disk", set, 100000);
  reader.SegPopUp = true;
  // The first input is empty and asks again; the second is the folder that holds the segments.
  prompts.inputs = {"", "C:\\Media\\CD"};
  reader.Expand();
  ASSERT_EQ(prompts.shown.size(), 2u);
  EXPECT_EQ(prompts.shown[0].id, "seg.mount");
  // The folder prompt offers the current SegDir, which was stored lower-cased by its setter.
  EXPECT_EQ(prompts.shown[0].text, "Mount Segment #1|Directory Path:|c:\\dist");
  EXPECT_EQ(prompts.shown[1].text, "Mount Segment #1|Directory Path:|c:\\dist");
  // A folder typed at the prompt is stored as typed, not passed through the SegDir setter's rules.
  EXPECT_EQ(reader.SegDir(), "C:\\Media\\CD");  // no expansion, no lower-casing
  ExpectThreeArchivesWritten();

  // Cancelling the prompt aborts.
  prompts.shown.clear();
  EXPECT_EQ(ErrorOf([&] { reader.Expand(); }), "(TSegCompress) Operation aborted by user");
  ExpectNoTempFiles();
}

TEST_F(SegExpandTest, DescriptorsTrimmedOrReorderedBeforeExpansion) {
  auto set = SetStream(kThreeArchives);
  WriteSegments("C:\\dist", "disk", set, 100000);

  // Removing the first descriptor skips that archive entirely, and SegSource lists only the
  // templates still present.
  reader.OnSegBeforeExpand = [](TSegArcList& list) { list.erase(list.begin()); };
  reader.Expand();
  EXPECT_FALSE(FileExists("C:\\src\\app\\app.exe"));
  EXPECT_TRUE(FileExists("C:\\src\\data\\catalog.dat"));
  EXPECT_EQ(reader.SegSource(), (StringList{"C:\\src\\data\\*.*", "C:\\src\\help\\*.hlp"}));

  fs::remove_all(Host("C:\\src"));
  // Clearing one descriptor's Files writes none of that archive's entries while the others expand
  // as usual.
  reader.OnSegBeforeExpand = [](TSegArcList& list) { list[1]->Files.clear(); };
  reader.Expand();
  EXPECT_TRUE(FileExists("C:\\src\\app\\app.exe"));
  EXPECT_FALSE(FileExists("C:\\src\\data\\catalog.dat"));
  EXPECT_TRUE(reader.SegArcList[1]->Files.empty());
  EXPECT_TRUE(FileExists("C:\\src\\help\\app.hlp"));

  fs::remove_all(Host("C:\\src"));
  // Swapping two descriptors makes the reader meet an archive whose sequence number does not match
  // the descriptor in its place.
  reader.OnSegBeforeExpand = [](TSegArcList& list) { std::swap(list[0], list[1]); };
  EXPECT_EQ(ErrorOf([&] { reader.Expand(); }), "(TSegCompress) Invalid Archive sequence number");
  // By the time the error is raised the data archive's file is on disk and the app archive's is
  // not.
  EXPECT_TRUE(FileExists("C:\\src\\data\\catalog.dat"));
  EXPECT_FALSE(FileExists("C:\\src\\app\\app.exe"));
  ExpectNoTempFiles();
}

TEST_F(SegExpandTest, EmptySetCallsBeforeExpandWithNoDescriptors) {
  WriteSegments("C:\\dist", "disk", SetStream({}), 100000);
  int calls = -1;
  reader.OnSegBeforeExpand = [&](TSegArcList& list) { calls = static_cast<int>(list.size()); };
  // A source list left from an earlier run must be replaced by the empty set's empty list.
  reader.SetSegSource({"stale"});
  reader.Expand();
  // The event still fires on an empty set, with a list of size 0.
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(reader.SegSource().empty());
}

TEST_F(SegExpandTest, ListingRecordsKeepBlanksAndLoseTrailingSpaces) {
  std::vector<uint8_t> set;
  AppendSetHeader(set, 1);
  // Records of 8 bytes: a name with trailing blanks, an all-blank record, a full record with no
  // terminator, and a short last record.
  AppendScanBlock(set, "C:\\lst\\", 8,
                  DirectoryArchive(std::string("a.txt   ") + "        " + "bbbb.txt" + "c"), 7);
  AppendArcBlock(set, 0, StoredArchive({{"a.txt", "A"}, {"bbbb.txt", "B"}, {"c", "C"}, {"d", "D"}}));
  WriteSegments("C:\\dist", "disk", set, 100000);
  reader.OnSegBeforeExpand = [](TSegArcList& list) {
    // Before expansion the blank record survives as an empty name and trailing blanks are trimmed.
    EXPECT_EQ(list[0]->Files, (StringList{"a.txt", "", "bbbb.txt", "c"}));
    EXPECT_EQ(list[0]->Kind, 7);
  };
  reader.Expand();
  // After expansion the empty name is gone and the others carry the template folder.
  EXPECT_EQ(reader.SegArcList[0]->Files, (StringList{"C:\\lst\\a.txt", "C:\\lst\\bbbb.txt", "C:\\lst\\c"}));
  // "d" is in the archive but not in the listing, so it is not written.
  EXPECT_FALSE(FileExists("C:\\lst\\d"));
}

TEST_F(SegExpandTest, DirectoryArchiveCannotWriteOutsideTheTemporaryFolder) {
  std::vector<uint8_t> set;
  AppendSetHeader(set, 1);
  // The listing is named to climb out of SegTmpDir; a second entry lands at the drive root.
  std::vector<uint8_t> directory = StoredArchive({{"..\\..\\evil.lst", "x.txt"}, {"\\rooted.txt", "junk"}});
  AppendScanBlock(set, "C:\\out\\", 16, directory);
  AppendArcBlock(set, 0, StoredArchive({{"x.txt", "X"}}));
  WriteSegments("C:\\dist", "disk", set, 100000);
  reader.Expand();
  // The regular archive still expands, and neither directory entry reaches the drive root.
  EXPECT_EQ(ReadFile("C:\\out\\x.txt"), "X");
  EXPECT_FALSE(FileExists("C:\\evil.lst"));
  EXPECT_FALSE(FileExists("C:\\rooted.txt"));
  ExpectNoTempFiles();
}

TEST_F(SegExpandTest, OwnersCompressEventsAreSuspendedWhileDirectoriesAreRead) {
  auto set = SetStream(kThreeArchives);
  WriteSegments("C:\\dist", "disk", set, 100000);
  std::vector<std::string> paths;
  int progress = 0;
  reader.OnCheckFile = [&](std::string& path, TCProcessMode) { paths.push_back(path); };
  // Owner handlers are installed to see whether the reader's own directory reading calls them.
  reader.OnShowProgress = [&](int32_t&) { ++progress; };
  reader.OnSegBeforeExpand = [&](TSegArcList&) {
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(progress, 0);
  };
  reader.Expand();
  // The five files of the three archives, and only those, reach the owner's OnCheckFile.
  EXPECT_EQ(paths.size(), 5u);
  EXPECT_GT(progress, 0);
  // No path checked lies in a "segdir" folder, so the directory listings never pass through the
  // owner's handler.
  for (const auto& p : paths) EXPECT_EQ(p.find("segdir"), std::string::npos);
}

TEST_F(SegExpandTest, OwnersEventsComeBackWhenADirectoryBlockFails) {
  std::vector<uint8_t> set;
  AppendSetHeader(set, 1);
  AppendScanBlock(set, "C:\\x\\", 13, StoredArchive({}));  // no listing file in it
  WriteSegments("C:\\dist", "disk", set, 1500);
  int checked = 0;
  reader.OnCheckFile = [&](std::string&, TCProcessMode) { ++checked; };
  // The directory block holds an empty stored archive, so no listing file is found and the read
  // fails.
  EXPECT_EQ(ErrorOf([&] { reader.Expand(); }), segmsg::kNoListingFile);
  ASSERT_TRUE(reader.OnCheckFile);
  std::string path = "C:\\y";
  // Calling the restored handler directly shows it is the owner's again: it counts the call and
  // leaves the path unchanged.
  reader.OnCheckFile(path, TCProcessMode{});
  EXPECT_EQ(checked, 1);
  EXPECT_EQ(path, "C:\\y");
  ExpectNoTempFiles();
}

TEST_F(SegExpandTest, AbortRequestedFromAnEventStopsAfterIt) {
  auto set = SetStream(kThreeArchives);
  WriteSegments("C:\\dist", "disk", set, 1500);
  // Abort is asked for after the first archive is finished.
  reader.OnSegAfterArchive = [&](const TSegArcHeader&, const std::string&) { reader.Abort(); };
  EXPECT_EQ(ErrorOf([&] { reader.Expand(); }), "(TSegCompress) Operation aborted by user");
  EXPECT_TRUE(FileExists("C:\\src\\app\\app.exe"));
  EXPECT_FALSE(FileExists("C:\\src\\data\\catalog.dat"));
  ExpectNoTempFiles();
  // The flag is cleared by the next run.
  reader.OnSegAfterArchive = nullptr;
  // The same reader expands the whole set on a later run, so the abort flag does not outlive the
  // run that saw it.
  reader.Expand();
  ExpectThreeArchivesWritten();
}

TEST_F(SegExpandTest, DamagedSetsFailWithTheirMessageAndLeaveNoTemporaryFile) {
  auto good = SetStream(kThreeArchives);
  auto with = [&](size_t offset, uint8_t value) {
    auto copy = good;
    copy[offset] = value;
    return copy;
  };
  const size_t first_scan = kSetHeaderSize;
  std::vector<uint8_t> first_arc;
  {
    // Offset of the first archive block: after all directory blocks.
    size_t at = kSetHeaderSize;
    for (int i = 0; i < 3; ++i) {
      ScanHeader s = ScanHeader::Decode(good.data() + at);
      // Each scan block is a header, the template text and the directory data; skipping three
      // lands on the first archive block.
      at += kScanHeaderSize + s.template_length + static_cast<size_t>(s.directory_size);
    }
    first_arc.assign(good.begin() + static_cast<long>(at), good.end());
  }
  // The archive blocks run to the end of the stream, so the first one starts at the stream size
  // minus their combined length.
  const size_t arc_offset = good.size() - first_arc.size();

  std::vector<uint8_t> long_template = good;
  // The 16-bit field 6 bytes into the first scan header is set to 8192, which the reader rejects
  // with kInvalidScanLengths.
  le::Put16(long_template.data() + first_scan + 6, 8192);
  std::vector<uint8_t> zero_record = good;
  // The 32-bit field 9 bytes into the scan header is rejected both at 0 and at 8192.
  le::Put32(zero_record.data() + first_scan + 9, 0);
  std::vector<uint8_t> huge_record = good;
  le::Put32(huge_record.data() + first_scan + 9, 8192);
  std::vector<uint8_t> no_listing;
  AppendSetHeader(no_listing, 1);
  AppendScanBlock(no_listing, "C:\\x\\", 13, StoredArchive({}));

  struct Case {
    const char* what;
    std::vector<uint8_t> set;
    std::string message;
  };
  std::vector<Case> cases = {
      {"set header id", with(0, 'X'), "(TSegCompress) Invalid Segment Header ID"},
      {"scan header id", with(first_scan, 'X'), "(TSegCompress) Invalid Scan ID Header"},
      {"archive header id", with(arc_offset + 1, 'X'), "(TSegCompress) Invalid Archive ID Header"},
      {"template too long", long_template, segmsg::kInvalidScanLengths},
      {"record length 0", zero_record, segmsg::kInvalidScanLengths},
      {"record length 8192", huge_record, segmsg::kInvalidScanLengths},
      {"directory without a file", no_listing, segmsg::kNoListingFile},
      {"set cut short", std::vector<uint8_t>(good.begin(), good.end() - 10),
       "(TSegCompress) Operation aborted by user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Host("C:\\dist"));
    ForceDirectories("C:\\dist");
    WriteSegments("C:\\dist", "disk", c.set, 1500);
    EXPECT_EQ(ErrorOf([&] { reader.Expand(); }), c.message);
    // Whatever the failure, the temporary folder must be left empty.
    ExpectNoTempFiles();
  }
}

TEST_F(SegExpandTest, BadSegmentFilesAreNotOfferedForCorrection) {
  struct Case {
    const char* what;
    std::string content;
  };
  // A file too short for a segment header and a file of another format both fail at opening.
  for (const Case& c : std::vector<Case>{{"short", "SSeg"}, {"foreign", "PK\x03\x04 not a segment"}}) {
    SCOPED_TRACE(c.what);
    WriteFile("C:\\dist\\disk.001", c.content);
    EXPECT_EQ(ErrorOf([&] { reader.Expand(); }), "(TSegCompress) Stream open failed");
    // Neither kind of bad file leads to a retry or wrong-disk prompt.
    EXPECT_TRUE(prompts.shown.empty());
  }
}

TEST_F(SegExpandTest, SegmentNumberIsComparedAsSixteenBits) {
  auto set = SetStream(kThreeArchives);
  WriteSegment("C:\\dist\\disk.001", 1, set.data(), set.size());
  // 65537 in a wider field would still be segment 1 in sixteen bits; 257 is not.
  std::string bytes = ReadFile("C:\\dist\\disk.001");
  // Setting both bytes to 1 gives 0x0101 = 257, whatever the byte order.
  bytes[6] = 1;
  bytes[7] = 1;
  WriteFile("C:\\dist\\disk.001", bytes);
  // Cancel answers the wrong-disk prompt that the mismatched number raises.
  prompts.answers = {PromptAnswer::Cancel};
  EXPECT_EQ(ErrorOf([&] { reader.Expand(); }), "(TSegCompress) Operation aborted by user");
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_TRUE(prompts.shown[0].text.starts_with("Incorrect segmented mounted!"));
}

}  // namespace
}  // namespace tavora::test
