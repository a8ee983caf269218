#pragma once
#include <string_view>

namespace tavora {

// Whether a folder can be made inside the existing folder path (a Windows path): tried with a
// probe folder that is removed again at once, so that permissions, a read-only or pseudo file
// system and a full disk all answer the same way.
bool CanCreateFolderIn(std::string_view path);

}  // namespace tavora
