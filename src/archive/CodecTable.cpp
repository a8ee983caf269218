/*
 * Maps an entry's one-byte method to its pair of expand and compress functions, indexed by the
 * method's value. The stored method copies bytes unchanged in both directions. coCustom, and any
 * value from 5 up, get an empty entry.
 */
#include "archive/CodecState.h"
#include "archive/Lzh5Decoder.h"
#include "archive/Lzh5Encoder.h"
#include "archive/LzhDecoder.h"
#include "archive/LzhEncoder.h"
#include "archive/Rle.h"

namespace tavora {

namespace {
void ExpandStored(TCompThreadSafety& work, int32_t) {
  CopyStored(work);
}
void CompressStored(TCompThreadSafety& work, int32_t) {
  CopyStored(work);
}
}  // namespace

const CodecEntry& CodecFor(uint8_t method) {
  static const CodecEntry kTable[5] = {
      /* coNone   */ {ExpandStored, CompressStored},
      /* coRLE    */ {ExpandRLE, CompressRLE},
      /* coLZH    */ {ExpandLZH, CompressLZH},
      /* coCustom */ {},
      /* coLZH5   */ {ExpandLZH5, CompressLZH5},
  };
  static const CodecEntry kNothing{};
  return method < 5 ? kTable[method] : kNothing;
}

}  // namespace tavora
