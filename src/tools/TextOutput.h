#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// The product's names and texts are ANSI (Windows-1252) bytes; JSON and the terminal want UTF-8,
// and a name may hold any byte a medium or a file put there. Everything tavora prints for a
// person or a program goes through here, and everything typed that names a Windows thing comes
// in through AnsiArgument.
namespace tavora::tools {

// Every string and object key converted from Windows-1252 to UTF-8: a name with a byte above 127
// never makes the whole output fail. A host path goes into such a value as HostShown gives it.
nlohmann::json AnsiJson(const nlohmann::json& value);
// AnsiJson(value), indented by two, and a line end on standard output: always one valid UTF-8
// JSON document.
void PrintJson(const nlohmann::json& value);

// A name or value for the terminal: UTF-8, with control characters (below 32, DEL, and the C1
// controls that five undefined Windows-1252 bytes stand for) shown as \xNN and a backslash as
// itself, so a name can neither move the cursor nor retitle the window.
std::string TerminalText(std::string_view ansi);
// The same for a message or a text of several lines (a licence): line ends and tabs are kept.
std::string MessageText(std::string_view ansi);

// A host path as the product's text (ANSI), for a message or a JSON value built of ANSI strings
// (a character Windows-1252 cannot hold shows as '?').
std::string HostShown(const std::filesystem::path& host);
// A host path in UTF-8 for the terminal or a JSON document built of UTF-8 strings: as the host
// spells it, or, when that is not UTF-8 (raw Windows-1252 bytes), read as Windows-1252.
std::string HostUtf8(const std::filesystem::path& host);

// What was typed (UTF-8, a host path or a Windows path) as the product's text, for a message.
std::string ShownArgument(std::string_view typed);

// A Windows name, path or text typed on the command line (UTF-8) as ANSI. Text that is not UTF-8
// at all is taken as the Windows-1252 bytes a script may pass on from a configuration file. A
// character Windows-1252 cannot hold is a UsageError that names it and what (the argument).
std::string AnsiArgument(std::string_view typed, std::string_view what);

}  // namespace tavora::tools
