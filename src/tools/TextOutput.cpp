#include "tools/TextOutput.h"

#include <cstdio>
#include <iostream>

#include "platform/Ansi.h"

namespace tavora::tools {

nlohmann::json AnsiJson(const nlohmann::json& value) {
  if (value.is_string()) return AnsiToUtf8(value.get_ref<const std::string&>());
  if (value.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& item : value) out.push_back(AnsiJson(item));
    return out;
  }
  if (value.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (auto it = value.begin(); it != value.end(); ++it) out[AnsiToUtf8(it.key())] = AnsiJson(it.value());
    return out;
  }
  return value;
}

void PrintJson(const nlohmann::json& value) {
  std::cout << AnsiJson(value).dump(2) << "\n";
}

std::string TerminalText(std::string_view ansi) {
  std::string escaped;
  escaped.reserve(ansi.size());
  for (char c : ansi) {
    const auto byte = static_cast<unsigned char>(c);
    // 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no Windows-1252 character and convert to C1 controls.
    const bool control = byte < 0x20 || byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F ||
                         byte == 0x90 || byte == 0x9D;
    if (control) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      escaped += hex;
    } else {
      escaped += c;
    }
  }
  return AnsiToUtf8(escaped);
}

}  // namespace tavora::tools
