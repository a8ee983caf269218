#pragma once
#include <optional>
#include <string>
#include <string_view>

// The ANSI code page of the product's Windows: Windows-1252. Every text below the screen is ANSI
// bytes (names, paths, configuration values, messages); the host's file names, terminals and
// JSON are UTF-8, Wine's registry and Unicode shell links UTF-16. This is the one table between
// them: every conversion of the product goes through the functions here.
namespace tavora {

// Every byte has a character: the five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) become the control characters of the same number, as Windows converts them.
std::string AnsiToUtf8(std::string_view ansi);
std::u16string AnsiToUtf16(std::string_view ansi);

// nullopt when the text is not UTF-8 or holds a character without a Windows-1252 byte.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8);
// Characters without a Windows-1252 byte become '?', as the Windows ANSI functions give them.
std::string AnsiFromUtf16(std::u16string_view text);

// Well-formed UTF-8: no stray continuation byte, no overlong form, no surrogate, nothing above
// U+10FFFF.
bool IsUtf8(std::string_view text);
// The first character of UTF-8 text that Windows-1252 cannot hold; nullopt when there is none
// (or the text is not UTF-8).
std::optional<char32_t> FirstCharOutsideAnsi(std::string_view utf8);
// "U+4E2D" for a message that names a character.
std::string CodePointName(char32_t c);

// The encoding rule of the files a packager writes (install.cfg, finstall.cfg, license.txt):
// a UTF-8 byte-order mark, or valid UTF-8 that holds bytes above 127, means UTF-8, converted to
// ANSI (the mark dropped, a character Windows-1252 cannot hold as '?'); anything else is
// Windows-1252 already and stays as it is.
std::string AnsiOfPackageText(std::string_view bytes);

// Names across the host boundary, as Wine stores them: a Windows name is kept on the host as its
// UTF-8 spelling, and a host name is read back through the same table. A host name that is not
// UTF-8 (raw Windows-1252 bytes written by an older version or another program), or that holds a
// character Windows-1252 cannot hold, keeps its bytes as its Windows name, so that looking that
// name up finds the same host entry again.
std::string HostNameOf(std::string_view windows_name);
std::string WindowsNameOf(std::string_view host_name);
// A host path inside a message (ANSI like every message): UTF-8 converted, a character Windows-1252
// cannot hold as '?', bytes that are not UTF-8 kept.
std::string AnsiOfHostText(std::string_view host_text);

// Text as UTF-16 for a store that keeps Unicode (Wine's registry files, UTF-16 .reg files), and
// back: the Windows-1252 characters are converted; a character Windows-1252 cannot hold is kept
// in the product's text as its UTF-8 sequence, so that a value read from such a store and written
// back is unchanged.
std::u16string Utf16OfText(std::string_view text);
std::string TextOfUtf16(std::u16string_view units);
// The same for well-formed UTF-8 (IsUtf8).
std::string TextOfUtf8(std::string_view utf8);

}  // namespace tavora

namespace tavora {

// Windows-1252 letters to their small and capital forms (A-Z, the accented letters of Latin-1,
// Š Œ Ž Ÿ), as Windows compares file, key and profile names; other bytes stay.
char AnsiLower(char c);
char AnsiUpper(char c);

}  // namespace tavora
