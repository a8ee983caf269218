/*
 * Reads and writes registry export text in the regedit format. ForEachRegRecord is the one parser:
 * it removes a byte-order mark, checks the header and turns each key line and value line into a
 * RegRecord passed to a callback. Any LineError becomes a PlatformError naming the source and the
 * line. ParseRegText collects the records, LoadRegText applies them to one hive's tree as they are
 * parsed, and ApplyRegRecords applies a saved list; all three go through ApplyRecord and a
 * RegistryTreeLoader. For output, RegTextHeader starts the text and AppendRegText writes a key and
 * its subkeys using FormatRegValue.
 */
#include "platform/RegFile.h"

#include <cstdio>
#include <functional>

#include "platform/Ansi.h"
#include "platform/PlatformError.h"
#include "platform/WinPath.h"

namespace tavora {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

struct TextLine {
  std::string_view text;
  int number;
};

// Lines are numbered from 1 and lose a trailing CR. A final newline adds no empty line, so
// "a\nb\n" gives two lines and empty text gives none.
std::vector<TextLine> SplitLines(std::string_view text) {
  std::vector<TextLine> lines;
  size_t pos = 0;
  int number = 1;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({line, number++});
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
  }
  return lines;
}

std::string_view Trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Thrown by the line parsing and caught in ForEachRegRecord, which adds the source name and line
// number.
class LineError {
 public:
  std::string reason;
};

// Reads a quoted string at the start of text ("..." with \\ and \" escapes); returns the
// unescaped text and leaves text after the closing quote.
std::string ReadQuoted(std::string_view& text) {
  std::string out;
  size_t i = 1;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') break;
    if (c == '\\' && i + 1 < text.size()) {
      char n = text[i + 1];
      if (n == '\\' || n == '"') {
        out += n;
        ++i;
        continue;
      }
    }
    out += c;
  }
  // Reaching the end means no unescaped closing quote was found; "a\" reads its last quote as an
  // escaped one and fails here.
  if (i >= text.size()) throw LineError{"missing closing quote"};
  text.remove_prefix(i + 1);
  return out;
}

// The inverse of ReadQuoted: each backslash and quote gets a backslash in front, and everything
// else is copied.
std::string Escape(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

bool ValidHexData(std::string_view raw) {
  // Accepts the raw data only when a throwaway value built from it has a known type name.
  RegistryValue probe = RegistryValue::MakeRaw("", raw);
  return probe.TypeName() != "REG_UNKNOWN";
}

}  // namespace

namespace {

// Parses text and hands each record to each, in file order.
void ForEachRegRecord(std::string_view text, const std::string& source_name,
                      const std::function<void(RegRecord&)>& each) {
  std::string decoded;
  // A UTF-16LE mark is removed and the rest decoded. decoded owns the bytes that text then views,
  // so it must outlive the parsing.
  if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF &&
      static_cast<unsigned char>(text[1]) == 0xFE) {
    decoded = TextFromUtf16Le(text.substr(2));  // as Windows regedit exports
    text = decoded;
  } else if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    // UTF-8 as the mark says: the product's text through the one table, as for UTF-16.
    text.remove_prefix(3);
    // Text after a UTF-8 mark that is not valid UTF-8 is parsed as its raw bytes.
    if (IsUtf8(text)) {
      decoded = TextOfUtf8(text);
      text = decoded;
    }
  }
  std::vector<TextLine> lines = SplitLines(text);
  auto fail = [&](int line, const std::string& reason) {
    throw PlatformError(source_name + ", line " + std::to_string(line) + ": " + reason);
  };

  size_t i = 0;
  while (i < lines.size() && Trim(lines[i].text).empty()) ++i;
  if (i == lines.size()) fail(lines.empty() ? 1 : lines.back().number, "the file is empty");
  std::string_view header = Trim(lines[i].text);
  // Both the version 5 header and "REGEDIT4" are accepted, after any blank lines.
  if (header != kHeader && header != "REGEDIT4")
    fail(lines[i].number, "\"" + std::string(kHeader) + "\" expected");
  ++i;

  bool have_key = false;
  bool key_deleted = false;
  // A placeholder until the first key line; have_key rejects values that come before any key.
  Hive hive = Hive::LocalMachine;
  std::string key_path;
  for (; i < lines.size(); ++i) {
    int number = lines[i].number;
    std::string_view line = Trim(lines[i].text);
    if (line.empty() || line.front() == ';') continue;
    try {
      if (line.front() == '[') {
        // A key line is "[path]" or "[-path]"; the minus makes it a DeleteKey record.
        if (line.back() != ']') throw LineError{"a key line must end with \"]\""};
        std::string_view inner = line.substr(1, line.size() - 2);
        bool deleting = !inner.empty() && inner.front() == '-';
        if (deleting) inner.remove_prefix(1);
        auto root = SplitRootName(inner, false);
        if (!root) throw LineError{"unknown root key in [" + std::string(inner) + "]"};
        RegRecord rec;
        rec.kind = deleting ? RegRecord::Kind::DeleteKey : RegRecord::Kind::Key;
        rec.line = number;
        rec.hive = root->first;
        // Keep the path as written but without empty names, so "A\\B\" and "A\B" are one key.
        std::string path;
        std::vector<std::string> names = SplitKeyPath(root->second);
        if (names.size() > kMaxKeyDepth)
          throw LineError{"the key nests deeper than " + std::to_string(kMaxKeyDepth) + " levels"};
        for (const std::string& name : names) path += (path.empty() ? "" : "\\") + name;
        // reg delete refuses the root of a hive; an imported file may not do what the command may not.
        if (deleting && path.empty())
          throw LineError{"Access is denied. The root of a hive cannot be deleted."};
        // LF cannot occur inside a line, so CR and NUL are the control characters left to refuse.
        if (path.find_first_of(std::string_view("\r\0", 2)) != std::string::npos)
          throw LineError{"a key name may not hold a control character"};
        rec.key_path = path;
        // This key becomes the current one: the value lines that follow are recorded under it, and
        // key_deleted decides whether they are dropped.
        hive = rec.hive;
        key_path = rec.key_path;
        have_key = true;
        key_deleted = deleting;
        // Key and DeleteKey records are always passed on.
        each(rec);
        continue;
      }
      if (line.front() != '"' && line.front() != '@') throw LineError{"a key line or a value line expected"};
      if (!have_key) throw LineError{"a value before the first key"};
      std::string_view rest = line;
      std::string name;
      // "@" names the default value, whose name stays empty.
      if (rest.front() == '@') {
        rest.remove_prefix(1);
      } else {
        name = ReadQuoted(rest);
        if (name.find_first_of(std::string_view("\r\0", 2)) != std::string::npos)
          throw LineError{"a value name may not hold a control character"};
      }
      rest = Trim(rest);
      if (rest.empty() || rest.front() != '=') throw LineError{"\"=\" expected after the value name"};
      rest = Trim(rest.substr(1));
      RegRecord rec;
      rec.line = number;
      rec.hive = hive;
      rec.key_path = key_path;
      // The empty string value only carries the name to delete.
      if (rest == "-") {
        rec.kind = RegRecord::Kind::DeleteValue;
        rec.value = RegistryValue::MakeString(name, "");
      } else if (!rest.empty() && rest.front() == '"') {
        std::string data = ReadQuoted(rest);
        if (!Trim(rest).empty()) throw LineError{"text after the closing quote"};
        rec.kind = RegRecord::Kind::Value;
        rec.value = RegistryValue::MakeString(name, data);
      } else if (rest.size() >= 6 && winpath::EqualNoCase(rest.substr(0, 6), "dword:")) {
        // "dword:1F" passes, while "dword:" and nine digits fail. The whole "dword:..." text is
        // stored as raw data.
        std::string_view digits = rest.substr(6);
        if (digits.empty() || digits.size() > 8) throw LineError{"a dword needs 1 to 8 hexadecimal digits"};
        for (char c : digits)
          if (!IsHex(c)) throw LineError{"a dword needs 1 to 8 hexadecimal digits"};
        rec.kind = RegRecord::Kind::Value;
        rec.value = RegistryValue::MakeRaw(name, rest);
      } else if (rest.size() >= 3 && winpath::EqualNoCase(rest.substr(0, 3), "hex")) {
        // Long binary data runs on over lines that end in a backslash.
        std::string raw;
        std::string_view part = rest;
        for (;;) {
          bool more = !part.empty() && part.back() == '\\';
          if (more) part.remove_suffix(1);
          // Blanks and tabs are dropped, so "hex:01, 02,\" followed by "  03" joins into
          // "hex:01,02,03".
          for (char c : part)
            if (c != ' ' && c != '\t') raw += c;
          if (!more) break;
          // i moves past each continuation line, so the outer loop resumes after the last one;
          // errors still name the line where the value began.
          if (++i >= lines.size())
            throw LineError{"the data ends in a continuation \"\\\" at the end of the file"};
          part = Trim(lines[i].text);
        }
        if (!ValidHexData(raw)) throw LineError{"malformed hexadecimal data"};
        rec.kind = RegRecord::Kind::Value;
        rec.value = RegistryValue::MakeRaw(name, raw);
      } else {
        throw LineError{"unrecognised value data"};
      }
      // regedit passes over the values that follow a deleted key.
      if (!key_deleted) each(rec);
    } catch (const LineError& e) {
      fail(number, e.reason);
    }
  }
}

// A DeleteKey with an empty path clears the whole tree. The value is moved out of rec, which is
// why this takes a mutable record.
void ApplyRecord(RegistryTreeLoader& tree, RegRecord& rec) {
  switch (rec.kind) {
    case RegRecord::Kind::Key: tree.Create(rec.key_path); break;
    case RegRecord::Kind::DeleteKey:
      if (rec.key_path.empty())
        tree.Clear();
      else
        tree.RemoveKey(rec.key_path);
      break;
    case RegRecord::Kind::Value: tree.SetValue(rec.key_path, std::move(rec.value)); break;
    case RegRecord::Kind::DeleteValue: tree.RemoveValue(rec.key_path, rec.value.name); break;
  }
}

}  // namespace

std::vector<RegRecord> ParseRegText(std::string_view text, const std::string& source_name) {
  std::vector<RegRecord> records;
  ForEachRegRecord(text, source_name, [&](RegRecord& rec) { records.push_back(std::move(rec)); });
  return records;
}

void LoadRegText(RegistryKey& root, Hive hive, std::string_view text, const std::string& source_name) {
  RegistryTreeLoader tree(root);
  ForEachRegRecord(text, source_name, [&](RegRecord& rec) {
    // The first record of another hive stops loading, with an error naming its line.
    if (rec.hive != hive)
      throw PlatformError(source_name + ", line " + std::to_string(rec.line) + ": a key of " +
                          HiveName(rec.hive) + " in the hive of " + HiveName(hive));
    ApplyRecord(tree, rec);
  });
}

void ApplyRegRecords(RegistryKey& root, Hive hive, const std::vector<RegRecord>& records) {
  RegistryTreeLoader tree(root);
  for (const RegRecord& rec : records) {
    // Records of other hives are skipped silently. Each record is copied because ApplyRecord moves
    // its value out.
    if (rec.hive != hive) continue;
    RegRecord copy = rec;
    ApplyRecord(tree, copy);
  }
}

std::string RegTextHeader() {
  // The header and then an empty line, both ending in CRLF.
  return std::string(kHeader) + "\r\n\r\n";
}

std::string FormatRegValue(const RegistryValue& value) {
  std::string out = value.name.empty() ? "@" : Escape(value.name);
  out += '=';
  // Raw data is stored with its type prefix, such as "dword:0000001f" or "hex:01,02", and is
  // written as it stands.
  if (value.kind == RegistryValue::Kind::Raw) return out + value.data;
  if (value.data.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos)
    return out + Escape(value.data);
  // A line break cannot stand inside quotes; regedit writes such a string as hex(1), UTF-16LE
  // with its terminating NUL.
  out += "hex(1):";
  // Each entry is six characters plus a terminating NUL, which fits in eight.
  char buf[8];
  for (char c : value.data) {
    // Each byte becomes one UTF-16LE unit with a zero high byte, so "a\nb" is written as
    // hex(1):61,00,0a,00,62,00,00,00.
    std::snprintf(buf, sizeof(buf), "%02x,00,", static_cast<unsigned char>(c));
    out += buf;
  }
  out += "00,00";
  return out;
}

void AppendRegText(std::string& out, const std::string& full_path, const RegistryKey& key,
                   bool skip_empty_root) {
  // skip_empty_root hides only the top key, and only when it has no values; its subkeys are still
  // written, and every subkey is written even when empty.
  if (!(skip_empty_root && key.values.empty())) {
    out += "[" + full_path + "]\r\n";
    for (const RegistryValue& v : key.values) out += FormatRegValue(v) + "\r\n";
    out += "\r\n";
  }
  // Subkeys follow depth-first, each path joined with a backslash, so key A with subkey B gives
  // [A] and then [A\B].
  for (const RegistryKey& sub : key.subkeys) AppendRegText(out, full_path + "\\" + sub.name, sub, false);
}

}  // namespace tavora
