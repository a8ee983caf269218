#pragma once
// The coLZH decoder: LZSS over a 4 KB window whose literals and match lengths share an adaptive
// Huffman code and whose match positions carry a fixed code for their upper six bits.
#include <cstdint>
#include <memory>

#include "archive/CodecState.h"
#include "archive/LzhAdaptiveTree.h"

namespace tavora {

// Decodes the coLZH stream read through the work state until at least DestSize bytes have been
// written. The stream has no size or end mark of its own; after its end the input supplies zero
// bits, so exactly DestSize bytes come out of a well-formed stream.
void ExpandLZH(TCompThreadSafety& work, int32_t DestSize);

namespace lzh {

// The decoder's state for one entry: the tree, the window and the bit input.
class TLzhDecoder {
 public:
  explicit TLzhDecoder(TCompThreadSafety& work) : work_(work) {}

  // The starting tree and an empty bit input.
  void InitAdaptiveTree();
  // Decodes one symbol (0..255 literal, 256..313 match length + 253) and updates the tree.
  int ReadAdaptiveSymbol();
  // Decodes a 12-bit match position (distance - 1).
  int ReadMatchPosition();

  TAdaptiveTree tree;

 private:
  // Tops up the bit buffer to more than eight valid bits; zero bits once the input has ended.
  void FillBits() {
    if (bit_count_ <= 8) {
      uint8_t b = work_.ReadSourceByte();
      if (work_.end_of_input) b = 0;
      bit_buffer_ = static_cast<uint16_t>(bit_buffer_ | (b << (8 - bit_count_)));
      bit_count_ = static_cast<uint8_t>(bit_count_ + 8);
    }
  }
  unsigned ReadBit() {
    FillBits();
    const unsigned bit = bit_buffer_ >> 15;
    bit_buffer_ = static_cast<uint16_t>(bit_buffer_ << 1);
    --bit_count_;
    return bit;
  }
  // n from 1 to 8.
  unsigned ReadBits(int n) {
    FillBits();
    const unsigned bits = bit_buffer_ >> (16 - n);
    bit_buffer_ = static_cast<uint16_t>(bit_buffer_ << n);
    bit_count_ = static_cast<uint8_t>(bit_count_ - n);
    return bits;
  }

  TCompThreadSafety& work_;
  uint16_t bit_buffer_ = 0;
  uint8_t bit_count_ = 0;
};

}  // namespace lzh
}  // namespace tavora
