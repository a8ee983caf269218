#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tavora {

// Where a stored entry name may safely go under folder, the way tar and unzip extract by default:
// a drive ("C:") and leading separators are dropped, "." parts vanish and ".." parts are resolved.
// A name that would climb out of folder, or names nothing at all, is refused (no value).
// folder must be empty or end in a backslash.
std::optional<std::string> ConfinedPath(std::string_view folder, std::string_view stored_name);

}  // namespace tavora
