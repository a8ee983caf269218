#include "archive/CodecState.h"
#include "archive/LzhDecoder.h"
#include "archive/LzhEncoder.h"

namespace tavora {

namespace {
void ExpandStored(TCompThreadSafety& work, int32_t) { CopyStored(work); }
void CompressStored(TCompThreadSafety& work, int32_t) { CopyStored(work); }
}  // namespace

const CodecEntry& CodecFor(uint8_t method) {
  static const CodecEntry kTable[5] = {
      /* coNone   */ {ExpandStored, CompressStored},
      /* coRLE    */ {},
      /* coLZH    */ {ExpandLZH, CompressLZH},
      /* coCustom */ {},
      /* coLZH5   */ {},
  };
  static const CodecEntry kNothing{};
  return method < 5 ? kTable[method] : kNothing;
}

}  // namespace tavora
