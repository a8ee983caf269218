#pragma once
// The adaptive Huffman tree over literals and match lengths that the coLZH decoder and encoder
// both keep. Both sides must apply exactly the same updates in the same order.
#include <cstdint>

#include "archive/LzhTables.h"

namespace tavora::lzh {

struct TAdaptiveTree {
  // Node counts in non-decreasing order by node number; counts[kNodes] is a stop value.
  uint16_t counts[kNodes + 1];
  // parents[n]: the parent of node n; parents[kNodes + s]: the leaf node of symbol s.
  uint16_t parents[kNodes + kSymbols + 1];
  // children[n]: the first child of an inner node (the second is the next node), or
  // kNodes + symbol for a leaf.
  uint16_t children[kNodes + 1];
};

// The starting tree: every symbol counted once, nodes paired from the bottom, so symbols
// 0..115 get nine-bit codes and 116..313 eight-bit codes.
void InitAdaptiveTree(TAdaptiveTree& tree);
// Counts one occurrence of the symbol, rebuilding first when the root's count is at the limit.
void UpdateAdaptiveTree(TAdaptiveTree& tree, int symbol);
// Halves every count (rounding up) and builds the tree afresh from the leaves.
void RebuildAdaptiveTree(TAdaptiveTree& tree);
// The number of bits of the symbol's current code.
int AdaptiveCodeLength(const TAdaptiveTree& tree, int symbol);

}  // namespace tavora::lzh
