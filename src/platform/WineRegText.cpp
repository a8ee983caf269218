/*
 * Reads and writes the text registry files Wine keeps. Parse splits a file into the preamble
 * before the first key line and one Block per "[key]" line, keeping each block's exact text, its
 * value lines' offsets into it, its comment lines and its trailing blank lines. Tree turns the
 * blocks into a RegistryKey tree. Render writes a tree back over the blocks it came from: an
 * unchanged block is copied verbatim, a changed one is rewritten reusing unchanged value lines,
 * and new keys are merged in by Wine's order.
 */
#include "platform/WineRegText.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unordered_map>

#include "platform/Ansi.h"
#include "platform/PlatformError.h"

namespace tavora {

namespace {

// The first line, without its line end, must equal this exactly, or Parse fails.
constexpr std::string_view kSignature = "WINE REGISTRY Version 2";
// File times count 100-nanosecond ticks. This is that count at the Unix epoch, so NowFileTime adds
// to it and KeyLines subtracts it.
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

// Thrown by the line parsers with a bare reason. Parse catches it and rethrows it as a
// PlatformError that names the source and the line.
class LineError {
 public:
  std::string reason;
};

// Gives the value of one hex digit in either case, or -1 for any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Wine's string escapes: C escapes, octal (up to 3 digits), \x with up to 4 hex digits, and a
// backslash before any other character standing for that character. Reads up to the unescaped
// end character; pos is left after it.
std::u16string ReadEscaped(std::string_view line, size_t& pos, char end) {
  std::u16string out;
  while (pos < line.size()) {
    unsigned char c = static_cast<unsigned char>(line[pos++]);
    // The end character is checked before escapes, so only an unescaped one ends the string.
    if (c == static_cast<unsigned char>(end)) return out;
    // A backslash that is the last character on the line is kept as itself.
    if (c != '\\' || pos >= line.size()) {
      out += static_cast<char16_t>(c);
      continue;
    }
    char e = line[pos++];
    switch (e) {
      case 'a': out += u'\a'; break;
      case 'b': out += u'\b'; break;
      case 'e': out += char16_t{0x1b}; break;
      case 'f': out += u'\f'; break;
      case 'n': out += u'\n'; break;
      case 'r': out += u'\r'; break;
      case 't': out += u'\t'; break;
      case 'v': out += u'\v'; break;
      case 'x': {
        unsigned v = 0;
        int n = 0;
        while (n < 4 && pos < line.size() && HexDigit(line[pos]) >= 0)
          v = v * 16 + HexDigit(line[pos++]), ++n;
        // "\x" with no hex digit after it stands for a plain 'x'. At most four digits are read, so
        // "\x00e9z" gives unit 0xe9 followed by 'z'.
        out += n ? static_cast<char16_t>(v) : u'x';
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          unsigned v = static_cast<unsigned>(e - '0');
          // At most three octal digits in all, so "\1011" gives unit 65 followed by '1'.
          for (int n = 1; n < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7'; ++n)
            v = v * 8 + static_cast<unsigned>(line[pos++] - '0');
          out += static_cast<char16_t>(v);
        } else {
          out += static_cast<char16_t>(static_cast<unsigned char>(e));
        }
    }
  }
  // Reaching the line's end without the end character is a line error.
  throw LineError{std::string("missing closing ") + end};
}

// Wine's escaping of a string; escape names the two characters that need a backslash besides
// the backslash itself ("\"\"" for strings and value names, "[]" for key names).
std::string Escape(const std::u16string& units, std::string_view escape) {
  // Indexed by control code. An entry other than '.' is the letter written after a backslash; the
  // other codes fall back to octal.
  static constexpr char kCEscapes[] = ".......abtnvfr.............e....";
  std::string out;
  char buf[16];
  for (size_t i = 0; i < units.size(); ++i) {
    char16_t c = units[i];
    bool next_is = i + 1 < units.size();
    if (c > 127) {
      // The four-digit form is forced when a hex digit follows, because the reader takes up to
      // four digits and would swallow it: 0xe9 before 'a' is written "\x00e9".
      bool hex_follows = next_is && units[i + 1] < 128 && HexDigit(static_cast<char>(units[i + 1])) >= 0;
      std::snprintf(buf, sizeof(buf), hex_follows ? "\\x%04x" : "\\x%x", static_cast<unsigned>(c));
      out += buf;
    } else if (c < 32) {
      if (kCEscapes[c] != '.') {
        out += '\\';
        out += kCEscapes[c];
      } else {
        // Likewise, octal gets all three digits when a digit 0-7 follows, so the reader does not
        // take that digit as part of the code.
        bool octal_follows = next_is && units[i + 1] >= '0' && units[i + 1] <= '7';
        std::snprintf(buf, sizeof(buf), octal_follows ? "\\%03o" : "\\%o", static_cast<unsigned>(c));
        out += buf;
      }
    } else {
      char ch = static_cast<char>(c);
      // Only the backslash and the two characters named by escape get a backslash; other printable
      // ASCII goes out as it is.
      if (ch == '\\' || ch == escape[0] || ch == escape[1]) out += '\\';
      out += ch;
    }
  }
  return out;
}

// The product's text as UTF-16 code units and back, through the one table (Utf16OfText).
std::u16string UnitsOfText(std::string_view text) {
  return Utf16OfText(text);
}

// Each unit becomes two bytes, low byte first, the order the hex lists hold UTF-16 text in.
std::string BytesOfUnits(const std::u16string& units) {
  std::string bytes;
  for (char16_t u : units) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

std::string TextOfUnits(const std::u16string& units) {
  return TextOfUtf16(units);
}

// Writes head, then each byte as two lower-case hex digits, separated by commas with none
// trailing: ("hex:", bytes 0x01 0xff) gives "hex:01,ff".
std::string HexList(std::string_view head, std::string_view bytes) {
  std::string out(head);
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof(buf), "%02x", static_cast<unsigned char>(bytes[i]));
    if (i) out += ',';
    out += buf;
  }
  return out;
}

// "hex(7):61,00,00,00" -> type 7 and the bytes; "hex:" is REG_BINARY (3).
bool SplitHexData(std::string_view raw, uint32_t& type, std::string& bytes) {
  size_t colon = raw.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view head = raw.substr(0, colon);
  if (head == "hex" || head == "HEX") {
    type = 3;
  } else if (head.size() > 5 && (head.substr(0, 4) == "hex(" || head.substr(0, 4) == "HEX(") &&
             head.back() == ')') {
    type = 0;
    for (char c : head.substr(4, head.size() - 5)) {
      if (HexDigit(c) < 0 || type > 0x0FFFFFFF) return false;
      type = type * 16 + static_cast<uint32_t>(HexDigit(c));
    }
  } else {
    return false;
  }
  bytes.clear();
  std::string_view rest = raw.substr(colon + 1);
  // Each byte must be exactly two hex digits, with single commas between bytes. Empty data is
  // accepted, but a trailing comma, a blank or a one-digit byte refuses the whole list.
  for (size_t pos = 0; pos < rest.size();) {
    if (pos + 2 > rest.size() || HexDigit(rest[pos]) < 0 || HexDigit(rest[pos + 1]) < 0) return false;
    bytes += static_cast<char>(HexDigit(rest[pos]) * 16 + HexDigit(rest[pos + 1]));
    pos += 2;
    if (pos == rest.size()) break;
    if (rest[pos] != ',' || pos + 1 == rest.size()) return false;
    ++pos;
  }
  return true;
}

// Splits a key path at backslashes and drops empty names, so doubled or leading backslashes add no
// level.
std::vector<std::string> KeyNames(const std::u16string& path) {
  std::vector<std::string> names;
  std::u16string name;
  for (char16_t c : path) {
    if (c == u'\\') {
      if (!name.empty()) names.push_back(TextOfUnits(name));
      name.clear();
    } else {
      name += c;
    }
  }
  if (!name.empty()) names.push_back(TextOfUnits(name));
  return names;
}

// Only a-z are folded. Accented letters keep their case, so names that differ only in those stay
// distinct.
std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Each upper-cased name followed by a backslash, and the empty string for the root. Render uses it
// as the case-insensitive key that pairs blocks with tree keys.
std::string FoldedPath(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += UpperAscii(n) + '\\';
  return out;
}

// Wine writes a key before its subkeys and subkeys in upper-cased name order.
bool WineOrderLess(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    std::string x = UpperAscii(a[i]), y = UpperAscii(b[i]);
    if (x != y) return x < y;
  }
  // When one path is a prefix of the other, the shorter sorts first, so a key comes before its own
  // subkeys.
  return a.size() < b.size();
}

bool SameValue(const RegistryValue& a, const RegistryValue& b) {
  return a.name == b.name && a.kind == b.kind && a.data == b.data;
}

std::string KeyLines(const std::vector<std::string>& names, uint64_t now) {
  std::string out = "[";
  for (size_t i = 0; i < names.size(); ++i) {
    // Names are joined by an escaped backslash, which ReadEscaped turns back into the single
    // backslash that KeyNames splits at.
    if (i) out += "\\\\";
    out += Escape(UnitsOfText(names[i]), "[]");
  }
  char buf[64];
  // The header shows whole seconds since the Unix epoch, or 0 for a time at or before it. The
  // #time line holds the full file time: the high 32 bits unpadded, then the low 32 bits as eight
  // hex digits.
  uint64_t seconds = now > kUnixEpochAsFileTime ? (now - kUnixEpochAsFileTime) / 10000000u : 0;
  std::snprintf(buf, sizeof(buf), "] %u\n#time=%x%08x\n", static_cast<unsigned>(seconds),
                static_cast<unsigned>(now >> 32), static_cast<unsigned>(now & 0xFFFFFFFFu));
  return out + buf;
}

RegistryValue ParseValueLine(std::string_view logical) {
  size_t pos = 0;
  std::string name;
  // A line starting with '@' is the default value, with an empty name. Otherwise pos starts after
  // the opening quote, which Parse has already seen.
  if (logical.front() == '@') {
    pos = 1;
  } else {
    pos = 1;
    name = TextOfUnits(ReadEscaped(logical, pos, '"'));
  }
  if (pos >= logical.size() || logical[pos] != '=') throw LineError{"\"=\" expected after the value name"};
  std::string_view data = logical.substr(pos + 1);
  // skip is the length of the prefix before the opening quote, so the string is read from just
  // after that quote.
  auto quoted = [&](size_t skip) {
    size_t p = skip + 1;
    std::u16string units = ReadEscaped(data, p, '"');
    return units;
  };
  if (data.starts_with("\"")) return RegistryValue::MakeString(name, TextOfUnits(quoted(0)));
  if (data.starts_with("str:\"")) return RegistryValue::MakeString(name, TextOfUnits(quoted(4)));
  // These are kept as raw hex data: the UTF-16 little-endian bytes plus a terminating zero unit.
  // str(2):"a" becomes hex(2):61,00,00,00.
  if (data.starts_with("str(2):\"") || data.starts_with("str(7):\"")) {
    std::u16string units = quoted(7);
    units += u'\0';
    return RegistryValue::MakeRaw(name, HexList(data[4] == '2' ? "hex(2):" : "hex(7):", BytesOfUnits(units)));
  }
  if (data.starts_with("dword:")) {
    std::string_view digits = data.substr(6);
    if (digits.empty() || digits.size() > 8 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return HexDigit(c) >= 0; }))
      throw LineError{"a dword needs 1 to 8 hexadecimal digits"};
    // The dword text is stored as written once it is checked, so "dword:1" stays short until
    // FormatValue pads it.
    return RegistryValue::MakeRaw(name, data);
  }
  if (data.starts_with("hex")) {
    uint32_t type = 0;
    std::string bytes;
    if (!SplitHexData(data, type, bytes)) throw LineError{"malformed hexadecimal data"};
    // Hex data is only checked here; the value keeps the original text, with its type and case.
    return RegistryValue::MakeRaw(name, data);
  }
  throw LineError{"unrecognised value data"};
}

}  // namespace

// The system_clock time in 100-nanosecond ticks, shifted to the file-time epoch.
uint64_t WineRegText::NowFileTime() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() / 100;
  return kUnixEpochAsFileTime + static_cast<uint64_t>(ticks);
}

WineRegText WineRegText::Parse(std::string_view text, const std::string& source_name) {
  WineRegText doc;
  // Empty text gives an empty document, with no signature check.
  if (text.empty()) return doc;
  // Physical lines with their line ends.
  std::vector<std::string_view> lines;
  // Lines keep their '\n', so joining the preamble and the block texts gives back the file byte
  // for byte.
  for (size_t pos = 0; pos < text.size();) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  // Strips any trailing '\r' and '\n', so CRLF files compare and parse like LF files.
  auto content = [](std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
  };
  auto fail = [&](size_t index, const std::string& reason) {
    throw PlatformError(source_name + ", line " + std::to_string(index + 1) + ": " + reason);
  };
  if (content(lines[0]) != kSignature) fail(0, "\"" + std::string(kSignature) + "\" expected");

  size_t i = 0;
  // Everything before the first key line, comments included, is preamble. The last "#arch=" line
  // there sets arch_.
  for (; i < lines.size() && !content(lines[i]).starts_with("["); ++i) {
    doc.preamble_ += lines[i];
    if (content(lines[i]).starts_with("#arch=")) doc.arch_ = content(lines[i]).substr(6);
  }
  while (i < lines.size()) {
    Block block;
    size_t key_index = i;
    try {
      std::string_view key_line = content(lines[i]);
      size_t pos = 1;
      // pos starts at 1 to skip '['. The key path runs to the first unescaped ']', and the rest of
      // the line is kept in the text but not read.
      block.names = KeyNames(ReadEscaped(key_line, pos, ']'));
      if (block.names.size() > kMaxKeyDepth) throw LineError{"the key nests too deep"};
    } catch (const LineError& e) {
      fail(key_index, e.reason);
    }
    block.text += lines[i++];
    std::string pending;  // blank and comment lines not yet known to be the tail
    while (i < lines.size() && !content(lines[i]).starts_with("[")) {
      std::string_view line = content(lines[i]);
      size_t first = i;
      if (line.starts_with("\"") || line.starts_with("@")) {
        // Binary data runs on over lines that end in a backslash.
        std::string logical;
        std::string raw;
        for (;;) {
          std::string_view part = content(lines[i]);
          raw += lines[i];
          // A value continues when its content ends in a backslash. The backslash is dropped, and
          // continuation lines lose every blank and tab before joining, so "01,\" then "  02" join
          // as "01,02".
          bool more = !part.empty() && part.back() == '\\';
          if (more) part.remove_suffix(1);
          if (logical.empty()) {
            logical += part;
          } else {
            for (char c : part)
              if (c != ' ' && c != '\t') logical += c;
          }
          ++i;
          if (!more) break;
          // A continuation on the last line of the file is reported at the value's first line.
          if (i >= lines.size()) fail(first, "the data ends in a continuation \"\\\" at the end of the file");
        }
        try {
          // The offset counts the pending lines that are put in front of the value, so at and size
          // address exactly its raw lines inside block.text.
          block.values.push_back(
              Value{ParseValueLine(logical), block.text.size() + pending.size(), raw.size()});
        } catch (const LineError& e) {
          fail(first, e.reason);
        }
        block.text += pending + raw;
        pending.clear();
        continue;
      }
      if (line.starts_with("#")) {
        // Comment lines other than "#time=" are collected in meta so a rebuilt block keeps them;
        // KeyLines writes a new #time line.
        if (!line.starts_with("#time=")) block.meta += lines[i];
        block.text += pending;
        pending.clear();
        block.text += lines[i++];
        continue;
      }
      // Any other line, blank or unknown, waits in pending. If no value or comment follows before
      // the next key, it becomes the block's tail.
      pending += lines[i++];
    }
    block.tail = pending;
    block.text += pending;
    block.text.shrink_to_fit();
    block.values.shrink_to_fit();
    doc.blocks_.push_back(std::move(block));
  }
  return doc;
}

RegistryKey WineRegText::Tree(const std::string& root_name) const {
  RegistryKey root;
  root.name = root_name;
  RegistryTreeLoader tree(root);
  std::string path;
  for (const Block& block : blocks_) {
    path.clear();
    for (const std::string& n : block.names) path += (path.empty() ? "" : "\\") + n;
    tree.Create(path);
    for (const Value& v : block.values) tree.SetValue(path, v.value);
  }
  return root;
}

std::string WineRegText::FormatValue(const RegistryValue& value) {
  // An empty name is written as the default value "@=".
  std::string out = value.name.empty() ? "@=" : "\"" + Escape(UnitsOfText(value.name), "\"\"") + "\"=";
  if (value.kind == RegistryValue::Kind::String)
    return out + "\"" + Escape(UnitsOfText(value.data), "\"\"") + "\"\n";
  // dword data is normalised to eight lower-case digits: "dword:1" becomes "dword:00000001".
  if (value.data.starts_with("dword:") || value.data.starts_with("DWORD:")) {
    char buf[24];
    std::snprintf(buf, sizeof(buf), "dword:%08lx",
                  std::strtoul(value.data.c_str() + 6, nullptr, 16) & 0xFFFFFFFFul);
    return out + buf + "\n";
  }
  uint32_t type = 0;
  std::string bytes;
  // Data that is neither a dword nor a valid hex list is written as it stands.
  if (!SplitHexData(value.data, type, bytes)) return out + value.data + "\n";
  // Wine keeps terminated strings readable.
  if ((type == 1 || type == 2 || type == 7) && bytes.size() >= 2 && bytes.size() % 2 == 0 &&
      bytes[bytes.size() - 1] == 0 && bytes[bytes.size() - 2] == 0) {
    // Types 1, 2 and 7 whose bytes are whole UTF-16 units ending in a zero unit are written as
    // strings, without the final zero: hex(2):61,00,00,00 comes back as str(2):"a", and type 1
    // gets no prefix.
    std::u16string units;
    for (size_t i = 0; i + 2 < bytes.size(); i += 2)
      units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (type != 1) out += type == 2 ? "str(2):" : "str(7):";
    return out + "\"" + Escape(units, "\"\"") + "\"\n";
  }
  char buf[24];
  if (type == 3) {
    out += "hex:";
  } else {
    // Types other than 3 are written as hex(N), with N in lower-case hex.
    std::snprintf(buf, sizeof(buf), "hex(%x):", static_cast<unsigned>(type));
    out += buf;
  }
  // Wine wraps long data at 76 columns, continuing with a backslash and two blanks.
  size_t count = out.size();
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof(buf), "%02x", static_cast<unsigned char>(bytes[i]));
    out += buf;
    count += 2;
    if (i + 1 < bytes.size()) {
      out += ',';
      // count tracks the current line's width, including the comma. Once it passes 76, the line
      // breaks after the comma, and the two blanks that start the next line reset count to 2.
      if (++count > 76) {
        out += "\\\n  ";
        count = 2;
      }
    }
  }
  return out + "\n";
}

std::string WineRegText::Render(const RegistryKey& tree, uint64_t now,
                                const std::string& preamble_if_empty) const {
  struct Entry {
    std::vector<std::string> names;
    const RegistryKey* key;
    bool used = false;
  };
  std::vector<Entry> entries;
  std::unordered_map<std::string, size_t> by_path;
  std::vector<std::string> names;
  // Records every tree key with its name path, depth first with the root first, and indexes each
  // by folded path. The first key wins when two fold alike.
  auto visit = [&](auto&& self, const RegistryKey& key) -> void {
    by_path.emplace(FoldedPath(names), entries.size());
    entries.push_back(Entry{names, &key});
    for (const RegistryKey& sub : key.subkeys) {
      names.push_back(sub.name);
      self(self, sub);
      names.pop_back();
    }
  };
  visit(visit, tree);

  // Kept text that was the file's last line may lack its line end; once something follows it,
  // it needs one, or the next line would be glued onto it.
  auto ended = [](const std::string& text) {
    return text.empty() || text.ends_with('\n') ? text : text + "\n";
  };
  auto values_text = [&ended](const RegistryKey& key, const Block* old) {
    std::string out;
    for (const RegistryValue& v : key.values) {
      const Value* same = nullptr;
      if (old)
        for (const Value& o : old->values)
          if (SameValue(o.value, v)) same = &o;
      // A value identical to one in the old block reuses that line's original text (the last match
      // when there are several); any other value is formatted anew.
      out += same ? ended(old->text.substr(same->at, same->size)) : FormatValue(v);
    }
    return out;
  };

  std::vector<const Entry*> added;
  // Each original block: gone, kept as read, or written anew (its text in rebuilt).
  enum class Fate : unsigned char { Gone, Kept, Rebuilt };
  std::vector<Fate> fate;
  fate.reserve(blocks_.size());
  std::vector<std::string> rebuilt;
  for (const Block& block : blocks_) {
    auto it = by_path.find(FoldedPath(block.names));
    // A block is dropped when its key is gone from the tree, or when an earlier block with the
    // same folded path already claimed that key, so duplicate blocks collapse into the first.
    if (it == by_path.end() || entries[it->second].used) {
      fate.push_back(Fate::Gone);
      continue;
    }
    Entry& entry = entries[it->second];
    entry.used = true;
    const RegistryKey& key = *entry.key;
    // Kept only when the values match one for one, in the same order; a reorder alone rebuilds the
    // block.
    bool same = key.values.size() == block.values.size();
    for (size_t k = 0; same && k < key.values.size(); ++k)
      same = SameValue(key.values[k], block.values[k].value);
    if (same) {
      fate.push_back(Fate::Kept);
    } else {
      fate.push_back(Fate::Rebuilt);
      // A rebuilt block gets a fresh header and time, then the old comment lines, its values and
      // the old trailing blank lines.
      rebuilt.push_back(KeyLines(entry.names, now) + ended(block.meta) + values_text(key, &block) +
                        block.tail);
    }
  }
  // Unclaimed keys become new blocks. An empty key without subkeys is still written so that it is
  // not lost, and the root is written only when it has values.
  for (const Entry& e : entries) {
    // Wine leaves out keys that only hold subkeys; they come back with their subkeys.
    if (e.used || (e.key->values.empty() && (!e.key->subkeys.empty() || e.names.empty()))) continue;
    added.push_back(&e);
  }
  // stable_sort keeps the depth-first order among keys that compare equal under the case fold.
  std::stable_sort(added.begin(), added.end(),
                   [](const Entry* a, const Entry* b) { return WineOrderLess(a->names, b->names); });

  // preamble_if_empty is used only when the document has neither blocks nor preamble.
  std::string out = blocks_.empty() && preamble_.empty() ? preamble_if_empty : preamble_;
  size_t next_added = 0;
  auto emit_added = [&](const Entry& e) {
    // Each added block is set off from what precedes it by exactly one blank line.
    if (!out.empty() && !out.ends_with("\n\n")) out += out.ends_with("\n") ? "\n" : "\n\n";
    out += KeyLines(e.names, now) + values_text(*e.key, nullptr);
  };
  bool after_added = false;
  size_t next_rebuilt = 0;
  for (size_t b = 0; b < blocks_.size(); ++b) {
    // New keys are merged into the old order: each goes just before the first old block that sorts
    // after it, dropped blocks included.
    while (next_added < added.size() && WineOrderLess(added[next_added]->names, blocks_[b].names)) {
      emit_added(*added[next_added++]);
      after_added = true;
    }
    if (fate[b] == Fate::Gone) continue;
    const std::string& text = fate[b] == Fate::Kept ? blocks_[b].text : rebuilt[next_rebuilt++];
    if (text.empty()) continue;
    // An old block that follows added keys gets one blank line after the added text, which already
    // ends in '\n'.
    if (after_added) out += "\n";
    after_added = false;
    out += text;
  }
  while (next_added < added.size()) emit_added(*added[next_added++]);
  return out;
}

}  // namespace tavora
