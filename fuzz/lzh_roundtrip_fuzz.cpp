// Encodes arbitrary bytes with the coLZH encoder and decodes the stream again: the result must be
// the input, and the encoder must give up exactly when its stream would not be shorter.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "archive/CodecState.h"
#include "archive/ProcessStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavora;
  if (size > (1u << 20)) return 0;
  const std::vector<uint8_t> input(data, data + size);
  const auto length = static_cast<int32_t>(size);

  // Unbounded: through the codec table with an allowance larger than any stream.
  TCompThreadSafety work;
  TMemoryStream source(input);
  TMemoryStream stream;
  work.BeginTransfer(stream, source);
  work.source_remaining = length;
  work.read_chunk = kCodecBufferSize;
  work.output_allowance = std::numeric_limits<int32_t>::max();
  CodecFor(coLZH).compress(work, 0);
  work.FlushRemainder();
  work.EndTransfer();

  TMemoryStream packed(stream.Data());
  TMemoryStream unpacked;
  int32_t checksum = 0;
  ProcessStream(work, unpacked, packed, static_cast<int32_t>(stream.Data().size()), length, coLZH, checksum,
                true, false, 0, nullptr);
  if (unpacked.Data() != input) __builtin_trap();

  // Through ProcessStream: the stream comes out the same, or the encoder refuses.
  TMemoryStream again_source(input);
  TMemoryStream again;
  int32_t input_sum = 0;
  bool refused = false;
  try {
    ProcessStream(work, again, again_source, length, 0, coLZH, input_sum, false, false, 0, nullptr);
  } catch (const EUnableToCompress&) {
    refused = true;
  }
  const bool pays = stream.Data().size() <= size;
  if (refused == pays) __builtin_trap();
  if (!refused && again.Data() != stream.Data()) __builtin_trap();
  return 0;
}
