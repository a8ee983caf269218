/*
 * Splits profile text into lines, each classified once as a section header, a key line or other
 * text, and keeps each with its own text and line end so that Text rebuilds untouched lines byte
 * for byte. Lookups fold names through winpath::FoldCase and go through two maps that BuildIndex
 * fills on first use. Set and Remove edit the line vector directly and clear indexed_ when they
 * add or remove lines, so the next lookup rebuilds the maps.
 */
#include "platform/IniDocument.h"

#include <unordered_set>

#include "platform/WinPath.h"

namespace tavora {

namespace {
// White space as the profile functions skip it: a stray CR next to a name or value is dropped too.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string Folded(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = winpath::FoldCase(c);
  return out;
}

// Joins the header's line index and the folded key with a NUL, which no decimal digit can be:
// header 3 and key "Path" give "3\0path", which can never match a key of another header.
std::string KeyIndexName(size_t header, std::string_view key) {
  return std::to_string(header) + '\0' + Folded(key);
}
}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

IniDocument::Line IniDocument::Classify(std::string text, const char* eol) {
  Line line;
  std::string_view t = TrimBlanks(text);
  if (!t.empty() && t.front() == '[') {
    // A header without its "]" still names a section, as the profile functions read it.
    std::string_view inner = t.substr(1);
    // Without a "]", close is npos and substr keeps the rest of the line, so "[Main" names section
    // "Main".
    size_t close = inner.find(']');
    line.kind = Kind::Section;
    line.name = std::string(TrimBlanks(inner.substr(0, close)));
  } else if (!t.empty() && t.front() != ';') {
    // A line without "=" still becomes a key with an empty value, while "=x" has an empty name and
    // stays Other, as do blank lines and lines starting with ";".
    size_t eq = t.find('=');
    line.name = std::string(TrimBlanks(t.substr(0, eq)));
    if (eq != std::string_view::npos) line.value = std::string(TrimBlanks(t.substr(eq + 1)));
    if (!line.name.empty()) line.kind = Kind::Key;
  }
  line.text = std::move(text);
  line.eol = eol;
  return line;
}

IniDocument::IniDocument(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    size_t content_end = end;
    const char* eol = "";
    if (nl != std::string_view::npos) {
      eol = "\n";
      // Only a CR right before the newline belongs to the line end: "a\r\nb" gives "a" ending in
      // "\r\n" and "b" ending in "", and a final newline adds no empty last line.
      if (content_end > pos && text[content_end - 1] == '\r') {
        --content_end;
        eol = "\r\n";
      }
    }
    lines_.push_back(Classify(std::string(text.substr(pos, content_end - pos)), eol));
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
  }
}

void IniDocument::BuildIndex() const {
  if (indexed_) return;
  section_index_.clear();
  key_index_.clear();
  size_t header = std::string::npos;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Kind::Section) {
      header = i;
      // emplace keeps the first entry, so a repeated section name or key resolves to its first
      // occurrence. Keys before the first header, or under a later header of a repeated section,
      // are never found.
      section_index_.emplace(Folded(lines_[i].name), i);
    } else if (lines_[i].kind == Kind::Key && header != std::string::npos) {
      key_index_.emplace(KeyIndexName(header, lines_[i].name), i);
    }
  }
  indexed_ = true;
}

size_t IniDocument::FindSection(std::string_view section) const {
  BuildIndex();
  auto it = section_index_.find(Folded(TrimBlanks(section)));
  return it == section_index_.end() ? std::string::npos : it->second;
}

size_t IniDocument::FindKey(size_t header, std::string_view key) const {
  BuildIndex();
  auto it = key_index_.find(KeyIndexName(header, TrimBlanks(key)));
  return it == key_index_.end() ? std::string::npos : it->second;
}

std::optional<std::string> IniDocument::Value(std::string_view section, std::string_view key) const {
  size_t header = FindSection(section);
  if (header == std::string::npos) return std::nullopt;
  size_t at = FindKey(header, key);
  if (at == std::string::npos) return std::nullopt;
  return lines_[at].value;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  size_t header = FindSection(section);
  if (header == std::string::npos) return keys;
  for (size_t i = header + 1; i < lines_.size() && lines_[i].kind != Kind::Section; ++i)
    if (lines_[i].kind == Kind::Key) keys.push_back(lines_[i].name);
  return keys;
}

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (const Line& line : lines_)
    if (line.kind == Kind::Section && seen.insert(Folded(line.name)).second) names.push_back(line.name);
  return names;
}

const char* IniDocument::NewLineEnd() const {
  // A file keeps its own line ends; a new file gets the Windows ones.
  for (const Line& line : lines_)
    if (*line.eol) return line.eol;
  return "\r\n";
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  const char* eol = NewLineEnd();
  std::string key_name(TrimBlanks(key));
  size_t header = FindSection(section);
  if (header == std::string::npos) {
    // A last line without a line end gets one first, so the new header starts on its own line; the
    // new section goes after everything else.
    if (!lines_.empty() && !*lines_.back().eol) lines_.back().eol = eol;
    std::string header_line(1, '[');
    header_line.append(TrimBlanks(section)).append(1, ']');
    lines_.push_back(Classify(std::move(header_line), eol));
    lines_.push_back(Classify(key_name + "=" + std::string(value), eol));
    indexed_ = false;
    return;
  }
  size_t at = FindKey(header, key);
  if (at != std::string::npos) {
    // The line keeps its place and the key the spelling it has in the file.
    Line& line = lines_[at];
    // The key's name and position stay the same, so the index stays valid and indexed_ is not
    // cleared. The value is stored as given; Classify trims it when the line is read back.
    line = Classify(line.name + "=" + std::string(value), line.eol);
    return;
  }
  // The new key goes right after the section's last key line, before any trailing comments or
  // blank lines, or right after the header when the section has no keys.
  size_t last = header;
  for (size_t i = header + 1; i < lines_.size() && lines_[i].kind != Kind::Section; ++i)
    if (lines_[i].kind == Kind::Key) last = i;
  if (!*lines_[last].eol) lines_[last].eol = eol;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last) + 1,
                Classify(key_name + "=" + std::string(value), eol));
  indexed_ = false;
}

bool IniDocument::Remove(std::string_view section, std::string_view key) {
  const size_t header = FindSection(section);
  if (header == std::string::npos) return false;
  const size_t at = FindKey(header, key);
  if (at == std::string::npos) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
  // The section goes only when its header is now followed by another header or by the end of the
  // file; a comment or blank line left in it keeps the section.
  const bool empty = header + 1 == lines_.size() || lines_[header + 1].kind == Kind::Section;
  if (empty) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header));
  indexed_ = false;
  return true;
}

std::string IniDocument::Text() const {
  std::string out;
  for (const Line& line : lines_) {
    out += line.text;
    out += line.eol;
  }
  return out;
}

}  // namespace tavora
