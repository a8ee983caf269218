// The icon of a Windows program for a menu entry: a small PE file made by the test (one section
// of resources, an icon group and its image) read back as PNG, and a table of damaged files that
// give no icon and never read outside the file.
#include <gmock/gmock.h>
#include <png.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/PeIcon.h"

namespace tavora {
namespace {

void Put16(std::string& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<char>(v & 0xff);
  b[at + 1] = static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xffff);
  Put16(b, at + 2, v >> 16);
}

// A 2x2 icon of 24 bits per pixel: red, green (top row), blue, white (bottom row); the AND mask
// makes the white pixel transparent.
std::string Dib() {
  std::string d;
  Put32(d, 0, 40);  // BITMAPINFOHEADER
  Put32(d, 4, 2);
  Put32(d, 8, 4);  // twice the height: colours and mask
  Put16(d, 12, 1);
  Put16(d, 14, 24);
  d.resize(40);
  // Rows bottom up, 4-byte aligned (2 pixels * 3 bytes + 2 padding); BGR.
  d += std::string("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8);  // blue, white
  d += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);  // red, green
  d += std::string("\x40\x00\x00\x00", 4);                  // mask, bottom row: the second pixel
  d += std::string("\x00\x00\x00\x00", 4);                  // mask, top row
  return d;
}

// A PE32+ file whose resources hold icon group 1 naming icon 1 (the DIB).
std::string Pe(const std::string& icon = Dib()) {
  std::string pe;
  pe += "MZ";
  Put32(pe, 0x3C, 0x40);
  pe.resize(0x40);
  pe += std::string("PE\0\0", 4);
  const size_t coff = 0x44, optional = coff + 20;
  Put16(pe, coff, 0x8664);
  Put16(pe, coff + 2, 1);     // one section
  Put16(pe, coff + 16, 240);  // size of the optional header
  Put16(pe, optional, 0x20b);
  Put32(pe, optional + 108, 16);
  Put32(pe, optional + 112 + 16, 0x1000);  // resources at RVA 0x1000
  const size_t section = optional + 240;
  // The resources: root (types 3, 14), one name and one language each, two data entries, data.
  std::string r;
  auto directory = [&](size_t at, std::vector<std::pair<uint32_t, uint32_t>> entries) {
    Put16(r, at + 14, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      Put32(r, at + 16 + 8 * i, entries[i].first);
      Put32(r, at + 20 + 8 * i, entries[i].second);
    }
  };
  const uint32_t sub = 0x80000000u;
  directory(0x00, {{3, sub | 0x20}, {14, sub | 0x50}});
  directory(0x20, {{1, sub | 0x38}});
  directory(0x38, {{0x409, 0x80}});
  directory(0x50, {{1, sub | 0x68}});
  directory(0x68, {{0x409, 0x90}});
  std::string group;
  Put16(group, 2, 1);
  Put16(group, 4, 1);
  group += std::string("\x02\x02\x00\x00", 4);
  Put16(group, 10, 1);
  Put16(group, 12, 24);
  Put32(group, 14, static_cast<uint32_t>(icon.size()));
  Put16(group, 18, 1);
  const uint32_t icon_at = 0xC0, group_at = static_cast<uint32_t>(icon_at + icon.size() + 8) & ~7u;
  Put32(r, 0x80, 0x1000 + icon_at);
  Put32(r, 0x84, static_cast<uint32_t>(icon.size()));
  Put32(r, 0x90, 0x1000 + group_at);
  Put32(r, 0x94, static_cast<uint32_t>(group.size()));
  r.resize(icon_at);
  r += icon;
  r.resize(group_at);
  r += group;
  Put32(pe, optional + 112 + 20, static_cast<uint32_t>(r.size()));
  Put32(pe, section + 8, static_cast<uint32_t>(r.size()));
  Put32(pe, section + 12, 0x1000);
  Put32(pe, section + 16, static_cast<uint32_t>(r.size()));
  Put32(pe, section + 20, 0x200);
  pe.resize(0x200);
  return pe + r;
}

std::vector<uint8_t> DecodePng(const std::string& png, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return pixels;
}

TEST(PeIcon, TheFirstIconGroupsImageComesOutAsPngWithItsMask) {
  const std::vector<IconImage> images = ExtractIconGroup(Pe());
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].Width, 2);
  EXPECT_EQ(images[0].Height, 2);
  EXPECT_EQ(images[0].BitCount, 24);
  int w = 0, h = 0;
  const std::vector<uint8_t> rgba = DecodePng(images[0].Png, w, h);
  ASSERT_EQ(rgba.size(), 16u);
  EXPECT_EQ(rgba, (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0}));

  // A PNG image in the group is taken as it is stored.
  const std::string png = images[0].Png;
  const std::vector<IconImage> stored = ExtractIconGroup(Pe(png));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Png, png);
  EXPECT_EQ(stored[0].Width, 2);
}

TEST(PeIcon, OneImagePerSizeTheDeepestWins) {
  const std::vector<IconImage> best = BestImagePerSize(
      {{32, 32, 4, "a"}, {16, 16, 8, "b"}, {32, 32, 32, "c"}, {32, 32, 8, "d"}, {16, 16, 8, "e"}});
  ASSERT_EQ(best.size(), 2u);
  EXPECT_EQ(best[0].Png, "c");
  EXPECT_EQ(best[1].Png, "e");
}

// Damaged or foreign files: no icon, no read outside the file (the ASan build would see one).
TEST(PeIcon, DamagedFilesGiveNoIcon) {
  const std::string good = Pe();
  const size_t optional = 0x44 + 20, section = optional + 240;
  struct Case {
    const char* label;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"empty", [](std::string& b) { b.clear(); }},
      {"no MZ", [](std::string& b) { b[0] = 'X'; }},
      {"PE header beyond the file", [](std::string& b) { Put32(b, 0x3C, 0x7fffffff); }},
      {"no PE signature", [](std::string& b) { b[0x40] = 'X'; }},
      {"unknown optional header", [&](std::string& b) { Put16(b, optional, 0x107); }},
      {"no resource directory", [&](std::string& b) { Put32(b, optional + 108, 2); }},
      {"resources outside every section", [&](std::string& b) { Put32(b, optional + 128, 0x9000); }},
      {"section beyond the file", [&](std::string& b) { Put32(b, section + 20, 0x7ffffff0); }},
      {"cut in the resources", [](std::string& b) { b.resize(0x200 + 0x70); }},
      {"cut in the image", [](std::string& b) { b.resize(0x200 + 0xC0 + 20); }},
      {"a subdirectory pointing far out",
       [](std::string& b) { Put32(b, 0x200 + 0x14, 0x80000000u | 0x7ffffff0u); }},
      {"the group names a missing icon", [](std::string& b) { Put16(b, b.size() - 2, 7); }},
      {"a group of another type", [](std::string& b) { Put16(b, b.size() - 18, 2); }},
      {"image height 0", [](std::string& b) { Put32(b, 0x200 + 0xC0 + 8, 0); }},
      {"image wider than 256", [](std::string& b) { Put32(b, 0x200 + 0xC0 + 4, 10000); }},
      {"7 bits per pixel", [](std::string& b) { Put16(b, 0x200 + 0xC0 + 14, 7); }},
      {"compressed image", [](std::string& b) { Put32(b, 0x200 + 0xC0 + 16, 1); }},
      {"header size below 40", [](std::string& b) { Put32(b, 0x200 + 0xC0, 12); }},
  };
  ASSERT_EQ(ExtractIconGroup(good).size(), 1u);
  for (const Case& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    EXPECT_THAT(ExtractIconGroup(bytes), ::testing::IsEmpty()) << c.label;
  }
}

}  // namespace
}  // namespace tavora
