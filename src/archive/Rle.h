#pragma once
#include <cstdint>

#include "archive/CodecState.h"

namespace tavora {

// Run-length code with one escape byte (148): a literal byte, 148 0 for a literal 148, or 148 n
// for n - 1 further copies of the byte before. Both run until the source of the transfer ends;
// the size argument of the dispatch table is not used.
void CompressRLE(TCompThreadSafety& work, int32_t DestSize);
void ExpandRLE(TCompThreadSafety& work, int32_t DestSize);

}  // namespace tavora
