// Arbitrary bytes as an archive: listed, each entry expanded to nowhere with and without a key,
// and the whole archive expanded onto disk under a throw-away root, with every name confined to
// one folder as the tool does. Then the bytes themselves go through the writer with every method
// and must come back unchanged.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "ScratchRoot.h"
#include "archive/ArchiveWriter.h"
#include "archive/Compress.h"
#include "archive/ConfinedPath.h"
#include "platform/Files.h"

namespace fs = std::filesystem;
using namespace tavora;
using namespace tavora::fuzz;

const char* const tavora::fuzz::kHarnessName = "archive_fuzz";

namespace {

constexpr int32_t kMaxExpanded = 1 << 20;  // the decoders run to the stated size: keep runs short
const std::string kTarget = "C:\\fuzz\\";

// Stands in for a small disk so that no entry claims more than kMaxExpanded bytes of output.
class SmallDisk : public TCompress {
 public:
  double DriveFreeBytes(int) override { return kMaxExpanded; }
};

void ListAndTest(const std::vector<uint8_t>& bytes) {
  for (int32_t key : {0, 0x1234}) {
    TCompress c;
    c.Key = key;
    TMemoryStream s(bytes);
    try {
      ArchiveHeader header;
      std::string id;
      c.ReadArchiveHeader(s, header, id);
      EntryHeader e;
      std::string name;
      while (c.ReadEntryHeader(s, e, name)) {
        const int64_t start = s.Position();
        if (e.ExpandedSize <= kMaxExpanded) {
          TNullStream nowhere;
          try {
            c.ExpandEntry(nowhere, s, e.CompressedSize, e.ExpandedSize, e.StoredChecksum, e.EntryMethod, id,
                          e.LockType);
          } catch (const std::exception&) {
          }
        }
        s.SetPosition(start + e.CompressedSize);
      }
    } catch (const std::exception&) {
    }
  }
  TCompress c;
  TMemoryStream s(bytes);
  TArchiveListing list;
  try {
    c.ListArchiveStream(s, list);
  } catch (const std::exception&) {
  }
}

void ExpandOnDisk(const std::vector<uint8_t>& bytes, uint8_t flags) {
  const fs::path drive_c = ScratchRoot() / "drive_c";
  SmallDisk c;
  c.CheckSpaceBeforeExpand = true;
  c.MakeDirectories = true;
  c.ExceptionOnFileError = flags & 1;
  c.Key = flags & 2 ? 0x1234 : 0;
  c.OnCheckFile = [](std::string& path, TCProcessMode) {
    auto confined = ConfinedPath(kTarget, path);
    path = confined ? *confined : "";
    Check(path.empty() || path.starts_with(kTarget), "a name left the target folder");
  };
  TMemoryStream s(bytes);
  // Half the runs select every listed name but the first, the other half take everything.
  StringList selection_list;
  StringList* selection = nullptr;
  if (flags & 4) {
    TCompress lister;
    TMemoryStream ls(bytes);
    TArchiveListing list;
    try {
      lister.ListArchiveStream(ls, list);
    } catch (const std::exception&) {
    }
    for (size_t i = 1; i < list.size(); ++i) selection_list.push_back(list[i].Name);
    selection = &selection_list;
  }
  try {
    c.ExpandArchiveStream(s, selection);
  } catch (const std::exception&) {
  }
  for (const auto& entry : fs::directory_iterator(drive_c)) {
    std::string name = entry.path().filename().string();
    Check(name == "fuzz" || name == "WINDOWS", "a file was written outside the target folder");
  }
  RemoveTree(drive_c / "fuzz");
}

void RoundTrip(const uint8_t* data, size_t size) {
  if (size > 65536) return;
  std::vector<uint8_t> plain(data, data + size);
  for (TCompressionMethod method : {coNone, coRLE, coLZH, coLZH5}) {
    for (int32_t lock : {0, 2}) {
      auto archive = BuildArchive({{"x", plain, {method, lock, 0, 0}}}, "LH5", lock ? -77 : 0);
      TCompress c;
      c.Key = lock ? -77 : 0;
      TMemoryStream s(archive);
      ArchiveHeader header;
      std::string id;
      c.ReadArchiveHeader(s, header, id);
      EntryHeader e;
      std::string name;
      Check(c.ReadEntryHeader(s, e, name), "written entry not read back");
      TMemoryStream out;
      c.ExpandEntry(out, s, e.CompressedSize, e.ExpandedSize, e.StoredChecksum, e.EntryMethod, id,
                    e.LockType);
      Check(out.Data() == plain, "round trip changed the data");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScratchRoot();
  std::vector<uint8_t> bytes(data, data + size);
  ListAndTest(bytes);
  ExpandOnDisk(bytes, size ? data[size - 1] : 0);
  RoundTrip(data, size);
  return 0;
}
