/*
 * Builds a one-member LHA archive byte by byte and computes the CRC-16 stored in it. LhaArchive
 * writes the fixed header fields in little-endian order, then the CRC of the original data. It
 * fills in the header size and checksum last, then appends the stream and the end byte.
 */
#include "support/LhaArchive.h"

namespace tavora::test {

// Bit by bit: for each byte, eight shifts right, XOR-ing 0xA001 whenever the low bit was set.
// Empty data gives 0.
uint16_t LhaCrc16(const std::vector<uint8_t>& data) {
  uint16_t crc = 0;
  for (uint8_t b : data) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

namespace {
// Least significant byte first: 0x1234 with two bytes gives 0x34 then 0x12.
void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
}  // namespace

std::vector<uint8_t> LhaArchive(const std::string& name, const std::vector<uint8_t>& stream,
                                const std::vector<uint8_t>& original) {
  // Header size and checksum first, filled in once the rest of the header stands.
  std::vector<uint8_t> out(2);
  out.reserve(64 + name.size() + stream.size());
  for (char c : std::string("-lh5-")) out.push_back(static_cast<uint8_t>(c));
  PutLittleEndian(out, static_cast<uint32_t>(stream.size()), 4);
  PutLittleEndian(out, static_cast<uint32_t>(original.size()), 4);
  PutLittleEndian(out, 0x5A210000, 4);  // 2025-01-01 00:00:00 as a DOS date-time
  out.push_back(0x20);                  // archive attribute
  out.push_back(0);                     // header level 0
  // The name's length occupies a single byte.
  out.push_back(static_cast<uint8_t>(name.size()));
  for (char c : name) out.push_back(static_cast<uint8_t>(c));
  PutLittleEndian(out, LhaCrc16(original), 2);
  uint8_t sum = 0;
  // The checksum covers every header byte after the two being filled in.
  for (size_t i = 2; i < out.size(); ++i) sum = static_cast<uint8_t>(sum + out[i]);
  // The size excludes those two bytes. An 8-character name gives 5+4+4+4+1+1+1+8+2 = 30.
  out[0] = static_cast<uint8_t>(out.size() - 2);
  out[1] = sum;
  for (uint8_t b : stream) out.push_back(b);
  out.push_back(0);  // end of archive
  return out;
}

}  // namespace tavora::test
