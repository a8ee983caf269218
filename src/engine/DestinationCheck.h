#pragma once
#include <string>
#include <string_view>

namespace tavora {

// The longest folder path Windows creates (MAX_PATH less room for an 8.3 name and its end).
inline constexpr size_t kMaxFolderPath = 247;

// Why folder cannot take an installation, or empty when it can. Asked when the user leaves the
// destination page, so that the run never starts towards a folder it cannot make:
//   - RefusedInstallFolder's reasons: no folder, not a full path, a folder of the system;
//   - a name Windows refuses ("a|b", "CON", a trailing dot);
//   - a path longer than kMaxFolderPath;
//   - a file where the folder or one of its parents would be;
//   - a drive that does not exist, or a folder in which nothing can be created.
// Nothing is created: the nearest folder that exists is only probed.
std::string DestinationProblem(std::string_view folder);

}  // namespace tavora
