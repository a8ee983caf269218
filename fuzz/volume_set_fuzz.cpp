// Arbitrary bytes as a volume set: the first two bytes choose the segment size, the rest is the
// set stream, cut into segment files under a throw-away root and expanded the way the setup
// does it (every file into one folder by its name). Every run must end in success or an
// exception, leave no temporary file and write nothing outside its target folder.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "ScratchRoot.h"
#include "archive/SegCompEZ.h"
#include "archive/SegmentFormat.h"
#include "platform/Files.h"
#include "platform/WinPath.h"

namespace fs = std::filesystem;
using namespace tavora;
using namespace tavora::fuzz;

const char* const tavora::fuzz::kHarnessName = "volume_set_fuzz";

namespace {

constexpr int32_t kMaxExpanded = 1 << 20;  // the decoders run to the stated size: keep runs short
constexpr size_t kMaxSegments = 64;

// Answers every question with Cancel, as an unattended run does.
class CancelAll : public Prompts {
 public:
  void Message(std::string_view, const std::string&) override {}
  PromptAnswer AskYesNoAll(std::string_view, const std::string&) override { return PromptAnswer::No; }
  bool ErrorOkCancel(std::string_view, const std::string&) override { return false; }
  bool Input(std::string_view, const std::string&, const std::string&, std::string&) override {
    return false;
  }
};

// A small disk, so that no entry claims more than kMaxExpanded bytes of output.
class SmallDiskReader : public TSegCompEZ {
 public:
  using TSegCompEZ::TSegCompEZ;
  double DriveFreeBytes(int) override { return kMaxExpanded; }
};

bool OnlyInside(const fs::path& drive, const std::vector<std::string>& allowed) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(drive, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string rel = fs::relative(it->path(), drive).generic_string();
    bool ok = false;
    for (const std::string& a : allowed) ok = ok || rel == a || rel.starts_with(a + "/");
    if (!ok && rel != "WINDOWS" && !rel.starts_with("WINDOWS/")) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path drive = ScratchRoot() / "drive_c";
  RemoveTree(drive / "dist");
  RemoveTree(drive / "target");
  RemoveTree(drive / "tmp");
  ForceDirectories("C:\\dist");
  ForceDirectories("C:\\target");

  size_t payload = size >= 2 ? 1 + (data[0] | (data[1] << 8)) : 1;
  const uint8_t* set = size >= 2 ? data + 2 : data;
  const size_t set_size = size >= 2 ? size - 2 : size;
  payload = std::max(payload, set_size / kMaxSegments + 1);
  uint16_t number = 0;
  size_t at = 0;
  do {
    ++number;
    const size_t part = std::min(payload, set_size - at);
    TFileStream out(SegmentPath("C:\\dist", "disk", "", number), fmCreate);
    uint8_t id[kSegmentIdSize];
    SegmentId{number}.Encode(id);
    out.WriteBuffer(id, kSegmentIdSize);
    out.WriteBuffer(set + at, static_cast<int32_t>(part));
    at += part;
  } while (at < set_size);

  CancelAll prompts;
  SmallDiskReader reader(prompts);
  reader.SegPopUp = false;
  reader.CheckSpaceBeforeExpand = true;
  reader.SetSegBaseName("disk");
  reader.SetSegDir("C:\\dist");
  reader.SetSegTmpDir("C:\\tmp\\seg");
  reader.OnCheckFile = [](std::string& path, TCProcessMode) {
    const std::string name = winpath::NamePart(path);
    path = name.empty() ? std::string() : "C:\\target\\" + name;
  };
  try {
    reader.Expand();
  } catch (const std::exception&) {
    // Every failure is an exception with a message; what matters is what follows.
  }
  std::error_code ec;
  Check(fs::is_empty(drive / "tmp" / "seg", ec) || ec, "a temporary file was left in SegTmpDir");
  Check(OnlyInside(drive, {"dist", "target", "tmp"}), "a file was written outside the target folder");
  return 0;
}
