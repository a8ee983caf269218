#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RegistryKey.h"

// Wine's own text registry file (system.reg, user.reg), kept as the lines it was read from:
//
//   WINE REGISTRY Version 2
//   ;; All keys relative to \\Machine
//
//   #arch=win64
//
//   [Software\\Maker\\Tool] 1700000000
//   #time=1da1b2c3d4e5f60
//   @="unnamed"
//   "Path"="C:\\Apps\\Tool"
//   "Expand"=str(2):"%SystemRoot%\\x"
//   "Multi"=str(7):"a\0b\0"
//   "Flags"=dword:00000001
//   "Bytes"=hex:01,02,03
//
// (long binary data goes on over lines that end in a backslash and start with two blanks).
// A key line names the key below the hive root with "\\" between names and carries the time of
// its last change in seconds since 1970; "#time=" repeats it as a FILETIME. Strings escape "\"
// and '"' (and "[", "]" in key names) with a backslash, control characters as C escapes and
// characters above 127 as \xNNNN. Keys that only hold subkeys have no line of their own.
namespace tavora {

class WineRegText {
 public:
  // Parses a file (an empty or missing one reads as no keys). Throws PlatformError
  // "<source_name>, line N: <reason>" for a file that is not Wine's format.
  static WineRegText Parse(std::string_view text, const std::string& source_name);

  // "win64", "win32", or empty when the file does not say.
  const std::string& Arch() const { return arch_; }
  // The keys as a tree; the root is named root_name.
  RegistryKey Tree(const std::string& root_name) const;
  // The file for tree: a key whose values did not change keeps its lines byte for byte; a key
  // that changed or is new is written as Wine writes it, with the time stamp now (100 ns units
  // since 1601); a key that is gone loses its lines. A new key goes where Wine would put it.
  // preamble_if_empty starts a file that had no text.
  std::string Render(const RegistryKey& tree, uint64_t now_filetime,
                     const std::string& preamble_if_empty) const;

  // One value line as Wine writes it, with its line end.
  static std::string FormatValue(const RegistryValue& value);
  // The current time as a FILETIME (100 ns units since 1601).
  static uint64_t NowFileTime();

 private:
  struct Value {
    RegistryValue value;
    // Where the value's lines as read (line ends included) stand in its block's text.
    size_t at = 0;
    size_t size = 0;
  };
  struct Block {
    std::vector<std::string> names;  // the key's path below the root
    std::string text;                // every line of the block as read
    std::string meta;                // "#" lines other than "#time=", as read
    std::string tail;                // the blank and comment lines that end the block
    std::vector<Value> values;
  };
  std::string preamble_;
  std::string arch_;
  std::vector<Block> blocks_;
};

}  // namespace tavora
