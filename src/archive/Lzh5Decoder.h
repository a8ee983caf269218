#pragma once
#include <cstdint>

#include "archive/CodecState.h"

namespace tavora {

// Decodes an LHA -lh5- compressed-data stream (no LHA header) until at least DestSize bytes are
// written. The stream has no end marker: past the end of the source the bit supply goes on with
// zero bits. A block whose code tables cannot be decoded raises ELZHBadDecodeTable.
void ExpandLZH5(TCompThreadSafety& work, int32_t DestSize);

}  // namespace tavora
