#pragma once
#include <cstdint>

#include "archive/CodecState.h"
#include "archive/CompressionMethod.h"
#include "platform/Stream.h"

namespace tavora {

// Runs one codec over SourceSize bytes of Source into Dest. Expanding: DestSize is the number of
// bytes the LZH decoders produce and Checksum the sum of the output; compressing: the result is
// the compressed size and Checksum the sum of the input.
int32_t ProcessStream(TCompThreadSafety& work, TStream& Dest, TStream& Source, int32_t SourceSize,
                      int32_t DestSize, TCompressionMethod Method, int32_t& Checksum, bool Expanding,
                      bool Scrambled, uint32_t Key, const TShowProgressEvent& OnShowProgress);

}  // namespace tavora
