/*
 * Implements the in-memory hive tree: value decoding, case-insensitive key lookup and creation,
 * and a loader that fills a tree quickly. Raw values keep their file text, and AsString, TypeName
 * and DisplayData parse it on each call through SplitHex and DecodeUtf16. Subkeys stay sorted by
 * LessNoCase because Create inserts at the lower bound, so Find and Remove locate names by binary
 * search. RegistryTreeLoader adds, for keys of 16 values or more, a hash from folded value names
 * to positions, and drops an entry whenever a removal could shift those positions.
 */
#include "platform/RegistryKey.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/Ansi.h"
#include "platform/PlatformError.h"
#include "platform/WinPath.h"

namespace tavora {

namespace {

// Folded characters compare as unsigned bytes, so the order does not depend on whether char is
// signed. At a common prefix the shorter name sorts first, as "Run" before "RunOnce". FindSubkey's
// binary search relies on this order matching the folding EqualNoCase applies.
bool LessNoCase(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char x = winpath::FoldCase(a[i]), y = winpath::FoldCase(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && winpath::EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// Gives -1 for a character that is not a hex digit; callers test for that before using the result.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "hex(2):41,00,42,00" -> type 2 and the bytes; "hex:..." is type 3 (REG_BINARY).
bool SplitHex(std::string_view raw, int& type, std::vector<uint8_t>& bytes) {
  // Text without a colon is no hex form; "dword:..." has a colon but fails the head check below.
  size_t colon = raw.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view head = raw.substr(0, colon);
  if (winpath::EqualNoCase(head, "hex")) {
    type = 3;
  } else if (StartsWithNoCase(head, "hex(") && head.size() > 5 && head.back() == ')') {
    type = 0;
    for (char c : head.substr(4, head.size() - 5)) {
      int d = HexValue(c);
      if (d < 0) return false;
      type = type * 16 + d;
      if (type > 0xFFFF) return false;
    }
  } else {
    return false;
  }
  // Each comma-separated item, trimmed of spaces and tabs, must be exactly two hex digits: "41,
  // 00" gives {0x41, 0x00}. An empty list gives no bytes and true, while "41,," and "41," fail.
  bytes.clear();
  std::string_view rest = raw.substr(colon + 1);
  size_t pos = 0;
  while (pos < rest.size()) {
    while (pos < rest.size() && (rest[pos] == ' ' || rest[pos] == '\t')) ++pos;
    size_t comma = rest.find(',', pos);
    std::string_view item =
        rest.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (item.size() != 2 || HexValue(item[0]) < 0 || HexValue(item[1]) < 0) return false;
    bytes.push_back(static_cast<uint8_t>(HexValue(item[0]) * 16 + HexValue(item[1])));
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
    if (pos == rest.size()) return false;  // a trailing comma
  }
  return true;
}

// UTF-16LE code units as the product's text (TextOfUtf16: Windows-1252, and UTF-8 for what it
// cannot hold). Stops at the first NUL, or writes nul_as for it.
std::string DecodeUtf16(const std::vector<uint8_t>& bytes, bool stop_at_nul, char nul_as = '\0') {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Bytes pair as little-endian units, so 0x41,0x00 gives 'A'; an odd last byte is dropped by
    // the i + 1 bound.
    const auto u = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (u == 0 && stop_at_nul) break;
    // With stop_at_nul false each NUL becomes nul_as; DisplayData passes '\n' to mark the
    // separators of a multi-string.
    units += u == 0 ? static_cast<char16_t>(static_cast<unsigned char>(nul_as)) : u;
  }
  return TextOfUtf16(units);
}

// A line break or NUL in a key or value name would forge or cut lines of the hive file.
void CheckName(std::string_view name, const char* what = "key") {
  // The three-character view is needed to put NUL in the set; a plain literal would end at it.
  if (name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    throw PlatformError(std::string("Invalid registry ") + what + " name " + std::string(name) +
                        ": line breaks are not allowed");
}

}  // namespace

RegistryValue RegistryValue::MakeString(std::string_view name, std::string_view text) {
  return RegistryValue{std::string(name), Kind::String, std::string(text)};
}

RegistryValue RegistryValue::MakeRaw(std::string_view name, std::string_view raw) {
  return RegistryValue{std::string(name), Kind::Raw, std::string(raw)};
}

// Only hex(1) and hex(2) are decoded, and their text ends at the first UTF-16 NUL, so
// "hex(2):41,00,00,00" gives "A". A dword, another hex type or unparsable raw text gives nullopt.
std::optional<std::string> RegistryValue::AsString() const {
  if (kind == Kind::String) return data;
  int type = 0;
  std::vector<uint8_t> bytes;
  if (!SplitHex(data, type, bytes) || (type != 1 && type != 2)) return std::nullopt;
  return DecodeUtf16(bytes, true);
}

std::string RegistryValue::TypeName() const {
  if (kind == Kind::String) return "REG_SZ";
  // Checked before SplitHex because "dword:" is not a hex form and would otherwise report
  // REG_UNKNOWN.
  if (StartsWithNoCase(data, "dword:")) return "REG_DWORD";
  int type = 0;
  std::vector<uint8_t> bytes;
  if (!SplitHex(data, type, bytes)) return "REG_UNKNOWN";
  switch (type) {
    case 0: return "REG_NONE";
    case 1: return "REG_SZ";
    case 2: return "REG_EXPAND_SZ";
    case 3: return "REG_BINARY";
    case 4: return "REG_DWORD";
    case 5: return "REG_DWORD_BIG_ENDIAN";
    case 6: return "REG_LINK";
    case 7: return "REG_MULTI_SZ";
    case 11: return "REG_QWORD";
    default: {
      char buf[32];
      // A type number without a name shows in hex, so "hex(20):..." gives "REG_0x20".
      std::snprintf(buf, sizeof(buf), "REG_0x%x", static_cast<unsigned>(type));
      return buf;
    }
  }
}

std::string RegistryValue::DisplayData() const {
  if (kind == Kind::String) return data;
  char buf[32];
  if (StartsWithNoCase(data, "dword:")) {
    // strtoul reads the hex digits after "dword:" and stops at the first non-digit:
    // "dword:0000001f" shows as "0x1f".
    unsigned long v = std::strtoul(data.c_str() + 6, nullptr, 16);
    std::snprintf(buf, sizeof(buf), "0x%lx", v);
    return buf;
  }
  int type = 0;
  std::vector<uint8_t> bytes;
  // Raw text that is neither a dword nor a hex form is shown as stored.
  if (!SplitHex(data, type, bytes)) return data;
  if (type == 1 || type == 2) return DecodeUtf16(bytes, true);
  // Trailing separators, the list's terminators, are stripped, then each remaining separator
  // becomes the two characters \0: units for "a", NUL, "b", NUL, NUL show as "a\0b".
  if (type == 7) {
    // The reg tool shows the strings of a multi-string joined by "\0".
    std::string all = DecodeUtf16(bytes, false, '\n');
    while (!all.empty() && all.back() == '\n') all.pop_back();
    std::string out;
    for (char c : all) out += c == '\n' ? std::string("\\0") : std::string(1, c);
    return out;
  }
  // Only a dword of exactly four bytes or a qword of eight reads as a number, assembled from the
  // last byte down because the bytes are little-endian: 01,00,00,00 gives 0x1. Other sizes fall
  // through to hex digits.
  if ((type == 4 && bytes.size() == 4) || (type == 11 && bytes.size() == 8)) {
    unsigned long long v = 0;
    for (size_t i = bytes.size(); i-- > 0;) v = (v << 8) | bytes[i];
    std::snprintf(buf, sizeof(buf), "0x%llx", v);
    return buf;
  }
  // Any other type shows as upper-case hex digits without separators, e.g. "hex:0a,ff" as "0AFF".
  std::string out;
  for (uint8_t b : bytes) {
    std::snprintf(buf, sizeof(buf), "%02X", b);
    out += buf;
  }
  return out;
}

std::string TextFromUtf16Le(std::string_view bytes) {
  return DecodeUtf16(std::vector<uint8_t>(bytes.begin(), bytes.end()), false, '\0');
}

// The loop runs while pos is at most the size so a final name without a trailing backslash is
// taken; the sep > pos test skips the empty names that doubled or outer backslashes produce.
std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t sep = path.find('\\', pos);
    if (sep == std::string_view::npos) sep = path.size();
    if (sep > pos) names.emplace_back(path.substr(pos, sep - pos));
    pos = sep + 1;
  }
  return names;
}

namespace {
// The subkey of that name: subkeys are kept sorted (Create), so a binary search finds it.
std::vector<RegistryKey>::iterator FindSubkey(std::vector<RegistryKey>& subkeys, std::string_view name) {
  // lower_bound gives the first key not less than name; the equality test then tells a match from
  // a mere insertion point.
  auto it = std::lower_bound(subkeys.begin(), subkeys.end(), name,
                             [](const RegistryKey& k, std::string_view n) { return LessNoCase(k.name, n); });
  return it != subkeys.end() && winpath::EqualNoCase(it->name, name) ? it : subkeys.end();
}
}  // namespace

// Walks the path in place without building a name list, one binary search per level. A missing
// name anywhere gives null, and empty names leave key where it is.
RegistryKey* RegistryKey::Find(std::string_view path) {
  RegistryKey* key = this;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t sep = path.find('\\', pos);
    if (sep == std::string_view::npos) sep = path.size();
    if (sep > pos) {
      auto it = FindSubkey(key->subkeys, path.substr(pos, sep - pos));
      if (it == key->subkeys.end()) return nullptr;
      key = &*it;
    }
    pos = sep + 1;
  }
  return key;
}

const RegistryKey* RegistryKey::Find(std::string_view path) const {
  return const_cast<RegistryKey*>(this)->Find(path);
}

RegistryKey& RegistryKey::Create(std::string_view path) {
  std::vector<std::string> names = SplitKeyPath(path);
  // All names and the depth are checked before anything is inserted, so a rejected path leaves the
  // tree unchanged.
  for (const std::string& name : names) CheckName(name);
  // Keys nest by recursion when saved and freed; Windows stops at the same depth.
  if (names.size() > kMaxKeyDepth)
    throw PlatformError("Invalid registry key name: more than " + std::to_string(kMaxKeyDepth) + " levels");
  RegistryKey* key = this;
  for (const std::string& name : names) {
    auto it =
        std::lower_bound(key->subkeys.begin(), key->subkeys.end(), name,
                         [](const RegistryKey& k, const std::string& n) { return LessNoCase(k.name, n); });
    // A missing name is inserted at its lower bound, keeping subkeys sorted; a name matching an
    // existing key only up to case reuses that key and keeps its spelling.
    if (it == key->subkeys.end() || !winpath::EqualNoCase(it->name, name)) {
      RegistryKey fresh;
      fresh.name = name;
      it = key->subkeys.insert(it, std::move(fresh));
    }
    key = &*it;
  }
  // The reference points into its parent's subkeys vector and lasts only until that vector
  // changes, e.g. when a sibling is created.
  return *key;
}

bool RegistryKey::Remove(std::string_view path) {
  std::vector<std::string> names = SplitKeyPath(path);
  // An empty name list is the key itself, which cannot be removed.
  if (names.empty()) return false;
  std::string last = names.back();
  names.pop_back();
  RegistryKey* parent = this;
  for (const std::string& name : names) {
    parent = parent->Find(name);
    if (!parent) return false;
  }
  // Subkeys are held by value, so erasing this one removes its whole subtree with it.
  auto it = FindSubkey(parent->subkeys, last);
  if (it == parent->subkeys.end()) return false;
  parent->subkeys.erase(it);
  return true;
}

RegistryValue* RegistryKey::FindValue(std::string_view value_name) {
  // A linear scan in creation order; during loading, RegistryTreeLoader's index takes over for
  // keys with many values.
  for (RegistryValue& v : values)
    if (winpath::EqualNoCase(v.name, value_name)) return &v;
  return nullptr;
}

const RegistryValue* RegistryKey::FindValue(std::string_view value_name) const {
  return const_cast<RegistryKey*>(this)->FindValue(value_name);
}

void RegistryKey::SetValue(RegistryValue value) {
  CheckName(value.name, "value");
  // A name matching in any case replaces the value where it stands, so the value keeps its
  // position in the list.
  if (RegistryValue* existing = FindValue(value.name)) {
    // The value keeps the spelling of its name, as Windows does.
    value.name = existing->name;
    *existing = std::move(value);
  } else {
    values.push_back(std::move(value));
  }
}

bool RegistryKey::RemoveValue(std::string_view value_name) {
  auto it = std::find_if(values.begin(), values.end(),
                         [&](const RegistryValue& v) { return winpath::EqualNoCase(v.name, value_name); });
  // Erasing shifts later values down one place, which is why RegistryTreeLoader drops its index
  // for the key after a removal.
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

namespace {
// Folded names serve as hash keys so that index lookups match the way EqualNoCase compares.
std::string FoldedName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = winpath::FoldCase(c);
  return out;
}
// Paths are normalised too, so "Software\\X" and "\\software\\x\\" reach the same index entry,
// "software\\x".
std::string FoldedPath(std::string_view path) {
  std::string out;
  for (const std::string& name : SplitKeyPath(path)) {
    if (!out.empty()) out += '\\';
    out += FoldedName(name);
  }
  return out;
}
}  // namespace

void RegistryTreeLoader::SetValue(std::string_view path, RegistryValue value) {
  CheckName(value.name, "value");
  // Create both finds and makes the key and checks key names, while the value name was checked
  // just above, so a rejected call changes nothing.
  RegistryKey& key = root_.Create(path);
  // A key of a few values is scanned; the index is made for a key that holds many, and costs
  // memory for those only.
  constexpr size_t kIndexFrom = 16;
  // Below 16 values the plain scan of RegistryKey::SetValue is used and no index entry is made.
  if (key.values.size() < kIndexFrom) {
    key.SetValue(std::move(value));
    return;
  }
  // A key's index is built once, when a set first finds 16 values, from all values it holds then;
  // later calls only add to it. A new value's position is the size before the push, e.g. 16 for
  // the seventeenth value.
  auto [slot, fresh] = index_.try_emplace(FoldedPath(path));
  std::unordered_map<std::string, size_t>& names = slot->second;
  if (fresh)
    for (size_t i = 0; i < key.values.size(); ++i) names.emplace(FoldedName(key.values[i].name), i);
  auto [at, added] = names.try_emplace(FoldedName(value.name), key.values.size());
  if (added) {
    key.values.push_back(std::move(value));
  } else {
    // The value keeps the spelling of its name, as Windows does.
    value.name = key.values[at->second].name;
    key.values[at->second] = std::move(value);
  }
}

void RegistryTreeLoader::RemoveValue(std::string_view path, std::string_view value_name) {
  if (RegistryKey* key = root_.Find(path)) {
    // Removing a value shifts the positions after it, so the key's index entry is dropped and
    // rebuilt on its next indexed set.
    if (key->RemoveValue(value_name)) index_.erase(FoldedPath(path));
  }
}

void RegistryTreeLoader::RemoveKey(std::string_view path) {
  // A removed key takes its subkeys with it, and index entries exist for paths below it, so all
  // entries are dropped; a key recreated at a dropped path starts a fresh index.
  if (root_.Remove(path)) index_.clear();
}

// Empties the root in place, keeping its name, and empties the index with it so no entry outlives
// the values it counted.
void RegistryTreeLoader::Clear() {
  root_.subkeys.clear();
  root_.values.clear();
  index_.clear();
}

const char* HiveName(Hive hive) {
  return hive == Hive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// Only the text before the first backslash names the root; with no backslash the rest is empty, so
// "HKCU" with abbreviations allowed gives CurrentUser and "".
std::optional<std::pair<Hive, std::string>> SplitRootName(std::string_view full_path,
                                                          bool allow_abbreviation) {
  size_t sep = full_path.find('\\');
  std::string_view root = full_path.substr(0, sep);
  std::string rest = sep == std::string_view::npos ? std::string() : std::string(full_path.substr(sep + 1));
  if (winpath::EqualNoCase(root, "HKEY_LOCAL_MACHINE") ||
      (allow_abbreviation && winpath::EqualNoCase(root, "HKLM")))
    return std::make_pair(Hive::LocalMachine, rest);
  if (winpath::EqualNoCase(root, "HKEY_CURRENT_USER") ||
      (allow_abbreviation && winpath::EqualNoCase(root, "HKCU")))
    return std::make_pair(Hive::CurrentUser, rest);
  return std::nullopt;
}

}  // namespace tavora
