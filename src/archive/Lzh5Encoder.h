#pragma once
#include <cstdint>

#include "archive/CodecState.h"

namespace tavora {

// Writes the LHA -lh5- compressed-data stream of the whole source: matches of up to 256 bytes
// within the last 8192 (hash chains, a bounded search, linear in the source), one-step lazy
// matching with short matches weighed against literals at the previous block's code lengths (the
// first block's learned from a trial parse of it; a source of one block keeps the cheapest of
// three parses), and blocks of static Huffman codes of at most 16 bits. The same source always
// gives the same stream. An empty source gives an empty stream. When the stream would outgrow the
// source, WriteDestByte raises EUnableToCompress and the encoding ends there.
void CompressLZH5(TCompThreadSafety& work, int32_t DestSize);

}  // namespace tavora
