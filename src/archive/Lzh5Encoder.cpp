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
// Parts of a full buffer each that one block may join; a block's code count stays below 65536.
constexpr uint32_t kMostParts = 4;

// The text buffer keeps the last 8192 bytes behind the coding position and reads ahead in large
// steps. Positions only grow while an encoder lives: each parse starts a window's length past the
// last position of the parse before (of this source or an earlier one), so what the match finder
// remembers of earlier parses is out of reach and never has to be cleared. 0 is older than any
// window can reach and serves as "no position". Before the positions could overflow, the tables
// are cleared and counting starts again at kFirstPosition.
constexpr uint32_t kFirstPosition = kWindowSize;
constexpr uint32_t kRestartPositionsAfter = 1u << 30;
constexpr uint32_t kReadStep = 65536;
constexpr uint32_t kTextSize = kWindowSize + 2 * kReadStep;
constexpr uint32_t kHashBits = 15;
// Bounds of the match search: candidates tried per position, a match long enough to stop looking,
// and a held match after which only a quarter of the candidates is tried for a longer one.
// Sources of up to kDeepSearchUpTo bytes are searched deeper, those of one block deepest: in
// repetitive text (indented JSON, say) the match that pays lies far down a chain of equal
// prefixes, and on such files the deeper search costs little against what it saves; a large
// source keeps the shallow search and its speed.
constexpr uint32_t kMaxChain = 128;
constexpr uint32_t kMaxChainDeep = 512;
constexpr uint32_t kMaxChainOneBlock = 2048;
constexpr int32_t kDeepSearchUpTo = 1 << 20;
constexpr uint32_t kNiceLength = 256;
constexpr uint32_t kGoodLength = 16;
// Matches up to this length are dropped when their bytes cost less as literals.
constexpr uint32_t kCheckUpTo = 6;
// Estimated costs in bits before the first block has been coded, and of a symbol the block before
// did not use.
constexpr uint8_t kFirstLiteralCost = 8;
constexpr uint8_t kFirstLengthCost = 8;
constexpr uint8_t kFirstPositionCost = 4;
constexpr uint32_t kUnseenCost = 12;
// The position code's part of the estimate is capped: a distance class the block before hardly used
// would otherwise price its matches out of the next block, and that estimate feeds on itself.
constexpr uint32_t kMostPositionCost = 3;

// The position code's symbol for a distance less one: how many bits it has.
inline uint32_t BitCount(uint32_t p) {
  return p ? 32 - static_cast<uint32_t>(__builtin_clz(p)) : 0;
}

// How many of the literal code's lengths are sent: up to the last that is not zero.
uint32_t UsedLiteralLengths(const uint8_t* literal_lengths) {
  uint32_t n = kLiteralSymbols;
  while (n > 0 && literal_lengths[n - 1] == 0) --n;
  return n;
}

// The literal code's lengths as symbols of the length code, runs of zeros shortened: a length k
// is symbol k + 2; a run of one or two zeros is that many symbols 0, a run of 3 to 18 is symbol 1
// and the run less 3 in 4 bits, a run of 19 is symbol 0 then symbol 1 and 15 in 4 bits, a longer
// run is symbol 2 and the run less 20 in 9 bits. symbol(s, extra_bits, extra) gets each symbol
// with the bits that follow it (extra_bits 0 for none).
template <class Symbol>
void LiteralLengthSymbols(const uint8_t* literal_lengths, Symbol symbol) {
  const uint32_t n = UsedLiteralLengths(literal_lengths);
  uint32_t i = 0;
  while (i < n) {
    uint32_t k = literal_lengths[i++];
    if (k == 0) {
      uint32_t run = 1;
      while (i < n && literal_lengths[i] == 0) ++i, ++run;
      if (run <= 2) {
        for (uint32_t r = 0; r < run; ++r) symbol(0, 0, 0);
      } else if (run <= 18) {
        symbol(1, 4, run - 3);
      } else if (run == 19) {
        symbol(0, 0, 0);
        symbol(1, 4, 15);
      } else {
        symbol(2, 9, run - 20);
      }
    } else {
      symbol(k + 2, 0, 0);
    }
  }
}

class TLzh5Encoder {
 public:
  TLzh5Encoder() { SetFirstCosts(); }
  void SetFirstCosts() {
    std::fill(literal_cost_, literal_cost_ + 256, kFirstLiteralCost);
    std::fill(literal_cost_ + 256, std::end(literal_cost_), kFirstLengthCost);
    for (uint32_t bits = 0; bits < kPositionSymbols; ++bits)
      position_cost_[bits] = static_cast<uint8_t>(kFirstPositionCost + (bits > 1 ? bits - 1 : 0));
  }
  // Codes one whole source; the encoder may code another after it.
  void Run(TCompThreadSafety& work);
  TLzh5Encoder(const TLzh5Encoder&) = delete;

 private:
  // Parses the source into tokens from the start. A trial parse sends nothing: it stops when the
  // first block is full or the source would have to be read further, and says whether it got to
  // the end of the source.
  bool Parse(bool trial);
  // Sends the last block and the end of the stream; codes_built: the codes of the block held now
  // are built (by BlockBits).
  void Finish(bool codes_built);
  void RestartParse();
  // Parses the same source again over the chains the parse before built: only for a source that
  // fits in the window, whose chains no later position has written over.
  void RestartOverSameChains();
  // Forgets the source before, in time independent of the tables' size.
  void StartSource(TCompThreadSafety& work);
  // The bits SendBlock would write for a block of the counts in literal_freq_ and position_freq_;
  // leaves that block's codes built.
  uint64_t BlockBits();
  // The codes of a block, as SendBlock writes them.
  struct TBlockCodes {
    uint8_t literal_lengths[kLiteralSymbols];
    uint16_t literal_codes[kLiteralSymbols];
    uint8_t aux_lengths[kLengthCodeSymbols];
    uint16_t aux_codes[kLengthCodeSymbols];
    uint8_t position_lengths[kPositionSymbols];
    uint16_t position_codes[kPositionSymbols];
    uint32_t literal_root, aux_root, position_root;
  };
  void SaveCodes(TBlockCodes& to) const;
  void LoadCodes(const TBlockCodes& from);
  struct TSavedBlock {
    uint8_t block[kBlockBufferSize + 1];
    uint32_t fill;
    uint32_t literal_freq[2 * kLiteralSymbols];
    uint32_t position_freq[2 * kPositionSymbols];
    TBlockCodes codes;
  };

  // Source and match finder.
  void ReadAhead(uint32_t pos);
  const uint8_t* At(uint32_t pos) const { return text_ + (pos - base_); }
  uint32_t Hash(uint32_t pos) const {
    const uint8_t* p = At(pos);
    return ((uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]) * 2654435761u) >> (32 - kHashBits);
  }
  // Links pos into the chain of its first three bytes; returns the chain's previous head.
  uint32_t Insert(uint32_t pos) {
    const uint32_t h = Hash(pos);
    const uint32_t older = head_[h];
    head_[h] = pos;
    chain_[pos & kWindowMask] = older;
    return older;
  }
  uint32_t LongestMatch(uint32_t pos, uint32_t candidate, uint32_t shorter_than, uint32_t& match_pos) const;
  // LongestMatch at pos as a parse of this source searched it before, if it did so for a match
  // no longer than shorter_than (the search then walked the same candidates): parses after the
  // first of a source within the window only weigh what they find.
  uint32_t RememberedMatch(uint32_t pos, uint32_t shorter_than, uint32_t& match_pos);

  // Estimated costs in bits, from the code lengths of the block before.
  uint32_t MatchCost(uint32_t len, uint32_t p) const {
    return literal_cost_[len + 253] + position_cost_[BitCount(p)];
  }
  uint32_t LiteralCost(uint32_t pos, uint32_t len) const {
    const uint8_t* p = At(pos);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < len; ++i) sum += literal_cost_[p[i]];
    return sum;
  }
  void UpdateCosts(uint32_t literal_root, uint32_t position_root);
  // Whether a short match is kept against its bytes as literals.
  bool Pays(uint32_t match_cost, uint32_t literal_cost) {
    ++cost_decisions_;
    if (match_cost != literal_cost) return match_cost < literal_cost;
    ++ties_;
    return keep_ties_;
  }

  // Tokens and blocks.
  void Emit(uint32_t c, uint32_t p);
  // The last buffer needs no estimates taken from it; codes_built as for Finish.
  void CloseBuffer(bool last = false, bool codes_built = false);
  void SendBlock();
  // Counts the length code's symbols in length_code_freq_; returns the bits that follow them.
  uint32_t CountLengthCodes();
  uint32_t BuildLiteralCodes();
  uint32_t BuildPositionCode();

  // Bit output, most significant bit first, in 32-bit steps (n is at most 16).
  void PutBits(int n, uint32_t value) {
    bit_buffer_ = (bit_buffer_ << n) | (value & ((uint32_t{1} << n) - 1));
    bit_count_ += n;
    if (bit_count_ >= 32) {
      bit_count_ -= 32;
      const auto word = static_cast<uint32_t>(bit_buffer_ >> bit_count_);
      out_[out_fill_] = static_cast<uint8_t>(word >> 24);
      out_[out_fill_ + 1] = static_cast<uint8_t>(word >> 16);
      out_[out_fill_ + 2] = static_cast<uint8_t>(word >> 8);
      out_[out_fill_ + 3] = static_cast<uint8_t>(word);
      out_fill_ += 4;
      if (out_fill_ == sizeof out_) FlushOut();
    }
  }
  // The whole bytes still in the bit buffer (the stream ends with 7 zero bits, so no bit is lost).
  void FlushBits() {
    while (bit_count_ >= 8) {
      bit_count_ -= 8;
      out_[out_fill_++] = static_cast<uint8_t>(bit_buffer_ >> bit_count_);
      if (out_fill_ == sizeof out_) FlushOut();
    }
    FlushOut();
  }
  void FlushOut() {
    work_->WriteDestBytes(out_, static_cast<int32_t>(out_fill_));
    out_fill_ = 0;
  }

  TCompThreadSafety* work_ = nullptr;

  uint8_t text_[kTextSize + kLongestMatch + 8];
  uint32_t first_ = kFirstPosition;  // position of the source's first byte in this parse
  uint32_t base_ = kFirstPosition;   // position of text_[0]
  uint32_t end_ = kFirstPosition;    // position after the last byte read
  bool source_over_ = false;

  uint32_t head_[1u << kHashBits] = {};  // newest position of each hash, 0 for none
  uint32_t chain_[kWindowSize] = {};     // the next older position of the same hash
  // The searches of the parses of a source within the window, by its offset in the source: valid
  // where `pos` is the position searched (positions are not used twice, so no clearing).
  struct TFoundMatch {
    uint32_t pos;
    uint32_t match_pos;
    uint16_t len;           // 0: none longer than shorter_than
    uint16_t shorter_than;  // what the search was asked to beat
  };
  TFoundMatch found_[kWindowSize] = {};
  bool remember_ = false;     // the source fits in the window: its searches are kept in found_
  bool same_chains_ = false;  // this parse walks the chains of the parse before

  uint8_t literal_cost_[kLiteralSymbols];
  uint8_t position_cost_[kPositionSymbols];  // with the bits that follow the code

  uint8_t block_[kBlockBufferSize + 1] = {};
  uint32_t block_fill_ = 0;
  uint32_t flag_mask_ = 0;
  uint32_t flag_index_ = 0;
  uint32_t literal_freq_[2 * kLiteralSymbols] = {};
  uint32_t position_freq_[2 * kPositionSymbols] = {};
  // The block waiting to be sent: the tokens of up to kMostParts full buffers, one after another,
  // each part's tokens in groups of eight behind their flag byte as in block_.
  uint8_t pending_[kMostParts * kBlockBufferSize] = {};
  uint32_t pending_end_[kMostParts] = {};
  uint32_t pending_parts_ = 0;
  uint64_t pending_bits_ = 0;
  TBlockCodes pending_codes_;  // built when the block was weighed, unless !pending_codes_built_
  bool pending_codes_built_ = false;
  TBlockCodes buffer_codes_;
  uint32_t pending_literal_freq_[kLiteralSymbols] = {};
  uint32_t pending_position_freq_[kPositionSymbols] = {};
  uint32_t length_code_freq_[2 * kLengthCodeSymbols] = {};
  uint8_t literal_lengths_[kLiteralSymbols] = {};
  uint16_t literal_codes_[kLiteralSymbols] = {};
  uint8_t aux_lengths_[kLengthCodeSymbols] = {};
  uint16_t aux_codes_[kLengthCodeSymbols] = {};
  uint32_t aux_root_ = 0;
  // The bits of the literal code built last: its tables and the block's literals in it.
  uint64_t literal_code_bits_ = 0;
  uint8_t position_lengths_[kPositionSymbols] = {};
  uint16_t position_codes_[kPositionSymbols] = {};
  uint32_t literal_root_ = 0;  // of the codes built last
  uint32_t position_root_ = 0;
  THuffmanBuilder huffman_;
  bool trial_ = false;
  bool trial_full_ = false;
  bool keep_ties_ = false;                  // a short match estimated to cost as much as its literals is kept
  uint32_t ties_ = 0;                       // short matches the parse found to cost as much as their literals
  uint32_t cost_decisions_ = 0;             // choices of the parse that the estimated costs made
  uint32_t max_chain_ = kMaxChainOneBlock;  // candidates tried per position

  uint64_t bit_buffer_ = 0;
  int bit_count_ = 0;
  uint8_t out_[4096];
  uint32_t out_fill_ = 0;
  TSavedBlock saved_;  // the best parse of a one-block source so far
};

void TLzh5Encoder::ReadAhead(uint32_t pos) {
  if (source_over_) return;
  // Keep the window behind the coding position, drop the rest.
  uint32_t keep_from = pos > kWindowSize ? pos - kWindowSize : 0;
  if (keep_from > base_ && end_ - base_ + kReadStep > kTextSize) {
    std::memmove(text_, At(keep_from), end_ - keep_from);
    base_ = keep_from;
  }
  uint32_t room = kTextSize - (end_ - base_);
  auto got =
      static_cast<uint32_t>(work_->ReadSourceBytes(text_ + (end_ - base_), static_cast<int32_t>(room)));
  if (got < room) source_over_ = true;
  end_ += got;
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

// Hash-chain match finder: walks the window's positions that share the hash of the first three
// bytes at pos, newest first, so of equally long matches the nearest (the cheapest to code) is
// kept. Only matches longer than shorter_than count; the walk is bounded in candidates and stops
// at a match of kNiceLength bytes, so no input makes it slow. Returns the length found, or 0.
uint32_t TLzh5Encoder::LongestMatch(uint32_t pos, uint32_t candidate, uint32_t shorter_than,
                                    uint32_t& match_pos) const {
  const uint32_t limit = std::min(kLongestMatch, end_ - pos);
  uint32_t best = std::max(shorter_than, kShortestMatch - 1);
  if (best >= limit) return 0;
  const uint8_t* cur = At(pos);
  const uint32_t nice = std::min(kNiceLength, limit);
  uint32_t chain = shorter_than >= kGoodLength ? max_chain_ / 4 : max_chain_;
  bool found = false;
  auto pair_at = [](const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  };
  // The two bytes at the end of the best match so far decide most candidates in one comparison.
  uint16_t cur_end = pair_at(cur + best - 1);
  const uint16_t cur_start = pair_at(cur);
  while (pos - candidate < kWindowSize && chain-- > 0) {
    const uint8_t* old = At(candidate);
    if (pair_at(old + best - 1) == cur_end && pair_at(old) == cur_start) {
      const uint32_t len = MatchLength(old, cur, 2, limit);
      if (len > best) {
        best = len;
        match_pos = candidate;
        found = true;
        if (len >= nice) break;
        cur_end = pair_at(cur + best - 1);
      }
    }
    candidate = chain_[candidate & kWindowMask];
  }
  return found ? best : 0;
}

void TLzh5Encoder::Emit(uint32_t c, uint32_t p) {
  flag_mask_ >>= 1;
  if (flag_mask_ == 0) {
    flag_mask_ = 0x80;
    if (block_fill_ >= kBlockLimit) {
      if (trial_) {
        trial_full_ = true;
        return;
      }
      CloseBuffer();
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
    ++position_freq_[BitCount(p)];
  }
}

uint32_t TLzh5Encoder::CountLengthCodes() {
  std::fill(std::begin(length_code_freq_), std::end(length_code_freq_), 0u);
  uint32_t extra = 0;
  LiteralLengthSymbols(literal_lengths_, [this, &extra](uint32_t symbol, int extra_bits, uint32_t) {
    ++length_code_freq_[symbol];
    extra += static_cast<uint32_t>(extra_bits);
  });
  return extra;
}

// The lengths of a length code or of the position code: n of them, each in 3 bits or, from 7 on,
// as that many bits; for the length code a 2-bit count of zeros follows the third.
template <class Put>
void WriteAuxLengths(const uint8_t* lengths, uint32_t n, int count_bits, int special, Put put) {
  while (n > 0 && lengths[n - 1] == 0) --n;
  put(count_bits, n);
  uint32_t i = 0;
  while (i < n) {
    uint32_t k = lengths[i++];
    if (k <= 6) {
      put(3, k);
    } else {
      put(static_cast<int>(k) - 3, (1u << (k - 3)) - 2);
    }
    if (static_cast<int>(i) == special) {
      while (i < 6 && lengths[i] == 0) ++i;
      put(2, (i - 3) & 3);
    }
  }
}

// The literal code's lengths in the length code (aux_lengths, aux_codes), after their count.
template <class Put>
void WriteLiteralLengths(const uint8_t* literal_lengths, const uint8_t* aux_lengths,
                         const uint16_t* aux_codes, Put put) {
  put(9, UsedLiteralLengths(literal_lengths));
  LiteralLengthSymbols(literal_lengths, [&](uint32_t symbol, int extra_bits, uint32_t extra) {
    put(aux_lengths[symbol], aux_codes[symbol]);
    if (extra_bits > 0) put(extra_bits, extra);
  });
}

uint64_t CodedBits(const uint32_t* freq, const uint8_t* lengths, uint32_t n) {
  uint64_t bits = 0;
  for (uint32_t i = 0; i < n; ++i) bits += uint64_t{freq[i]} * lengths[i];
  return bits;
}

// Builds the literal code and the length code that sends its lengths, in the tie order of each
// that makes the block smallest (tables and codes, not counting the bits that follow positions).
// Returns the literal code's root; aux_root_ gets the length code's. Each literal code is built
// once and kept: the four combinations share two literal codes, and a tie order that gives the
// same lengths as the other is not weighed again.
uint32_t TLzh5Encoder::BuildLiteralCodes() {
  struct TAux {
    uint8_t lengths[kLengthCodeSymbols];
    uint16_t codes[kLengthCodeSymbols];
    uint32_t root;
  };
  uint8_t lengths[2][kLiteralSymbols];
  uint16_t codes[2][kLiteralSymbols];
  TAux aux[4];
  uint64_t best_bits = UINT64_MAX;
  uint32_t best = 0;
  uint32_t root = 0;
  for (uint32_t literal_oldest = 0; literal_oldest < 2; ++literal_oldest) {
    root = huffman_.Build(kLiteralSymbols, literal_freq_, lengths[literal_oldest], codes[literal_oldest],
                          literal_oldest != 0);
    if (root < kLiteralSymbols) {  // one symbol: a single value, no tables
      std::copy(std::begin(lengths[0]), std::end(lengths[0]), literal_lengths_);
      return root;
    }
    if (literal_oldest && std::equal(std::begin(lengths[0]), std::end(lengths[0]), lengths[1])) break;
    std::copy(std::begin(lengths[literal_oldest]), std::end(lengths[literal_oldest]), literal_lengths_);
    // Bits of the block's literals and of the literal code's lengths apart from their length code.
    const uint64_t literal_bits =
        CodedBits(literal_freq_, literal_lengths_, kLiteralSymbols) + 9 + CountLengthCodes();
    for (uint32_t aux_oldest = 0; aux_oldest < 2; ++aux_oldest) {
      const uint32_t variant = literal_oldest | aux_oldest << 1;
      TAux& a = aux[variant];
      a.root = huffman_.Build(kLengthCodeSymbols, length_code_freq_, a.lengths, a.codes, aux_oldest != 0);
      if (aux_oldest && a.root >= kLengthCodeSymbols &&
          std::equal(std::begin(a.lengths), std::end(a.lengths), aux[literal_oldest].lengths))
        break;
      uint64_t bits = literal_bits;
      auto count = [&bits](int n, uint32_t) { bits += static_cast<uint32_t>(n); };
      if (a.root >= kLengthCodeSymbols) {
        WriteAuxLengths(a.lengths, kLengthCodeSymbols, 5, 3, count);
      } else {
        bits += 10;
      }
      // The lengths in this length code, as WriteLiteralLengths would send them.
      bits += CodedBits(length_code_freq_, a.lengths, kLengthCodeSymbols);
      // Of equal sizes the lowest variant wins, so the choice does not depend on the order tried.
      if (bits < best_bits || (bits == best_bits && variant < best)) {
        best_bits = bits;
        best = variant;
      }
    }
  }
  const uint32_t literal_variant = best & 1;
  std::copy(std::begin(lengths[literal_variant]), std::end(lengths[literal_variant]), literal_lengths_);
  std::copy(std::begin(codes[literal_variant]), std::end(codes[literal_variant]), literal_codes_);
  const TAux& a = aux[best];
  std::copy(std::begin(a.lengths), std::end(a.lengths), aux_lengths_);
  std::copy(std::begin(a.codes), std::end(a.codes), aux_codes_);
  aux_root_ = a.root;
  literal_code_bits_ = best_bits;
  return root;
}

// The position code in the tie order that sends it and the positions in fewer bits.
uint32_t TLzh5Encoder::BuildPositionCode() {
  uint64_t best_bits = UINT64_MAX;
  bool best = false;
  for (bool oldest : {false, true}) {
    const uint32_t root =
        huffman_.Build(kPositionSymbols, position_freq_, position_lengths_, position_codes_, oldest);
    if (root < kPositionSymbols) return root;
    uint64_t bits = CodedBits(position_freq_, position_lengths_, kPositionSymbols);
    WriteAuxLengths(position_lengths_, kPositionSymbols, 4, -1,
                    [&bits](int n, uint32_t) { bits += static_cast<uint32_t>(n); });
    if (bits < best_bits) {
      best_bits = bits;
      best = oldest;
    }
  }
  return huffman_.Build(kPositionSymbols, position_freq_, position_lengths_, position_codes_, best);
}

// A full buffer (or the last one) joins the block waiting to be sent when one block of both
// sends in fewer bits than the two apart, tables included; otherwise the waiting block is sent
// and this buffer waits in its place. A file of uniform statistics (one already compressed, say)
// thus pays for its tables once per several buffers. The buffer's own codes are the estimates the
// parse goes on with, as when every buffer was a block of its own.
void TLzh5Encoder::CloseBuffer(bool last, bool codes_built) {
  uint64_t bits = 0;
  if (!last || pending_parts_ > 0) {
    bits = BlockBits();
    codes_built = true;
    if (!last) UpdateCosts(literal_root_, position_root_);
  }
  if (codes_built) SaveCodes(buffer_codes_);
  uint32_t literal_freq[kLiteralSymbols], position_freq[kPositionSymbols];  // this buffer's counts
  std::copy_n(literal_freq_, kLiteralSymbols, literal_freq);
  std::copy_n(position_freq_, kPositionSymbols, position_freq);
  bool join = false;
  if (pending_parts_ > 0 && pending_parts_ < kMostParts) {
    for (uint32_t c = 0; c < kLiteralSymbols; ++c) literal_freq_[c] += pending_literal_freq_[c];
    for (uint32_t b = 0; b < kPositionSymbols; ++b) position_freq_[b] += pending_position_freq_[b];
    const uint64_t joined_bits = BlockBits();
    join = joined_bits < pending_bits_ + bits;
    if (join) {
      pending_bits_ = joined_bits;
      SaveCodes(pending_codes_);
      pending_codes_built_ = true;
    }
  }
  if (!join) {
    if (pending_parts_ > 0) SendBlock();
    std::copy_n(literal_freq, kLiteralSymbols, literal_freq_);
    std::copy_n(position_freq, kPositionSymbols, position_freq_);
    pending_bits_ = bits;
    pending_codes_ = buffer_codes_;
    pending_codes_built_ = codes_built;
  }
  const uint32_t start = pending_parts_ ? pending_end_[pending_parts_ - 1] : 0;
  std::memcpy(pending_ + start, block_, block_fill_);
  pending_end_[pending_parts_++] = start + block_fill_;
  std::copy_n(literal_freq_, kLiteralSymbols, pending_literal_freq_);
  std::copy_n(position_freq_, kPositionSymbols, pending_position_freq_);
  std::fill(std::begin(literal_freq_), std::end(literal_freq_), 0u);
  std::fill(std::begin(position_freq_), std::end(position_freq_), 0u);
  block_fill_ = 0;
}

// Sends the waiting block.
void TLzh5Encoder::SendBlock() {
  if (pending_codes_built_) {
    LoadCodes(pending_codes_);
  } else {
    std::copy_n(pending_literal_freq_, kLiteralSymbols, literal_freq_);
    std::copy_n(pending_position_freq_, kPositionSymbols, position_freq_);
    literal_root_ = BuildLiteralCodes();
    position_root_ = BuildPositionCode();
  }
  const uint32_t root = literal_root_;
  uint32_t codes = 0;
  for (uint32_t c = 0; c < kLiteralSymbols; ++c) codes += pending_literal_freq_[c];
  auto put = [this](int n, uint32_t value) { PutBits(n, value); };
  PutBits(16, codes);
  if (root >= kLiteralSymbols) {
    if (aux_root_ >= kLengthCodeSymbols) {
      WriteAuxLengths(aux_lengths_, kLengthCodeSymbols, 5, 3, put);
    } else {
      PutBits(5, 0);
      PutBits(5, aux_root_);
    }
    WriteLiteralLengths(literal_lengths_, aux_lengths_, aux_codes_, put);
  } else {
    PutBits(5, 0);
    PutBits(5, 0);
    PutBits(9, 0);
    PutBits(9, root);
  }
  if (position_root_ >= kPositionSymbols) {
    WriteAuxLengths(position_lengths_, kPositionSymbols, 4, -1, put);
  } else {
    PutBits(4, 0);
    PutBits(4, position_root_);
  }
  uint32_t pos = 0;
  for (uint32_t part = 0; part < pending_parts_; ++part) {
    const uint32_t end = pending_end_[part];
    while (pos < end) {
      uint32_t flags = pending_[pos++];
      for (int i = 0; i < 8 && pos < end; ++i, flags <<= 1) {
        if (flags & 0x80) {
          uint32_t c = pending_[pos++] + 256u;
          PutBits(literal_lengths_[c], literal_codes_[c]);
          uint32_t p = uint32_t{pending_[pos]} << 8 | pending_[pos + 1];
          pos += 2;
          const uint32_t bits = BitCount(p);
          PutBits(position_lengths_[bits], position_codes_[bits]);
          if (bits > 1) PutBits(static_cast<int>(bits) - 1, p);
        } else {
          uint32_t c = pending_[pos++];
          PutBits(literal_lengths_[c], literal_codes_[c]);
        }
      }
    }
  }
  pending_parts_ = 0;
}

void TLzh5Encoder::UpdateCosts(uint32_t literal_root, uint32_t position_root) {
  for (uint32_t c = 0; c < kLiteralSymbols; ++c) {
    const uint32_t len = literal_lengths_[c];
    literal_cost_[c] = static_cast<uint8_t>(len ? len : (c == literal_root ? 0 : kUnseenCost));
  }
  for (uint32_t bits = 0; bits < kPositionSymbols; ++bits) {
    const uint32_t len = position_lengths_[bits];
    const uint32_t code =
        len ? std::min(len, kMostPositionCost) : (bits == position_root ? 0 : kMostPositionCost + 1);
    position_cost_[bits] = static_cast<uint8_t>(code + (bits > 1 ? bits - 1 : 0));
  }
}

// Lazy matching: the match found at a position is held back one position, and a longer match
// starting there replaces it (the held position goes out as a literal) unless that is estimated
// to cost more. Positions inside a match taken are only linked into their chains, not searched.
bool TLzh5Encoder::Parse(bool trial) {
  trial_ = trial;
  trial_full_ = false;
  uint32_t pos = first_;
  uint32_t held_len = 0;  // the match held back from pos - 1, or 0
  uint32_t held_pos = 0;
  bool holding = false;  // pos - 1 waits to go out as a literal or the start of held_len
  while (pos < end_) {
    if (end_ - pos <= kLongestMatch) {
      if (trial && !source_over_) return false;
      ReadAhead(pos);
    }
    uint32_t len = 0;
    uint32_t match_pos = 0;
    if (end_ - pos >= kShortestMatch) {
      if (same_chains_) {
        len = RememberedMatch(pos, held_len, match_pos);
      } else {
        const uint32_t candidate = Insert(pos);
        len = LongestMatch(pos, candidate, held_len, match_pos);
        if (remember_)
          found_[pos - first_] = {pos, match_pos, static_cast<uint16_t>(len),
                                  static_cast<uint16_t>(held_len)};
      }
      if (len && len <= kCheckUpTo && !Pays(MatchCost(len, pos - match_pos - 1), LiteralCost(pos, len)))
        len = 0;
    }
    bool take_held = held_len >= kShortestMatch && len <= held_len;
    if (held_len >= kShortestMatch && len > held_len) {
      // The longer match is taken unless the held one, then the rest of the longer one as a match
      // of its own (or literals), is estimated to cost less than a literal and the longer match.
      ++cost_decisions_;
      const uint32_t rest = len + 1 - held_len;
      const uint32_t rest_cost = rest >= kShortestMatch ? MatchCost(rest, pos - match_pos - 1)
                                                        : LiteralCost(pos - 1 + held_len, rest);
      take_held = MatchCost(held_len, pos - 2 - held_pos) + rest_cost <=
                  literal_cost_[*At(pos - 1)] + MatchCost(len, pos - match_pos - 1);
    }
    if (take_held) {
      Emit(held_len + 253, pos - 2 - held_pos);
      const uint32_t match_end = pos - 1 + held_len;
      const uint32_t insert_end = std::min(match_end, end_ - (kShortestMatch - 1));
      if (!same_chains_)
        for (uint32_t p = pos + 1; p < insert_end; ++p) Insert(p);
      pos = match_end;
      held_len = 0;
      holding = false;
    } else {
      if (holding) Emit(*At(pos - 1), 0);
      holding = true;
      held_len = len;
      held_pos = match_pos;
      ++pos;
    }
    if (trial_full_) return false;
  }
  if (holding) Emit(*At(pos - 1), 0);
  return !trial_full_;
}

uint64_t TLzh5Encoder::BlockBits() {
  uint64_t bits = 16;
  auto count = [&bits](int n, uint32_t) { bits += static_cast<uint32_t>(n); };
  literal_root_ = BuildLiteralCodes();
  if (literal_root_ >= kLiteralSymbols) {
    bits += literal_code_bits_;
  } else {
    bits += 28;
  }
  position_root_ = BuildPositionCode();
  if (position_root_ >= kPositionSymbols) {
    WriteAuxLengths(position_lengths_, kPositionSymbols, 4, -1, count);
    bits += CodedBits(position_freq_, position_lengths_, kPositionSymbols);
  } else {
    bits += 8;
  }
  for (uint32_t b = 2; b < kPositionSymbols; ++b) bits += uint64_t{position_freq_[b]} * (b - 1);
  return bits;
}

// Forgets the tokens and the match finder's positions, to parse the source again from its start:
// the bytes read stay where they are in text_ (a restart comes before the text has moved), and
// get positions a window's length past the last ones used, out of the match finder's reach.
void TLzh5Encoder::RestartParse() {
  remember_ = same_chains_ = false;
  ties_ = 0;
  cost_decisions_ = 0;
  std::fill(std::begin(literal_freq_), std::end(literal_freq_), 0u);
  std::fill(std::begin(position_freq_), std::end(position_freq_), 0u);
  const uint32_t shift = end_ + kWindowSize - first_;
  first_ += shift;
  base_ += shift;
  end_ += shift;
  block_fill_ = 0;
  flag_mask_ = 0;
  flag_index_ = 0;
}

// Every position below the last two was linked into its chain by the parse before, and in a
// source within the window no later position took its place in chain_: the chain a search at pos
// starts from is still chain_[pos], as Insert returned it then.
void TLzh5Encoder::RestartOverSameChains() {
  ties_ = 0;
  cost_decisions_ = 0;
  std::fill(std::begin(literal_freq_), std::end(literal_freq_), 0u);
  std::fill(std::begin(position_freq_), std::end(position_freq_), 0u);
  block_fill_ = 0;
  flag_mask_ = 0;
  flag_index_ = 0;
  same_chains_ = true;
}

uint32_t TLzh5Encoder::RememberedMatch(uint32_t pos, uint32_t shorter_than, uint32_t& match_pos) {
  TFoundMatch& found = found_[pos - first_];
  // A bound of kGoodLength or more shortens the walk, so only a search on the same side of it
  // walked the same candidates.
  if (found.pos != pos || shorter_than < found.shorter_than ||
      (shorter_than >= kGoodLength) != (found.shorter_than >= kGoodLength)) {
    const uint32_t len = LongestMatch(pos, chain_[pos & kWindowMask], shorter_than, match_pos);
    found = {pos, match_pos, static_cast<uint16_t>(len), static_cast<uint16_t>(shorter_than)};
    return len;
  }
  // The search walked the same candidates: the longest of them, if longer than asked for now.
  if (found.len <= shorter_than) return 0;
  match_pos = found.match_pos;
  return found.len;
}

void TLzh5Encoder::StartSource(TCompThreadSafety& work) {
  work_ = &work;
  remember_ = same_chains_ = false;
  if (end_ >= kRestartPositionsAfter) {
    std::fill(std::begin(head_), std::end(head_), 0u);
    std::fill(std::begin(chain_), std::end(chain_), 0u);
    std::fill(std::begin(found_), std::end(found_), TFoundMatch{});
    first_ = kFirstPosition;
  } else {
    first_ = end_ + kWindowSize;
  }
  base_ = end_ = first_;
  source_over_ = false;
  SetFirstCosts();
  ties_ = 0;
  cost_decisions_ = 0;
  keep_ties_ = false;
  max_chain_ = kMaxChainOneBlock;
  trial_ = trial_full_ = false;
  std::fill(std::begin(literal_freq_), std::end(literal_freq_), 0u);
  std::fill(std::begin(position_freq_), std::end(position_freq_), 0u);
  block_fill_ = 0;
  flag_mask_ = 0;
  flag_index_ = 0;
  pending_parts_ = 0;
  pending_bits_ = 0;
  pending_codes_built_ = false;
  bit_buffer_ = 0;
  bit_count_ = 0;
  out_fill_ = 0;
}

// The first block has no block before it to take code lengths from, and the fixed first guesses
// drop short far matches that pay. So the start of the source is parsed once at those guesses
// only to learn code lengths, then parsed again at them. A source that fits in one block is parsed
// three ways in full and the parse that sends it in fewer bits is kept: at the first guesses, at
// them keeping the matches estimated to cost as much as their literals, and at the code lengths of
// the better of those two. On small sources lengths learned from so few symbols, or the guesses,
// can price matches wrongly either way. A parse that no cost estimate decided is not repeated.
void TLzh5Encoder::Run(TCompThreadSafety& work) {
  const uint32_t several_blocks_chain = work.source_remaining <= kDeepSearchUpTo ? kMaxChainDeep : kMaxChain;
  StartSource(work);
  ReadAhead(first_);
  if (end_ == first_) return;  // an empty source has an empty stream
  remember_ = source_over_ && end_ - first_ <= kWindowSize;
  auto restart = [this] { remember_ ? RestartOverSameChains() : RestartParse(); };
  if (!Parse(true)) {
    UpdateCosts(BuildLiteralCodes(), BuildPositionCode());
    RestartParse();
    max_chain_ = several_blocks_chain;
    Parse(false);
    return Finish(false);
  }
  TSavedBlock* best = &saved_;
  auto save = [this, &best] {
    SaveCodes(best->codes);
    std::memcpy(best->block, block_, block_fill_);
    std::copy(std::begin(literal_freq_), std::end(literal_freq_), best->literal_freq);
    std::copy(std::begin(position_freq_), std::end(position_freq_), best->position_freq);
    best->fill = block_fill_;
  };
  auto restore = [this, &best] {
    LoadCodes(best->codes);
    std::memcpy(block_, best->block, best->fill);
    std::copy(std::begin(best->literal_freq), std::end(best->literal_freq), literal_freq_);
    std::copy(std::begin(best->position_freq), std::end(best->position_freq), position_freq_);
    block_fill_ = best->fill;
  };
  uint64_t best_bits = BlockBits();
  // A parse in which no estimated cost chose anything (no short match weighed, no lazy match
  // against a longer one) comes out the same at any costs: it is sent as it is.
  if (cost_decisions_ == 0) return Finish(true);
  save();
  // Keeping the ties can only change the parse where there were ties.
  if (ties_ > 0) {
    restart();
    keep_ties_ = true;
    if (Parse(true)) {
      if (const uint64_t bits = BlockBits(); bits < best_bits) {
        best_bits = bits;
        save();
      }
    }
  }
  keep_ties_ = false;
  restore();
  UpdateCosts(literal_root_, position_root_);
  restart();
  if (!Parse(true)) {  // at these costs the source no longer fits in one block
    RestartParse();
    max_chain_ = several_blocks_chain;
    Parse(false);
    return Finish(false);
  }
  if (BlockBits() >= best_bits) restore();
  Finish(true);
}

void TLzh5Encoder::SaveCodes(TBlockCodes& to) const {
  std::copy(std::begin(literal_lengths_), std::end(literal_lengths_), to.literal_lengths);
  std::copy(std::begin(literal_codes_), std::end(literal_codes_), to.literal_codes);
  std::copy(std::begin(aux_lengths_), std::end(aux_lengths_), to.aux_lengths);
  std::copy(std::begin(aux_codes_), std::end(aux_codes_), to.aux_codes);
  std::copy(std::begin(position_lengths_), std::end(position_lengths_), to.position_lengths);
  std::copy(std::begin(position_codes_), std::end(position_codes_), to.position_codes);
  to.literal_root = literal_root_;
  to.aux_root = aux_root_;
  to.position_root = position_root_;
}

void TLzh5Encoder::LoadCodes(const TBlockCodes& from) {
  std::copy(std::begin(from.literal_lengths), std::end(from.literal_lengths), literal_lengths_);
  std::copy(std::begin(from.literal_codes), std::end(from.literal_codes), literal_codes_);
  std::copy(std::begin(from.aux_lengths), std::end(from.aux_lengths), aux_lengths_);
  std::copy(std::begin(from.aux_codes), std::end(from.aux_codes), aux_codes_);
  std::copy(std::begin(from.position_lengths), std::end(from.position_lengths), position_lengths_);
  std::copy(std::begin(from.position_codes), std::end(from.position_codes), position_codes_);
  literal_root_ = from.literal_root;
  aux_root_ = from.aux_root;
  position_root_ = from.position_root;
}

void TLzh5Encoder::Finish(bool codes_built) {
  CloseBuffer(true, codes_built);
  SendBlock();
  PutBits(7, 0);
  FlushBits();
}

}  // namespace

void CompressLZH5(TCompThreadSafety& work, int32_t) {
  // The tables (about 420 KB, whatever the size of the source) are made once per thread and
  // serve every source the thread codes after: a file of a few hundred bytes costs its own
  // coding, not the clearing of tables sized for a window of 8 KB.
  thread_local std::unique_ptr<TLzh5Encoder> encoder;
  if (!encoder) encoder = std::make_unique<TLzh5Encoder>();
  encoder->Run(work);
}

}  // namespace tavora
