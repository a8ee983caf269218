#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/Stream.h"

namespace tavora {

// A disk image that cannot be read as a FAT file system, or a file of it that cannot be read;
// the message names what is wrong ("a loop in the FAT chain of DISK1\DISK.001").
class EFatImage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes of an image, read at any offset. ReadAt fills the whole buffer or throws EFatImage.
class ImageBytes {
 public:
  virtual ~ImageBytes() = default;
  virtual uint64_t Size() const = 0;
  virtual void ReadAt(uint64_t offset, void* buffer, size_t count) const = 0;
};

// An image held in memory (a floppy image inside a zip, a test's image, the fuzzer's input).
std::shared_ptr<const ImageBytes> ImageBytesOf(std::vector<uint8_t> bytes);
// An image file of the host, read where it lies.
std::shared_ptr<const ImageBytes> ImageBytesOfHostFile(const std::string& host_path);

// One file or folder of an image.
struct FatEntry {
  std::string path;  // from the root, folders joined by backslashes: "DISK1\disk.001"
  std::string name;  // the long name when the image holds one, else the 8.3 name
  bool folder = false;
  uint32_t first_cluster = 0;
  uint32_t size = 0;
};

// A read-only reader of FAT12 and FAT16 file systems as floppy and small hard-disk images hold
// them: the boot sector's parameters, the cluster chains of the first FAT, folders and VFAT long
// names. Every structure comes from the image and is checked before it is used: a chain that
// loops or leaves the data area, a folder that holds itself or one of its parents, a name that
// carries a separator or is "." or "..", a file larger than the image could hold, each ends in
// EFatImage, and no image makes the reader loop.
class FatImage {
 public:
  // Reads the boot sector; throws EFatImage when it describes no FAT12 or FAT16 file system.
  explicit FatImage(std::shared_ptr<const ImageBytes> bytes);

  int FatBits() const { return fat_bits_; }
  // Every file and folder, folders before what they hold, at most max_depth folders deep.
  std::vector<FatEntry> ListAll(int max_depth = 8) const;
  // The entries of one folder (the root for null).
  std::vector<FatEntry> ListFolder(const FatEntry* folder) const;
  // The data of a file, read as it is asked for.
  std::unique_ptr<TStream> OpenFile(const FatEntry& file) const;

  // The clusters of the chain that starts at first, at most max_clusters of them (0: up to its
  // end marker); throws EFatImage naming `what` for a loop, a free or bad cluster or one past
  // the end.
  std::vector<uint32_t> Chain(uint32_t first, size_t max_clusters, const std::string& what) const;
  uint64_t ClusterOffset(uint32_t cluster) const;
  uint32_t ClusterBytes() const { return cluster_bytes_; }
  const ImageBytes& Bytes() const { return *bytes_; }

 private:
  uint32_t NextCluster(uint32_t cluster) const;
  std::vector<uint8_t> ReadFolderBytes(const FatEntry* folder) const;
  void ListInto(const FatEntry* folder, std::vector<uint32_t>& parents, int depth, int max_depth,
                std::vector<FatEntry>& out) const;

  std::shared_ptr<const ImageBytes> bytes_;
  int fat_bits_ = 0;
  uint32_t bytes_per_sector_ = 0;
  uint32_t cluster_bytes_ = 0;
  uint64_t fat_offset_ = 0;
  uint32_t fat_bytes_ = 0;
  uint64_t root_offset_ = 0;
  uint32_t root_entries_ = 0;
  uint64_t data_offset_ = 0;
  uint32_t cluster_count_ = 0;                   // data clusters: numbered 2 .. cluster_count_ + 1
  std::vector<uint8_t> fat_;                     // the first FAT, read once
  mutable std::unordered_set<uint32_t> listed_;  // the folders ListAll has met, by first cluster
};

}  // namespace tavora
