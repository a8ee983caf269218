/*
 * Test helpers that build archive bytes by hand: a raw archive header, entries appended exactly as
 * given, and the plain byte sum that the tests compare stored checksums against.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "archive/ArchiveFormat.h"

namespace tavora::test {

inline void Append(std::vector<uint8_t>& out, const auto& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

inline std::vector<uint8_t> RawHeader(int32_t total_size, const std::string& method_id = "NON",
                                      uint8_t type = 1) {
  ArchiveHeader h;
  // Only the method id, total size and type are set here, and every other header field keeps
  // ArchiveHeader's defaults.
  std::copy(method_id.begin(), method_id.end(), h.MethodId.begin());
  h.TotalSize = total_size;
  h.ArchiveType = type;
  auto bytes = h.Encode();
  return {bytes.begin(), bytes.end()};
}

// An entry written by hand, for the cases a well-behaved writer never produces.
inline void AppendRawEntry(std::vector<uint8_t>& out, const std::string& name,
                           const std::vector<uint8_t>& data, EntryHeader h) {
  // The name and data lengths are taken from the arguments, overriding whatever the passed header
  // held, while its other fields stay as given.
  h.NameLength = static_cast<int16_t>(name.size());
  h.CompressedSize = static_cast<int32_t>(data.size());
  Append(out, h.Encode());
  Append(out, name);
  Append(out, data);
}

inline int32_t SumOf(const std::vector<uint8_t>& data) {
  uint32_t sum = 0;
  // Summed in unsigned 32 bits so that overflow wraps, then reinterpreted as int32.
  for (uint8_t b : data) sum += b;
  return static_cast<int32_t>(sum);
}

}  // namespace tavora::test
