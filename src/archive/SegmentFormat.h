#pragma once
#include <cstdint>
#include <cstring>
#include <string>

// The fixed blocks of a volume set, decoded from and encoded to their little-endian bytes. The
// set stream is: a set header, one directory block per archive (scan header, template, directory
// archive), then one archive block per archive (archive header, archive). Each segment file starts
// with a segment identifier followed by its slice of the set stream.
namespace tavora {

constexpr int32_t kSegmentIdSize = 8;
constexpr int32_t kSetHeaderSize = 21;
constexpr int32_t kScanHeaderSize = 17;
constexpr int32_t kSegArcHeaderSize = 16;
// The reader's work buffer; a template or a listing record must fit in it with a terminator.
constexpr int32_t kSegWorkBufferSize = 8192;
constexpr int32_t kMaxTemplateLength = 8191;
constexpr int32_t kMaxRecordLength = 8191;

namespace le {
inline uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace le

inline bool HasTag(const uint8_t* p, const char (&tag)[5]) {
  return std::memcmp(p, tag, 4) == 0;
}

struct SegmentId {
  uint16_t seg_number = 0;

  void Encode(uint8_t (&out)[kSegmentIdSize]) const {
    std::memset(out, 0, sizeof out);
    std::memcpy(out, "SSeg", 4);
    le::Put16(out + 6, seg_number);
  }
};

struct SetHeader {
  uint16_t archive_count = 0;
  uint8_t set_option = 0;

  static SetHeader Decode(const uint8_t* p) { return {le::Get16(p + 6), p[8]}; }
  void Encode(uint8_t (&out)[kSetHeaderSize]) const {
    std::memset(out, 0, sizeof out);
    std::memcpy(out, "SHdr", 4);
    le::Put16(out + 6, archive_count);
    out[8] = set_option;
  }
};

struct ScanHeader {
  uint16_t template_length = 0;
  uint8_t kind = 0;
  int32_t record_length = 0;
  int32_t directory_size = 0;

  static ScanHeader Decode(const uint8_t* p) {
    return {le::Get16(p + 6), p[8], static_cast<int32_t>(le::Get32(p + 9)),
            static_cast<int32_t>(le::Get32(p + 13))};
  }
  void Encode(uint8_t (&out)[kScanHeaderSize]) const {
    std::memset(out, 0, sizeof out);
    std::memcpy(out, "Scan", 4);
    le::Put16(out + 6, template_length);
    out[8] = kind;
    le::Put32(out + 9, static_cast<uint32_t>(record_length));
    le::Put32(out + 13, static_cast<uint32_t>(directory_size));
  }
};

// The header of an archive block, handed to the owner after each archive as it was read.
struct TSegArcHeader {
  uint8_t Id[4] = {0, 0, 0, 0};
  uint16_t Reserved = 0;
  uint16_t Sequence = 0;
  uint32_t Reserved2 = 0;
  int32_t ArchiveSize = 0;

  static TSegArcHeader Decode(const uint8_t* p) {
    TSegArcHeader h;
    std::memcpy(h.Id, p, 4);
    h.Reserved = le::Get16(p + 4);
    h.Sequence = le::Get16(p + 6);
    h.Reserved2 = le::Get32(p + 8);
    h.ArchiveSize = static_cast<int32_t>(le::Get32(p + 12));
    return h;
  }
  void Encode(uint8_t (&out)[kSegArcHeaderSize]) const {
    std::memset(out, 0, sizeof out);
    std::memcpy(out, "SArc", 4);
    le::Put16(out + 6, Sequence);
    le::Put32(out + 12, static_cast<uint32_t>(ArchiveSize));
  }
};

// Segment file name: base name, a full stop, then the fixed extension when there is one,
// otherwise the number padded to at least three digits (disk.001, disk.1000).
std::string SegmentFileName(const std::string& base_name, const std::string& ext, uint32_t number);
// The folder with one trailing backslash removed, a backslash, and the segment's file name.
std::string SegmentPath(const std::string& folder, const std::string& base_name, const std::string& ext,
                        uint32_t number);

}  // namespace tavora
