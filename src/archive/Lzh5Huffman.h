#pragma once
#include <algorithm>
#include <cstdint>
#include <iterator>

namespace tavora {

// Huffman code construction over n symbols, exactly as the -lh5- reference builds it: the heap
// order decides which of equal frequencies is taken first, and the order in which symbols leave
// the heap decides who gets the longer lengths when the depth is limited to 16.
class THuffmanBuilder {
 public:
  static constexpr uint32_t kMaxSymbols = 510;

  // freq holds n counts and room for the n - 1 inner nodes behind them; lengths and codes n entries.
  // Returns the root: a symbol (below n) when fewer than two symbols occur, else an inner node.
  // oldest_first: of equal counts, symbols are taken before inner nodes and older inner nodes before
  // newer ones, which gives a code of the same cost with the least spread of lengths (often cheaper to
  // send); otherwise equal counts leave the heap in whatever order it holds them.
  uint32_t Build(uint32_t n, uint32_t* freq, uint8_t* lengths, uint16_t* codes, bool oldest_first = false) {
    n_ = n;
    oldest_first_ = oldest_first;
    freq_ = freq;
    heap_size_ = 0;
    heap_[1] = 0;
    std::fill_n(lengths, n, uint8_t{0});
    std::fill_n(codes, n, uint16_t{0});
    for (uint32_t i = 0; i < n; ++i)
      if (freq[i]) heap_[++heap_size_] = i;
    if (heap_size_ < 2) return heap_[1];
    // The symbols that occur, in order: the codes are made for them alone.
    used_count_ = heap_size_;
    std::copy_n(heap_ + 1, used_count_, used_);
    if (oldest_first) return BuildInStrictOrder(n, lengths, codes);
    for (uint32_t i = heap_size_ / 2; i >= 1; --i) DownHeap(i);
    uint32_t order_count = 0;
    uint32_t next_node = n;
    uint32_t k = 0;
    do {
      uint32_t i = heap_[1];
      if (i < n) order_[order_count++] = i;
      heap_[1] = heap_[heap_size_--];
      DownHeap(1);
      uint32_t j = heap_[1];
      if (j < n) order_[order_count++] = j;
      k = next_node++;
      freq[k] = freq[i] + freq[j];
      heap_[1] = k;
      DownHeap(1);
      zero_[k] = i;
      one_[k] = j;
    } while (heap_size_ > 1);
    MakeLengths(k, lengths);
    MakeCodes(lengths, codes);
    return k;
  }

 private:
  // With ties taken oldest first, the heap gives up its nodes in one strict order, and the inner
  // nodes are made in that order (their counts never fall): the leaves sorted and the inner nodes
  // as they come, merged like two sorted lists, give the same code without a heap.
  uint32_t BuildInStrictOrder(uint32_t n, uint8_t* lengths, uint16_t* codes) {
    std::copy_n(used_, used_count_, sorted_);
    std::sort(sorted_, sorted_ + used_count_, [this](uint32_t a, uint32_t b) { return Before(a, b); });
    uint32_t leaf = 0, order_count = 0;
    uint32_t inner = n, next_node = n;  // the oldest inner node not yet taken; the next one made
    auto take = [&] {
      if (inner == next_node || (leaf < used_count_ && Before(sorted_[leaf], inner))) {
        order_[order_count++] = sorted_[leaf];
        return sorted_[leaf++];
      }
      return inner++;
    };
    uint32_t k = 0;
    for (uint32_t merges = used_count_ - 1; merges > 0; --merges) {
      const uint32_t i = take();
      const uint32_t j = take();
      k = next_node++;
      freq_[k] = freq_[i] + freq_[j];
      zero_[k] = i;
      one_[k] = j;
    }
    MakeLengths(k, lengths);
    MakeCodes(lengths, codes);
    return k;
  }

  bool Before(uint32_t a, uint32_t b) const {
    if (freq_[a] != freq_[b]) return freq_[a] < freq_[b];
    return oldest_first_ && a < b;
  }

  void DownHeap(uint32_t i) {
    uint32_t k = heap_[i];
    uint32_t j;
    while ((j = 2 * i) <= heap_size_) {
      if (j < heap_size_ && Before(heap_[j + 1], heap_[j])) ++j;
      if (!Before(heap_[j], k)) break;
      heap_[i] = heap_[j];
      i = j;
    }
    heap_[i] = k;
  }

  void CountDepths(uint32_t node, uint32_t depth) {
    if (node < n_) {
      ++depth_count_[std::min<uint32_t>(depth, 16)];
    } else {
      CountDepths(zero_[node], depth + 1);
      CountDepths(one_[node], depth + 1);
    }
  }

  void MakeLengths(uint32_t root, uint8_t* lengths) {
    std::fill(std::begin(depth_count_), std::end(depth_count_), 0u);
    CountDepths(root, 0);
    uint32_t sum = 0;
    for (int i = 16; i > 0; --i) sum += depth_count_[i] << (16 - i);
    // Depths beyond 16 were counted as 16: move leaves down from shallower depths until the
    // lengths form a complete code again.
    while (sum > 65536) {
      --depth_count_[16];
      for (int i = 15; i > 0; --i) {
        if (depth_count_[i] != 0) {
          --depth_count_[i];
          depth_count_[i + 1] += 2;
          break;
        }
      }
      --sum;
    }
    uint32_t taken = 0;
    for (int i = 16; i > 0; --i)
      for (uint32_t c = depth_count_[i]; c > 0; --c) lengths[order_[taken++]] = static_cast<uint8_t>(i);
  }

  // Canonical codes: of one length, the lower symbol has the lower code. Only the symbols that
  // occur are looked at (a code of a few symbols out of 510 costs a few steps, not 510).
  void MakeCodes(const uint8_t* lengths, uint16_t* codes) const {
    uint32_t count[17] = {};
    for (uint32_t u = 0; u < used_count_; ++u) ++count[lengths[used_[u]]];
    uint32_t start[18];
    start[1] = 0;
    for (int i = 1; i <= 16; ++i) start[i + 1] = (start[i] + count[i]) << 1;
    for (uint32_t u = 0; u < used_count_; ++u) {
      const uint32_t i = used_[u];
      codes[i] = static_cast<uint16_t>(start[lengths[i]]++);
    }
  }

  uint32_t n_ = 0;
  bool oldest_first_ = false;
  uint32_t* freq_ = nullptr;
  uint32_t heap_size_ = 0;
  uint32_t heap_[kMaxSymbols + 1] = {};
  uint32_t order_[kMaxSymbols] = {};
  uint32_t used_[kMaxSymbols] = {};
  uint32_t sorted_[kMaxSymbols] = {};
  uint32_t used_count_ = 0;
  uint32_t zero_[2 * kMaxSymbols] = {};
  uint32_t one_[2 * kMaxSymbols] = {};
  uint32_t depth_count_[17] = {};
};

}  // namespace tavora
