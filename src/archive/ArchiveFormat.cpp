#include "archive/ArchiveFormat.h"

#include <algorithm>

namespace tavora {
namespace {

// The low byte comes first: Put16 of 0x1234 stores 0x34, then 0x12.
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p) {
  // Each byte is widened to uint32_t before shifting, so p[3] << 24 with a high bit set never
  // overflows a signed int.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

std::array<uint8_t, ArchiveHeader::kSize> ArchiveHeader::Encode() const {
  // Converts the archive header and each entry header between their fields and fixed little-endian
  // byte layouts, and Decode reads the same offsets Encode writes, so decoding an encoded header
  // gives its fields back. The archive header puts the signature at bytes 0 to 4, the method id at
  // 5 to 7, the total size at 8, the type at 12, reserved at 13 and the lock type at 17; an entry
  // header runs from its name length at 0 to its lock type at 21 to 24. Decode takes no length, so
  // its caller must pass a whole header's bytes.
  std::array<uint8_t, kSize> out{};
  std::copy(Signature.begin(), Signature.end(), out.begin());
  std::copy(MethodId.begin(), MethodId.end(), out.begin() + 5);
  // Signed fields go out as their two's-complement bits and come back through the same cast, so -1
  // is stored as FF FF FF FF and decodes to -1 again.
  Put32(&out[8], static_cast<uint32_t>(TotalSize));
  out[12] = ArchiveType;
  Put32(&out[13], Reserved);
  Put32(&out[17], static_cast<uint32_t>(LockType));
  return out;
}

ArchiveHeader ArchiveHeader::Decode(const uint8_t* bytes) {
  ArchiveHeader h;
  std::copy(bytes, bytes + 5, h.Signature.begin());
  std::copy(bytes + 5, bytes + 8, h.MethodId.begin());
  h.TotalSize = static_cast<int32_t>(Get32(bytes + 8));
  h.ArchiveType = bytes[12];
  h.Reserved = Get32(bytes + 13);
  h.LockType = static_cast<int32_t>(Get32(bytes + 17));
  return h;
}

bool ArchiveHeader::SignatureValid() const {
  return std::equal(Signature.begin(), Signature.end(), kArchiveSignature);
}

std::array<uint8_t, EntryHeader::kSize> EntryHeader::Encode() const {
  std::array<uint8_t, kSize> out{};
  // Only the low 16 bits of NameLength and Attributes are stored; on decoding, a stored value
  // above 32767 becomes negative.
  Put16(&out[0], static_cast<uint16_t>(NameLength));
  Put32(&out[2], DateTime);
  Put16(&out[6], static_cast<uint16_t>(Attributes));
  Put32(&out[8], static_cast<uint32_t>(ExpandedSize));
  Put32(&out[12], static_cast<uint32_t>(CompressedSize));
  out[16] = EntryMethod;
  Put32(&out[17], static_cast<uint32_t>(StoredChecksum));
  Put32(&out[21], static_cast<uint32_t>(LockType));
  return out;
}

EntryHeader EntryHeader::Decode(const uint8_t* bytes) {
  EntryHeader h;
  h.NameLength = static_cast<int16_t>(Get16(bytes));
  h.DateTime = Get32(bytes + 2);
  h.Attributes = static_cast<int16_t>(Get16(bytes + 6));
  h.ExpandedSize = static_cast<int32_t>(Get32(bytes + 8));
  h.CompressedSize = static_cast<int32_t>(Get32(bytes + 12));
  h.EntryMethod = bytes[16];
  h.StoredChecksum = static_cast<int32_t>(Get32(bytes + 17));
  h.LockType = static_cast<int32_t>(Get32(bytes + 21));
  return h;
}

}  // namespace tavora
