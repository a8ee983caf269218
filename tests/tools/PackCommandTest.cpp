// tavora pack, list, test and extract, run as a packager runs them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/SampleData.h"
#include "support/TempRoot.h"
#include "support/ToolRunner.h"

namespace fs = std::filesystem;

namespace tavora::test {
namespace {

class PackCommandTest : public TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    pkg = Root() / "pkg";
    dist = Root() / "dist";
    fs::create_directories(pkg);
    Put("install.cfg",
        "[Setup Screen]\r\nText Line 1=Test Product\r\nLogo File=C:\\art\\logo.bmp\r\nBitMap=back.bmp\r\n"
        "[Desktop]\r\nTool,<InstallDir>\\tool.exe,X,,,,Tools=\r\n");
    Put("finstall.cfg",
        "Installation Directory\ttool.exe\r\n"
        "Installation Directory,Data,big.dat\r\n"
        "\r\n"
        "Installation Directory\tData\tempty.txt\r\n"
        "Windows\tSystem\tD:\\build\\out\\helper.dll\r\n"
        "Installation Directory\tLogs\t\r\n"
        "Installation Directory\tCopy\ttool.exe\r\n");
    Put("license.txt", "Use it well.\r\n");
    Put("logo.bmp", "BM logo");
    Put("back.bmp", "BM background");
    Put("tool.exe", "#!/bin/sh\necho tool\n");
    Put("empty.txt", "");
    Put("helper.dll", "MZ helper");
    std::string big;
    uint32_t x = 12345;
    for (int i = 0; i < 120000; ++i) {
      x = x * 1103515245 + 12345;
      big += static_cast<char>('a' + (x >> 16) % 7);
      if (i % 61 == 60) big += "\r\n";
    }
    Put("big.dat", big);
  }

  void Put(const std::string& name, const std::string& content) {
    std::ofstream(pkg / name, std::ios::binary) << content;
  }

  ToolResult Run(const std::vector<std::string>& args, int timeout_seconds = 0) {
    return RunToolOn(Root(), args, RunOptions{{}, {}, timeout_seconds});
  }

  std::vector<std::string> Segments() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dist))
      if (e.path().filename().string().starts_with("disk.") && e.path().filename() != "disk.sha256")
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path pkg, dist;
};

// Megabytes of text and binaries through pack (read back before the medium is written, and
// without the read-back) and extract: every byte comes back.
TEST_F(PackCommandTest, MegabytesComeBackFromTheMediumWithAndWithoutTheReadBack) {
  const auto text = SampleText(4 << 20, 21);
  const auto binary = SampleBinary(4 << 20, 22);
  Put("finstall.cfg", "Installation Directory\ttext.txt\r\nInstallation Directory\tlib.so\r\n");
  Put("text.txt", std::string(text.begin(), text.end()));
  Put("lib.so", std::string(binary.begin(), binary.end()));
  for (bool verify : {true, false}) {
    SCOPED_TRACE(verify ? "read back" : "--no-verify");
    fs::remove_all(dist);
    std::vector<std::string> args = {"pack", pkg.string(), dist.string(), "--no-setup"};
    if (!verify) args.push_back("--no-verify");
    ToolResult r = Run(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const fs::path out = Root() / (verify ? "out1" : "out2");
    r = Run({"extract", dist.string(), out.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(ReadHostFile(out / "text.txt") == ReadHostFile(pkg / "text.txt"));
    EXPECT_TRUE(ReadHostFile(out / "lib.so") == ReadHostFile(pkg / "lib.so"));
  }
}

TEST_F(PackCommandTest, PackedMediumListsTestsAndExtractsWithEveryMethod) {
  for (std::string method : {"none", "rle", "lzh", "lh5"}) {
    SCOPED_TRACE(method);
    fs::remove_all(dist);
    ToolResult r = Run(
        {"pack", pkg.string(), dist.string(), "--segment-size", "16384", "--method", method, "--no-setup"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(dist / "install.cfg"));
    EXPECT_EQ(ReadHostFile(dist / "finstall.cfg"), ReadHostFile(pkg / "finstall.cfg"));
    EXPECT_FALSE(fs::exists(dist / "setup.exe"));
    auto segments = Segments();
    ASSERT_GE(segments.size(), 2u);
    EXPECT_EQ(segments[0], "disk.001");
    for (const auto& s : segments) EXPECT_LE(fs::file_size(dist / s), 16384u) << s;

    r = Run({"list", (dist / "disk.001").string(), "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto list = nlohmann::json::parse(r.out);
    EXPECT_EQ(list["segments"], segments.size());
    std::vector<std::string> templates;
    std::map<std::string, nlohmann::json> files;
    for (auto& arc : list["archives"]) {
      templates.push_back(arc["template"]);
      for (auto& f : arc["files"]) files[f["name"]] = f;
    }
    EXPECT_EQ(templates,
              (std::vector<std::string>{"*.*", "Installation Directory\\*.*",
                                        "Installation Directory\\Data\\*.*", "Windows\\System\\*.*"}));
    EXPECT_EQ(files.size(), 7u);  // tool.exe once, the folder entry none
    EXPECT_EQ(files["big.dat"]["size"], fs::file_size(pkg / "big.dat"));
    if (method != "none") {
      EXPECT_LT(files["big.dat"]["compressed"], files["big.dat"]["size"]);
    }
    EXPECT_EQ(files["empty.txt"]["size"], 0);

    r = Run({"test", dist.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("OK: 7 files in 4 archives"), std::string::npos) << r.out;

    fs::path out = Root() / ("out-" + method);
    r = Run({"extract", dist.string(), out.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char* name :
         {"tool.exe", "big.dat", "empty.txt", "helper.dll", "license.txt", "logo.bmp", "back.bmp"})
      EXPECT_EQ(ReadHostFile(out / name), ReadHostFile(pkg / name)) << name;

    r = Run({"extract", dist.string(), (out / "tree").string(), "--templates"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadHostFile(out / "tree" / "Installation Directory" / "Data" / "big.dat"),
              ReadHostFile(pkg / "big.dat"));
    EXPECT_TRUE(fs::exists(out / "tree" / "Windows" / "System" / "helper.dll"));
    EXPECT_TRUE(fs::exists(out / "tree" / "license.txt"));
  }
  // Packing again into the same folder leaves no segment of the earlier, longer set behind.
  ASSERT_EQ(Run({"pack", pkg.string(), dist.string(), "--no-setup"}).exit_code, 0);
  EXPECT_EQ(Segments(), std::vector<std::string>{"disk.001"});
  EXPECT_EQ(Run({"test", dist.string()}).exit_code, 0);
}

TEST_F(PackCommandTest, LockedMediumNeedsItsKey) {
  ASSERT_EQ(Run({"pack", pkg.string(), dist.string(), "--key", "4711", "--no-setup"}).exit_code, 0);
  ToolResult r = Run({"list", dist.string(), "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["archives"][1]["files"][0]["locked"], true);
  r = Run({"test", dist.string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("File locked -- valid key required"), std::string::npos) << r.out;
  EXPECT_EQ(Run({"test", dist.string(), "--key", "4711"}).exit_code, 0);
  EXPECT_EQ(Run({"extract", dist.string(), (Root() / "x").string(), "--key", "4711"}).exit_code, 0);
  EXPECT_EQ(ReadHostFile(Root() / "x" / "big.dat"), ReadHostFile(pkg / "big.dat"));
}

TEST_F(PackCommandTest, PackRefusesWhatItCannotShip) {
  fs::remove(pkg / "helper.dll");
  ToolResult r = Run({"pack", pkg.string(), dist.string(), "--no-setup"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("finstall.cfg line 5"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("helper.dll"), std::string::npos) << r.err;
  Put("helper.dll", "MZ");

  fs::remove(pkg / "back.bmp");
  r = Run({"pack", pkg.string(), dist.string(), "--no-setup"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("back.bmp"), std::string::npos) << r.err;
  Put("back.bmp", "BM");

  // A name that extraction and installation would fail on is refused, with its line.
  Put("notes.", "n");
  Put("finstall.cfg", ReadHostFile(pkg / "finstall.cfg") + "Installation Directory\tnotes.\r\n");
  r = Run({"pack", pkg.string(), dist.string(), "--no-setup"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(
      r.err.find("finstall.cfg line 8 (\"Installation Directory\tnotes.\"): \"notes.\" is a name Windows"),
      std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dist / "disk.001"));
  Put("finstall.cfg",
      ReadHostFile(pkg / "finstall.cfg")
          .substr(0, ReadHostFile(pkg / "finstall.cfg").find("Installation Directory\tnotes.")));

  r = Run({"pack", pkg.string(), dist.string(), "--setup", (Root() / "nosuch").string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("setup program was not found"), std::string::npos) << r.err;

  EXPECT_EQ(Run({"pack", pkg.string(), dist.string(), "--segment-size", "1000", "--no-setup"}).exit_code, 2);
  EXPECT_EQ(Run({"pack", pkg.string(), dist.string(), "--method", "zip", "--no-setup"}).exit_code, 2);

  // The named setup program travels as setup.exe and stays runnable.
  std::ofstream(Root() / "mysetup", std::ios::binary) << "#!/bin/sh\n";
  fs::permissions(Root() / "mysetup", fs::perms::owner_all);
  r = Run({"pack", pkg.string(), dist.string(), "--setup", (Root() / "mysetup").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadHostFile(dist / "setup.exe"), "#!/bin/sh\n");
  EXPECT_TRUE((fs::status(dist / "setup.exe").permissions() & fs::perms::owner_exec) != fs::perms::none);
}

TEST_F(PackCommandTest, FailedPackLeavesNoSegmentsBehind) {
  // Something cannot be written (a folder is in its way): the segments already written must go,
  // so the folder never looks like a finished medium. The files are coded straight into the
  // segments, so a failure while coding leaves segments to remove as well.
  for (const char* in_the_way : {"install.cfg", "disk.002"}) {
    SCOPED_TRACE(in_the_way);
    fs::remove_all(dist);
    fs::create_directories(dist / in_the_way);
    ToolResult r = Run({"pack", pkg.string(), dist.string(), "--segment-size", "16384", "--no-setup"});
    EXPECT_EQ(r.exit_code, 1);
    fs::remove(dist / in_the_way);
    EXPECT_TRUE(Segments().empty());
    EXPECT_FALSE(fs::exists(dist / "disk.sha256"));
  }
}

TEST_F(PackCommandTest, MissingSegmentFailsUnattendedAndIsAskedForOnATerminal) {
  ASSERT_EQ(Run({"pack", pkg.string(), dist.string(), "--segment-size", "16384", "--no-setup"}).exit_code, 0);
  fs::rename(dist / "disk.002", Root() / "disk.002");
  const std::string missing = "Unable to locate \"disk.002\" on this segment!";
  for (std::vector<std::string> args : {std::vector<std::string>{"test", dist.string(), "--batch"},
                                        std::vector<std::string>{"test", dist.string()}}) {
    ToolResult r = Run(args);  // stdin is not a terminal: never asked
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
    // Nobody was asked, so nobody aborted: the failure says what is missing.
    EXPECT_NE(r.err.find("tavora: disk.002 is missing\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("(TSegCompress)"), std::string::npos) << r.err;
  }
  // On a terminal the dialog asks; OK tries again (the disk is still missing), Cancel gives up.
  // The one run through a shell: script(1) gives tavora the terminal the test runner never does.
  const std::string tty_cmd = "printf 'o\\nc\\n' | script -qec \"'" TAVORA_TOOL "' --root '" +
                              Root().string() + "' test '" + dist.string() + "'\" /dev/null > '" +
                              (Root() / "tty.txt").string() + "' 2>&1";
  int status = std::system(tty_cmd.c_str());
  std::string tty = ReadHostFile(Root() / "tty.txt");
  EXPECT_EQ(WEXITSTATUS(status), 1) << tty;
  size_t first = tty.find(missing);
  ASSERT_NE(first, std::string::npos) << tty;
  EXPECT_NE(tty.find(missing, first + 1), std::string::npos) << tty;
  EXPECT_NE(tty.find("[o]k to try again, [c]ancel?"), std::string::npos) << tty;
  EXPECT_NE(tty.find("Operation aborted by user"), std::string::npos) << tty;
}

// The format's byte sum misses two bytes that trade places; disk.sha256 does not. Without the
// checksum file the medium still tests as it always did.
TEST_F(PackCommandTest, ChecksumFileCatchesWhatTheByteSumMisses) {
  ASSERT_EQ(Run({"pack", pkg.string(), dist.string(), "--method", "none", "--no-setup"}).exit_code, 0);
  const std::string sums = ReadHostFile(dist / "disk.sha256");
  EXPECT_NE(sums.find("  disk.001\n"), std::string::npos) << sums;
  EXPECT_NE(sums.find("  stored\\1\\tool.exe\n"), std::string::npos) << sums;
  ToolResult clean = Run({"test", dist.string()});
  ASSERT_EQ(clean.exit_code, 0) << clean.err;
  EXPECT_NE(clean.out.find("SHA-256 checked"), std::string::npos) << clean.out;

  std::string medium = ReadHostFile(dist / "disk.001");
  const size_t at = medium.find("echo tool");
  ASSERT_NE(at, std::string::npos);
  std::swap(medium[at], medium[at + 1]);  // "ceho": the same byte sum
  std::ofstream(dist / "disk.001", std::ios::binary) << medium;
  ToolResult swapped = Run({"test", dist.string()});
  EXPECT_EQ(swapped.exit_code, 1);
  EXPECT_NE(swapped.out.find("disk.001: SHA-256 differs from disk.sha256"), std::string::npos) << swapped.out;
  EXPECT_NE(swapped.out.find("tool.exe: SHA-256 differs from disk.sha256"), std::string::npos) << swapped.out;

  fs::remove(dist / "disk.sha256");
  EXPECT_EQ(Run({"test", dist.string()}).exit_code, 0);
}

TEST_F(PackCommandTest, DamagedMediumEndsInAClearError) {
  ASSERT_EQ(Run({"pack", pkg.string(), dist.string(), "--segment-size", "16384", "--no-setup"}).exit_code, 0);
  const std::string original = ReadHostFile(dist / "disk.001");
  for (size_t offset : {8u, 12u, 30u, 29u + 17u + 3u, 200u, 1000u, 5000u, 16000u}) {
    SCOPED_TRACE(offset);
    std::string damaged = original;
    damaged[offset] = static_cast<char>(damaged[offset] ^ 0x5A);
    std::ofstream(dist / "disk.001", std::ios::binary) << damaged;
    ToolResult r = Run({"test", dist.string(), "--batch"}, 120);
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << "exit " << r.exit_code << ": " << r.err;
    if (r.exit_code == 1) {
      EXPECT_FALSE(r.err.empty() && r.out.empty());
    }
  }
  std::ofstream(dist / "disk.001", std::ios::binary) << original.substr(0, 5000);
  ToolResult r = Run({"extract", dist.string(), (Root() / "x").string(), "--batch"}, 120);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.find("(TSegCompress)"), std::string::npos) << r.err;
  EXPECT_FALSE(r.err.empty());
  // The cut segment is the last one there: the message says the set runs past it.
  for (const std::string& s : Segments())
    if (s != "disk.001") fs::remove(dist / s);
  r = Run({"test", dist.string(), "--batch"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("disk.002 is missing: the set goes on past the end of disk.001"), std::string::npos)
      << r.err;

  // Something that is not a medium at all, and a segment given to the single-archive command.
  std::ofstream(dist / "disk.001", std::ios::binary) << "PK\x03\x04 a zip file, say";
  r = Run({"list", dist.string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("disk.001: not a segment of a volume set"), std::string::npos) << r.err;
  std::ofstream(dist / "disk.001", std::ios::binary) << original;
  r = Run({"archive", "list", (dist / "disk.001").string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("tavora list"), std::string::npos) << r.err;
}

// One path rule: the medium and the output folder may be Windows paths as well as host paths;
// a Windows output folder is mapped, never made as a host folder named "C:\out".
TEST_F(PackCommandTest, WindowsPathsNameTheMediumAndTheOutput) {
  ASSERT_EQ(Run({"pack", pkg.string(), dist.string(), "--segment-size", "16384", "--no-setup"}).exit_code, 0);
  fs::create_directories(Root() / "drive_c");
  fs::rename(dist, Root() / "drive_c" / "Media");
  const fs::path work = Root() / "work";
  fs::create_directories(work);
  for (const std::string& medium : {std::string("C:\\Media"), std::string("c:\\media\\disk.001")}) {
    SCOPED_TRACE(medium);
    ToolResult list = Run({"list", medium});
    EXPECT_EQ(list.exit_code, 0) << list.err;
    ToolResult test = Run({"test", medium});
    EXPECT_EQ(test.exit_code, 0) << test.err;
  }
  ToolResult extract =
      RunTool({"--root", Root().string(), "extract", "C:\\Media", "C:\\Out"}, RunOptions{{}, work, 0});
  ASSERT_EQ(extract.exit_code, 0) << extract.err;
  EXPECT_EQ(ReadHostFile(Root() / "drive_c" / "Out" / "tool.exe"), ReadHostFile(pkg / "tool.exe"));
  EXPECT_TRUE(fs::is_empty(work));  // nothing named "C:\Out" in the current folder
  ToolResult unmapped = Run({"list", "Q:\\"});
  EXPECT_EQ(unmapped.exit_code, 1);
  // A drive that is not mapped holds no medium: the one message for that.
  EXPECT_EQ(unmapped.err, "tavora: Not a distribution medium: Q:\\ (no disk.001 or image there)\n");
}

// Counts read as English: "1 file", "1 segment".
TEST_F(PackCommandTest, OneOfAThingIsSingular) {
  fs::remove_all(pkg);
  fs::create_directories(pkg);
  Put("install.cfg", "[Setup Screen]\r\nText Line 1=One\r\n");
  Put("finstall.cfg", "Installation Directory\tone.txt\r\n");
  Put("one.txt", "1");
  ToolResult pack = Run({"pack", pkg.string(), dist.string(), "--no-setup"});
  ASSERT_EQ(pack.exit_code, 0) << pack.err;
  EXPECT_NE(pack.out.find("packed 1 file (1 byte) in 1 archive into 1 segment"), std::string::npos)
      << pack.out;
  ToolResult test = Run({"test", dist.string()});
  EXPECT_NE(test.out.find("OK: 1 file in 1 archive on 1 segment, SHA-256 checked\n"), std::string::npos)
      << test.out;
}

// The sample package packs as it stands in the tree.
TEST_F(PackCommandTest, SamplePackagePacksAsItStands) {
  const fs::path sample = fs::path(TAVORA_SOURCE_DIR) / "examples" / "sample";
  ToolResult pack = Run({"pack", sample.string(), dist.string(), "--segment-size", "16384", "--no-setup"});
  ASSERT_EQ(pack.exit_code, 0) << pack.err;
  EXPECT_GE(Segments().size(), 3u);
  ToolResult test = Run({"test", dist.string(), "--batch"});
  EXPECT_EQ(test.exit_code, 0) << test.out << test.err;
}

// A finstall.cfg line with spaces for tabs: pack names the line and says what is likely wrong.
TEST_F(PackCommandTest, PackErrorHintsAtSpacesForTabs) {
  Put("finstall.cfg", "Installation Directory\ttool.exe\r\nInstallation Directory   big.dat\r\n");
  ToolResult r = Run({"pack", pkg.string(), dist.string(), "--no-setup"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("finstall.cfg line 2"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("a run of spaces where a tab was likely meant"), std::string::npos) << r.err;
}

// Files coded at once make the same medium as one after another: -j changes nothing but the
// time stamps the listings get when they are packed (the segments hold their sizes, written
// last, and their digests in disk.sha256 the same). The files lie in several target folders, so
// the coding threads go on from one archive's files to the next.
TEST_F(PackCommandTest, MediumIsTheSameWhateverTheJobs) {
  std::string list;
  for (int i = 0; i < 40; ++i) {
    // Built with += : GCC 12 warns falsely (-Wrestrict) on "literal" + std::string here.
    std::string name = "f";
    name += std::to_string(i);
    name += ".dat";
    const size_t size = i == 7 ? (1200 << 10) : static_cast<size_t>(i * i * 97);
    const auto data = i % 4 == 1 ? SampleBinary(size, i) : SampleText(size, i);
    Put(name, std::string(data.begin(), data.end()));
    list += "Installation Directory\t" +
            (i % 3 == 0 ? std::string() : "Part" + std::to_string(i % 4) + "\t") + name + "\r\n";
  }
  Put("finstall.cfg", list);
  constexpr size_t kArchives = 6;  // the setup's files, the top folder and four below it
  std::vector<std::string> names;
  std::vector<std::string> media;  // every segment's bytes, one after another
  std::vector<std::string> sums;
  for (const char* jobs : {"1", "2", "4"}) {
    SCOPED_TRACE(jobs);
    fs::remove_all(dist);
    ToolResult r =
        Run({"pack", pkg.string(), dist.string(), "--segment-size", "100000", "--no-setup", "-j", jobs});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = Run({"test", dist.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("SHA-256 checked"), std::string::npos) << r.out;
    if (names.empty()) names = Segments();
    EXPECT_EQ(Segments(), names);
    std::string medium;
    for (const std::string& name : names) medium += ReadHostFile(dist / name);
    media.push_back(medium);
    std::string stored;
    std::istringstream lines(ReadHostFile(dist / "disk.sha256"));
    for (std::string line; std::getline(lines, line);)
      if (line.find("  stored\\") != std::string::npos) stored += line + "\n";
    sums.push_back(stored);
  }
  ASSERT_GT(names.size(), 2u);
  for (size_t j = 1; j < media.size(); ++j) {
    SCOPED_TRACE(j);
    ASSERT_EQ(media[j].size(), media[0].size());
    // Each archive's listing carries the time it was packed, a four-byte DOS time stamp: the
    // media may differ in at most one such stretch per archive, and nowhere else.
    std::vector<std::pair<size_t, size_t>> stretches;  // first and last differing byte
    for (size_t i = 0; i < media[0].size(); ++i) {
      if (media[j][i] == media[0][i]) continue;
      if (!stretches.empty() && i - stretches.back().first < 4)
        stretches.back().second = i;
      else
        stretches.push_back({i, i});
    }
    EXPECT_LE(stretches.size(), kArchives);
    EXPECT_EQ(sums[j], sums[0]);
  }
}

}  // namespace
}  // namespace tavora::test
