/*
 * Converts text between the Windows-1252 code page and Unicode (UTF-8 and UTF-16), and changes
 * letter case within that code page. CharOf and ByteOf are the one-byte mapping in both
 * directions: the 32-entry table covers 0x80 to 0x9F, and every other byte is its own code point.
 * Every UTF-8 reader here goes through DecodeAt, which accepts only well-formed characters. The
 * public functions differ only in what they do with text they cannot convert: return nullopt, put
 * '?', or keep the original bytes.
 */
#include "platform/Ansi.h"

#include <array>
#include <cstdio>

namespace tavora {

namespace {

// Unicode of the bytes 0x80 to 0x9F; every other byte is its own code point.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// For example, 0xE9 gives U+00E9 unchanged, while a byte in 0x80..0x9F is looked up at index byte
// - 0x80.
char16_t CharOf(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t(byte);
}

// Undoes CharOf: identity ranges first, then a linear search of the table, where the index found
// gives the byte 0x80 + i. nullopt means the code page has no byte for c.
std::optional<char> ByteOf(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (size_t i = 0; i < kHighControls.size(); ++i)
    if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
  return std::nullopt;
}

// Uses 1 to 4 bytes by range; e.g. U+00E9 gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) =
// 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One well-formed UTF-8 character at text[i]: its code point and length; nullopt (length 0)
// for anything else.
struct Decoded {
  char32_t c = 0;
  size_t len = 0;
};

// Requires i < text.size(). The lead byte gives the length (0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3,
// 11110xxx 4); a stray continuation byte or a byte from 0xF8 gives 0, as does a character cut off
// by the end of text.
Decoded DecodeAt(std::string_view text, size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const size_t len = lead < 0x80           ? 1
                     : (lead >> 5) == 0x6  ? 2
                     : (lead >> 4) == 0xE  ? 3
                     : (lead >> 3) == 0x1E ? 4
                                           : 0;
  if (len == 0 || i + len > text.size()) return {};
  char32_t c = len == 1 ? lead : len == 2 ? (lead & 0x1F) : len == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (size_t k = 1; k < len; ++k) {
    const auto cont = static_cast<unsigned char>(text[i + k]);
    if ((cont & 0xC0) != 0x80) return {};
    c = (c << 6) | (cont & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // For example, 0xC0 0x80 decodes to 0, below kMin[2] = 0x80, so it is rejected.
  if (c < kMin[len]) return {};              // an overlong form hides a character
  if (c >= 0xD800 && c < 0xE000) return {};  // a surrogate is no character
  if (c > 0x10FFFF) return {};
  return {c, len};
}

bool HasHighByte(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// UTF-8 to ANSI with a stand-in for what Windows-1252 cannot hold; nullopt when not UTF-8.
std::optional<std::string> Utf8ToAnsiOr(std::string_view utf8, std::optional<char> stand_in) {
  std::string out;
  out.reserve(utf8.size());
  // With no stand_in, any character the code page lacks makes the whole conversion fail rather
  // than lose it.
  for (size_t i = 0; i < utf8.size();) {
    const Decoded d = DecodeAt(utf8, i);
    if (d.len == 0) return std::nullopt;
    std::optional<char> byte = ByteOf(d.c);
    if (!byte) byte = stand_in;
    if (!byte) return std::nullopt;
    out += *byte;
    i += d.len;
  }
  return out;
}

}  // namespace

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (unsigned char b : ansi) AppendUtf8(out, CharOf(b));
  return out;
}

std::u16string AnsiToUtf16(std::string_view ansi) {
  std::u16string out;
  out.reserve(ansi.size());
  for (unsigned char b : ansi) out += CharOf(b);
  return out;
}

std::optional<std::string> Utf8ToAnsi(std::string_view utf8) {
  return Utf8ToAnsiOr(utf8, std::nullopt);
}

std::string AnsiFromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // A surrogate pair is one character outside the code page: one '?'.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      ++i;
    // A lone surrogate or a BMP character outside the table also becomes '?'; e.g. the pair D83D
    // DE00 gives a single '?'.
    out += ByteOf(c).value_or('?');
  }
  return out;
}

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const Decoded d = DecodeAt(text, i);
    if (d.len == 0) return false;
    i += d.len;
  }
  return true;
}

std::optional<char32_t> FirstCharOutsideAnsi(std::string_view utf8) {
  for (size_t i = 0; i < utf8.size();) {
    const Decoded d = DecodeAt(utf8, i);
    if (d.len == 0) return std::nullopt;
    if (!ByteOf(d.c)) return d.c;
    i += d.len;
  }
  return std::nullopt;
}

std::string CodePointName(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

std::string AnsiOfPackageText(std::string_view bytes) {
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  const bool bom = bytes.starts_with(kBom);
  if (bom) bytes.remove_prefix(kBom.size());
  if ((bom || HasHighByte(bytes)) && IsUtf8(bytes)) return *Utf8ToAnsiOr(bytes, '?');
  // A mark before text that is not UTF-8 after all: the text is taken as it is, without the mark.
  return std::string(bytes);
}

std::string HostNameOf(std::string_view windows_name) {
  return HasHighByte(windows_name) ? AnsiToUtf8(windows_name) : std::string(windows_name);
}

// When host_name is not UTF-8, or holds a character with no code-page byte, its bytes are kept
// unchanged rather than altered.
std::string WindowsNameOf(std::string_view host_name) {
  if (!HasHighByte(host_name)) return std::string(host_name);
  std::optional<std::string> ansi = Utf8ToAnsi(host_name);
  return ansi ? *ansi : std::string(host_name);
}

std::string AnsiOfHostText(std::string_view host_text) {
  if (!HasHighByte(host_text)) return std::string(host_text);
  std::optional<std::string> ansi = Utf8ToAnsiOr(host_text, '?');
  return ansi ? *ansi : std::string(host_text);
}

// Reads mixed text. A byte from 0xC2 that starts a valid UTF-8 character the code page cannot hold
// becomes that character; all other bytes are code-page bytes. Leads 0xC0 and 0xC1 only begin
// overlong forms, so they are skipped. E4 B8 AD gives U+4E2D, but C3 A9 gives U+00C3 U+00A9, since
// ByteOf(0xE9) exists.
std::u16string Utf16OfText(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0xC2) {
      const Decoded d = DecodeAt(text, i);
      if (d.len != 0 && !ByteOf(d.c)) {
        if (d.c >= 0x10000) {
          // Builds a surrogate pair; e.g. U+1F600: 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 &
          // 0x3FF = 0x200 gives DE00.
          out += static_cast<char16_t>(0xD800 + ((d.c - 0x10000) >> 10));
          out += static_cast<char16_t>(0xDC00 + ((d.c - 0x10000) & 0x3FF));
        } else {
          out += static_cast<char16_t>(d.c);
        }
        i += d.len;
        continue;
      }
    }
    out += CharOf(byte);
    ++i;
  }
  return out;
}

// Undoes Utf16OfText: a character the code page holds becomes its byte, any other is written as
// UTF-8.
std::string TextOfUtf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    if (std::optional<char> byte = ByteOf(c))
      out += *byte;
    else
      AppendUtf8(out, c);  // a lone surrogate too: its three bytes keep it
  }
  return out;
}

std::string TextOfUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const Decoded d = DecodeAt(utf8, i);
    // An invalid byte advances by one and is copied as it is, so the output never loses input
    // bytes.
    const size_t len = d.len == 0 ? 1 : d.len;
    if (std::optional<char> byte = d.len == 0 ? std::nullopt : ByteOf(d.c))
      out += *byte;
    else
      out.append(utf8.substr(i, len));
    i += len;
  }
  return out;
}

// Pairs with AnsiUpper, which maps back each byte changed here; e.g. 0xC9 becomes 0xE9, and
// AnsiUpper(0xE9) gives 0xC9. The range check skips 0xD7, which stays as it is.
char AnsiLower(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'A' && b <= 'Z') return static_cast<char>(b + 0x20);
  if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return static_cast<char>(b + 0x20);
  switch (b) {
    case 0x8A: return static_cast<char>(0x9A);  // Š š
    case 0x8C: return static_cast<char>(0x9C);  // Œ œ
    case 0x8E: return static_cast<char>(0x9E);  // Ž ž
    case 0x9F: return static_cast<char>(0xFF);  // Ÿ ÿ
    default: return c;
  }
}

// Bytes outside these cases, 0xDF among them, come back unchanged.
char AnsiUpper(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 0x20);
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 0x20);
  switch (b) {
    case 0x9A: return static_cast<char>(0x8A);
    case 0x9C: return static_cast<char>(0x8C);
    case 0x9E: return static_cast<char>(0x8E);
    case 0xFF: return static_cast<char>(0x9F);
    default: return c;
  }
}

}  // namespace tavora
