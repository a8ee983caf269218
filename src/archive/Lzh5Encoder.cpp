#include "archive/Lzh5Encoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "archive/Lzh5Huffman.h"

namespace tavora {

namespace {

constexpr uint32_t kWindowSize = 8192;
constexpr uint32_t kWindowMask = kWindowSize - 1;
constexpr uint32_t kLongestMatch = 256;
constexpr uint32_t kShortestMatch = 3;
constexpr uint32_t kLiteralSymbols = 510;
constexpr uint32_t kPositionSymbols = 14;
constexpr uint32_t kLengthCodeSymbols = 19;
constexpr uint32_t kBlockBufferSize = 16384;
constexpr uint32_t kBlockLimit = kBlockBufferSize - 24;

// The text buffer keeps the last 8192 bytes behind the coding position and reads ahead in large
// steps; positions are counted from the start of the source plus kFirstPosition, so 0 is older
// than any window can reach and serves as "no position".
constexpr uint32_t kFirstPosition = kWindowSize;
constexpr uint32_t kReadStep = 65536;
constexpr uint32_t kTextSize = kWindowSize + 2 * kReadStep;
constexpr uint32_t kHashBits = 15;
// Bounds of the match search: nodes visited per position, and a match long enough to stop at.
constexpr uint32_t kMaxDepth = 64;
constexpr uint32_t kGoodEnough = 128;

class TLzh5Encoder {
 public:
  explicit TLzh5Encoder(TCompThreadSafety& work) : work_(work) {}
  void Run();

 private:
  // Source and match finder.
  void ReadAhead();
  uint32_t Available(uint32_t pos) const { return end_ - pos; }
  const uint8_t* At(uint32_t pos) const { return text_ + (pos - base_); }
  uint32_t FindAndInsert(uint32_t pos, uint32_t& match_pos);
  void NextMatch();

  // Tokens and blocks.
  void Emit(uint32_t c, uint32_t p);
  void SendBlock();
  void CountLengthCodes();
  void WriteAuxLengths(uint32_t n, int count_bits, int special);
  void WriteLiteralLengths();

  // Bit output, most significant bit first.
  void PutBits(int n, uint32_t value) {
    bit_buffer_ = (bit_buffer_ << n) | (value & ((uint64_t{1} << n) - 1));
    bit_count_ += n;
    while (bit_count_ >= 8) {
      bit_count_ -= 8;
      out_[out_fill_++] = static_cast<uint8_t>(bit_buffer_ >> bit_count_);
      if (out_fill_ == sizeof out_) FlushOut();
    }
  }
  void FlushOut() {
    work_.WriteDestBytes(out_, static_cast<int32_t>(out_fill_));
    out_fill_ = 0;
  }

  TCompThreadSafety& work_;

  uint8_t text_[kTextSize + kLongestMatch + 8];
  uint32_t base_ = kFirstPosition;  // position of text_[0]
  uint32_t end_ = kFirstPosition;   // position after the last byte read
  bool source_over_ = false;

  uint32_t pos_ = kFirstPosition;
  int32_t remaining_ = 0;
  uint32_t match_len_ = 0;
  uint32_t match_pos_ = 0;
  uint32_t found_pos_ = 0;  // the longest match of the previous position and its length
  uint32_t found_len_ = 0;
  uint32_t head_[1u << kHashBits] = {};
  uint16_t tree_[2 * kWindowSize] = {};  // binary tree of the window's positions: smaller, larger

  uint8_t block_[kBlockBufferSize + 1] = {};
  uint32_t block_fill_ = 0;
  uint32_t flag_mask_ = 0;
  uint32_t flag_index_ = 0;
  uint32_t literal_freq_[2 * kLiteralSymbols] = {};
  uint32_t position_freq_[2 * kPositionSymbols] = {};
  uint32_t length_code_freq_[2 * kLengthCodeSymbols] = {};
  uint8_t literal_lengths_[kLiteralSymbols] = {};
  uint16_t literal_codes_[kLiteralSymbols] = {};
  uint8_t aux_lengths_[kLengthCodeSymbols] = {};
  uint16_t aux_codes_[kLengthCodeSymbols] = {};
  THuffmanBuilder huffman_;

  uint64_t bit_buffer_ = 0;
  int bit_count_ = 0;
  uint8_t out_[4096];
  uint32_t out_fill_ = 0;
};

void TLzh5Encoder::ReadAhead() {
  if (source_over_) return;
  // Keep the window behind the coding position, drop the rest.
  uint32_t keep_from = pos_ > kWindowSize ? pos_ - kWindowSize : 0;
  if (keep_from > base_ && end_ - base_ + kReadStep > kTextSize) {
    std::memmove(text_, At(keep_from), end_ - keep_from);
    base_ = keep_from;
  }
  uint32_t room = kTextSize - (end_ - base_);
  auto got = static_cast<uint32_t>(work_.ReadSourceBytes(text_ + (end_ - base_), static_cast<int32_t>(room)));
  if (got < room) source_over_ = true;
  end_ += got;
  remaining_ += static_cast<int32_t>(got);
}

// How far a and b agree from `from` on, up to limit; eight bytes at a time.
inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t from, uint32_t limit) {
  uint32_t len = from;
  while (len + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + len, 8);
    std::memcpy(&y, b + len, 8);
    if (x != y) return len + static_cast<uint32_t>(__builtin_ctzll(x ^ y) >> 3);
    len += 8;
  }
  while (len < limit && a[len] == b[len]) ++len;
  return len;
}

// Binary-tree match finder: the window's positions that share a hash of their first three bytes
// form a search tree ordered by the text that follows them, so walking it from the newest
// position finds the longest match (every match of three or more bytes lies in that tree) while
// re-rooting the tree at the current position.
//
// The walk is bounded so that no input makes it slow: it visits at most kMaxDepth nodes (the
// rest of the tree, older text, is cut off) and stops at a match of kGoodEnough bytes, letting
// the new position take that node's place. The tree then stays ordered by its first kGoodEnough
// bytes, which is all the walk relies on when it starts comparing after the bytes both
// neighbours share.
uint32_t TLzh5Encoder::FindAndInsert(uint32_t pos, uint32_t& match_pos) {
  const uint32_t limit = std::min(kLongestMatch, Available(pos));
  // The previous position's match, one byte on, agrees with this position for one byte less:
  // inside a long match the comparison can start there instead of at 0.
  const uint32_t known_pos = found_pos_ + 1;
  const uint32_t known_len = found_len_ > 1 ? std::min(found_len_ - 1, limit) : 0;
  found_len_ = 0;
  if (limit < kShortestMatch) return 0;
  const uint8_t* cur = At(pos);
  const uint32_t h =
      ((uint32_t{cur[0]} << 16 | uint32_t{cur[1]} << 8 | cur[2]) * 2654435761u) >> (32 - kHashBits);
  uint32_t delta = pos - head_[h];
  head_[h] = pos;
  // Links keep the low 16 bits of a position. Every link is written, at some position t, either
  // as a node less than 8192 behind t or as "no node" (t + 32768); a node's links are followed
  // only while the node is in the window, and they were written at or after its own position,
  // so t is less than 8192 behind: a real link is then less than 16384 behind and reads back
  // exactly, and "no node" reads as 32768 or more behind.
  const auto no_node = static_cast<uint16_t>(pos + 32768);
  // A link taken over from a node being replaced may be stale (outside the window now, or an
  // old "no node"): it is written again as "no node" of this position, or it would keep its
  // old value through any number of takeovers until the 16-bit distance wrapped around.
  const auto taken_over = [&](uint16_t link) {
    return ((pos - link) & 0xFFFF) < kWindowSize ? link : no_node;
  };
  // side[1] is the slot for the next node smaller than the current text, side[0] for the next
  // larger one.
  uint16_t* side[2] = {&tree_[2 * (pos & kWindowMask) + 1], &tree_[2 * (pos & kWindowMask)]};
  uint32_t side_len[2] = {0, 0};
  uint32_t best = 0;
  const uint32_t good_enough = std::min(kGoodEnough, limit);
  for (uint32_t depth = 0;; ++depth) {
    if (delta >= kWindowSize || depth == kMaxDepth) {
      *side[0] = *side[1] = no_node;
      break;
    }
    const uint32_t candidate = pos - delta;
    uint16_t* pair = &tree_[2 * (candidate & kWindowMask)];
    const uint8_t* old = At(candidate);
    uint32_t from = std::min(side_len[0], side_len[1]);
    if (candidate == known_pos && known_len > from) from = known_len;
    uint32_t len = MatchLength(old, cur, from, limit);
    if (len > best) {
      best = len;
      match_pos = candidate;
    }
    if (len >= good_enough) {
      // The same text as far as the tree tells: the new position takes the old one's place.
      *side[1] = taken_over(pair[0]);
      *side[0] = taken_over(pair[1]);
      break;
    }
    if (old[len] < cur[len]) {
      *side[1] = static_cast<uint16_t>(candidate);
      side[1] = pair + 1;
      side_len[1] = len;
      delta = (pos - pair[1]) & 0xFFFF;
    } else {
      *side[0] = static_cast<uint16_t>(candidate);
      side[0] = pair;
      side_len[0] = len;
      delta = (pos - pair[0]) & 0xFFFF;
    }
  }
  found_pos_ = match_pos;
  found_len_ = best;
  return best >= kShortestMatch ? best : 0;
}

void TLzh5Encoder::NextMatch() {
  --remaining_;
  ++pos_;
  if (Available(pos_) <= kLongestMatch) ReadAhead();
  match_len_ = FindAndInsert(pos_, match_pos_);
}

void TLzh5Encoder::Emit(uint32_t c, uint32_t p) {
  flag_mask_ >>= 1;
  if (flag_mask_ == 0) {
    flag_mask_ = 0x80;
    if (block_fill_ >= kBlockLimit) {
      SendBlock();
      block_fill_ = 0;
    }
    flag_index_ = block_fill_++;
    block_[flag_index_] = 0;
  }
  block_[block_fill_++] = static_cast<uint8_t>(c);
  ++literal_freq_[c];
  if (c >= 256) {
    block_[flag_index_] |= static_cast<uint8_t>(flag_mask_);
    block_[block_fill_++] = static_cast<uint8_t>(p >> 8);
    block_[block_fill_++] = static_cast<uint8_t>(p);
    uint32_t bits = 0;
    for (uint32_t q = p; q; q >>= 1) ++bits;
    ++position_freq_[bits];
  }
}

void TLzh5Encoder::CountLengthCodes() {
  std::fill(std::begin(length_code_freq_), std::end(length_code_freq_), 0u);
  uint32_t n = kLiteralSymbols;
  while (n > 0 && literal_lengths_[n - 1] == 0) --n;
  uint32_t i = 0;
  while (i < n) {
    uint32_t k = literal_lengths_[i++];
    if (k == 0) {
      uint32_t run = 1;
      while (i < n && literal_lengths_[i] == 0) ++i, ++run;
      if (run <= 2) {
        length_code_freq_[0] += run;
      } else if (run <= 18) {
        ++length_code_freq_[1];
      } else if (run == 19) {
        ++length_code_freq_[0];
        ++length_code_freq_[1];
      } else {
        ++length_code_freq_[2];
      }
    } else {
      ++length_code_freq_[k + 2];
    }
  }
}

void TLzh5Encoder::WriteAuxLengths(uint32_t n, int count_bits, int special) {
  while (n > 0 && aux_lengths_[n - 1] == 0) --n;
  PutBits(count_bits, n);
  uint32_t i = 0;
  while (i < n) {
    uint32_t k = aux_lengths_[i++];
    if (k <= 6) {
      PutBits(3, k);
    } else {
      PutBits(static_cast<int>(k) - 3, (1u << (k - 3)) - 2);
    }
    if (static_cast<int>(i) == special) {
      while (i < 6 && aux_lengths_[i] == 0) ++i;
      PutBits(2, (i - 3) & 3);
    }
  }
}

void TLzh5Encoder::WriteLiteralLengths() {
  auto put_code = [&](uint32_t symbol) { PutBits(aux_lengths_[symbol], aux_codes_[symbol]); };
  uint32_t n = kLiteralSymbols;
  while (n > 0 && literal_lengths_[n - 1] == 0) --n;
  PutBits(9, n);
  uint32_t i = 0;
  while (i < n) {
    uint32_t k = literal_lengths_[i++];
    if (k == 0) {
      uint32_t run = 1;
      while (i < n && literal_lengths_[i] == 0) ++i, ++run;
      if (run <= 2) {
        for (uint32_t r = 0; r < run; ++r) put_code(0);
      } else if (run <= 18) {
        put_code(1);
        PutBits(4, run - 3);
      } else if (run == 19) {
        put_code(0);
        put_code(1);
        PutBits(4, 15);
      } else {
        put_code(2);
        PutBits(9, run - 20);
      }
    } else {
      put_code(k + 2);
    }
  }
}

void TLzh5Encoder::SendBlock() {
  uint32_t root = huffman_.Build(kLiteralSymbols, literal_freq_, literal_lengths_, literal_codes_);
  const uint32_t codes = literal_freq_[root];
  PutBits(16, codes);
  if (root >= kLiteralSymbols) {
    CountLengthCodes();
    uint32_t aux_root = huffman_.Build(kLengthCodeSymbols, length_code_freq_, aux_lengths_, aux_codes_);
    if (aux_root >= kLengthCodeSymbols) {
      WriteAuxLengths(kLengthCodeSymbols, 5, 3);
    } else {
      PutBits(5, 0);
      PutBits(5, aux_root);
    }
    WriteLiteralLengths();
  } else {
    PutBits(5, 0);
    PutBits(5, 0);
    PutBits(9, 0);
    PutBits(9, root);
  }
  uint32_t position_root = huffman_.Build(kPositionSymbols, position_freq_, aux_lengths_, aux_codes_);
  if (position_root >= kPositionSymbols) {
    WriteAuxLengths(kPositionSymbols, 4, -1);
  } else {
    PutBits(4, 0);
    PutBits(4, position_root);
  }
  uint32_t pos = 0;
  uint32_t flags = 0;
  for (uint32_t i = 0; i < codes; ++i) {
    if (i % 8 == 0) {
      flags = block_[pos++];
    } else {
      flags <<= 1;
    }
    if (flags & 0x80) {
      uint32_t c = block_[pos++] + 256u;
      PutBits(literal_lengths_[c], literal_codes_[c]);
      uint32_t p = uint32_t{block_[pos]} << 8 | block_[pos + 1];
      pos += 2;
      uint32_t bits = 0;
      for (uint32_t q = p; q; q >>= 1) ++bits;
      PutBits(aux_lengths_[bits], aux_codes_[bits]);
      if (bits > 1) PutBits(static_cast<int>(bits) - 1, p);
    } else {
      uint32_t c = block_[pos++];
      PutBits(literal_lengths_[c], literal_codes_[c]);
    }
  }
  std::fill(std::begin(literal_freq_), std::end(literal_freq_), 0u);
  std::fill(std::begin(position_freq_), std::end(position_freq_), 0u);
}

void TLzh5Encoder::Run() {
  ReadAhead();
  if (remaining_ == 0) return;  // an empty source has an empty stream
  match_len_ = FindAndInsert(pos_, match_pos_);
  if (match_len_ > static_cast<uint32_t>(remaining_)) match_len_ = static_cast<uint32_t>(remaining_);
  while (remaining_ > 0) {
    const uint32_t last_len = match_len_;
    const uint32_t last_pos = match_pos_;
    NextMatch();
    if (match_len_ > static_cast<uint32_t>(std::max(remaining_, 0))) match_len_ = std::max(remaining_, 0);
    if (match_len_ > last_len || last_len < kShortestMatch) {
      Emit(*At(pos_ - 1), 0);
    } else {
      Emit(last_len + 253, (pos_ - last_pos - 2) & kWindowMask);
      for (uint32_t k = last_len - 1; k > 0; --k) NextMatch();
      if (match_len_ > static_cast<uint32_t>(std::max(remaining_, 0))) match_len_ = std::max(remaining_, 0);
    }
  }
  SendBlock();
  PutBits(7, 0);
  FlushOut();
}

}  // namespace

void CompressLZH5(TCompThreadSafety& work, int32_t) {
  // The tables live for this run only (about 200 KB), whatever the size of the source.
  auto encoder = std::make_unique<TLzh5Encoder>(work);
  encoder->Run();
}

}  // namespace tavora
