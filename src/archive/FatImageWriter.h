#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tavora {

// A file for the root folder of a disk image: its Windows-1252 name and its bytes.
struct FatImageFile {
  std::string name;
  std::vector<uint8_t> data;
};

// A disk image holding the files in its root folder, as a packager puts a medium on floppies:
// a 1.44 MB FAT12 floppy when they fit, else a 2.88 MB one, else a FAT16 image just large enough.
// Names that are no 8.3 names get a long name (disk.sha256), small letters keep their case as
// Windows NT marks it. Throws std::runtime_error when a name cannot be stored.
std::vector<uint8_t> MakeFloppyImage(const std::vector<FatImageFile>& files, const std::string& label,
                                     uint32_t dos_time);

}  // namespace tavora
