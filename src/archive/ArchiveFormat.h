#pragma once
#include <array>
#include <cstdint>
#include <string>

// The two fixed records of a multi-file archive. Both are read and written field by field in
// little-endian order, so the layout never depends on the compiler's packing or the host's byte
// order.
namespace tavora {

inline constexpr char kArchiveSignature[5] = {'Z', 'E', 'L', 'K', 0x1A};
inline constexpr uint8_t caMulti = 1;

// How an entry uses the archive's key (EntryHeader::LockType; in ArchiveHeader::LockType the
// writer's key only, for information).
inline constexpr int32_t kLockNone = 0;       // plain
inline constexpr int32_t kLockChecksum = 1;   // the key is added to the stored checksum
inline constexpr int32_t kLockScrambled = 2;  // checksum as above, and the data scrambled with the key

struct ArchiveHeader {
  static constexpr int kSize = 21;
  std::array<char, 5> Signature{'Z', 'E', 'L', 'K', 0x1A};
  std::array<char, 3> MethodId{'N', 'O', 'N'};
  int32_t TotalSize = 0;  // sum of the ExpandedSize of all entries
  uint8_t ArchiveType = caMulti;
  uint32_t Reserved = 0;
  int32_t LockType = kLockNone;  // kLockScrambled when the writer had a key above 0; informational only

  std::array<uint8_t, kSize> Encode() const;
  static ArchiveHeader Decode(const uint8_t* bytes);
  bool SignatureValid() const;
  std::string Method() const { return std::string(MethodId.data(), MethodId.size()); }
};

struct EntryHeader {
  static constexpr int kSize = 25;
  int16_t NameLength = 0;
  uint32_t DateTime = 0;  // packed DOS date-time, local time, date in the high word
  int16_t Attributes = 0;
  int32_t ExpandedSize = 0;
  int32_t CompressedSize = 0;
  uint8_t EntryMethod = 0;  // TCompressionMethod ordinal
  int32_t StoredChecksum = 0;
  int32_t LockType = 0;  // > 0 locked (key in the checksum); 2 also scrambled with the key

  std::array<uint8_t, kSize> Encode() const;
  static EntryHeader Decode(const uint8_t* bytes);
};

}  // namespace tavora
