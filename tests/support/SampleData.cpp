/*
 * Generates the repeatable sample inputs. Draw is a small xorshift generator seeded by the caller,
 * and Vocabulary uses it to build made-up words from syllables. SampleText and SampleBinary each
 * start a fresh Draw from the seed and draw the vocabulary first, so the words and every later
 * choice depend only on the seed. Each then appends blocks until the output reaches the requested
 * size and cuts it to exactly that many bytes. Adding, removing or reordering any draw changes
 * every byte that follows it.
 */
#include "support/SampleData.h"

#include <algorithm>
#include <string>

namespace tavora::test {

namespace {

// xorshift32: the same sequence on every machine.
class Draw {
 public:
  // Under these shifts and xors a zero state would stay zero forever, so seed 0 runs as seed 1.
  explicit Draw(uint32_t seed) : x_(seed ? seed : 1) {}
  uint32_t Next() {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 17;
    x_ ^= x_ << 5;
    return x_;
  }
  // n has to be greater than zero, or the modulo divides by zero.
  uint32_t Below(uint32_t n) { return Next() % n; }
  // Small values far more often than large ones, roughly as word frequencies fall off.
  uint32_t Skewed(uint32_t n) {
    // u is uniform in [0, 1), taken from the low 24 bits, and cubing it pulls results toward 0.
    // For example, n = 2000 and u = 0.5 give 2000 * 0.125 = 250, and only u above about 0.79
    // reaches the upper half. The min caps the result at n - 1.
    const double u = (Next() & 0xFFFFFF) / double(0x1000000);
    return std::min(n - 1, static_cast<uint32_t>(n * u * u * u));
  }

 private:
  uint32_t x_;
};

std::vector<std::string> Vocabulary(Draw& draw, size_t count) {
  static const char* const kSyllables[] = {
      "in",  "stal",  "ler", "fi", "le",  "con", "fig", "ur",   "a",   "tion", "dis", "tri",  "bu",
      "ted", "set",   "up",  "re", "gis", "try", "ver", "sion", "pro", "gram", "com", "pres", "sed",
      "ar",  "chive", "the", "of", "and", "to",  "is",  "it",   "on",  "be",   "ex",  "pan",  "ded"};
  std::vector<std::string> words;
  for (size_t i = 0; i < count; ++i) {
    std::string w;
    // Skewed(4) gives 0 to 3, so words have one to four syllables and one syllable is the most
    // common.
    const uint32_t syllables = 1 + draw.Skewed(4);
    for (uint32_t s = 0; s < syllables; ++s) w += kSyllables[draw.Below(std::size(kSyllables))];
    words.push_back(w);
  }
  return words;
}

}  // namespace

std::vector<uint8_t> SampleText(size_t size, uint32_t seed) {
  Draw draw(seed);
  const auto words = Vocabulary(draw, 2000);
  std::vector<std::string> paragraphs;
  std::string out;
  while (out.size() < size) {
    // Once a paragraph exists, about one block in eight repeats an earlier paragraph verbatim.
    // Skewed favours the earliest ones.
    if (!paragraphs.empty() && draw.Below(8) == 0) {
      out += paragraphs[draw.Skewed(static_cast<uint32_t>(paragraphs.size()))];  // boilerplate again
      continue;
    }
    std::string p;
    // About one paragraph in six opens with a heading line made of a word and a number below 100.
    if (draw.Below(6) == 0)
      p += "== " + words[draw.Skewed(2000)] + " " + std::to_string(draw.Below(100)) + " ==\n\n";
    size_t column = 0;
    const uint32_t sentences = 1 + draw.Below(8);
    for (uint32_t s = 0; s < sentences; ++s) {
      const uint32_t length = 4 + draw.Below(16);
      for (uint32_t k = 0; k < length; ++k) {
        std::string w = words[draw.Skewed(2000)];
        // The syllables are all lowercase ASCII, so shifting by 'A' - 'a' yields the capital
        // letter that starts the sentence.
        if (k == 0) w[0] = static_cast<char>(w[0] - 'a' + 'A');
        if (k + 1 == length)
          w += draw.Below(5) == 0 ? "?" : ".";
        else if (draw.Below(9) == 0)
          w += ",";
        // A newline replaces the space when the word would end past column 72. For example, at
        // column 68 a six-letter word starts a new line and column becomes 6.
        if (column + w.size() > 72) {
          p += "\n";
          column = 0;
        } else if (column > 0) {
          p += " ";
          ++column;
        }
        p += w;
        column += w.size();
      }
    }
    p += "\n\n";
    out += p;
    // The paragraph is kept whole, trailing blank line included, so a repeat adds exactly the same
    // bytes again.
    paragraphs.push_back(std::move(p));
  }
  // The last block usually overshoots, so the text is cut to the exact size, often mid-word.
  out.resize(size);
  return std::vector<uint8_t>(out.begin(), out.end());
}

std::vector<uint8_t> SampleBinary(size_t size, uint32_t seed) {
  Draw draw(seed);
  const auto words = Vocabulary(draw, 500);
  // Common opcodes and prefixes make up most of the code bytes, as in compiled code.
  static const uint8_t kCommon[] = {0x48, 0x89, 0x8B, 0x4C, 0x24, 0x0F, 0x85, 0x84, 0xC3, 0x83,
                                    0xE8, 0x31, 0xC0, 0x74, 0x75, 0x41, 0x5D, 0x55, 0x90, 0x00};
  std::vector<uint8_t> out;
  auto put32 = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  auto pad_to = [&](size_t alignment) {
    while (out.size() % alignment != 0) out.push_back(0);
  };
  // The address tables climb from this start, a multiple of 16 above 0x400000 chosen by the seed.
  uint64_t address = 0x400000 + uint64_t{draw.Below(0x1000)} * 16;
  while (out.size() < size) {
    // Of ten draws, four make code, two an address table, two a string table, one page padding and
    // one a zero run.
    switch (draw.Below(10)) {
      case 0:
      case 1:
      case 2:
      case 3: {  // code: a function of instructions, calls, and reused fragments
        const uint32_t bytes = 64 + draw.Below(2048);
        const size_t end = out.size() + bytes;
        while (out.size() < end) {
          const uint32_t what = draw.Below(12);
          if (what == 0) {
            out.push_back(0xE8);  // call rel32
            // The displacement is the negation of a value below 2^20, written little-endian by
            // put32.
            put32(static_cast<uint32_t>(-static_cast<int32_t>(draw.Below(1 << 20))));
          } else if (what == 1 && out.size() > 4096) {
            const size_t from = out.size() - 1 - draw.Below(4000);
            const uint32_t len = 4 + draw.Skewed(60);
            for (uint32_t k = 0; k < len; ++k) out.push_back(out[from + k]);
          } else if (what < 8) {
            // Skewed favours the first entries of kCommon.
            out.push_back(kCommon[draw.Skewed(std::size(kCommon))]);
          } else {
            out.push_back(static_cast<uint8_t>(draw.Next()));
          }
        }
        if (draw.Below(3) == 0) pad_to(16);
        break;
      }
      case 4:
      case 5: {  // a table of addresses
        const uint32_t entries = 8 + draw.Below(300);
        for (uint32_t k = 0; k < entries; ++k) {
          // Each entry is 8 to 512 bytes above the previous one, in steps of 8, and is written as
          // the low and then the high 32 bits.
          address += 8 + 8 * draw.Skewed(64);
          put32(static_cast<uint32_t>(address));
          put32(static_cast<uint32_t>(address >> 32));
        }
        break;
      }
      case 6:
      case 7: {  // a string table
        const uint32_t strings = 4 + draw.Below(100);
        for (uint32_t k = 0; k < strings; ++k) {
          // Each name is _Z, a number below 30 and one or two vocabulary words, followed by a NUL
          // that the next line appends.
          const std::string s = "_Z" + std::to_string(draw.Below(30)) + words[draw.Skewed(500)] +
                                (draw.Below(2) ? words[draw.Skewed(500)] : std::string());
          out.insert(out.end(), s.begin(), s.end());
          out.push_back(0);
        }
        break;
      }
      case 8:  // the end of a section: padding to the next page
        pad_to(4096);
        break;
      default:  // zero-filled data, now and then much longer than the window
        // One zero run in four is 32768 to 98303 bytes long; the others are one to three blocks of
        // 4096 bytes.
        out.insert(out.end(), draw.Below(4) == 0 ? 32768 + draw.Below(65536) : 4096 * (1 + draw.Below(3)), 0);
        break;
    }
  }
  // Like the text, the binary is cut to the exact size wherever the last block ended.
  out.resize(size);
  return out;
}

}  // namespace tavora::test
