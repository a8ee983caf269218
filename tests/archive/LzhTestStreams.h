#pragma once
// Helpers of the coLZH tests: whole transfers through ProcessStream, and a work state set up by
// hand for driving the codec pieces directly.
#include <cstdint>
#include <limits>
#include <vector>

#include "archive/CodecState.h"
#include "platform/Stream.h"

namespace tavora::test {

inline std::vector<uint8_t> LzhCompress(const std::vector<uint8_t>& data, uint32_t key = 0,
                                        int32_t* checksum = nullptr) {
  TCompThreadSafety work;
  TMemoryStream source(data);
  TMemoryStream dest;
  int32_t sum = -1;
  const int32_t size = ProcessStream(work, dest, source, static_cast<int32_t>(data.size()), 0, coLZH, sum,
                                     false, false, key, nullptr);
  if (checksum) *checksum = sum;
  EXPECT_EQ(size, static_cast<int32_t>(dest.Data().size()));
  return dest.Data();
}

inline std::vector<uint8_t> LzhExpand(const std::vector<uint8_t>& stream, int32_t dest_size, uint32_t key = 0,
                                      bool scrambled = false, int32_t* checksum = nullptr) {
  TCompThreadSafety work;
  TMemoryStream source(stream);
  TMemoryStream dest;
  int32_t sum = -1;
  ProcessStream(work, dest, source, static_cast<int32_t>(stream.size()), dest_size, coLZH, sum, true,
                scrambled, key, nullptr);
  if (checksum) *checksum = sum;
  return dest.Data();
}

// A work state in the middle of a transfer from source to dest, as ProcessStream sets it up.
struct ManualTransfer {
  TCompThreadSafety work;
  TMemoryStream source;
  TMemoryStream dest;
  explicit ManualTransfer(std::vector<uint8_t> data, int32_t allowance = std::numeric_limits<int32_t>::max())
      : source(std::move(data)) {
    work.BeginTransfer(dest, source);
    work.source_remaining = static_cast<int32_t>(source.Data().size());
    work.read_chunk = kCodecBufferSize;
    work.output_allowance = allowance;
  }
  ~ManualTransfer() { work.EndTransfer(); }
  std::vector<uint8_t> Output() {
    work.FlushRemainder();
    return dest.Data();
  }
};

}  // namespace tavora::test
