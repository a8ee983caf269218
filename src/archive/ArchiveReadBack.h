#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Stream.h"

namespace tavora {

// Reads a just-written archive back the way a setup will: every entry expanded to nowhere, its
// checksum (and key) checked. Returns the stored name of the first entry that does not come
// back, or nothing when all do. A header that cannot be read is named by what precedes it.
std::optional<std::string> FirstEntryNotReadBack(TStream& archive, int32_t key);

}  // namespace tavora
