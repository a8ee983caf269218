#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/IniDocument.h"

namespace tavora {

// A profile file read once and then answered from memory, with the reading rules of TIniFile
// (a missing or unreadable file has no keys). For a reader that asks many questions of one
// file: each TIniFile call reads the whole file again.
class TMemIniFile {
 public:
  explicit TMemIniFile(std::string_view file);
  // A profile whose text the caller has read already (a configuration file converted by the
  // packager's encoding rule); file only names it.
  TMemIniFile(std::string_view file, IniDocument doc) : file_(file), doc_(std::move(doc)) {}
  const std::string& FileName() const { return file_; }

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  std::vector<std::string> ReadSection(std::string_view section) const { return doc_.Keys(section); }

 private:
  std::string file_;
  IniDocument doc_;
};

}  // namespace tavora
