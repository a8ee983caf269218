#include "archive/Lzh5Decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace tavora {

namespace {

constexpr int kWindowSize = 8192;
constexpr uint32_t kLiteralSymbols = 510;  // 0-255 bytes, 256-509 match lengths 3-256
constexpr uint32_t kPositionSymbols = 14;
constexpr uint32_t kLengthCodeSymbols = 19;
constexpr int kLiteralLookupBits = 12;
constexpr int kAuxLookupBits = 8;
constexpr uint32_t kMaxLiteralLengths = 511;  // what the count field may announce; the last is ignored
constexpr uint32_t kTreeNodes = 1024;         // node numbers of a complete code stay below 1020

// A lookup entry: the symbol (or tree root) in the low 11 bits, its code length above them. An
// entry whose value is kBadEntry stands for a table no symbol can be decoded from: a single-value
// table whose value is outside the alphabet, or a table whose lengths are all 0.
constexpr int kValueBits = 11;
constexpr uint16_t kValueMask = (1u << kValueBits) - 1;
constexpr uint16_t kBadEntry = kValueMask;
constexpr uint32_t kBadSymbol = 0xFFFF;

// Output is decoded into a straight buffer behind a copy of the last 8192 bytes, so a match is a
// plain copy; the buffer is handed to WriteDestBytes and slid back once per chunk.
constexpr size_t kChunk = 65536;
constexpr size_t kHistorySize = kWindowSize + kChunk + 256 + 16;

inline uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return __builtin_bswap64(w);
}

// The decoder's tables and bit input for one run of ExpandLZH5. The bit input keeps `count`
// valid stream bits left-aligned in `bits`; every read leaves at least 16 there, so a lookup or a
// tree walk always sees the next 16 stream bits. Bytes are taken from the input buffer ahead of
// need only while the buffer holds them; the source is asked for more (a refill) only at the byte
// where a 16-bit buffer refilled a byte at a time would ask, so the source is read, and the
// progress is reported, exactly as the byte-wise reader does.
class TLzh5Decoder {
 public:
  explicit TLzh5Decoder(TCompThreadSafety& work)
      : work_(work),
        cursor_(work.InputCursor()),
        end_(work.scramble_input ? cursor_ : cursor_ + work.BufferedInput()) {}
  void Run(int32_t dest_size);
  // Hands the bytes the bit input took in place back to the work state's count.
  void SettleInput() { work_.AdvanceInput(cursor_); }

 private:
  // Bit input.
  void RefillSlow();
  void Refill() {
    if (end_ - cursor_ >= 8) {
      int take = (63 - count_) >> 3;
      int filled = count_ + 8 * take;
      bits_ |= (LoadBigEndian64(cursor_) >> count_) & ~(~uint64_t{0} >> filled);
      cursor_ += take;
      count_ = filled;
    } else {
      RefillSlow();
    }
  }
  void Skip(int n) {  // n <= 16
    bits_ <<= n;
    count_ -= n;
    if (count_ < 16) Refill();
  }
  void FillBitBuffer(int n) {
    for (; n > 16; n -= 16) Skip(16);
    Skip(n);
  }
  uint32_t TakeBits(int n) {
    if (n == 0) return 0;
    auto v = static_cast<uint32_t>(bits_ >> (64 - n));
    FillBitBuffer(n);
    return v;
  }

  // Tables.
  void BuildDecodeTable(uint32_t symbols, const uint8_t* lengths, int lookup_bits, uint16_t* table);
  void FillSingleValue(uint32_t symbols, uint32_t value, int lookup_bits, uint16_t* table);
  void ReadAuxLengths(uint32_t symbols, int count_bits, int special);
  void ReadLiteralLengths();
  void ReadBlockHeader();
  uint32_t DecodeSymbol(const uint16_t* table, int lookup_bits, uint32_t symbols, const uint8_t* lengths);
  uint32_t WalkTree(uint32_t node, int lookup_bits, uint32_t symbols, const uint8_t* lengths);

  TCompThreadSafety& work_;
  uint64_t bits_ = 0;
  int count_ = 0;
  const uint8_t* cursor_;
  const uint8_t* end_;
  bool input_over_ = false;
  uint32_t codes_left_ = 0;

  uint8_t literal_lengths_[kMaxLiteralLengths + 1] = {};
  uint8_t aux_lengths_[40] = {};  // up to 31 announced lengths plus a run of 3 zeros
  uint16_t literal_table_[1 << kLiteralLookupBits] = {};
  uint16_t aux_table_[1 << kAuxLookupBits] = {};
  uint16_t zero_branch_[kTreeNodes] = {};
  uint16_t one_branch_[kTreeNodes] = {};
  uint8_t history_[kHistorySize];
};

void TLzh5Decoder::RefillSlow() {
  // Settle what the fast path took in place, then go on a byte at a time.
  work_.AdvanceInput(cursor_);
  while (count_ <= 56) {
    uint8_t b;
    if (work_.BufferedInput() > 0) {
      work_.ReadSourceBytes(&b, 1);
    } else if (count_ >= 16) {
      break;
    } else if (input_over_ || work_.end_of_input) {
      input_over_ = true;
      break;
    } else {
      b = work_.ReadSourceByte();
      if (work_.end_of_input) {
        input_over_ = true;
        break;
      }
    }
    bits_ |= uint64_t{b} << (56 - count_);
    count_ += 8;
  }
  // Past the end of the input the stream goes on with zero bits; the bits below count_ are 0.
  if (input_over_) count_ = 64;
  cursor_ = work_.InputCursor();
  end_ = work_.scramble_input ? cursor_ : cursor_ + work_.BufferedInput();
}

void TLzh5Decoder::FillSingleValue(uint32_t symbols, uint32_t value, int lookup_bits, uint16_t* table) {
  auto entry = static_cast<uint16_t>(value < symbols ? value : kBadEntry);
  std::fill_n(table, size_t{1} << lookup_bits, entry);
}

void TLzh5Decoder::BuildDecodeTable(uint32_t symbols, const uint8_t* lengths, int lookup_bits,
                                    uint16_t* table) {
  uint32_t count[17] = {};
  for (uint32_t s = 0; s < symbols; ++s) {
    // Lengths of 17 to 20 can be sent but name no code.
    if (lengths[s] > 16) throw ELZHBadDecodeTable();
    ++count[lengths[s]];
  }
  uint32_t total = 0;
  for (int i = 1; i <= 16; ++i) total += count[i] << (16 - i);
  const size_t table_size = size_t{1} << lookup_bits;
  if (total == 0) {
    // No symbol at all: nothing can be decoded from this table.
    std::fill_n(table, table_size, kBadEntry);
    return;
  }
  // Only a complete code fills the table and the tree exactly; an over-full one would run past
  // both even when its sum is a multiple of 65536.
  if (total != 65536) throw ELZHBadDecodeTable();

  uint32_t start[18];
  uint32_t weight[17];
  start[1] = 0;
  for (int i = 1; i <= 16; ++i) {
    weight[i] = 1u << (16 - i);
    start[i + 1] = start[i] + count[i] * weight[i];
  }
  const int shift = 16 - lookup_bits;
  for (int i = 1; i <= lookup_bits; ++i) {
    start[i] >>= shift;
    weight[i] >>= shift;
  }
  std::fill_n(table, table_size, uint16_t{0});
  uint32_t next_node = symbols;
  for (uint32_t s = 0; s < symbols; ++s) {
    const int n = lengths[s];
    if (n == 0) continue;
    const uint32_t next = start[n] + weight[n];
    if (n <= lookup_bits) {
      std::fill(table + start[n], table + next, static_cast<uint16_t>((n << kValueBits) | s));
    } else {
      uint32_t k = start[n];
      uint16_t* entry = &table[k >> shift];
      k = (k << lookup_bits) & 0xFFFF;
      for (int i = n - lookup_bits; i > 0; --i) {
        if (*entry == 0) {
          if (next_node >= kTreeNodes) throw ELZHBadDecodeTable();
          zero_branch_[next_node] = one_branch_[next_node] = 0;
          *entry = static_cast<uint16_t>(next_node++);
        }
        entry = (k & 0x8000) ? &one_branch_[*entry] : &zero_branch_[*entry];
        k = (k << 1) & 0xFFFF;
      }
      *entry = static_cast<uint16_t>(s);
    }
    start[n] = next;
  }
}

uint32_t TLzh5Decoder::WalkTree(uint32_t node, int lookup_bits, uint32_t symbols, const uint8_t* lengths) {
  uint64_t mask = uint64_t{1} << (63 - lookup_bits);
  for (int depth = lookup_bits; node >= symbols; ++depth) {
    if (node >= kTreeNodes || depth >= 16) return kBadSymbol;
    node = (bits_ & mask) ? one_branch_[node] : zero_branch_[node];
    mask >>= 1;
  }
  Skip(lengths[node]);
  return node;
}

uint32_t TLzh5Decoder::DecodeSymbol(const uint16_t* table, int lookup_bits, uint32_t symbols,
                                    const uint8_t* lengths) {
  uint16_t e = table[bits_ >> (64 - lookup_bits)];
  uint32_t v = e & kValueMask;
  if (v < symbols) {
    Skip(e >> kValueBits);
    return v;
  }
  return WalkTree(v, lookup_bits, symbols, lengths);
}

void TLzh5Decoder::ReadAuxLengths(uint32_t symbols, int count_bits, int special) {
  uint32_t n = TakeBits(count_bits);
  if (n == 0) {
    uint32_t v = TakeBits(count_bits);
    std::fill_n(aux_lengths_, symbols, uint8_t{0});
    FillSingleValue(symbols, v, kAuxLookupBits, aux_table_);
    return;
  }
  uint32_t i = 0;
  while (i < n) {
    auto c = static_cast<uint32_t>(bits_ >> 61);
    if (c == 7) {
      // Unary tail: the 1 bits after the first three, from bit 12 of the 16-bit window down.
      for (uint64_t mask = uint64_t{1} << 60; mask >= (uint64_t{1} << 48) && (bits_ & mask); mask >>= 1) ++c;
    }
    FillBitBuffer(c < 7 ? 3 : static_cast<int>(c) - 3);
    aux_lengths_[i++] = static_cast<uint8_t>(c);
    if (static_cast<int>(i) == special) {
      for (uint32_t t = TakeBits(2); t > 0; --t) aux_lengths_[i++] = 0;
    }
  }
  // A count above the alphabet size is accepted: the lengths beyond it are not looked at.
  for (; i < symbols; ++i) aux_lengths_[i] = 0;
  BuildDecodeTable(symbols, aux_lengths_, kAuxLookupBits, aux_table_);
}

void TLzh5Decoder::ReadLiteralLengths() {
  uint32_t n = TakeBits(9);
  if (n == 0) {
    uint32_t v = TakeBits(9);
    std::fill_n(literal_lengths_, kLiteralSymbols, uint8_t{0});
    FillSingleValue(kLiteralSymbols, v, kLiteralLookupBits, literal_table_);
    return;
  }
  uint32_t i = 0;
  while (i < n) {
    uint32_t c = DecodeSymbol(aux_table_, kAuxLookupBits, kLengthCodeSymbols, aux_lengths_);
    if (c == kBadSymbol) throw ELZHBadDecodeTable();
    if (c <= 2) {
      uint32_t run = c == 0 ? 1 : c == 1 ? TakeBits(4) + 3 : TakeBits(9) + 20;
      // A run may not reach past the lengths the block can announce.
      if (i + run > kMaxLiteralLengths) throw ELZHBadDecodeTable();
      std::fill_n(literal_lengths_ + i, run, uint8_t{0});
      i += run;
    } else {
      literal_lengths_[i++] = static_cast<uint8_t>(c - 2);
    }
  }
  for (; i < kLiteralSymbols; ++i) literal_lengths_[i] = 0;
  BuildDecodeTable(kLiteralSymbols, literal_lengths_, kLiteralLookupBits, literal_table_);
}

void TLzh5Decoder::ReadBlockHeader() {
  codes_left_ = TakeBits(16);
  if (codes_left_ == 0) codes_left_ = 65536;
  ReadAuxLengths(kLengthCodeSymbols, 5, 3);
  ReadLiteralLengths();
  ReadAuxLengths(kPositionSymbols, 4, -1);
}

void TLzh5Decoder::Run(int32_t dest_size) {
  Refill();  // the first two stream bytes
  uint8_t* const history = history_;
  std::memset(history, 0x20, kWindowSize);
  size_t pos = kWindowSize;
  size_t written = kWindowSize;  // history[written, pos) is decoded but not yet handed out
  auto write_out = [&] {
    work_.WriteDestBytes(history + written, static_cast<int32_t>(pos - written));
    written = pos;
  };
  const uint16_t* const literal_table = literal_table_;
  const uint16_t* const aux_table = aux_table_;

  int64_t remaining = dest_size;
  while (remaining > 0) {
    const size_t chunk_start = pos;
    const size_t limit = std::min<size_t>(kWindowSize + kChunk, pos + static_cast<size_t>(remaining));
    uint64_t bits = bits_;
    int count = count_;
    const uint8_t* cursor = cursor_;
    const uint8_t* end = end_;
    uint32_t codes_left = codes_left_;
    auto spill = [&] {
      bits_ = bits;
      count_ = count;
      cursor_ = cursor;
      end_ = end;
      codes_left_ = codes_left;
    };
    auto reload = [&] {
      bits = bits_;
      count = count_;
      cursor = cursor_;
      end = end_;
      codes_left = codes_left_;
    };
    auto skip = [&](int n) __attribute__((always_inline)) {
      bits <<= n;
      count -= n;
      if (count < 16) [[unlikely]] {
        if (end - cursor >= 8) {
          int take = (63 - count) >> 3;
          int filled = count + 8 * take;
          bits |= (LoadBigEndian64(cursor) >> count) & ~(~uint64_t{0} >> filled);
          cursor += take;
          count = filled;
        } else {
          spill();
          RefillSlow();
          reload();
        }
      }
    };
    auto fail = [&]() __attribute__((always_inline)) {
      spill();
      write_out();
      throw ELZHBadDecodeTable();
    };

    while (pos < limit) {
      if (codes_left == 0) [[unlikely]] {
        spill();
        write_out();  // a damaged header raises with every byte before it handed out
        ReadBlockHeader();
        reload();
      }
      --codes_left;
      uint16_t e = literal_table[bits >> (64 - kLiteralLookupBits)];
      uint32_t c = e & kValueMask;
      if (c < kLiteralSymbols) [[likely]] {
        skip(e >> kValueBits);
      } else {
        spill();
        c = WalkTree(c, kLiteralLookupBits, kLiteralSymbols, literal_lengths_);
        reload();
        if (c == kBadSymbol) fail();
      }
      if (c < 256) {
        history[pos++] = static_cast<uint8_t>(c);
        continue;
      }
      const uint32_t length = c - 253;
      e = aux_table[bits >> (64 - kAuxLookupBits)];
      uint32_t j = e & kValueMask;
      if (j < kPositionSymbols) [[likely]] {
        skip(e >> kValueBits);
      } else {
        spill();
        j = WalkTree(j, kAuxLookupBits, kPositionSymbols, aux_lengths_);
        reload();
        if (j == kBadSymbol) fail();
      }
      uint32_t position = j;
      if (j > 1) {
        const int extra = static_cast<int>(j) - 1;
        position = (1u << extra) + static_cast<uint32_t>(bits >> (64 - extra));
        skip(extra);
      }
      // The match starts position + 1 bytes back; copying forwards repeats the bytes of an
      // overlapping match as they are written.
      uint8_t* dst = history + pos;
      const uint8_t* src = dst - position - 1;
      if (position >= 15) {
        for (uint32_t i = 0; i < length; i += 16) std::memcpy(dst + i, src + i, 16);
      } else if (position >= 7) {
        for (uint32_t i = 0; i < length; i += 8) std::memcpy(dst + i, src + i, 8);
      } else if (position == 0) {
        std::memset(dst, *src, length);
      } else {
        for (uint32_t i = 0; i < length; ++i) dst[i] = src[i];
      }
      pos += length;
    }
    spill();
    remaining -= static_cast<int64_t>(pos - chunk_start);
    if (pos >= kWindowSize + kChunk) {
      write_out();
      std::memmove(history, history + pos - kWindowSize, kWindowSize);
      pos = written = kWindowSize;
    }
  }
  write_out();
  SettleInput();
}

}  // namespace

void ExpandLZH5(TCompThreadSafety& work, int32_t DestSize) {
  if (DestSize == 0) return;
  // The tables live for this run only; the object holds them all (about 100 KB).
  auto decoder = std::make_unique<TLzh5Decoder>(work);
  try {
    decoder->Run(DestSize);
  } catch (...) {
    decoder->SettleInput();
    throw;
  }
}

}  // namespace tavora
