#include "archive/LzhEncoder.h"

#include <cstring>
#include <memory>

namespace tavora {
namespace lzh {

uint8_t TLzhEncoder::PrefixAfterLift(unsigned n, unsigned o) const {
  const unsigned above = parent_[o];
  if (above >= kFirstRoot) return 1;
  // n shares prefix_[n] bytes with o and o shares prefix_[o] with its parent: when the two
  // differ the smaller is exact, when they agree the strings may go on matching.
  if (prefix_[n] != prefix_[o]) return prefix_[n] < prefix_[o] ? prefix_[n] : prefix_[o];
  return static_cast<uint8_t>(CommonPrefix(n, above, prefix_[n]));
}

void TLzhEncoder::ReplaceChild(unsigned o, unsigned n) {
  const unsigned above = parent_[o];
  parent_[n] = static_cast<uint16_t>(above);
  if (larger_[above] == o)
    larger_[above] = static_cast<uint16_t>(n);
  else
    smaller_[above] = static_cast<uint16_t>(n);
}

void TLzhEncoder::InsertNode(unsigned r) {
  const uint8_t* key = &text_[r];
  smaller_[r] = larger_[r] = kEmpty;
  match_length_ = 0;
  unsigned i = 1;
  bool higher = true;
  unsigned p = RootOf(r);
  for (;;) {
    uint16_t& link = higher ? larger_[p] : smaller_[p];
    if (link == kEmpty) {
      link = static_cast<uint16_t>(r);
      parent_[r] = static_cast<uint16_t>(p);
      prefix_[r] = static_cast<uint8_t>(i);
      return;
    }
    p = link;
    const unsigned f = prefix_[p];
    if (f < i) {
      // The key agrees with p's parent further than p does: they part at byte f.
      i = f;
      higher = key[f] > text_[p + f];
    } else if (f == i) {
      while (i < kLookAhead && key[i] == text_[p + i]) ++i;
      higher = i == kLookAhead || key[i] > text_[p + i];
    }
    // f > i: p agrees with its parent beyond where the key does, so it compares like the parent.
    if (i <= kMatchThreshold) continue;
    const unsigned distance = ((r - p) & kWindowMask) - 1;
    if (i > match_length_) {
      match_position_ = distance;
      match_length_ = i;
      if (i == kLookAhead) {
        // Equal in the whole look-ahead: the newer string replaces the older one.
        smaller_[r] = smaller_[p];
        larger_[r] = larger_[p];
        prefix_[r] = prefix_[p];
        parent_[smaller_[p]] = static_cast<uint16_t>(r);
        parent_[larger_[p]] = static_cast<uint16_t>(r);
        ReplaceChild(p, r);
        parent_[p] = kEmpty;
        return;
      }
    } else if (i == match_length_ && distance < match_position_) {
      match_position_ = distance;  // of equal matches the nearest wins
    }
  }
}

void TLzhEncoder::DeleteNode(unsigned p) {
  if (parent_[p] == kEmpty) return;
  unsigned q;
  if (larger_[p] == kEmpty || smaller_[p] == kEmpty) {
    q = larger_[p] == kEmpty ? smaller_[p] : larger_[p];
    if (q != kEmpty) prefix_[q] = PrefixAfterLift(q, p);
  } else {
    q = smaller_[p];
    if (larger_[q] != kEmpty) {
      do {
        q = larger_[q];
      } while (larger_[q] != kEmpty);
      // q is the greatest string below p; its smaller subtree moves up into its place.
      const unsigned lifted = smaller_[q];
      if (lifted != kEmpty) prefix_[lifted] = PrefixAfterLift(lifted, q);
      larger_[parent_[q]] = static_cast<uint16_t>(lifted);
      parent_[lifted] = parent_[q];
      smaller_[q] = smaller_[p];
      parent_[smaller_[p]] = static_cast<uint16_t>(q);
      prefix_[smaller_[p]] = static_cast<uint8_t>(CommonPrefix(smaller_[p], q, 1));
    }
    larger_[q] = larger_[p];
    parent_[larger_[p]] = static_cast<uint16_t>(q);
    prefix_[q] = static_cast<uint8_t>(CommonPrefix(q, parent_[p], 1));
    prefix_[larger_[p]] = static_cast<uint8_t>(CommonPrefix(larger_[p], q, 1));
  }
  ReplaceChild(p, q);
  parent_[p] = kEmpty;
}

void TLzhEncoder::PutBits(unsigned bits, int count) {
  out_bits_ |= static_cast<uint32_t>(bits & 0xFFFF) << (16 - out_count_);
  out_count_ += count;
  while (out_count_ >= 8) {
    work_.WriteDestByte(static_cast<uint8_t>(out_bits_ >> 24));
    out_bits_ <<= 8;
    out_count_ -= 8;
  }
}

void TLzhEncoder::FlushBits() {
  if (out_count_ > 0) work_.WriteDestByte(static_cast<uint8_t>(out_bits_ >> 24));
  out_bits_ = 0;
  out_count_ = 0;
}

void TLzhEncoder::EncodeSymbol(int symbol) {
  // The code is the path from the root to the symbol's leaf: one bit per level, 1 for an odd
  // node. Walking up gives it backwards.
  uint8_t path[kSymbols];
  int length = 0;
  for (unsigned k = tree.parents[symbol + kNodes]; k != kRoot; k = tree.parents[k])
    path[length++] = static_cast<uint8_t>(k & 1);
  // Codes of any length are written in full, sixteen bits at a time.
  while (length > 0) {
    const int chunk = length < 16 ? length : 16;
    unsigned bits = 0;
    for (int k = 0; k < chunk; ++k) bits = (bits << 1) | path[--length];
    PutBits(bits << (16 - chunk), chunk);
  }
  UpdateAdaptiveTree(tree, symbol);
}

void TLzhEncoder::EncodePosition(unsigned position) {
  const unsigned upper = position >> 6;
  PutBits(static_cast<unsigned>(kPositionCode.code[upper]) << 8, kPositionCode.length[upper]);
  PutBits((position & 0x3F) << 10, 6);
}

void TLzhEncoder::InitAdaptiveTree() {
  lzh::InitAdaptiveTree(tree);
  out_bits_ = 0;
  out_count_ = 0;
}

void TLzhEncoder::Run() {
  InitAdaptiveTree();
  for (int i = 0; i < kTreeSlots; ++i) {
    smaller_[i] = larger_[i] = parent_[i] = kEmpty;
    prefix_[i] = 0;
  }
  std::memset(text_, 0, sizeof text_);
  std::memset(text_, kFillByte, kStartPosition);

  unsigned length = 0;  // bytes in the look-ahead
  while (length < kLookAhead) {
    const uint8_t b = work_.ReadSourceByte();
    if (work_.end_of_input) break;
    text_[kStartPosition + length++] = b;
  }
  if (length == 0) return;

  // The spaces before the look-ahead are in the trees from the start, nearest first, so a run
  // of spaces at the start of the source codes as matches.
  for (unsigned i = 1; i <= kLookAhead; ++i) InsertNode(kStartPosition - i);
  InsertNode(kStartPosition);
  unsigned s = 0;
  unsigned r = kStartPosition;
  while (length > 0) {
    if (match_length_ > length) match_length_ = length;
    if (match_length_ <= kMatchThreshold) {
      match_length_ = 1;
      EncodeSymbol(text_[r]);
    } else {
      EncodeSymbol(static_cast<int>(match_length_) + kMatchSymbolBase);
      EncodePosition(match_position_);
    }
    const unsigned advance = match_length_;
    unsigned i = 0;
    for (; i < advance; ++i) {
      const uint8_t b = work_.ReadSourceByte();
      if (work_.end_of_input) break;
      DeleteNode(s);
      text_[s] = b;
      if (s < kLookAhead - 1) text_[s + kWindowSize] = b;
      s = (s + 1) & kWindowMask;
      r = (r + 1) & kWindowMask;
      InsertNode(r);
    }
    for (; i < advance; ++i) {
      DeleteNode(s);
      s = (s + 1) & kWindowMask;
      r = (r + 1) & kWindowMask;
      if (--length != 0) InsertNode(r);
    }
  }
  FlushBits();
}

}  // namespace lzh

void CompressLZH(TCompThreadSafety& work, int32_t) {
  // About 60 KB of tables for one entry only: an idle component holds none of them.
  auto encoder = std::make_unique<lzh::TLzhEncoder>(work);
  encoder->Run();
}

}  // namespace tavora
