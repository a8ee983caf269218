#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// The product's names and texts are ANSI (Windows-1252) bytes; JSON and the terminal want UTF-8,
// and a name may hold any byte a medium or a file put there.
namespace tavora::tools {

// Every string and object key converted from Windows-1252 to UTF-8, so that a name with a byte
// above 127 prints like any other instead of making the whole output fail.
nlohmann::json AnsiJson(const nlohmann::json& value);
// AnsiJson(value), indented by two, and a line end on standard output.
void PrintJson(const nlohmann::json& value);

// A name or value for the terminal: UTF-8, with control characters (below 32, DEL, and the C1
// controls that five undefined Windows-1252 bytes stand for) shown as \xNN and a backslash as
// itself, so a name can neither move the cursor nor retitle the window.
std::string TerminalText(std::string_view ansi);

}  // namespace tavora::tools
