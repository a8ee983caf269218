// Decodes arbitrary bytes as a coLZH stream. The first two bytes choose the expanded size, so
// the decoder meets both input that runs out and input left over.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/ArchiveErrors.h"
#include "archive/CodecState.h"
#include "archive/ProcessStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavora;
  if (size < 2) return 0;
  const int32_t dest_size = (data[0] | (data[1] << 8)) * 4;  // up to 256 KB: several tree rebuilds
  TMemoryStream source(std::vector<uint8_t>(data + 2, data + size));
  TMemoryStream dest;
  TCompThreadSafety work;
  int32_t checksum = 0;
  try {
    ProcessStream(work, dest, source, static_cast<int32_t>(size - 2), dest_size, coLZH, checksum, true, false,
                  0, nullptr);
  } catch (const EEntryDataEnded&) {
    // Input that runs out long before the size stops the decoder; whole buffers only were written.
    if (dest.Data().size() % kCodecBufferSize != 0) __builtin_trap();
    return 0;
  }
  // The size ends the stream; one last match may run past it.
  const auto produced = static_cast<int64_t>(dest.Data().size());
  if (produced < dest_size || produced > static_cast<int64_t>(dest_size) + 59) __builtin_trap();
  uint32_t sum = 0;
  for (uint8_t b : dest.Data()) sum += b;
  if (static_cast<int32_t>(sum) != checksum) __builtin_trap();
  return 0;
}
