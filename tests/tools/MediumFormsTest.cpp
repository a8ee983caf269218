// Media as people hold them: a folder per disk, a floppy image per disk, a CD image, a zip of
// it all; read without mounting or unpacking. The sample installs from each byte for byte, and
// a damaged medium is named with its fault by tavora, its JSON and the setup's expansion stage.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/Expansion.h"
#include "platform/Environment.h"
#include "platform/Sha256.h"
#include "support/RecordingPrompts.h"
#include "support/TempRoot.h"
#include "support/ToolRunner.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;

namespace tavora::test {
namespace {

bool HaveImageTools() {
  for (const char* tool : {"/usr/sbin/mkfs.fat", "/usr/bin/mcopy", "/usr/bin/xorriso", "/usr/bin/bsdtar"})
    if (!fs::exists(tool)) return false;
  return true;
}

class UnseenProgress : public ExpandProgressView {
 public:
  void SetProgressBar1Max(int) override {}
  void SetProgressBar1Position(int) override {}
  void ProcessMessages() override {}
};

class MediumFormsTest : public TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    if (!HaveImageTools())
      GTEST_SKIP() << "mkfs.fat, mcopy (dosfstools, mtools), xorriso and bsdtar are needed";
    pkg_ = Root() / "sample";
    fs::create_directories(pkg_);
    for (const auto& entry : fs::directory_iterator(fs::path(TAVORA_SOURCE_DIR) / "examples" / "sample"))
      if (entry.is_regular_file() && entry.path().extension() != ".py")
        fs::copy_file(entry.path(), pkg_ / entry.path().filename());
    // A catalog that does not compress, so that the medium spans several disks.
    const std::vector<uint8_t> catalog = RandomBytes(100000, 7);
    std::ofstream(pkg_ / "catalog.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(catalog.data()), static_cast<std::streamsize>(catalog.size()));
    std::ofstream(Root() / "setup.exe") << "MZ setup";
    dist_ = Root() / "dist";
    Tool({"pack", pkg_.string(), dist_.string(), "--segment-size", "40000", "--setup",
          (Root() / "setup.exe").string()});
    for (const auto& entry : fs::directory_iterator(dist_))
      if (entry.path().filename().string().starts_with("disk.0")) ++disks_;
    ASSERT_GE(disks_, 3);
  }

  ToolResult Tool(const std::vector<std::string>& args, const fs::path& root = {}) {
    ToolResult r = RunToolOn(root.empty() ? Root() / "env" : root, args, RunOptions{{}, {}, 120});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r;
  }
  ToolResult Failing(const std::vector<std::string>& args) {
    return RunToolOn(Root() / "env", args, RunOptions{{}, {}, 120});
  }
  void Run(const std::string& program, const std::vector<std::string>& args, const fs::path& in = {}) {
    const ToolResult r = RunProgram(program, args, RunOptions{{}, in, 60});
    ASSERT_EQ(r.exit_code, 0) << program << ": " << r.err;
  }

  std::string Segment(int n) const {
    char name[16];
    std::snprintf(name, sizeof name, "disk.%03d", n);
    return name;
  }
  // The files of disk n as a packager puts them on floppies: the configuration, setup.exe and
  // disk.sha256 with the first segment.
  std::vector<fs::path> FilesOfDisk(int n) const {
    std::vector<fs::path> files{dist_ / Segment(n)};
    if (n == 1)
      for (const char* name : {"setup.exe", "install.cfg", "finstall.cfg", "disk.sha256"})
        files.push_back(dist_ / name);
    return files;
  }
  fs::path FloppyOf(int n, const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path image = folder / ("disk" + std::to_string(n) + ".img");
    Run("/usr/sbin/mkfs.fat", {"-C", image.string(), "1440"});
    for (const fs::path& file : FilesOfDisk(n))
      Run("/usr/bin/mcopy", {"-i", image.string(), file.string(), "::/"});
    return image;
  }
  // disk1/, Disk 2/, DISK3/, ...: the set copied from floppies by hand.
  static std::string DiskFolder(int n) {
    return n == 2 ? "Disk 2" : n == 3 ? "DISK3" : "disk" + std::to_string(n);
  }
  fs::path FolderOfDiskFolders() {
    const fs::path folder = Root() / "copied";
    for (int n = 1; n <= disks_; ++n) {
      const std::string name = DiskFolder(n);
      fs::create_directories(folder / name);
      for (const fs::path& file : FilesOfDisk(n)) fs::copy_file(file, folder / name / file.filename());
    }
    return folder;
  }

  // Installs in a fresh environment and compares every file with the package's.
  void InstallsByteForByte(const std::vector<std::string>& medium, const std::string& form) {
    SCOPED_TRACE(form);
    const fs::path root = Root() / ("env-" + std::to_string(++runs_));
    std::vector<std::string> test = {"test", "--batch"};
    test.insert(test.end(), medium.begin(), medium.end());
    EXPECT_THAT(Tool(test, root).out, HasSubstr("SHA-256 checked"));
    std::vector<std::string> install = {"install", "--batch", "--accept-license", "--json"};
    install.insert(install.end(), medium.begin(), medium.end());
    const json result = json::parse(Tool(install, root).out);
    EXPECT_EQ(result["exit"], 0);
    const fs::path installed = root / "drive_c" / "Program Files" / "Orrery";
    const std::pair<fs::path, const char*> files[] = {
        {installed / "orrery.exe", "orrery.exe"},
        {installed / "readme.txt", "readme.txt"},
        {installed / "Data" / "catalog.dat", "catalog.dat"},
        {installed / "Data" / "Charts" / "northsky.txt", "northsky.txt"}};
    for (const auto& [path, name] : files)
      EXPECT_TRUE(ReadHostFile(path) == ReadHostFile(pkg_ / name)) << name;
    EXPECT_EQ(ReadHostFile(root / "drive_c" / "Program Files" / "Orrery" / "setup.exe"), "MZ setup");
  }

  // The setup's expansion stage on a medium folder, answering Cancel to every dialog: the
  // prompts it showed, and why it failed.
  std::vector<RecordingPrompts::Shown> Expand(const fs::path& medium, std::string& reason) {
    RecordingPrompts prompts;
    UnseenProgress progress;
    const std::string source = Environment::Current().WinPathOfHost(medium) + "\\";
    DistributionExpansion stage(
        {source, "C:\\work\\", "C:\\work-seg\\"}, [](const std::string&) { return size_t{0}; }, progress,
        prompts, [&](const std::string& why) { reason = why; });
    EXPECT_FALSE(stage.ExpandDistribution());
    fs::remove_all(Host("C:\\work"));
    return prompts.shown;
  }

  fs::path pkg_, dist_;
  int disks_ = 0;
  int runs_ = 0;
};

TEST_F(MediumFormsTest, SampleInstallsFromEveryFormByteForByte) {
  const fs::path floppies = Root() / "floppies";
  std::vector<std::string> images;
  for (int n = disks_; n >= 1; --n) images.push_back(FloppyOf(n, floppies).string());  // any order

  const fs::path iso = Root() / "orrery.iso";
  const fs::path copied = FolderOfDiskFolders();
  Run("/usr/bin/xorriso", {"-as", "mkisofs", "-quiet", "-J", "-R", "-o", iso.string(), copied.string()});
  const fs::path zip = Root() / "orrery.zip";
  Run("/usr/bin/bsdtar", {"--format", "zip", "-cf", zip.string(), "-C", copied.string(), "."});
  const fs::path zipped_floppies = Root() / "floppies.zip";
  Run("/usr/bin/bsdtar", {"--format", "zip", "-cf", zipped_floppies.string(), "-C", floppies.string(), "."});

  InstallsByteForByte(images, "floppy images given one by one");
  InstallsByteForByte({floppies.string()}, "a folder of floppy images");
  InstallsByteForByte({copied.string()}, "a folder of disk folders");
  std::vector<std::string> folders;
  for (int n = disks_; n >= 1; --n) folders.push_back((copied / DiskFolder(n)).string());
  InstallsByteForByte(folders, "disk folders given one by one");
  InstallsByteForByte({iso.string()}, "an ISO image with Joliet and Rock Ridge names");
  InstallsByteForByte({zip.string()}, "a zip file");
  InstallsByteForByte({zipped_floppies.string()}, "a zip of floppy images");
}

// pack --floppy-images: one FAT image per disk that mtools reads as its own, and that installs.
TEST_F(MediumFormsTest, PackWritesFloppyImagesThatMtoolsAndWeRead) {
  const fs::path images = Root() / "images";
  Tool({"pack", pkg_.string(), images.string(), "--segment-size", "40000", "--setup",
        (Root() / "setup.exe").string(), "--floppy-images"});
  std::vector<std::string> segment_sums;
  for (int n = 1; n <= disks_; ++n) {
    SCOPED_TRACE(n);
    const fs::path image = images / ("disk" + std::to_string(n) + ".img");
    const ToolResult listing = RunProgram("/usr/bin/mdir", {"-i", image.string(), "-b", "::/"});
    EXPECT_EQ(listing.exit_code, 0) << listing.err;
    EXPECT_THAT(listing.out, HasSubstr(Segment(n)));
    // What mcopy reads out is the segment that disk.sha256 (on the first image) lists.
    const fs::path copied = Root() / ("from-mcopy-" + std::to_string(n));
    Run("/usr/bin/mcopy", {"-n", "-i", image.string(), "::/" + Segment(n), copied.string()});
    const std::string bytes = ReadHostFile(copied);
    Sha256 sum;
    sum.Update(bytes.data(), bytes.size());
    segment_sums.push_back(sum.HexDigest() + "  " + Segment(n));
    if (n == 1) {
      EXPECT_THAT(listing.out, HasSubstr("disk.sha256"));
      Run("/usr/bin/mcopy", {"-n", "-i", image.string(), "::/disk.sha256", (Root() / "sums").string()});
    }
  }
  for (const std::string& line : segment_sums) EXPECT_THAT(ReadHostFile(Root() / "sums"), HasSubstr(line));
  InstallsByteForByte({images.string()}, "the images pack wrote");
}

// A medium packed without setup.exe installs with the setup program built with tavora as its
// uninstaller, and says so; without one beside tavora it names where it looked.
TEST_F(MediumFormsTest, AMediumWithoutSetupInstallsWithTavorasSetup) {
  const fs::path bare = Root() / "bare";
  Tool({"pack", pkg_.string(), bare.string(), "--segment-size", "40000", "--no-setup"});
  const fs::path setup = (fs::path(TAVORA_TOOL).parent_path() / ".." / "setup" / "setup").lexically_normal();
  const ToolResult r = Failing({"install", "--batch", "--accept-license", "--json", bare.string()});
  const json result = json::parse(r.out);
  if (!fs::exists(setup)) {
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(result["error"].get<std::string>(), HasSubstr("has no setup.exe"));
    return;
  }
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("The medium has no setup.exe: the uninstaller installed is "));
  EXPECT_THAT(result["notes"][0].get<std::string>(), HasSubstr("has no setup.exe"));
  EXPECT_EQ(ReadHostFile(Root() / "env" / "drive_c" / "Program Files" / "Orrery" / "setup.exe"),
            ReadHostFile(setup));
}

// One clear message naming the volume and its fault, from tavora test and install (and its
// JSON) and from the setup's expansion stage, and never a prompt for a disk past the set.
TEST_F(MediumFormsTest, DamagedMediaAreNamedWithTheirFault) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& medium)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"a middle segment cut short", [](const fs::path& m) { fs::resize_file(m / "disk.002", 8000); },
       "disk.002 is 8,000 bytes, shorter than its archive says"},
      {"the last segment cut short", [&](const fs::path& m) { fs::resize_file(m / Segment(disks_), 300); },
       "is 300 bytes, shorter than its archive says"},
      {"a folder in place of a segment",
       [](const fs::path& m) {
         fs::remove(m / "disk.002");
         fs::create_directory(m / "disk.002");
       },
       "is a folder, not a segment file"},
      {"two segments swapped",
       [](const fs::path& m) {
         fs::rename(m / "disk.002", m / "x");
         fs::rename(m / "disk.003", m / "disk.002");
         fs::rename(m / "x", m / "disk.003");
       },
       "holds segment 3, not 2: the disks are swapped or renamed"},
      {"a file that is no segment",
       [](const fs::path& m) { std::ofstream(m / "disk.002") << "not a segment"; },
       "disk.002: not a segment of a volume set ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path medium = Root() / "damaged";
    fs::remove_all(medium);
    fs::copy(dist_, medium);
    fs::remove(medium / "disk.sha256");  // no list to compare with: the set's own data tells
    c.damage(medium);

    const ToolResult test = Failing({"test", "--batch", medium.string()});
    EXPECT_EQ(test.exit_code, 1);
    EXPECT_THAT(test.err, HasSubstr(c.message));
    const ToolResult install = Failing({"install", "--batch", "--accept-license", "--json", medium.string()});
    EXPECT_EQ(install.exit_code, 1);
    EXPECT_THAT(json::parse(install.out)["error"].get<std::string>(), HasSubstr(c.message));
    EXPECT_THAT(install.err, Not(HasSubstr("Operation aborted by user")));
    EXPECT_THAT(install.err, Not(HasSubstr("Please Insert Disk #" + std::to_string(disks_ + 1))));
    EXPECT_FALSE(fs::exists(Root() / "env" / "drive_c" / "Program Files" / "Orrery"));

    std::string reason;
    for (const RecordingPrompts::Shown& shown : Expand(medium, reason))
      EXPECT_THAT(shown.text, Not(HasSubstr("Disk #" + std::to_string(disks_ + 1)))) << shown.id;
    EXPECT_THAT(reason, HasSubstr(c.message));
  }
}

// The setup's missing-disk dialog lets the user point at the folder or image that holds the next
// disks; a pick that is no medium is said in the next dialog.
TEST_F(MediumFormsTest, TheMissingDiskDialogTakesAFolderOrAnImage) {
  const fs::path first = Root() / "first", rest = Root() / "rest";
  fs::create_directories(first);
  for (const fs::path& file : FilesOfDisk(1)) fs::copy_file(file, first / file.filename());
  for (int n = 2; n <= disks_; ++n) FloppyOf(n, rest);
  std::ofstream(Root() / "notes.txt") << "no disk";

  RecordingPrompts prompts;
  UnseenProgress progress;
  DistributionExpansion stage(
      {Environment::Current().WinPathOfHost(first) + "\\", "C:\\work\\", "C:\\work-seg\\"},
      [](const std::string&) { return size_t{0}; }, progress, prompts);
  std::vector<std::string> asked;
  stage.AskForVolume = [&](const std::string& message, std::string& picked) {
    asked.push_back(message);
    picked = Environment::Current().WinPathOfHost(asked.size() == 1 ? Root() / "notes.txt" : rest);
    return true;
  };
  EXPECT_TRUE(stage.ExpandDistribution());
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_THAT(asked[0], HasSubstr("Unable to locate \"disk.002\""));
  EXPECT_THAT(asked[1], HasSubstr("notes.txt: not a segment file, a floppy image"));
  EXPECT_EQ(ReadHostFile(Host("C:\\work\\catalog.dat")), ReadHostFile(pkg_ / "catalog.dat"));
}

// setup started from a folder of floppy images finds them as tavora does: the configuration and
// setup.exe come from the first image, every segment from its own.
TEST_F(MediumFormsTest, SetupStartedFromAFolderOfImagesFindsThem) {
  const fs::path floppies = Root() / "floppies";
  for (int n = disks_; n >= 1; --n) FloppyOf(n, floppies);
  RecordingPrompts prompts;
  UnseenProgress progress;
  size_t loads = 0;
  std::vector<std::string> loaded_from;
  DistributionExpansion stage(
      {Environment::Current().WinPathOfHost(floppies) + "\\", "C:\\work\\", "C:\\work-seg\\"},
      [&](const std::string& dir) {
        loaded_from.push_back(dir);
        return ++loads;
      },
      progress, prompts);
  EXPECT_TRUE(stage.ExpandDistribution());
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_EQ(loaded_from, (std::vector<std::string>{"C:\\work\\", "C:\\work\\"}));
  EXPECT_EQ(ReadHostFile(Host("C:\\work\\setup.exe")), "MZ setup");
  EXPECT_EQ(ReadHostFile(Host("C:\\work\\install.cfg")), ReadHostFile(dist_ / "install.cfg"));
  EXPECT_TRUE(ReadHostFile(Host("C:\\work\\catalog.dat")) == ReadHostFile(pkg_ / "catalog.dat"));
}

// The same faults on disk images: a hostile FAT image and a segment cut short inside an image
// name the image.
TEST_F(MediumFormsTest, DamagedImagesNameTheImage) {
  const fs::path floppies = Root() / "floppies";
  for (int n = 1; n <= disks_; ++n) FloppyOf(n, floppies);
  {
    // The FAT of disk2.img loops: every cluster of the first FAT points to cluster 2.
    std::fstream image(floppies / "disk2.img", std::ios::in | std::ios::out | std::ios::binary);
    image.seekp(512 + 3);
    for (int i = 0; i < 200; ++i) image.put('\x02').put('\x20').put('\x00');
  }
  std::vector<std::string> install_args = {"install", "--batch", "--accept-license", "--json"};
  for (int n = 1; n <= disks_; ++n)
    install_args.push_back((floppies / ("disk" + std::to_string(n) + ".img")).string());
  const ToolResult install = Failing(install_args);
  EXPECT_EQ(install.exit_code, 1);
  EXPECT_THAT(json::parse(install.out)["error"].get<std::string>(), HasSubstr("disk2.img: "));
  const ToolResult test = Failing({"test", "--batch", floppies.string()});
  EXPECT_EQ(test.exit_code, 1);
  EXPECT_THAT(test.err, HasSubstr("disk2.img: "));
}

}  // namespace
}  // namespace tavora::test
