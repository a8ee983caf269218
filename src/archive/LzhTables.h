#pragma once
// Constants and the fixed position code shared by the coLZH decoder and encoder.
#include <array>
#include <cstdint>

namespace tavora::lzh {

constexpr int kWindowSize = 4096;  // positions are taken modulo this
constexpr int kWindowMask = kWindowSize - 1;
constexpr int kLookAhead = 60;                            // longest match
constexpr int kMatchThreshold = 2;                        // a match must be longer than this to be sent
constexpr int kStartPosition = kWindowSize - kLookAhead;  // 4036: first write position
constexpr uint8_t kFillByte = 0x20;                       // the window starts as spaces
// The window plus a copy of its first bytes so that 60-byte comparisons never wrap.
constexpr int kTextSize = kWindowSize + kLookAhead;

// Adaptive Huffman code over literals 0..255 and match lengths 3..60 (symbol = length + 253).
constexpr int kSymbols = 256 - kMatchThreshold - 1 + kLookAhead + 1;  // 314
constexpr int kNodes = 2 * kSymbols - 1;                              // 627
constexpr int kRoot = kNodes - 1;                                     // 626
constexpr uint16_t kMaxCount = 0x8000;                       // the root's count that triggers a rebuild
constexpr int kMatchSymbolBase = 256 - kMatchThreshold - 1;  // 253

// The fixed prefix code of a match position's upper six bits: lengths 3 to 8, codes assigned
// canonically in increasing order of the value.
struct PositionCode {
  std::array<uint8_t, 64> code{};    // left-aligned in 8 bits
  std::array<uint8_t, 64> length{};  // 3..8
  std::array<uint8_t, 256> upper{};  // by the next eight bits of the stream: the upper value
  std::array<uint8_t, 256> bits{};   // ...and the length of its code
};

constexpr PositionCode MakePositionCode() {
  PositionCode table;
  // How many upper values get a code of each length 3..8.
  constexpr int kPerLength[6] = {1, 3, 8, 12, 24, 16};
  int value = 0;
  unsigned code = 0;
  int length = 3;
  for (int group = 0; group < 6; ++group) {
    for (int k = 0; k < kPerLength[group]; ++k) {
      table.code[value] = static_cast<uint8_t>(code << (8 - length));
      table.length[value] = static_cast<uint8_t>(length);
      const unsigned first = code << (8 - length);
      const unsigned count = 1u << (8 - length);
      for (unsigned b = first; b < first + count; ++b) {
        table.upper[b] = static_cast<uint8_t>(value);
        table.bits[b] = static_cast<uint8_t>(length);
      }
      ++value;
      ++code;
    }
    if (group < 5) {
      code <<= 1;
      ++length;
    }
  }
  return table;
}

inline constexpr PositionCode kPositionCode = MakePositionCode();

static_assert(kPositionCode.code[1] == 0x20 && kPositionCode.length[1] == 4);
static_assert(kPositionCode.code[4] == 0x50 && kPositionCode.length[4] == 5);
static_assert(kPositionCode.code[12] == 0x90 && kPositionCode.length[12] == 6);
static_assert(kPositionCode.code[24] == 0xC0 && kPositionCode.length[24] == 7);
static_assert(kPositionCode.code[48] == 0xF0 && kPositionCode.code[63] == 0xFF);
static_assert(kSymbols == 314 && kNodes == 627);

}  // namespace tavora::lzh
