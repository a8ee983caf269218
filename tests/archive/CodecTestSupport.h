#pragma once
#include <cstdint>
#include <vector>

#include "archive/CodecState.h"
#include "archive/ProcessStream.h"
#include "platform/Stream.h"

namespace tavora::test {

// One ProcessStream transfer over an in-memory source.
struct CodecRun {
  std::vector<uint8_t> out;
  int32_t checksum = -7;  // a value no transfer produces by chance in these tests
  int32_t result = 0;
};

inline CodecRun RunCodec(TCompressionMethod method, bool expanding, const std::vector<uint8_t>& input,
                         int32_t dest_size = 0, uint32_t key = 0, bool scrambled = false,
                         const TShowProgressEvent& progress = nullptr) {
  TCompThreadSafety work;
  TMemoryStream source(input);
  TMemoryStream dest;
  CodecRun run;
  run.result = ProcessStream(work, dest, source, static_cast<int32_t>(input.size()), dest_size, method,
                             run.checksum, expanding, scrambled, key, progress);
  run.out = dest.Data();
  return run;
}

// Runs a codec routine without the output allowance, for encoder output that does not pay
// (a one-byte source) but is still a valid stream.
inline std::vector<uint8_t> EncodeUnlimited(CodecRoutine routine, const std::vector<uint8_t>& input) {
  TCompThreadSafety work;
  TMemoryStream source(input);
  TMemoryStream dest;
  work.BeginTransfer(dest, source);
  work.source_remaining = static_cast<int32_t>(input.size());
  work.output_allowance = kNoOutputLimit;
  routine(work, 0);
  work.FlushRemainder();
  work.EndTransfer();
  return dest.Data();
}

inline uint32_t ByteSum(const std::vector<uint8_t>& data) {
  uint32_t sum = 0;
  for (uint8_t b : data) sum += b;
  return sum;
}

// Most-significant-bit-first writer for hand-made -lh5- streams.
class BitWriter {
 public:
  BitWriter& Put(int bits, uint32_t value) {
    for (int i = bits - 1; i >= 0; --i) {
      acc_ = static_cast<uint8_t>((acc_ << 1) | ((value >> i) & 1));
      if (++count_ == 8) {
        bytes_.push_back(acc_);
        acc_ = 0;
        count_ = 0;
      }
    }
    return *this;
  }
  std::vector<uint8_t> Bytes() const {
    auto out = bytes_;
    if (count_ > 0) out.push_back(static_cast<uint8_t>(acc_ << (8 - count_)));
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint8_t acc_ = 0;
  int count_ = 0;
};

// A block whose three tables are all in single-value form: every code is `literal` and every
// position `position`, and decoding reads no bits after the header.
inline BitWriter& SingleValueBlock(BitWriter& w, uint32_t codes, uint32_t literal, uint32_t position = 0) {
  return w.Put(16, codes).Put(5, 0).Put(5, 0).Put(9, 0).Put(9, literal).Put(4, 0).Put(4, position);
}

}  // namespace tavora::test
