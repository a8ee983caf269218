#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Stream.h"

namespace tavora {

// A volume of a medium that cannot be read, or a file of it; the message starts with the volume
// as the user named it ("disk2.img: a loop in the FAT chain of DISK.002").
class EMediumVolume : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A medium whose own data shows what is wrong with it: a segment that is missing, cut short,
// swapped or no file at all. The message names the segment and the fault ("disk.002 is 8,000
// bytes, shorter than its archive says").
class EMediumDamage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file or folder of a volume.
struct MediumFile {
  std::string path;  // inside the volume, folders joined by backslashes
  std::string name;  // the name part of path
  int64_t size = 0;
  bool folder = false;
  size_t index = 0;  // the volume's own handle for it
};

// One disk of a medium as people hold them today: a folder, a floppy image (FAT12/FAT16), an
// ISO 9660 image or a zip file. It lists its files and opens them by name, read where they lie:
// nothing is unpacked to disk first.
class MediumVolume {
 public:
  explicit MediumVolume(std::string label) : label_(std::move(label)) {}
  virtual ~MediumVolume() = default;
  MediumVolume(const MediumVolume&) = delete;
  MediumVolume& operator=(const MediumVolume&) = delete;

  // How messages name the volume: the path the user gave, or the image inside a folder.
  const std::string& Label() const { return label_; }
  // Every file and folder of the volume (the top of a folder volume only).
  virtual std::vector<MediumFile> Files() = 0;
  // The file of that name part (no regard to case), the one nearest the volume's top when
  // several carry it; none when there is none. Throws EMediumVolume when the volume cannot be
  // read at all.
  virtual std::optional<MediumFile> Lookup(const std::string& name) = 0;
  // Opens a file Lookup returned; throws EMediumVolume.
  virtual std::unique_ptr<TStream> Open(const MediumFile& file) = 0;

 private:
  std::string label_;
};

// The folder's own files (a Windows path), looked up afresh each time: a floppy drive's folder
// gets another disk while the medium is read.
std::unique_ptr<MediumVolume> FolderVolume(const std::string& folder, const std::string& label);
// A disk image by its content: a FAT12/FAT16 file system, else an ISO 9660 image or a zip file
// (read through libarchive). Throws EMediumVolume naming what it is not.
std::unique_ptr<MediumVolume> ImageVolume(const std::string& path, const std::string& label);
// The same for an image held in memory (a floppy image inside a zip or an ISO).
std::unique_ptr<MediumVolume> ImageVolumeOfBytes(std::vector<uint8_t> bytes, const std::string& label);

// The names of files worth opening as volumes when they lie in a folder of disks.
bool HasImageExtension(const std::string& name);

// The volumes of one medium, in the order they were given; a file is found by its name on the
// first volume that holds it, so the disks may be given in any order.
class MediumVolumes {
 public:
  // One argument (a Windows path; label is how messages name it):
  // - a folder: its own files, then each sub-folder and each image in it (disk1\, Disk 2\,
  //   disk3.img), in the order of their names; an image that cannot be read is passed over and
  //   named by Unreadable();
  // - a segment file (one that starts with "SSeg"): its folder, as above;
  // - an image: its files, and each floppy image inside it.
  // Throws EMediumVolume for a path that is none of these.
  void Add(const std::string& path, const std::string& label);
  void AddVolume(std::unique_ptr<MediumVolume> volume);
  // As Add, searched before the volumes given so far: the disk the user points at.
  void AddFirst(const std::string& path, const std::string& label);

  struct Found {
    MediumVolume* volume = nullptr;
    MediumFile file;
  };
  std::optional<Found> Find(const std::string& name);
  std::unique_ptr<TStream> Open(const Found& found) { return found.volume->Open(found.file); }
  // The images met that could not be read, each "LABEL: why".
  const std::vector<std::string>& Unreadable() const { return unreadable_; }
  bool Empty() const { return volumes_.empty(); }
  size_t Count() const { return volumes_.size(); }

 private:
  struct Entry {
    std::unique_ptr<MediumVolume> volume;
    std::string path;   // an image met in a folder, opened when first needed
    std::string label;  // its label
    bool failed = false;
  };
  MediumVolume* VolumeOf(Entry& entry);
  void AddImagesInside(MediumVolume& volume);

  std::deque<Entry> volumes_;  // grows while it is searched: images inside images
  std::vector<std::string> unreadable_;
};

}  // namespace tavora
