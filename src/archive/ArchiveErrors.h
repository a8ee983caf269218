#pragma once
#include <stdexcept>
#include <string>

// The archive components' exceptions, each with its fixed message.
namespace tavora {

#define TAVORA_FIXED_ERROR(Name, Text)     \
  class Name : public std::runtime_error { \
   public:                                 \
    Name() : std::runtime_error(Text) {}   \
  }

TAVORA_FIXED_ERROR(EInvalidHeader, "Can't recognize compressed file header");
TAVORA_FIXED_ERROR(EInvalidHeaderArchiveType, "Archive type must be caMulti");
TAVORA_FIXED_ERROR(EBadChecksum, "Bad checksum during expansion -- data may be invalid");
TAVORA_FIXED_ERROR(EInvalidKey, "File locked -- valid key required");
TAVORA_FIXED_ERROR(ELZHBadDecodeTable, "Bad decode table in archive!");
TAVORA_FIXED_ERROR(EUnableToCompress, "Could not compress data, will store instead");
// Ours: an entry whose data ends before its declared size (a cut or forged entry, or a bomb that
// declares gigabytes for a few bytes).
TAVORA_FIXED_ERROR(EEntryDataEnded, "Compressed data ends before the file is complete");

#undef TAVORA_FIXED_ERROR

class EUnrecognizedCompressionMethod : public std::runtime_error {
 public:
  explicit EUnrecognizedCompressionMethod(const std::string& id)
      : std::runtime_error("Unrecognized compression method: \"" + id + "\" in header") {}
};

class EInsufficientDiskSpace : public std::runtime_error {
 public:
  explicit EInsufficientDiskSpace(const std::string& path)
      : std::runtime_error("Not enough disk space to expand " + path) {}
};

// Volume-set errors carry one of the "(TSegCompress) ..." messages.
class ESegError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tavora
