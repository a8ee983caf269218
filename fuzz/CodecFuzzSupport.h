#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archive/CodecState.h"
#include "archive/ProcessStream.h"
#include "platform/Stream.h"

namespace tavora::fuzz {

// One ProcessStream transfer; the codec's own exceptions are answers, not crashes.
inline std::vector<uint8_t> Transfer(TCompressionMethod method, bool expanding, const uint8_t* data,
                                     size_t size, int32_t dest_size, bool* failed = nullptr) {
  TCompThreadSafety work;
  TMemoryStream source(std::vector<uint8_t>(data, data + size));
  TMemoryStream dest;
  int32_t checksum = 0;
  try {
    ProcessStream(work, dest, source, static_cast<int32_t>(size), dest_size, method, checksum, expanding,
                  false, 0, nullptr);
    if (failed) *failed = false;
  } catch (const ELZHBadDecodeTable&) {
    if (failed) *failed = true;
  } catch (const EUnableToCompress&) {
    if (failed) *failed = true;
  } catch (const EEntryDataEnded&) {  // input used up long before the stated size
    if (failed) *failed = true;
  }
  return dest.Data();
}

// Encodes without the output allowance, so data that does not compress still gives its stream.
inline std::vector<uint8_t> EncodeUnlimited(CodecRoutine routine, const uint8_t* data, size_t size) {
  TCompThreadSafety work;
  TMemoryStream source(std::vector<uint8_t>(data, data + size));
  TMemoryStream dest;
  work.BeginTransfer(dest, source);
  work.source_remaining = static_cast<int32_t>(size);
  work.output_allowance = kNoOutputLimit;
  routine(work, 0);
  work.FlushRemainder();
  work.EndTransfer();
  return dest.Data();
}

[[noreturn]] inline void Fail() {
  std::abort();
}

}  // namespace tavora::fuzz
