#include "archive/LzhDecoder.h"

#include <cstring>

namespace tavora {
namespace lzh {

void TLzhDecoder::InitAdaptiveTree() {
  lzh::InitAdaptiveTree(tree);
  bit_buffer_ = 0;
  bit_count_ = 0;
}

int TLzhDecoder::ReadAdaptiveSymbol() {
  unsigned c = tree.children[kRoot];
  while (c < kNodes) c = tree.children[c + ReadBit()];
  const int symbol = static_cast<int>(c - kNodes);
  UpdateAdaptiveTree(tree, symbol);
  return symbol;
}

int TLzhDecoder::ReadMatchPosition() {
  unsigned b = ReadBits(8);
  const unsigned upper = kPositionCode.upper[b];
  const int extra = kPositionCode.bits[b] - 2;
  b = (b << extra) | ReadBits(extra);
  return static_cast<int>((upper << 6) | (b & 0x3F));
}

}  // namespace lzh

void ExpandLZH(TCompThreadSafety& work, int32_t DestSize) {
  using namespace lzh;
  if (DestSize <= 0) return;
  // Tables for one entry only: an idle component holds none of them.
  auto decoder = std::make_unique<TLzhDecoder>(work);
  auto window = std::make_unique<uint8_t[]>(kWindowSize);
  decoder->InitAdaptiveTree();
  // Positions past the start are written before a well-formed stream reads them; the fill
  // makes damaged streams decode the same way every time.
  std::memset(window.get(), kFillByte, kWindowSize);
  unsigned r = kStartPosition;
  int32_t produced = 0;
  while (produced < DestSize) {
    const int c = decoder->ReadAdaptiveSymbol();
    if (c < 256) {
      work.WriteDestByte(static_cast<uint8_t>(c));
      window[r] = static_cast<uint8_t>(c);
      r = (r + 1) & kWindowMask;
      ++produced;
    } else {
      const unsigned from = r - static_cast<unsigned>(decoder->ReadMatchPosition()) - 1;
      const int length = c - kMatchSymbolBase;
      // A match is copied whole even past DestSize: the stream has no other end.
      for (int k = 0; k < length; ++k) {
        const uint8_t b = window[(from + static_cast<unsigned>(k)) & kWindowMask];
        work.WriteDestByte(b);
        window[r] = b;
        r = (r + 1) & kWindowMask;
      }
      produced += length;
    }
  }
}

}  // namespace tavora
