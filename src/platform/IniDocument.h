#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The text of a profile (INI) file as the profile functions see it. Every line is kept with its
// own line end, so a write changes only the line it concerns.
namespace tavora {

class IniDocument {
 public:
  explicit IniDocument(std::string_view text = {});

  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  std::vector<std::string> Keys(std::string_view section) const;
  std::vector<std::string> Sections() const;
  // Sets key=value with the placement rules of the profile functions.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  // Removes the line of key (the first one, as the readers see it); a section left without any
  // line goes with it. False when there is no such key.
  bool Remove(std::string_view section, std::string_view key);
  std::string Text() const;

 private:
  enum class Kind { Other, Section, Key };
  struct Line {
    std::string text;      // without its line end
    const char* eol = "";  // "\r\n", "\n" or "" on a last line without one
    Kind kind = Kind::Other;
    std::string name;   // section name, or key name
    std::string value;  // key value
  };
  static Line Classify(std::string text, const char* eol);
  // Index of the section header line, or npos.
  size_t FindSection(std::string_view section) const;
  // Index of the key line in the section starting at header, or npos.
  size_t FindKey(size_t header, std::string_view key) const;
  const char* NewLineEnd() const;
  // The first header of every section and the first line of every key within it, by folded
  // name: a file of 100,000 sections or keys is read at linear cost instead of one scan of all
  // lines per lookup. Built on first use, dropped when a line is added.
  void BuildIndex() const;

  std::vector<Line> lines_;
  mutable bool indexed_ = false;
  mutable std::unordered_map<std::string, size_t> section_index_;
  mutable std::unordered_map<std::string, size_t> key_index_;  // header line, NUL, key name
};

// Trims blanks, tabs and stray CR, VT and FF, as the profile functions do around names and values.
std::string_view TrimBlanks(std::string_view text);

}  // namespace tavora
