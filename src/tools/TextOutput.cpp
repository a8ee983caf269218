#include "tools/TextOutput.h"

#include <cstdio>
#include <iostream>
#include <optional>

#include "platform/Ansi.h"
#include "tools/Command.h"

namespace tavora::tools {

namespace {

std::string EscapedText(std::string_view ansi, bool keep_lines) {
  std::string escaped;
  escaped.reserve(ansi.size());
  for (char c : ansi) {
    const auto byte = static_cast<unsigned char>(c);
    // 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no Windows-1252 character and convert to C1 controls.
    const bool control = byte < 0x20 || byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F ||
                         byte == 0x90 || byte == 0x9D;
    if (control && !(keep_lines && (c == '\n' || c == '\t'))) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      escaped += hex;
    } else {
      escaped += c;
    }
  }
  return AnsiToUtf8(escaped);
}

}  // namespace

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
  return EscapedText(ansi, false);
}

std::string MessageText(std::string_view ansi) {
  // A CR LF line end of a Windows text is a line end, not a character to show.
  std::string text(ansi);
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return EscapedText(text, true);
}

std::string HostShown(const std::filesystem::path& host) {
  return AnsiOfHostText(host.native());
}

std::string HostUtf8(const std::filesystem::path& host) {
  return IsUtf8(host.native()) ? host.native() : AnsiToUtf8(host.native());
}

std::string ShownArgument(std::string_view typed) {
  return AnsiOfHostText(typed);
}

std::string AnsiArgument(std::string_view typed, std::string_view what) {
  if (!IsUtf8(typed)) return std::string(typed);
  if (std::optional<std::string> ansi = Utf8ToAnsi(typed)) return *ansi;
  // The message is ANSI like every other, so the character is named by its code point.
  throw UsageError(std::string(what) + ": the character " +
                   CodePointName(FirstCharOutsideAnsi(typed).value_or(0xFFFD)) +
                   " cannot be written in Windows-1252, the code page of Windows names and texts");
}

}  // namespace tavora::tools
