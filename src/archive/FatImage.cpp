/*
 * Reads FAT12 and FAT16 disk images, held either in memory or in a host file behind ImageBytes.
 * The constructor checks the boot sector, works out where the FAT, the fixed root folder and the
 * data clusters lie, and keeps the needed part of the first FAT in memory. ListAll walks folders
 * depth first through ListFolder, which turns 32-byte entries, and any long-name parts before
 * them, into FatEntry values. OpenFile turns an entry's cluster chain into a read-only stream that
 * fetches clusters only as they are read. Chains for folders and files are followed through Chain,
 * which refuses loops, free or bad clusters and clusters past the disk.
 */
#include "archive/FatImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Ansi.h"
#include "platform/PlatformError.h"
#include "platform/UniqueFd.h"

namespace tavora {
namespace {

constexpr size_t kEntrySize = 32;
// A folder holds at most 65,536 entries; more files than that in a whole image is not a floppy.
constexpr size_t kMaxFolderBytes = 65536 * kEntrySize;
// A cap on all entries of one ListAll walk, counted across every folder.
constexpr size_t kMaxEntries = 100000;

// Little-endian, the byte order FAT stores its fields in.
uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

class MemoryImage final : public ImageBytes {
 public:
  explicit MemoryImage(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() const override { return bytes_.size(); }
  void ReadAt(uint64_t offset, void* buffer, size_t count) const override {
    // Compared as count against size minus offset, so a huge offset plus count cannot wrap around
    // and pass the check.
    if (offset > bytes_.size() || count > bytes_.size() - offset)
      throw EFatImage("the image is " + std::to_string(bytes_.size()) +
                      " bytes, shorter than its file system says");
    std::memcpy(buffer, bytes_.data() + offset, count);
  }

 private:
  std::vector<uint8_t> bytes_;
};

class HostFileImage final : public ImageBytes {
 public:
  // The size is taken once from fstat, and every later read is checked against it; only a regular
  // file is accepted.
  explicit HostFileImage(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st = {};
    if (fd_.get() < 0 || ::fstat(fd_.get(), &st) != 0)
      throw EFatImage("cannot open the image: " + std::string(std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) throw EFatImage("not an image file");
    size_ = static_cast<uint64_t>(st.st_size);
  }
  uint64_t Size() const override { return size_; }
  void ReadAt(uint64_t offset, void* buffer, size_t count) const override {
    if (offset > size_ || count > size_ - offset)
      throw EFatImage("the image is " + std::to_string(size_) + " bytes, shorter than its file system says");
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
      // pread leaves the descriptor's position alone. A short read continues from where it
      // stopped, EINTR retries, and a zero return means the file ended before size_.
      const ssize_t got = ::pread(fd_.get(), out, count, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) throw EFatImage("cannot read the image: it shrank while it was read");
      out += got;
      offset += static_cast<uint64_t>(got);
      count -= static_cast<size_t>(got);
    }
  }

 private:
  UniqueFd fd_;
  uint64_t size_ = 0;
};

// Short names are in the OEM code page of DOS (437); the characters Windows-1252 has come
// across, the rest become '_'.
char AnsiOfOem(uint8_t byte) {
  static const char16_t kHigh[48] = {u'Ç', u'ü', u'é', u'â', u'ä', u'à', u'å', u'ç', u'ê', u'ë', u'è', u'ï',
                                     u'î', u'ì', u'Ä', u'Å', u'É', u'æ', u'Æ', u'ô', u'ö', u'ò', u'û', u'ù',
                                     u'ÿ', u'Ö', u'Ü', u'¢', u'£', u'¥', u'_', u'ƒ', u'á', u'í', u'ó', u'ú',
                                     u'ñ', u'Ñ', u'ª', u'º', u'¿', u'_', u'¬', u'½', u'¼', u'¡', u'«', u'»'};
  if (byte < 0x80) return static_cast<char>(byte);
  // The table has 48 entries, for 0x80 to 0xAF; higher bytes become '_'.
  if (byte >= 0x80 + sizeof kHigh / sizeof kHigh[0]) return '_';
  const std::string ansi = AnsiFromUtf16(std::u16string(1, kHigh[byte - 0x80]));
  // A result longer than one byte, or a '?', counts as no Windows-1252 character.
  return ansi.size() == 1 && ansi[0] != '?' ? ansi[0] : '_';
}

// The 8.3 name, in small letters where Windows NT marked its parts so (byte 12: 0x08 the base
// name, 0x10 the extension), as mtools writes "disk.002".
std::string ShortName(const uint8_t* entry) {
  auto part = [&](size_t from, size_t length, bool lower) {
    std::string text;
    for (size_t i = 0; i < length; ++i) {
      uint8_t byte = entry[from + i];
      if (from == 0 && i == 0 && byte == 0x05) byte = 0xE5;  // a name that starts with 0xE5
      if (lower && byte >= 'A' && byte <= 'Z') byte = static_cast<uint8_t>(byte - 'A' + 'a');
      text += AnsiOfOem(byte);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  const std::string base = part(0, 8, (entry[12] & 0x08) != 0);
  const std::string ext = part(8, 3, (entry[12] & 0x10) != 0);
  return ext.empty() ? base : base + "." + ext;
}

uint8_t ShortNameChecksum(const uint8_t* entry) {
  uint8_t sum = 0;
  // Rotates the sum right by one bit and adds each of the 11 name bytes. Long-name parts carry
  // this value at byte 13, which ListFolder compares.
  for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + entry[i]);
  return sum;
}

// "." and "..", and anything a Windows name cannot hold that would change where it points.
bool UsableName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20;
  });
}

// Reads a file's clusters as they are asked for.
class FatFileStream final : public TStream {
 public:
  FatFileStream(const FatImage& image, std::vector<uint32_t> chain, uint32_t size)
      : image_(image), chain_(std::move(chain)), size_(size) {}
  // Maps the position to a cluster of the chain and an offset within it. For example, with
  // 512-byte clusters, pos_ 700, count 1000 and size 1500, the first chunk is min(324, 1000, 800)
  // = 324 bytes of cluster index 1 and the next is min(512, 676, 476) = 476 of index 2. The chain
  // holds enough clusters for size_, so the index stays in range.
  int32_t Read(void* buffer, int32_t count) override {
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count && pos_ < size_) {
      const uint32_t cluster_bytes = image_.ClusterBytes();
      const auto index = static_cast<size_t>(pos_ / cluster_bytes);
      const auto within = static_cast<uint32_t>(pos_ % cluster_bytes);
      const auto chunk = static_cast<uint32_t>(std::min<int64_t>(
          {static_cast<int64_t>(cluster_bytes - within), static_cast<int64_t>(count - done), size_ - pos_}));
      image_.Bytes().ReadAt(image_.ClusterOffset(chain_[index]) + within, out + done, chunk);
      done += static_cast<int32_t>(chunk);
      pos_ += chunk;
    }
    return done;
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    const int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos_ : size_;
    // Clamped to 0 through size_, so no read starts past the file.
    pos_ = std::clamp<int64_t>(base + offset, 0, size_);
    return pos_;
  }
  void SetSize(int64_t) override { throw PlatformError("A file of a disk image cannot be changed"); }

 private:
  const FatImage& image_;
  std::vector<uint32_t> chain_;
  int64_t size_ = 0;
  int64_t pos_ = 0;
};

}  // namespace

std::shared_ptr<const ImageBytes> ImageBytesOf(std::vector<uint8_t> bytes) {
  return std::make_shared<MemoryImage>(std::move(bytes));
}

std::shared_ptr<const ImageBytes> ImageBytesOfHostFile(const std::string& host_path) {
  return std::make_shared<HostFileImage>(host_path);
}

FatImage::FatImage(std::shared_ptr<const ImageBytes> bytes) : bytes_(std::move(bytes)) {
  if (bytes_->Size() < 512) throw EFatImage("too small for a disk image");
  uint8_t boot[512];
  bytes_->ReadAt(0, boot, sizeof boot);
  // Boot sector fields at their fixed offsets. The 16-bit sector total at 19 is zero on larger
  // disks, which keep the count at 32.
  bytes_per_sector_ = Get16(boot + 11);
  const uint32_t sectors_per_cluster = boot[13];
  const uint32_t reserved = Get16(boot + 14);
  const uint32_t fats = boot[16];
  root_entries_ = Get16(boot + 17);
  const uint32_t total = Get16(boot + 19) != 0 ? Get16(boot + 19) : Get32(boot + 32);
  const uint32_t fat_sectors = Get16(boot + 22);
  const bool sector_size_ok = bytes_per_sector_ == 512 || bytes_per_sector_ == 1024 ||
                              bytes_per_sector_ == 2048 || bytes_per_sector_ == 4096;
  // A power of two: n & (n - 1) clears the lowest set bit, leaving zero only when one bit is set.
  const bool cluster_ok = sectors_per_cluster != 0 && (sectors_per_cluster & (sectors_per_cluster - 1)) == 0;
  if (!sector_size_ok || !cluster_ok || reserved == 0 || fats == 0 || fats > 4 || total == 0)
    throw EFatImage("no FAT file system: its boot sector holds no valid parameters");
  // FAT32 has no fixed root folder and keeps its FAT size elsewhere, so both fields read zero
  // there.
  if (fat_sectors == 0 || root_entries_ == 0) throw EFatImage("a FAT32 file system, which is not read here");
  cluster_bytes_ = bytes_per_sector_ * sectors_per_cluster;
  // For a 1.44 MB floppy, 224 root entries give (224 * 32 + 511) / 512 = 14 sectors. Data starts
  // at 1 + 2 * 9 + 14 = 33, and (2880 - 33) / 1 = 2847 clusters, which makes it FAT12.
  const uint64_t root_sectors =
      (uint64_t{root_entries_} * kEntrySize + bytes_per_sector_ - 1) / bytes_per_sector_;
  const uint64_t data_sector = uint64_t{reserved} + uint64_t{fats} * fat_sectors + root_sectors;
  if (data_sector >= total) throw EFatImage("no FAT file system: its areas are larger than the disk");
  const uint64_t clusters = (total - data_sector) / sectors_per_cluster;
  if (clusters == 0) throw EFatImage("no FAT file system: it has no data clusters");
  // The cluster count alone sets the FAT width: below 4085 FAT12, below 65525 FAT16, otherwise
  // FAT32.
  if (clusters >= 65525) throw EFatImage("a FAT32 file system, which is not read here");
  fat_bits_ = clusters < 4085 ? 12 : 16;
  cluster_count_ = static_cast<uint32_t>(clusters);
  fat_offset_ = uint64_t{reserved} * bytes_per_sector_;
  fat_bytes_ = fat_sectors * bytes_per_sector_;
  // Only the entries of clusters 0 to clusters + 1 are kept, and the extra FAT12 byte lets Get16
  // read the pair holding the last entry. For 2847 clusters, 2849 * 3 / 2 + 1 = 4274 bytes, and
  // entry 2848 reads bytes 4272 and 4273.
  const uint64_t needed = fat_bits_ == 12 ? (clusters + 2) * 3 / 2 + 1 : (clusters + 2) * 2;
  if (fat_bytes_ < needed) throw EFatImage("no FAT file system: its FAT is too small for its clusters");
  root_offset_ = (uint64_t{reserved} + uint64_t{fats} * fat_sectors) * bytes_per_sector_;
  data_offset_ = data_sector * bytes_per_sector_;
  // Only the first FAT copy is read.
  fat_.resize(static_cast<size_t>(needed));
  bytes_->ReadAt(fat_offset_, fat_.data(), fat_.size());
}

uint32_t FatImage::NextCluster(uint32_t cluster) const {
  if (fat_bits_ == 12) {
    // FAT12 packs two entries in three bytes, so entry n starts at byte n + n / 2. An odd entry
    // takes the high 12 bits of that 16-bit read and an even one the low 12; cluster 3 reads bytes
    // 4 and 5 and shifts by four.
    const size_t at = cluster + cluster / 2;
    const uint16_t pair = Get16(fat_.data() + at);
    return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
  }
  return Get16(fat_.data() + size_t{cluster} * 2);
}

uint64_t FatImage::ClusterOffset(uint32_t cluster) const {
  // Data clusters are numbered from 2. With 512-byte clusters and data at byte 16896, cluster 5
  // starts at 16896 + 3 * 512 = 18432.
  return data_offset_ + uint64_t{cluster - 2} * cluster_bytes_;
}

std::vector<uint32_t> FatImage::Chain(uint32_t first, size_t max_clusters, const std::string& what) const {
  const uint32_t end_marker = fat_bits_ == 12 ? 0xFF8 : 0xFFF8;
  const uint32_t bad = end_marker - 1;
  std::vector<uint32_t> chain;
  // seen covers every valid cluster number, so a chain visits each at most once and ends within
  // cluster_count_ steps.
  std::vector<bool> seen(cluster_count_ + 2, false);
  uint32_t cluster = first;
  for (;;) {
    if (cluster < 2 || cluster >= cluster_count_ + 2)
      throw EFatImage("the FAT chain of " + what + " points to cluster " + std::to_string(cluster) +
                      ", past the end of the disk");
    if (seen[cluster]) throw EFatImage("a loop in the FAT chain of " + what);
    seen[cluster] = true;
    chain.push_back(cluster);
    // With max_clusters set, the chain stops once a file's size is covered, whatever the FAT says
    // after that; with 0 it runs to the end marker.
    if (max_clusters != 0 && chain.size() == max_clusters) return chain;
    const uint32_t next = NextCluster(cluster);
    // Values from end_marker up end a chain, and the one just below marks a bad cluster. Other
    // values past the disk are caught by the range check on the next turn.
    if (next >= end_marker) {
      if (max_clusters != 0) throw EFatImage("the FAT chain of " + what + " ends before its size");
      return chain;
    }
    if (next == bad) throw EFatImage("the FAT chain of " + what + " runs into a bad cluster");
    if (next == 0) throw EFatImage("the FAT chain of " + what + " runs into a free cluster");
    cluster = next;
  }
}

std::vector<uint8_t> FatImage::ReadFolderBytes(const FatEntry* folder) const {
  std::vector<uint8_t> bytes;
  if (!folder) {
    // The root folder is the fixed area of root_entries_ entries before the data clusters.
    bytes.resize(size_t{root_entries_} * kEntrySize);
    bytes_->ReadAt(root_offset_, bytes.data(), bytes.size());
    return bytes;
  }
  const std::vector<uint32_t> chain = Chain(folder->first_cluster, 0, folder->path);
  // The cap is 65,536 entries of 32 bytes, that is 2 MiB.
  if (chain.size() * cluster_bytes_ > kMaxFolderBytes)
    throw EFatImage("the folder " + folder->path + " is too large");
  bytes.resize(chain.size() * cluster_bytes_);
  for (size_t i = 0; i < chain.size(); ++i)
    bytes_->ReadAt(ClusterOffset(chain[i]), bytes.data() + i * cluster_bytes_, cluster_bytes_);
  return bytes;
}

std::vector<FatEntry> FatImage::ListFolder(const FatEntry* folder) const {
  const std::vector<uint8_t> bytes = ReadFolderBytes(folder);
  const std::string prefix = folder ? folder->path + "\\" : std::string();
  const std::string where = folder ? "the folder " + folder->path : std::string("the root folder");
  std::vector<FatEntry> entries;
  // The long name being gathered: its parts by sequence number, and the checksum of the short
  // entry it must end at.
  std::u16string long_parts[20];
  int expected = 0;
  int parts = 0;
  uint8_t checksum = 0;
  for (size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
    const uint8_t* e = bytes.data() + at;
    // A zero first byte marks the first never-used entry, so nothing after it is read.
    if (e[0] == 0x00) break;
    const uint8_t attributes = e[11];
    // A deleted entry drops any long name being gathered.
    if (e[0] == 0xE5) {
      expected = 0;
      continue;
    }
    // Long-name parts come in reverse order before their short entry. The first one is flagged
    // 0x40 with the highest sequence number, and each next is numbered one lower with the same
    // checksum.
    if ((attributes & 0x3F) == 0x0F) {
      const int sequence = e[0] & 0x1F;
      // Up to 20 parts of 13 UTF-16 units, 260 units in all, can be gathered. A new first part
      // discards whatever was gathered before it.
      if ((e[0] & 0x40) != 0 && sequence >= 1 && sequence <= 20) {
        parts = sequence;
        checksum = e[13];
        for (auto& p : long_parts) p.clear();
      } else if (sequence < 1 || sequence != expected - 1 || e[13] != checksum) {
        expected = 0;
        continue;
      }
      expected = sequence;
      std::u16string& part = long_parts[sequence - 1];
      // The 13 units of a part sit at these offsets, around its attribute, type, checksum and
      // cluster fields.
      for (int offset : {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30})
        part += static_cast<char16_t>(Get16(e + offset));
      continue;
    }
    // The long name counts only if part 1 came right before this entry and its checksum matches
    // this short name.
    const bool had_long = expected == 1 && ShortNameChecksum(e) == checksum;
    expected = 0;
    if (attributes & 0x08) continue;  // the volume label
    if (std::memcmp(e, ".          ", 11) == 0 || std::memcmp(e, "..         ", 11) == 0) continue;
    std::string name = ShortName(e);
    if (had_long) {
      std::u16string long_name;
      for (int i = 0; i < parts; ++i) long_name += long_parts[i];
      // A name shorter than its parts ends at a NUL, and the units after it are padding.
      const size_t end = long_name.find(u'\0');
      if (end != std::u16string::npos) long_name.resize(end);
      for (char16_t c : long_name)
        if (c == u'/' || c == u'\\') throw EFatImage(where + " holds a name with a \"/\" or \"\\\" in it");
      if (!long_name.empty()) name = AnsiFromUtf16(long_name);
    }
    if (!UsableName(name)) throw EFatImage(where + " holds the name \"" + name + "\", which names no file");
    FatEntry entry;
    entry.name = name;
    entry.path = prefix + name;
    entry.folder = (attributes & 0x10) != 0;
    // Only the 16-bit first cluster is read, where FAT12 and FAT16 keep it.
    entry.first_cluster = Get16(e + 26);
    entry.size = entry.folder ? 0 : Get32(e + 28);
    // Cluster 0 names no data cluster, and Chain would refuse it anyway; this gives the cause.
    if (entry.folder && entry.first_cluster == 0)
      throw EFatImage("the folder " + entry.path + " starts at cluster 0, the root's");
    entries.push_back(std::move(entry));
  }
  return entries;
}

void FatImage::ListInto(const FatEntry* folder, std::vector<uint32_t>& parents, int depth, int max_depth,
                        std::vector<FatEntry>& out) const {
  for (const FatEntry& entry : ListFolder(folder)) {
    // Checked before each push, so one listing never holds more than kMaxEntries entries.
    if (out.size() >= kMaxEntries) throw EFatImage("more than " + std::to_string(kMaxEntries) + " files");
    out.push_back(entry);
    if (!entry.folder) continue;
    // parents holds the first clusters of the folders on the path down to here. Finding this one
    // among them means a loop back to an ancestor.
    if (std::find(parents.begin(), parents.end(), entry.first_cluster) != parents.end())
      throw EFatImage("the folder " + entry.path + " holds itself");
    // A folder reached from two places would be listed twice, and a chain of such folders
    // doubles at every level: each folder's clusters are its own.
    if (!listed_.insert(entry.first_cluster).second)
      throw EFatImage("the folder " + entry.path + " is the same as another folder of the disk");
    // Folders at depth max_depth are listed as entries but not opened. With 0, only the root's
    // entries come out.
    if (depth >= max_depth) continue;
    parents.push_back(entry.first_cluster);
    ListInto(&entry, parents, depth + 1, max_depth, out);
    parents.pop_back();
  }
}

std::vector<FatEntry> FatImage::ListAll(int max_depth) const {
  std::vector<FatEntry> out;
  std::vector<uint32_t> parents;
  // listed_ belongs to the image and is cleared here, so each walk starts with no folder seen.
  listed_.clear();
  ListInto(nullptr, parents, 0, max_depth, out);
  return out;
}

std::unique_ptr<TStream> FatImage::OpenFile(const FatEntry& file) const {
  if (file.folder) throw EFatImage(file.path + " is a folder, not a file");
  std::vector<uint32_t> chain;
  // An empty file gets no chain, so its first cluster is never looked at.
  if (file.size > 0) {
    // Enough clusters to cover size, rounded up: 1025 bytes in 512-byte clusters need 3.
    const uint64_t clusters = (uint64_t{file.size} + cluster_bytes_ - 1) / cluster_bytes_;
    // A size larger than the whole disk is refused before its chain is walked.
    if (clusters > cluster_count_)
      throw EFatImage(file.path + " is " + std::to_string(file.size) + " bytes, larger than the disk");
    chain = Chain(file.first_cluster, static_cast<size_t>(clusters), file.path);
  }
  // The stream keeps a reference to this image, so the image must outlive it.
  return std::make_unique<FatFileStream>(*this, std::move(chain), file.size);
}

}  // namespace tavora
