// A packed set, truncated and damaged at many offsets: every read must end in success or in a
// clear exception (never a crash or a hang), write nothing outside its target folder and leave
// no temporary file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "SegFixtures.h"
#include "archive/SegCompEZ.h"
#include "platform/WinPath.h"
#include "support/TempRoot.h"

namespace tavora::test {
namespace {

namespace fs = std::filesystem;

struct PackedSet {
  std::vector<uint8_t> stream;
  // Offsets of the ExpandedSize fields of all entries, in the set stream.
  std::set<size_t> expanded_size_fields;
};

// Three archives of LZH-coded entries; the set records where each entry's expanded size lies.
PackedSet BuildCodedSet() {
  const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::vector<uint8_t>>>>>
      set_layout = {
          {"C:\\pkg\\*.*",
           {{"a.txt", Bytes("alpha alpha alpha alpha beta")}, {"b.bin", RandomBytes(300, 7)}}},
          {"C:\\pkg\\data\\*.*", {{"c.dat", Bytes(std::string(900, 'c') + "end")}}},
          {"C:\\pkg\\x\\*.*", {{"d.txt", Bytes("delta")}, {"e.txt", Bytes("echo echo")}}},
      };
  std::vector<std::vector<uint8_t>> archives;
  std::vector<TVolumeArchive> volume;
  std::vector<std::vector<size_t>> entry_offsets;  // inside each archive
  for (const auto& [templ, files] : set_layout) {
    std::vector<TMemoryEntry> entries;
    TVolumeArchive arc;
    arc.Template = templ;
    for (const auto& [name, data] : files) {
      TMemoryEntry e{name, data, {}};
      e.Options.Method = coLZH;
      e.Options.DateTime = 0x5A216000;
      entries.push_back(e);
      arc.Names.push_back(name);
    }
    archives.push_back(BuildArchive(entries, "LZH"));
    volume.push_back(arc);
  }
  std::vector<TMemoryStream> streams;
  streams.reserve(archives.size());
  for (size_t i = 0; i < archives.size(); ++i) {
    streams.emplace_back(archives[i]);
    volume[i].Archive = &streams[i];
  }
  TMemoryStream out;
  TVolumeSetOptions options;
  options.DirectoryMethod = coLZH;
  WriteVolumeSet(out, volume, options);

  PackedSet set{out.Data(), {}};
  // Walk the stream the way the reader does to find every entry header.
  auto entries_of_archive = [&](size_t start, size_t size) {
    size_t at = start + ArchiveHeader::kSize;
    while (at + EntryHeader::kSize <= start + size) {
      EntryHeader h = EntryHeader::Decode(set.stream.data() + at);
      set.expanded_size_fields.insert(at + 8);
      at += EntryHeader::kSize + static_cast<size_t>(h.NameLength) + static_cast<size_t>(h.CompressedSize);
    }
  };
  size_t at = kSetHeaderSize;
  for (size_t i = 0; i < volume.size(); ++i) {
    ScanHeader s = ScanHeader::Decode(set.stream.data() + at);
    at += kScanHeaderSize + s.template_length;
    entries_of_archive(at, static_cast<size_t>(s.directory_size));
    at += static_cast<size_t>(s.directory_size);
  }
  for (size_t i = 0; i < volume.size(); ++i) {
    TSegArcHeader h = TSegArcHeader::Decode(set.stream.data() + at);
    at += kSegArcHeaderSize;
    entries_of_archive(at, static_cast<size_t>(h.ArchiveSize));
    at += static_cast<size_t>(h.ArchiveSize);
  }
  return set;
}

// The decoders produce exactly the expanded size an entry header states, whatever the data, so a
// damaged size could ask for up to 2 GB of output before the checksum rejects it. A small disk
// turns such an entry into EInsufficientDiskSpace before anything is written.
class SmallDiskReader : public TSegCompEZ {
 public:
  using TSegCompEZ::TSegCompEZ;
  double DriveFreeBytes(int) override { return 1 << 20; }
};

class SegCorruptionTest : public TempRootTest {
 protected:
  std::vector<std::string> FilesOutsideTarget() {
    std::vector<std::string> out;
    for (const std::string& f : HostFilesUnder(Root()))
      if (!f.starts_with("drive_c/target/") && !f.starts_with("drive_c/dist/")) out.push_back(f);
    return out;
  }

  // Reads the set as the setup does: every file goes into the target folder by its name.
  std::string ReadSet(const std::vector<uint8_t>& stream, size_t payload) {
    fs::remove_all(Host("C:\\dist"));
    fs::remove_all(Host("C:\\target"));
    ForceDirectories("C:\\dist");
    ForceDirectories("C:\\target");
    WriteSegments("C:\\dist", "disk", stream, payload);
    RecordingPrompts prompts;  // answers Cancel to every missing-segment dialog
    SmallDiskReader reader(prompts);
    reader.CheckSpaceBeforeExpand = true;
    reader.SegPopUp = false;
    reader.SetSegBaseName("disk");
    reader.SetSegDir("C:\\dist");
    reader.SetSegTmpDir("C:\\tmp\\seg");
    reader.OnCheckFile = [](std::string& path, TCProcessMode) {
      path = "C:\\target\\" + winpath::NamePart(path);
    };
    try {
      reader.Expand();
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()), "");
      return e.what();
    }
    return "";
  }
};

TEST_F(SegCorruptionTest, TruncatedAndDamagedSetsFailCleanly) {
  const PackedSet set = BuildCodedSet();
  ASSERT_EQ(ReadSet(set.stream, 400), "");
  EXPECT_EQ(ReadFile("C:\\target\\c.dat"), std::string(900, 'c') + "end");
  const std::vector<std::string> baseline = FilesOutsideTarget();

  std::set<std::string> messages;
  auto check = [&](const std::vector<uint8_t>& damaged, const std::string& what) {
    SCOPED_TRACE(what);
    messages.insert(ReadSet(damaged, 400));
    EXPECT_EQ(FilesOutsideTarget(), baseline);
  };

  for (size_t cut = 0; cut < set.stream.size(); cut += 7) {
    check(std::vector<uint8_t>(set.stream.begin(), set.stream.begin() + static_cast<long>(cut)),
          "cut at " + std::to_string(cut));
    if (HasFailure()) return;
  }
  // The decoders produce exactly the expanded size an entry header states, whatever the data;
  // a damaged size is therefore tried with a moderate excess below instead of a random byte.
  for (size_t offset = 0; offset < set.stream.size(); offset += (offset < 160 ? 1 : 5)) {
    bool in_size_field = false;
    for (size_t f = offset > 3 ? offset - 3 : 0; f <= offset; ++f)
      in_size_field |= set.expanded_size_fields.count(f) > 0;
    if (in_size_field) continue;
    for (uint8_t flip : {0x01, 0xFF}) {
      auto damaged = set.stream;
      damaged[offset] ^= flip;
      check(damaged, "byte " + std::to_string(offset) + " ^ " + std::to_string(flip));
    }
    if (HasFailure()) return;
  }
  for (size_t field : set.expanded_size_fields) {
    for (uint32_t size : {0x7FFFFFFFu, 0x80000000u, le::Get32(set.stream.data() + field) + 5000}) {
      auto damaged = set.stream;
      le::Put32(damaged.data() + field, size);
      check(damaged, "expanded size " + std::to_string(size) + " at " + std::to_string(field));
    }
  }
  // Every failure has its own message; the empty one is a run that a damaged byte did not
  // disturb (a reserved field, a date).
  EXPECT_GT(messages.size(), 4u);
}

}  // namespace
}  // namespace tavora::test
