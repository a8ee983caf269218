#include "archive/LzhAdaptiveTree.h"

#include <cstring>

namespace tavora::lzh {

void InitAdaptiveTree(TAdaptiveTree& tree) {
  for (int s = 0; s < kSymbols; ++s) {
    tree.counts[s] = 1;
    tree.children[s] = static_cast<uint16_t>(s + kNodes);
    tree.parents[s + kNodes] = static_cast<uint16_t>(s);
  }
  for (int i = 0, j = kSymbols; j < kNodes; i += 2, ++j) {
    tree.counts[j] = static_cast<uint16_t>(tree.counts[i] + tree.counts[i + 1]);
    tree.children[j] = static_cast<uint16_t>(i);
    tree.parents[i] = tree.parents[i + 1] = static_cast<uint16_t>(j);
  }
  tree.counts[kNodes] = 0xFFFF;
  tree.children[kNodes] = 0;
  tree.parents[kRoot] = 0;
}

void UpdateAdaptiveTree(TAdaptiveTree& tree, int symbol) {
  uint16_t* counts = tree.counts;
  uint16_t* parents = tree.parents;
  uint16_t* children = tree.children;
  if (counts[kRoot] == kMaxCount) RebuildAdaptiveTree(tree);
  unsigned c = parents[symbol + kNodes];
  do {
    const uint16_t k = static_cast<uint16_t>(counts[c] + 1);
    counts[c] = k;
    // Keep the counts ordered: swap the node with the last one whose count it now exceeds.
    // The stop value at counts[kNodes] ends the search (the root never reaches it).
    if (k > counts[c + 1]) {
      unsigned l = c + 1;
      while (k > counts[l + 1]) ++l;
      counts[c] = counts[l];
      counts[l] = k;
      const unsigned i = children[c];
      parents[i] = static_cast<uint16_t>(l);
      if (i < kNodes) parents[i + 1] = static_cast<uint16_t>(l);
      const unsigned j = children[l];
      children[l] = static_cast<uint16_t>(i);
      parents[j] = static_cast<uint16_t>(c);
      if (j < kNodes) parents[j + 1] = static_cast<uint16_t>(c);
      children[c] = static_cast<uint16_t>(j);
      c = l;
    }
    c = parents[c];
  } while (c != 0);
}

void RebuildAdaptiveTree(TAdaptiveTree& tree) {
  uint16_t* counts = tree.counts;
  uint16_t* parents = tree.parents;
  uint16_t* children = tree.children;
  int j = 0;
  for (int i = 0; i < kNodes; ++i) {
    if (children[i] >= kNodes) {
      counts[j] = static_cast<uint16_t>((counts[i] + 1u) / 2);
      children[j] = children[i];
      ++j;
    }
  }
  for (int i = 0, n = kSymbols; n < kNodes; i += 2, ++n) {
    const uint16_t f = static_cast<uint16_t>(counts[i] + counts[i + 1]);
    // A new node goes after the nodes of equal count. The scan stops at i + 1 at the latest,
    // as the counts are ordered and f is at least counts[i + 1].
    int k = n - 1;
    while (f < counts[k]) --k;
    ++k;
    const size_t moved = static_cast<size_t>(n - k) * sizeof(uint16_t);
    std::memmove(&counts[k + 1], &counts[k], moved);
    counts[k] = f;
    std::memmove(&children[k + 1], &children[k], moved);
    children[k] = static_cast<uint16_t>(i);
  }
  for (int i = 0; i < kNodes; ++i) {
    const unsigned k = children[i];
    if (k >= kNodes) {
      parents[k] = static_cast<uint16_t>(i);
    } else {
      parents[k] = parents[k + 1] = static_cast<uint16_t>(i);
    }
  }
}

int AdaptiveCodeLength(const TAdaptiveTree& tree, int symbol) {
  int length = 0;
  for (unsigned n = tree.parents[symbol + kNodes]; n != kRoot; n = tree.parents[n]) ++length;
  return length;
}

}  // namespace tavora::lzh
