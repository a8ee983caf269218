// The FAT reader against images written by mkfs.fat and mcopy (dosfstools, mtools), the
// independent writer, and against those images damaged on purpose.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "archive/FatImage.h"
#include "archive/MediumVolumes.h"
#include "platform/Environment.h"
#include "support/TempRoot.h"
#include "support/ToolRunner.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace tavora::test {
namespace {

// The tools are looked up at fixed paths; if any is missing the fixture skips the test instead of
// failing.
bool HaveTools() {
  for (const char* tool : {"/usr/sbin/mkfs.fat", "/usr/bin/mcopy", "/usr/bin/mmd"})
    if (!fs::exists(tool)) return false;
  return true;
}

// Reads the whole file as binary; a file that cannot be opened yields an empty vector.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Drains the stream until Read returns zero or less, so a zero-length file gives an empty string.
std::string Contents(TStream& stream) {
  std::string text;
  char buffer[3000];  // not a multiple of the cluster size: reads cross clusters
  for (int32_t got; (got = stream.Read(buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(got));
  return text;
}

class FatImageTest : public TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    if (!HaveTools()) GTEST_SKIP() << "mkfs.fat, mcopy and mmd (dosfstools, mtools) are needed";
    dir_ = Root() / "images";
    fs::create_directories(dir_);
  }

  void Run(const std::string& program, const std::vector<std::string>& args) {
    const ToolResult result = RunProgram(program, args);
    ASSERT_EQ(result.exit_code, 0) << program << ": " << result.err;
  }

  // A host file with these bytes, to be copied onto an image.
  fs::path Source(const std::string& name, const std::string& content) {
    const fs::path path = dir_ / "src" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // An image of the given size in KiB (FAT12 for a floppy, FAT16 with -F 16) holding the
  // package this test reads back.
  fs::path MakeImage(const std::string& name, int kib, const std::vector<std::string>& format_options = {}) {
    const fs::path image = dir_ / name;
    std::vector<std::string> args = format_options;
    // Caller options such as -F or -s go first, then -C, which makes mkfs.fat create the image
    // file, the -n volume label, the path and the size in KiB.
    args.insert(args.end(), {"-C", "-n", "TAVORA", image.string(), std::to_string(kib)});
    Run("/usr/sbin/mkfs.fat", args);
    const std::string i = image.string();
    // In mtools "::/" is the root of the image named by -i. The copies give a multi-cluster file,
    // a long name, an empty file and a file inside a folder made with mmd.
    Run("/usr/bin/mcopy", {"-i", i, Source("DISK.001", files_.at("DISK.001")).string(), "::/DISK.001"});
    Run("/usr/bin/mcopy",
        {"-i", i, Source("long", files_.at("Long File Name.txt")).string(), "::/Long File Name.txt"});
    Run("/usr/bin/mcopy", {"-i", i, Source("empty", "").string(), "::/EMPTY.DAT"});
    Run("/usr/bin/mmd", {"-i", i, "::/Disk 2"});
    Run("/usr/bin/mcopy",
        {"-i", i, Source("d2", files_.at("Disk 2\\disk.002")).string(), "::/Disk 2/disk.002"});
    return image;
  }

  fs::path dir_;
  // Several clusters each, with content that shows a cluster read out of order.
  const std::map<std::string, std::string> files_ = {
      {"DISK.001", std::string(reinterpret_cast<const char*>(RandomBytes(9000, 1).data()), 9000)},
      {"Long File Name.txt", "a long name, and the text of it\r\n"},
      {"Disk 2\\disk.002", std::string(reinterpret_cast<const char*>(RandomBytes(70000, 2).data()), 70000)},
  };
};

TEST_F(FatImageTest, ReadsWhatMkfsAndMcopyWrote) {
  struct Case {
    const char* name;
    int kib;
    std::vector<std::string> options;
    int bits;
  };
  const Case cases[] = {
      {"floppy.img", 1440, {}, 12},
      {"small.img", 720, {}, 12},
      {"fat16.img", 20000, {"-F", "16"}, 16},
      {"big-clusters.img", 8000, {"-F", "12", "-s", "8"}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FatImage image(ImageBytesOfHostFile(MakeImage(c.name, c.kib, c.options).string()));
    EXPECT_EQ(image.FatBits(), c.bits);
    std::map<std::string, const FatEntry*> by_path;
    // all must outlive by_path, which keeps pointers into it.
    const std::vector<FatEntry> all = image.ListAll();
    for (const FatEntry& entry : all) by_path[entry.path] = &entry;
    // Five entries: the four copied files plus the Disk 2 folder, with the nested file's path
    // joined by a backslash as in files_.
    ASSERT_EQ(by_path.size(), 5u);
    ASSERT_TRUE(by_path.contains("Disk 2"));
    EXPECT_TRUE(by_path["Disk 2"]->folder);
    EXPECT_EQ(by_path["EMPTY.DAT"]->size, 0u);
    EXPECT_EQ(Contents(*image.OpenFile(*by_path["EMPTY.DAT"])), "");
    for (const auto& [path, content] : files_) {
      ASSERT_TRUE(by_path.contains(path)) << path;
      EXPECT_EQ(Contents(*image.OpenFile(*by_path[path])), content) << path;
    }
  }
}

// Where the structures of a floppy made by mkfs.fat lie, so that a test can damage them.
struct FloppyLayout {
  size_t fat;   // the first FAT
  size_t root;  // the root folder
  size_t data;  // cluster 2
  size_t cluster_bytes;
  size_t fats;
  size_t fat_bytes;

  // Reads boot sector fields at fixed offsets: 11-12 bytes per sector, 13 sectors per cluster,
  // 14-15 reserved sectors, 16 FAT count, 17-18 root entries of 32 bytes, 22-23 sectors per FAT.
  // For example 512, 1, 1, 2, 224 and 9 give fat 512, root 512 + 2 * 4608 = 9728 and data 9728 +
  // 7168 = 16896.
  explicit FloppyLayout(const std::vector<uint8_t>& b) {
    const size_t bps = b[11] | (b[12] << 8);
    cluster_bytes = bps * b[13];
    fats = b[16];
    fat = bps * (b[14] | (b[15] << 8));
    fat_bytes = bps * (b[22] | (b[23] << 8));
    root = fat + fats * fat_bytes;
    data = root + 32 * (b[17] | (b[18] << 8));
  }
  // Sets a FAT12 entry in every copy of the FAT.
  void SetNext(std::vector<uint8_t>& b, uint32_t cluster, uint32_t next) const {
    for (size_t copy = 0; copy < fats; ++copy) {
      // A FAT12 entry takes a byte and a half, so entry n starts at byte n + n/2: cluster 2 at
      // byte 3, cluster 3 at byte 4.
      uint8_t* p = b.data() + fat + copy * fat_bytes + cluster + cluster / 2;
      // An odd entry owns the high nibble of its first byte and all of the second, an even one the
      // whole first byte and the low nibble of the second; the neighbour's nibble is kept.
      if (cluster & 1) {
        p[0] = static_cast<uint8_t>((p[0] & 0x0F) | ((next & 0x0F) << 4));
        p[1] = static_cast<uint8_t>(next >> 4);
      } else {
        p[0] = static_cast<uint8_t>(next);
        p[1] = static_cast<uint8_t>((p[1] & 0xF0) | ((next >> 8) & 0x0F));
      }
    }
  }
  // The offset of the 32-byte entry whose short name starts with prefix, in the folder at offset.
  static size_t EntryOf(const std::vector<uint8_t>& b, size_t folder, const char* prefix) {
    // Scans 32-byte slots from the folder's offset to the end of the image, skips long-name slots
    // (attribute 0x0F) and compares the prefix with the space-padded 11-byte short name.
    for (size_t at = folder; at + 32 <= b.size(); at += 32)
      if (b[at + 11] != 0x0F && std::memcmp(b.data() + at, prefix, std::strlen(prefix)) == 0) return at;
    // A miss records a failure but returns the folder offset so the caller can go on.
    ADD_FAILURE() << "no entry " << prefix;
    return folder;
  }
};

TEST_F(FatImageTest, HostileImagesFailWithTheirFaultAndNeverHang) {
  const std::vector<uint8_t> good = ReadBytes(MakeImage("good.img", 1440));
  const FloppyLayout at(good);
  const size_t disk001 = FloppyLayout::EntryOf(good, at.root, "DISK    001");
  const size_t disk2 = FloppyLayout::EntryOf(good, at.root, "DISK2~1");
  // Bytes 26 and 27 of an entry hold the low word of its first cluster.
  const uint32_t first = good[disk001 + 26] | (good[disk001 + 27] << 8);
  const uint32_t folder = good[disk2 + 26] | (good[disk2 + 27] << 8);
  // Cluster n lies at data + (n - 2) * cluster_bytes, since data is where cluster 2 begins.
  const size_t inside = at.data + (folder - 2) * at.cluster_bytes;                 // Disk 2's own entries
  // Long-name slots sit just before their short entry, so this slot holds the name's first
  // characters, two bytes each, from byte 1.
  const size_t long_name = FloppyLayout::EntryOf(good, at.root, "LONGFI~1") - 32;  // its last LFN entry

  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;
  };
  // Each case damages a copy of the good floppy and gives a part of the message the reader must
  // raise. 0xFF0 is a cluster past the end of the disk, 0xFFF ends the chain after one cluster,
  // and byte 31 is the top byte of DISK.001's size.
  const Case cases[] = {
      {"a loop in a file's chain", [&](auto& b) { at.SetNext(b, first + 1, first); },
       "a loop in the FAT chain of DISK.001"},
      {"a chain past the end", [&](auto& b) { at.SetNext(b, first, 0xFF0); }, "past the end of the disk"},
      {"a chain into a free cluster", [&](auto& b) { at.SetNext(b, first, 0); }, "runs into a free cluster"},
      {"a chain that ends early", [&](auto& b) { at.SetNext(b, first, 0xFFF); }, "ends before its size"},
      {"a file larger than the disk", [&](auto& b) { b[disk001 + 31] = 0x7F; }, "larger than the disk"},
      {"a folder that holds itself",
       [&](auto& b) {
         // Skips the . and .. entries at the start of Disk 2's cluster, then makes disk.002 a
         // folder (attribute 0x10) whose first cluster is Disk 2's own.
         const size_t e = FloppyLayout::EntryOf(b, inside + 64, "DISK    002");
         b[e + 11] = 0x10;
         b[e + 26] = static_cast<uint8_t>(folder);
         b[e + 27] = static_cast<uint8_t>(folder >> 8);
       },
       "holds itself"},
      {"a folder whose chain loops", [&](auto& b) { at.SetNext(b, folder, folder); },
       "a loop in the FAT chain of Disk 2"},
      {"a long name with a slash",
       [&](auto& b) {
         b[long_name + 1] = '/';
         b[long_name + 2] = 0;
       },
       "\"/\""},
      {"a long name \"..\"",
       [&](auto& b) {
         // Two dots and a zero character cut the long name to "..".
         const uint8_t dots[] = {'.', 0, '.', 0, 0, 0};
         std::memcpy(b.data() + long_name + 1, dots, sizeof dots);
       },
       "\"..\", which names no file"},
      {"a short name with a slash", [&](auto& b) { b[disk001 + 2] = '/'; }, "which names no file"},
      {"a cut image", [&](auto& b) { b.resize(at.data + 1024); }, "shorter than its file system says"},
      {"no boot sector", [&](auto& b) { std::fill(b.begin(), b.begin() + 512, 0); }, "no FAT file system"},
      {"areas larger than the disk",
       [&](auto& b) {
         // Bytes 19-20 are the 16-bit total sector count; 10 sectors cannot hold the reserved, FAT
         // and root areas.
         b[19] = 10;
         b[20] = 0;
       },
       "larger than the disk"},
      {"a FAT32 boot sector",
       [&](auto& b) {
         // A zero 16-bit sectors-per-FAT field is how a FAT32 boot sector looks.
         b[22] = 0;
         b[23] = 0;
       },
       "FAT32"},
      {"a tiny file", [&](auto& b) { b.resize(100); }, "too small"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    const auto started = std::chrono::steady_clock::now();
    try {
      const FatImage image(ImageBytesOf(bytes));
      // Reading every file reaches damage that only shows when a chain is followed.
      for (const FatEntry& entry : image.ListAll())
        if (!entry.folder) Contents(*image.OpenFile(entry));
      ADD_FAILURE() << "read without complaint";
    } catch (const EFatImage& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.message));
    }
    // The time bound checks that loops in chains or folders are caught, not followed.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  }

  // A long-name entry numbered 0 belongs to no long name: the short name stands.
  std::vector<uint8_t> bytes = good;
  // The low five bits of a long-name slot's first byte are its sequence number; 0x20 leaves them
  // zero.
  bytes[long_name] = 0x20;
  const FatImage image(ImageBytesOf(bytes));
  bool short_name = false;
  // LONGFI~1.TXT is the short name stored for Long File Name.txt.
  for (const FatEntry& entry : image.ListAll()) short_name = short_name || entry.name == "LONGFI~1.TXT";
  EXPECT_TRUE(short_name);
}

// The same image as a volume of a medium: the nearest file of a name, and a damaged one named
// with the image it is on.
TEST_F(FatImageTest, VolumesFindFilesByNameAndNameTheImage) {
  const fs::path image = MakeImage("disk1.img", 1440);
  MediumVolumes volumes;
  volumes.AddVolume(ImageVolume(Environment::Current().WinPathOfHost(image), "disk1.img"));
  // Find searches by file name alone, so the file inside the Disk 2 folder is found.
  const auto found = volumes.Find("disk.002");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->file.path, "Disk 2\\disk.002");
  EXPECT_EQ(Contents(*volumes.Open(*found)), files_.at("Disk 2\\disk.002"));
  EXPECT_FALSE(volumes.Find("disk.003"));

  std::vector<uint8_t> bytes = ReadBytes(image);
  const FloppyLayout at(bytes);
  const size_t disk001 = FloppyLayout::EntryOf(bytes, at.root, "DISK    001");
  // Points DISK.001's first cluster at 0xFF0, the cluster 4080 that the expected message names.
  at.SetNext(bytes, bytes[disk001 + 26] | (bytes[disk001 + 27] << 8), 0xFF0);
  WriteBytes(dir_ / "bad.img", bytes);
  MediumVolumes damaged;
  // The second argument is the name the volume's errors start with, as the expected message shows.
  damaged.AddVolume(ImageVolume(Environment::Current().WinPathOfHost(dir_ / "bad.img"), "bad.img"));
  const auto bad = damaged.Find("DISK.001");
  ASSERT_TRUE(bad);
  try {
    Contents(*damaged.Open(*bad));
    ADD_FAILURE() << "a chain past the end was read";
  } catch (const EMediumVolume& error) {
    EXPECT_THAT(error.what(), HasSubstr("bad.img: the FAT chain of DISK.001 points to cluster 4080"));
  }
}

}  // namespace
}  // namespace tavora::test
