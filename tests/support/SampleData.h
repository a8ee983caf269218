#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavora::test {

// Large, repeatable inputs with the shape of real files, for codec tests that need megabytes
// (nothing is read from the machine, so every run sees the same bytes).

// Documentation-like text: paragraphs of words of a made-up vocabulary drawn with the skew of a
// natural language, wrapped lines, headings, and boilerplate paragraphs repeated verbatim (as
// licences and notices repeat in a distribution).
std::vector<uint8_t> SampleText(size_t size, uint32_t seed);

// Executable-like bytes: machine-code-like stretches with calls and reused fragments, tables of
// little-endian addresses, string tables, and zero padding up to page boundaries, sometimes
// whole pages and longer runs of zeros.
std::vector<uint8_t> SampleBinary(size_t size, uint32_t seed);

}  // namespace tavora::test
