/*
 * Answers reads from a profile parsed once at construction; every later call asks doc_ and not the
 * file.
 */
#include "platform/MemIniFile.h"

#include <optional>

#include "platform/ProfileFile.h"

namespace tavora {

TMemIniFile::TMemIniFile(std::string_view file) : file_(file), doc_(LoadProfile(file)) {}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view def) const {
  std::optional<std::string> value = doc_.Value(section, key);
  return value ? *value : std::string(def);
}

int32_t TMemIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
  std::optional<std::string> value = doc_.Value(section, key);
  return value ? ParseProfileInteger(*value).value_or(def) : def;
}

bool TMemIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  // The bool goes through the integer parser, so any nonzero number is true; def becomes 1 or 0,
  // so a missing key returns def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

}  // namespace tavora
