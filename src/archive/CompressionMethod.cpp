/*
 * Converts between a method's three-letter identifier and its enum value, comparing exactly
 * against the five entries of kMethodIds.
 */
#include "archive/CompressionMethod.h"

namespace tavora {

std::optional<TCompressionMethod> MethodOfId(std::string_view id) {
  for (uint8_t i = 0; i < 5; ++i)
    if (id == kMethodIds[i]) return static_cast<TCompressionMethod>(i);
  return std::nullopt;
}

const char* IdOfMethod(uint8_t method) {
  return method < 5 ? kMethodIds[method] : "???";
}

}  // namespace tavora
