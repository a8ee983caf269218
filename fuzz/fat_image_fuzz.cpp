// Arbitrary bytes as a floppy or hard-disk image: the FAT reader lists every folder and reads
// every file. Every run must end in success or EFatImage, within bounds, whatever the boot
// sector, the FAT chains and the folders say.

#include <cstdint>
#include <vector>

#include "archive/FatImage.h"

using namespace tavora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const FatImage image(ImageBytesOf(std::vector<uint8_t>(data, data + size)));
    uint8_t buffer[4096];
    for (const FatEntry& entry : image.ListAll()) {
      if (entry.folder) continue;
      try {
        const std::unique_ptr<TStream> file = image.OpenFile(entry);
        // A file is at most as large as the disk it is on; the reads stop at its size.
        int64_t total = 0;
        for (int32_t got; (got = file->Read(buffer, sizeof buffer)) > 0;) total += got;
        if (total != entry.size) __builtin_trap();
      } catch (const EFatImage&) {
      }
    }
  } catch (const EFatImage&) {
  }
  return 0;
}
