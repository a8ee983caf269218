#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tavora::tools {

// "1 file", "2 files", "1 entry", "3 entries": counts in the tool's messages.
inline std::string Counted(int64_t count, std::string_view singular, std::string_view plural = {}) {
  std::string text = std::to_string(count) + " ";
  if (count == 1) return text.append(singular);
  if (!plural.empty()) return text.append(plural);
  return text.append(singular).append("s");
}

}  // namespace tavora::tools
