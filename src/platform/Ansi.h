#pragma once
#include <optional>
#include <string>
#include <string_view>

// The ANSI code page of the product's Windows: Windows-1252. Configuration files, file names and
// the strings of shell links are ANSI bytes; terminals and JSON want UTF-8.
namespace tavora {

// Every byte has a character: the five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) become the control characters of the same number, as Windows converts them.
std::string AnsiToUtf8(std::string_view ansi);
std::u16string AnsiToUtf16(std::string_view ansi);

// nullopt when the text is not UTF-8 or holds a character without a Windows-1252 byte.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8);
// Characters without a Windows-1252 byte become '?', as the Windows ANSI functions give them.
std::string AnsiFromUtf16(std::u16string_view text);

}  // namespace tavora
