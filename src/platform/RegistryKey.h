#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Environment.h"

// The in-memory form of a registry hive: a tree of keys holding named values. Key and value
// names compare without regard to case (ASCII) and keep the case they were created with.
namespace tavora {

// A value as the hive file holds it. Strings are kept as text; every other type keeps the text
// that follows "=" in the file ("dword:00000001", "hex:01,02", "hex(2):41,00,00,00", ...) so a
// load and a save never change a value the product does not understand.
struct RegistryValue {
  enum class Kind { String, Raw };

  std::string name;  // empty: the unnamed (default) value, "@" in the file
  Kind kind = Kind::String;
  std::string data;  // String: the text; Raw: the data text after "="

  static RegistryValue MakeString(std::string_view name, std::string_view text);
  static RegistryValue MakeRaw(std::string_view name, std::string_view raw);

  // The text of a string value: REG_SZ, also REG_SZ or REG_EXPAND_SZ stored as hex(1) or
  // hex(2). nullopt for any other type.
  std::optional<std::string> AsString() const;
  // "REG_SZ", "REG_EXPAND_SZ", "REG_DWORD", "REG_BINARY", "REG_MULTI_SZ", "REG_QWORD", "REG_NONE"...
  std::string TypeName() const;
  // The data as the Windows reg tool shows it (0x1 for a dword, hex digits for binary, ...).
  std::string DisplayData() const;
};

// How deep keys may nest below a hive root, as on Windows.
inline constexpr size_t kMaxKeyDepth = 512;

struct RegistryKey {
  std::string name;
  std::vector<RegistryValue> values;  // in creation order
  std::vector<RegistryKey> subkeys;   // sorted without regard to case, as Windows enumerates them

  // `path` is relative to this key: names separated by backslashes, empty names ignored, so
  // "" and "\" are this key itself.
  RegistryKey* Find(std::string_view path);
  const RegistryKey* Find(std::string_view path) const;
  // Finds or creates the key with its missing parents. Throws PlatformError for a name that
  // holds a line break or NUL (it could not be written to the hive file) and for a path deeper
  // than kMaxKeyDepth.
  RegistryKey& Create(std::string_view path);
  // Removes the key with all its subkeys and values; false when it does not exist. The key
  // itself ("" or "\") cannot be removed.
  bool Remove(std::string_view path);

  RegistryValue* FindValue(std::string_view value_name);
  const RegistryValue* FindValue(std::string_view value_name) const;
  // Replaces a value of that name in place, else appends. Throws PlatformError for a name that
  // holds a line break or NUL.
  void SetValue(RegistryValue value);
  bool RemoveValue(std::string_view value_name);
};

// Fills a tree from a file's records at linear cost: a key's values are found by name through a
// hash index instead of a scan of the key's values per value set (80,000 values in one key took
// 16 s that way). Keys come through Create, whose sorted subkeys are found by binary search.
// Removal of keys or values goes through the loader too, so the index never points at a value
// that moved.
class RegistryTreeLoader {
 public:
  explicit RegistryTreeLoader(RegistryKey& root) : root_(root) {}
  RegistryKey& Create(std::string_view path) { return root_.Create(path); }
  // RegistryKey::SetValue on the key at path (created if missing), with its rules.
  void SetValue(std::string_view path, RegistryValue value);
  void RemoveValue(std::string_view path, std::string_view value_name);
  void RemoveKey(std::string_view path);
  void Clear();

 private:
  RegistryKey& root_;
  // Folded key path -> folded value name -> position in the key's values.
  std::unordered_map<std::string, std::unordered_map<std::string, size_t>> index_;
};

// UTF-16LE bytes as the product's text (TextOfUtf16: Windows-1252, UTF-8 for the rest).
std::string TextFromUtf16Le(std::string_view bytes);

// Splits a key path into its names, dropping empty ones ("\Software\\X\" -> {"Software","X"}).
std::vector<std::string> SplitKeyPath(std::string_view path);

// "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER".
const char* HiveName(Hive hive);
// Splits "HKEY_LOCAL_MACHINE\Software\X" (any case; "HKLM" and "HKCU" too when
// allow_abbreviation) into the hive and the rest ("Software\X"). nullopt for another root.
std::optional<std::pair<Hive, std::string>> SplitRootName(std::string_view full_path,
                                                          bool allow_abbreviation);

}  // namespace tavora
