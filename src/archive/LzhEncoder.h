#pragma once
// The coLZH encoder: LZSS match finding over binary search trees, literals and match lengths in
// the adaptive Huffman code the decoder keeps, match positions in the fixed position code.
#include <cstdint>

#include "archive/CodecState.h"
#include "archive/LzhAdaptiveTree.h"

namespace tavora {

// Encodes the source read through the work state into a coLZH stream. Raises EUnableToCompress
// (from WriteDestByte) as soon as the stream would outgrow the output allowance. An empty source
// gives an empty stream.
void CompressLZH(TCompThreadSafety& work, int32_t DestSize);

namespace lzh {

// The encoder's state for one entry. Strings of the window are kept in binary search trees,
// one per root: strings with the same first byte and the same hash of the next two bytes share
// a root. Every node caches the length of its common prefix with its parent, so a search only
// compares bytes it cannot infer.
class TLzhEncoder {
 public:
  explicit TLzhEncoder(TCompThreadSafety& work) : work_(work) {}
  // Encodes the whole source.
  void Run();

  // The starting tree and an empty bit output.
  void InitAdaptiveTree();
  // Writes the symbol's current code, of any length, and updates the tree.
  void EncodeSymbol(int symbol);
  // Writes a 12-bit match position (distance - 1).
  void EncodePosition(unsigned position);
  // Writes the bits still waiting, padded with zero bits to a byte.
  void FlushBits();

  TAdaptiveTree tree;

 private:
  static constexpr uint16_t kEmpty = kWindowSize;     // empty subtree / not in a tree
  static constexpr int kFirstRoot = kWindowSize + 1;  // roots are 4097..8192
  static constexpr int kTreeSlots = kFirstRoot + 4096 + 1;

  unsigned RootOf(unsigned r) const {
    const unsigned x = text_[r + 1] ^ text_[r + 2];
    const unsigned h = (x ^ (x >> 4)) & 0x0F;
    return kFirstRoot + text_[r] + 256 * h;
  }
  // Common prefix length of the strings at a and b from byte start on, capped at the look-ahead.
  unsigned CommonPrefix(unsigned a, unsigned b, unsigned start) const {
    if (b >= kFirstRoot) return 1;
    while (start < kLookAhead && text_[a + start] == text_[b + start]) ++start;
    return start;
  }
  // Node n takes the place of node o under o's parent: its prefix length against that parent.
  uint8_t PrefixAfterLift(unsigned n, unsigned o) const;
  // Puts node n in o's place under o's parent.
  void ReplaceChild(unsigned o, unsigned n);

  void InsertNode(unsigned r);
  void DeleteNode(unsigned p);

  void PutBits(unsigned bits, int count);  // count 1..16, bits left-aligned in 16

  TCompThreadSafety& work_;
  uint8_t text_[kTextSize];
  uint16_t smaller_[kTreeSlots];
  uint16_t larger_[kTreeSlots];
  uint16_t parent_[kTreeSlots];
  uint8_t prefix_[kTreeSlots];
  uint32_t out_bits_ = 0;  // pending bits, the first in the top bit
  int out_count_ = 0;      // 0..7 between calls
  unsigned match_position_ = 0;
  unsigned match_length_ = 0;
};

}  // namespace lzh
}  // namespace tavora
