#pragma once
#include <optional>
#include <string>

#include "state/Global.h"

namespace tavora {

// The lines of a finstall.cfg (Windows path), in file order with empty lines kept. Lines end at
// CR LF, LF or CR; a line end after the last line adds no empty line. nullopt when the file is
// missing or cannot be read.
std::optional<StringList> ReadInstallFileList(const std::string& path);

// The same split of a text already in memory.
StringList SplitTextLines(const std::string& text);

}  // namespace tavora
