/*
 * Builds a GIF of one colour as an in-memory byte string, uncompressed, for tests that need a
 * picture on disk.
 */
#include "WizardFixture.h"

namespace tavora::test {

std::string SolidGif(int width, int height) {
  std::string gif = "GIF89a";
  // Appends a 16-bit little-endian value: 300 gives 0x2C then 0x01.
  auto word = [&gif](int value) {
    gif += static_cast<char>(value & 0xFF);
    gif += static_cast<char>((value >> 8) & 0xFF);
  };
  word(width);
  word(height);
  gif += static_cast<char>(0xF6);  // global colour table of 128 entries
  gif += '\0';
  gif += '\0';
  for (int i = 0; i < 128; ++i) gif += i == 0 ? std::string("\xC0\x20\x20", 3) : std::string(3, '\0');
  gif += ',';
  word(0);
  word(0);
  word(width);
  word(height);
  gif += '\0';
  gif += static_cast<char>(7);  // minimum code size: 8-bit codes, clear = 128, end = 129
  std::string codes;
  const int pixels = width * height;
  for (int i = 0; i < pixels; ++i) {
    // Each pixel is a one-byte code; a clear code every 126 pixels keeps the codes eight bits
    // wide.
    if (i % 126 == 0) codes += static_cast<char>(0x80);
    codes += '\0';
  }
  codes += static_cast<char>(0x81);
  // Sub-blocks hold at most 255 bytes: 300 code bytes give blocks of 255 and 45.
  for (size_t at = 0; at < codes.size(); at += 255) {
    const std::string block = codes.substr(at, 255);
    gif += static_cast<char>(block.size());
    gif += block;
  }
  gif += '\0';
  gif += ';';
  return gif;
}

}  // namespace tavora::test
