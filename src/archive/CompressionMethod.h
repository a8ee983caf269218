#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavora {

// Stored as one byte in entry headers; each method also has a three-letter identifier.
enum TCompressionMethod : uint8_t { coNone = 0, coRLE = 1, coLZH = 2, coCustom = 3, coLZH5 = 4 };

inline constexpr const char* kMethodIds[5] = {"NON", "RLE", "LZH", "CUS", "LH5"};

// The method of an identifier compared exactly; nothing for an identifier of no method.
std::optional<TCompressionMethod> MethodOfId(std::string_view id);
// The identifier of a method; "???" for a value outside the five.
const char* IdOfMethod(uint8_t method);

}  // namespace tavora
