#pragma once
// Helpers of the coLZH tests: whole transfers through ProcessStream, and a work state set up by
// hand for driving the codec pieces directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "CodecTestSupport.h"
#include "archive/CodecState.h"
#include "platform/Stream.h"

namespace tavora::test {

inline std::vector<uint8_t> LzhCompress(const std::vector<uint8_t>& data, uint32_t key = 0,
                                        int32_t* checksum = nullptr) {
  CodecRun run = RunCodec(coLZH, false, data, 0, key);
  if (checksum) *checksum = run.checksum;
  EXPECT_EQ(run.result, static_cast<int32_t>(run.out.size()));
  return run.out;
}

inline std::vector<uint8_t> LzhExpand(const std::vector<uint8_t>& stream, int32_t dest_size, uint32_t key = 0,
                                      bool scrambled = false, int32_t* checksum = nullptr) {
  CodecRun run = RunCodec(coLZH, true, stream, dest_size, key, scrambled);
  if (checksum) *checksum = run.checksum;
  return run.out;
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
