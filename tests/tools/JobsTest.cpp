// tavora install and extract with one worker and with several: the same medium gives the same
// installed files, uninstall log, manifest, problems and errors, whatever the number of jobs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "../archive/SegFixtures.h"
#include "support/TempRoot.h"
#include "support/ToolRunner.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace tavora::test {
namespace {

constexpr const char* kInstallCfg =
    "[Setup Screen]\r\nText Line 1=Jobs Atlas 1.0\r\nMain Directory=Jobs Atlas\r\nUnder Program Files=1\r\n";

// Eight archives, one per folder, of up to 60 files each; "shared.txt" is in the second and the
// sixth (the sixth's must win), and every content is its own, so that a file written by the
// wrong archive shows.
std::vector<ArchiveLayout> Layout() {
  std::vector<ArchiveLayout> set;
  for (int a = 0; a < 8; ++a) {
    ArchiveLayout arc{"C:\\src\\d" + std::to_string(a) + "\\*.*", {}};
    const int files = a == 0 ? 60 : 10 + 5 * a;
    for (int f = 0; f < files; ++f)
      arc.Files.push_back({"a" + std::to_string(a) + "f" + std::to_string(f) + ".txt",
                           "archive " + std::to_string(a) + " file " + std::to_string(f) + "\r\n" +
                               std::string(static_cast<size_t>(40 * f), static_cast<char>('a' + a))});
    if (a == 1 || a == 5) arc.Files.push_back({"shared.txt", "shared from archive " + std::to_string(a)});
    set.push_back(std::move(arc));
  }
  return set;
}

// The lines of finstall.cfg: every file into the folder of its archive, "shared.txt" twice into
// one folder (the second copy waits for the first), and a file the medium does not hold (a
// problem, listed in order).
std::string FileLines(const std::vector<ArchiveLayout>& set) {
  std::string lines;
  for (size_t a = 0; a < set.size(); ++a)
    for (const auto& [name, content] : set[a].Files)
      if (name != "shared.txt")
        lines += "Installation Directory\td" + std::to_string(a) + "\t" + name + "\r\n";
  lines += "Installation Directory\tcommon\tshared.txt\r\n";
  lines += "Installation Directory\tcommon\tmissing.txt\r\n";
  lines += "Installation Directory\tcommon\tshared.txt\r\n";
  lines += "Installation Directory\td3\tshared.txt\r\n";
  return lines;
}

// A stored file whose bytes are changed in the set: its checksum no longer matches.
void Damage(std::vector<uint8_t>& set, const std::string& content) {
  const auto at = std::search(set.begin(), set.end(), content.begin(), content.end());
  ASSERT_NE(at, set.end()) << content;
  *at = static_cast<uint8_t>(*at ^ 0x20);
}

class JobsTest : public TempRootTest {
 protected:
  // The medium in C:\media\NAME: segments of the set, setup.exe and the two configuration files.
  fs::path WriteMedium(const std::string& name, const std::vector<uint8_t>& set,
                       const std::vector<ArchiveLayout>& layout) {
    const std::string folder = "C:\\media\\" + name;
    ForceDirectories(folder);
    WriteSegments(folder, "disk", set, 4000);
    WriteFile(folder + "\\setup.exe", "MZ setup");
    WriteFile(folder + "\\install.cfg", kInstallCfg);
    WriteFile(folder + "\\finstall.cfg", FileLines(layout));
    return Host(folder);
  }

  // Each run in a fresh root at one place, which then moves to jN: what the run says names the
  // same folders whatever the jobs.
  ToolResult Install(const fs::path& medium, int jobs) {
    const ToolResult result = RunToolOn(Root() / "run", {"install", medium.string(), "--batch", "--quiet",
                                                         "--no-launch-apps", "-j", std::to_string(jobs)});
    MoveTo(Root() / "run", Root() / ("j" + std::to_string(jobs)));
    return result;
  }

  ToolResult Extract(const fs::path& medium, int jobs, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{
        "extract", medium.string(), (Root() / "run" / "out").string(), "--batch", "-j", std::to_string(jobs)};
    args.insert(args.end(), more.begin(), more.end());
    const ToolResult result = RunToolOn(Root() / "run", args);
    MoveTo(Root() / "run" / "out", Root() / ("x" + std::to_string(jobs)));
    fs::remove_all(Root() / "run");
    return result;
  }

  static void MoveTo(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    if (fs::exists(from)) fs::rename(from, to);
  }
};

// The work folder of a run is named after its process and time: "tavora_PID-TIME" goes.
std::string WithoutWorkFolder(std::string text) {
  for (size_t at = 0; (at = text.find("tavora_", at)) != std::string::npos;) {
    const size_t end = text.find('\\', at);
    text.erase(at, end == std::string::npos ? std::string::npos : end - at);
    ++at;
  }
  return text;
}

// Every file under folder with its content; install.log without the time of each line and
// install.manifest without the copy times (each a whole second of its own run); the work folder
// of each run goes too.
std::map<std::string, std::string> Tree(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  for (const std::string& name : HostFilesUnder(folder)) {
    std::string content = ReadHostFile(folder / name);
    if (name.ends_with("install.log") || name.ends_with("install.manifest")) {
      std::istringstream lines(content);
      std::string kept;
      for (std::string line; std::getline(lines, line);) {
        if (name.ends_with("install.log")) {
          line = WithoutWorkFolder(line.substr(line.find('\t') + 1));
        } else if (std::count(line.begin(), line.end(), '\t') == 3) {
          line = line.substr(0, line.rfind('\t'));
        }
        kept += line + "\n";
      }
      content = kept;
    }
    tree[name] = content;
  }
  return tree;
}

TEST_F(JobsTest, InstallWithTwoJobsMakesWhatOneJobMakes) {
  const std::vector<ArchiveLayout> layout = Layout();
  const fs::path medium = WriteMedium("good", SetStream(layout), layout);
  const ToolResult one = Install(medium, 1);
  const ToolResult two = Install(medium, 2);
  // Done with a problem: the file the medium lacks.
  EXPECT_EQ(one.exit_code, 3) << one.err;
  EXPECT_EQ(two.exit_code, one.exit_code) << two.err;
  EXPECT_EQ(two.out, one.out);
  EXPECT_EQ(WithoutWorkFolder(two.err), WithoutWorkFolder(one.err));
  const fs::path installed = "drive_c/Program Files/Jobs Atlas";
  const auto tree_one = Tree(Root() / "j1" / installed);
  const auto tree_two = Tree(Root() / "j2" / installed);
  // The files of the eight archives, two copies of "shared.txt", the three setup files, the log,
  // the manifest and install.log.
  EXPECT_EQ(tree_one.size(), 60u + 15 + 20 + 25 + 30 + 35 + 40 + 45 + 2 + 3 + 3);
  EXPECT_EQ(tree_two, tree_one);
  EXPECT_EQ(tree_one.at("common/shared.txt"), "shared from archive 5");
  EXPECT_EQ(tree_one.at("d3/shared.txt"), "shared from archive 5");
  EXPECT_THAT(tree_one.at("install.log"), HasSubstr("missing.txt"));
  // The registry and the rest of the root too.
  EXPECT_EQ(HostFilesUnder(Root() / "j2"), HostFilesUnder(Root() / "j1"));
}

// A damaged entry fails the run with the same words whichever archive a worker reaches first:
// the first damaged archive of the medium gives the error, even when a later one fails sooner.
TEST_F(JobsTest, TheFirstDamagedArchiveGivesTheErrorWhateverTheJobs) {
  const std::vector<ArchiveLayout> layout = Layout();
  struct Case {
    const char* name;
    std::vector<std::string> damaged;  // contents to damage
  };
  const Case cases[] = {
      {"late-in-first", {"archive 0 file 59\r\n", "archive 1 file 0\r\n"}},
      {"one", {"archive 3 file 7\r\n"}},
      {"two-later", {"archive 4 file 2\r\n", "archive 6 file 0\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> set = SetStream(layout);
    for (const std::string& content : c.damaged) Damage(set, content);
    const fs::path medium = WriteMedium(c.name, set, layout);
    const ToolResult one = Install(medium, 1);
    const ToolResult two = Install(medium, 2);
    EXPECT_EQ(one.exit_code, 1);
    EXPECT_EQ(two.exit_code, 1);
    const std::string first = c.damaged[0].substr(0, c.damaged[0].size() - 2);
    const std::string stored = "a" + first.substr(8, 1) + "f" + first.substr(first.rfind(' ') + 1) + ".txt";
    EXPECT_THAT(one.err, HasSubstr(stored));
    EXPECT_EQ(WithoutWorkFolder(two.err), WithoutWorkFolder(one.err));
    const ToolResult x1 = Extract(medium, 1);
    const ToolResult x2 = Extract(medium, 2);
    EXPECT_EQ(x1.exit_code, 1);
    EXPECT_THAT(x1.err, HasSubstr(stored));
    EXPECT_EQ(x2.exit_code, x1.exit_code);
    EXPECT_EQ(x2.err, x1.err);
  }
}

TEST_F(JobsTest, ExtractWithTwoJobsWritesWhatOneJobWrites) {
  const std::vector<ArchiveLayout> layout = Layout();
  const fs::path medium = WriteMedium("good", SetStream(layout), layout);
  for (const std::vector<std::string>& mode : {std::vector<std::string>{}, {"--templates"}}) {
    SCOPED_TRACE(mode.empty() ? "by name" : "templates");
    const ToolResult one = Extract(medium, 1, mode);
    const ToolResult two = Extract(medium, 2, mode);
    EXPECT_EQ(two.exit_code, one.exit_code) << two.err;
    EXPECT_EQ(two.out, one.out);
    EXPECT_EQ(two.err, one.err);
    const auto tree_one = Tree(Root() / "x1");
    EXPECT_EQ(Tree(Root() / "x2"), tree_one);
    if (mode.empty()) {
      // By name the second "shared.txt" is refused, and said so.
      EXPECT_EQ(one.exit_code, 1);
      EXPECT_THAT(one.err, HasSubstr("shared.txt and C:\\src\\d1\\shared.txt differ only in case"));
      EXPECT_EQ(tree_one.at("shared.txt"), "shared from archive 1");
    } else {
      EXPECT_EQ(one.exit_code, 0) << one.err;
      EXPECT_EQ(tree_one.at("src/d5/shared.txt"), "shared from archive 5");
    }
  }
}

}  // namespace
}  // namespace tavora::test
