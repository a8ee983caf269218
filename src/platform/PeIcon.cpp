/*
 * Takes the first icon group out of a PE image and turns each of its images into a PNG. Reader
 * gives bounds-checked little-endian reads over the input. Resources uses Reader to find the
 * section table and the resource directory, then walks the type, name and language levels.
 * ExtractIconGroup reads the group directory and fetches each listed RT_ICON by id. It keeps a
 * stored PNG as it is and converts a bitmap through DibToPng and EncodePng. BestImagePerSize keeps
 * one image per size.
 */
#include "platform/PeIcon.h"

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace tavora {

namespace {

constexpr uint32_t kIconType = 3;        // RT_ICON
constexpr uint32_t kIconGroupType = 14;  // RT_GROUP_ICON
constexpr int kMaxSide = 256;

class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  bool Has(uint64_t offset, uint64_t size) const {
    return offset <= data_.size() && size <= data_.size() - offset;
  }
  std::optional<uint32_t> U8(uint64_t o) const {
    return Has(o, 1) ? std::optional<uint32_t>(Byte(o)) : std::nullopt;
  }
  std::optional<uint32_t> U16(uint64_t o) const {
    if (!Has(o, 2)) return std::nullopt;
    return Byte(o) | (Byte(o + 1) << 8);
  }
  std::optional<uint32_t> U32(uint64_t o) const {
    if (!Has(o, 4)) return std::nullopt;
    return Byte(o) | (Byte(o + 1) << 8) | (Byte(o + 2) << 16) | (Byte(o + 3) << 24);
  }
  std::string_view Slice(uint64_t o, uint64_t size) const {
    return Has(o, size) ? data_.substr(o, size) : "";
  }

 private:
  uint32_t Byte(uint64_t o) const { return static_cast<unsigned char>(data_[o]); }
  std::string_view data_;
};

struct Section {
  uint32_t virtual_address, virtual_size, raw_size, raw_offset;
};

// The PE file's resources: the file, its sections and the resource directory's place.
class Resources {
 public:
  explicit Resources(std::string_view pe) : file_(pe) {
    if (file_.Slice(0, 2) != "MZ") return;
    const auto pe_offset = file_.U32(0x3C);
    if (!pe_offset || file_.Slice(*pe_offset, 4) != std::string_view("PE\0\0", 4)) return;
    const uint64_t coff = *pe_offset + 4;
    const auto sections = file_.U16(coff + 2), optional_size = file_.U16(coff + 16);
    const uint64_t optional = coff + 20;
    const auto magic = file_.U16(optional);
    if (!sections || !optional_size || !magic) return;
    // PE32+ (0x20b) has 16 more bytes of fields before the data directories than PE32, so they
    // start at 112, not 96; their count is the field just before them.
    const uint64_t directories = optional + (*magic == 0x20b ? 112 : 96);
    const auto count = file_.U32(directories - 4);
    if (*magic != 0x10b && *magic != 0x20b) return;
    // The resource table is directory index 2 (8 bytes each, hence +16), so at least 3 directories
    // must exist and the entry must end inside the declared optional header.
    if (!count || *count < 3 || directories + 24 > optional + *optional_size) return;
    const auto rva = file_.U32(directories + 16), size = file_.U32(directories + 20);
    if (!rva || !size || *rva == 0) return;
    // Section headers are 40 bytes each and follow the optional header; at most 96 are read, and a
    // truncated header leaves base_ unset.
    for (uint32_t i = 0; i < *sections && i < 96; ++i) {
      const uint64_t at = optional + *optional_size + 40ull * i;
      const auto va = file_.U32(at + 12), vs = file_.U32(at + 8), rs = file_.U32(at + 16),
                 ro = file_.U32(at + 20);
      if (!va || !vs || !rs || !ro) return;
      sections_.push_back({*va, *vs, *rs, *ro});
    }
    if (const auto base = Offset(*rva, 16)) base_ = *base;
  }

  bool Valid() const { return base_.has_value(); }

  // The file offset of size bytes at rva, when a section holds them in the file.
  std::optional<uint64_t> Offset(uint32_t rva, uint32_t size) const {
    for (const Section& s : sections_) {
      // Matches against the raw size, so only bytes present in the file count: a section at VA
      // 0x1000 with raw offset 0x400 maps rva 0x1010 to offset 0x410.
      if (rva < s.virtual_address) continue;
      const uint64_t into = rva - s.virtual_address;
      if (into + size > s.raw_size) continue;
      const uint64_t offset = s.raw_offset + into;
      if (file_.Has(offset, size)) return offset;
    }
    return std::nullopt;
  }

  // The entries of the directory at dir (relative to the resource base): (name or id, the
  // OffsetToData field), named entries first as they are stored.
  std::vector<std::pair<uint32_t, uint32_t>> Entries(uint32_t dir) const {
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    const uint64_t at = *base_ + dir;
    // The directory header is 16 bytes, with the named and id counts at 12 and 14; 8-byte entries
    // follow, and reading stops at the first one past the end.
    const auto named = file_.U16(at + 12), ids = file_.U16(at + 14);
    if (!named || !ids) return entries;
    const uint32_t total = *named + *ids;
    for (uint32_t i = 0; i < total; ++i) {
      const auto name = file_.U32(at + 16 + 8ull * i), data = file_.U32(at + 16 + 8ull * i + 4);
      if (!name || !data) break;
      entries.push_back({*name, *data});
    }
    return entries;
  }

  // The data of the first language of resource (type, which), which being the entry's index
  // under type (index) or its id.
  std::string_view Data(uint32_t type, std::optional<uint32_t> id, size_t index = 0) const {
    if (!base_) return {};
    for (const auto& [type_name, type_dir] : Entries(0)) {
      // The high bit of OffsetToData marks a subdirectory, found at the low 31 bits; a type entry
      // that is a leaf is skipped.
      if (type_name != type || !(type_dir & 0x80000000u)) continue;
      const auto names = Entries(type_dir & 0x7fffffffu);
      for (size_t i = 0; i < names.size(); ++i) {
        const auto& [name, name_dir] = names[i];
        // With an id, named entries (high bit set) never match and the id must be equal; without
        // one, the entry is chosen by its position.
        if (id ? (name & 0x80000000u) || name != *id : i != index) continue;
        if (!(name_dir & 0x80000000u)) return {};
        const auto languages = Entries(name_dir & 0x7fffffffu);
        // Only the first language is used, and it must be a data entry, whose RVA and size are
        // translated back to a file offset.
        if (languages.empty() || (languages[0].second & 0x80000000u)) return {};
        const uint64_t entry = *base_ + languages[0].second;
        const auto rva = file_.U32(entry), size = file_.U32(entry + 4);
        if (!rva || !size) return {};
        const auto offset = Offset(*rva, *size);
        return offset ? file_.Slice(*offset, *size) : std::string_view();
      }
      return {};
    }
    return {};
  }

 private:
  Reader file_;
  std::vector<Section> sections_;
  std::optional<uint64_t> base_;
};

std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // libpng's simplified API is called twice: first with no buffer to learn the size, then to
  // write; a stride of 0 means tightly packed rows.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
  std::string png(size, '\0');
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
  png.resize(size);
  return png;
}

// A device-independent bitmap of an icon (BITMAPINFOHEADER, colours, XOR rows, AND mask, rows
// bottom up) as RGBA PNG; empty when it cannot be read.
std::string DibToPng(std::string_view dib, int& width, int& height, int& bits) {
  const Reader r(dib);
  const auto header = r.U32(0), w = r.U32(4), h2 = r.U32(8), bpp = r.U16(14), compression = r.U32(16),
             used = r.U32(32);
  if (!header || !w || !h2 || !bpp || !compression || !used) return {};
  // The header's height covers the colour rows and the mask together, so 32x64 in the header is a
  // 32x32 icon.
  const int32_t sw = static_cast<int32_t>(*w), sh = static_cast<int32_t>(*h2) / 2;
  if (*header < 40 || *compression != 0 || sw <= 0 || sw > kMaxSide || sh <= 0 || sh > kMaxSide) return {};
  if (*bpp != 1 && *bpp != 4 && *bpp != 8 && *bpp != 24 && *bpp != 32) return {};
  // Only 8 bits or fewer have a palette, of 4 bytes per entry; a nonzero used count that fits is
  // taken, else 2^bpp entries.
  const uint32_t colours = *bpp <= 8 ? (*used != 0 && *used <= (1u << *bpp) ? *used : 1u << *bpp) : 0;
  const uint64_t palette = *header;
  const uint64_t xor_at = palette + 4ull * colours;
  // Rows are padded to 4 bytes: 32 pixels at 4 bits give (128 + 31) / 32 * 4 = 16 bytes, and their
  // 1-bit mask row takes 4 bytes.
  const uint64_t xor_stride = ((static_cast<uint64_t>(sw) * *bpp + 31) / 32) * 4;
  const uint64_t and_stride = ((static_cast<uint64_t>(sw) + 31) / 32) * 4;
  const uint64_t and_at = xor_at + xor_stride * static_cast<uint64_t>(sh);
  // The colour rows must be present; without a mask, pixels below 32 bits stay opaque.
  if (!r.Has(xor_at, xor_stride * static_cast<uint64_t>(sh))) return {};
  const bool has_mask = r.Has(and_at, and_stride * static_cast<uint64_t>(sh));
  std::vector<uint8_t> rgba(static_cast<size_t>(sw) * static_cast<size_t>(sh) * 4);
  bool any_alpha = false;
  for (int y = 0; y < sh; ++y) {
    // Rows are stored bottom up, so output row y reads stored row sh - 1 - y.
    const uint64_t row = xor_at + xor_stride * static_cast<uint64_t>(sh - 1 - y);
    for (int x = 0; x < sw; ++x) {
      uint32_t b = 0, g = 0, red = 0, a = 255;
      if (*bpp == 32 || *bpp == 24) {
        const uint64_t p = row + static_cast<uint64_t>(x) * (*bpp / 8);
        b = *r.U8(p);
        g = *r.U8(p + 1);
        red = *r.U8(p + 2);
        if (*bpp == 32) {
          a = *r.U8(p + 3);
          // When every 32-bit pixel has alpha 0, the pixels count as having no alpha, and the mask
          // decides their transparency.
          any_alpha = any_alpha || a != 0;
        }
      } else {
        const uint64_t bit = static_cast<uint64_t>(x) * *bpp;
        const uint32_t byte = *r.U8(row + bit / 8);
        // Pixels are packed from the high bit down: at 4 bits, x = 1 starts at bit 4 and shifts by
        // 8 - 4 - 4 = 0, so it is the low nibble.
        const uint32_t index = (byte >> (8 - *bpp - bit % 8)) & ((1u << *bpp) - 1);
        // An index beyond the palette leaves the pixel black and opaque.
        if (index < colours) {
          b = *r.U8(palette + 4ull * index);
          g = *r.U8(palette + 4ull * index + 1);
          red = *r.U8(palette + 4ull * index + 2);
        }
      }
      uint8_t* out = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(sw) + static_cast<size_t>(x)) * 4];
      out[0] = static_cast<uint8_t>(red);
      out[1] = static_cast<uint8_t>(g);
      out[2] = static_cast<uint8_t>(b);
      out[3] = static_cast<uint8_t>(a);
    }
  }
  // The AND mask gives the transparency, unless 32-bit colours carry an alpha channel of their own.
  if (has_mask && !(*bpp == 32 && any_alpha)) {
    for (int y = 0; y < sh; ++y) {
      const uint64_t row = and_at + and_stride * static_cast<uint64_t>(sh - 1 - y);
      for (int x = 0; x < sw; ++x) {
        // A set mask bit makes the pixel transparent; bits are read from the high bit of each byte
        // first.
        const bool transparent = (*r.U8(row + static_cast<uint64_t>(x) / 8) >> (7 - x % 8)) & 1;
        rgba[(static_cast<size_t>(y) * static_cast<size_t>(sw) + static_cast<size_t>(x)) * 4 + 3] =
            transparent ? 0 : 255;
      }
    }
  }
  width = sw;
  height = sh;
  bits = static_cast<int>(*bpp);
  return EncodePng(sw, sh, rgba);
}

}  // namespace

std::vector<IconImage> ExtractIconGroup(std::string_view pe) {
  std::vector<IconImage> images;
  const Resources resources(pe);
  if (!resources.Valid()) return images;
  // The first group by position is used; type 1 at offset 2 marks icons, the count is at 4, and
  // 14-byte entries follow.
  const Reader group(resources.Data(kIconGroupType, std::nullopt, 0));
  const auto type = group.U16(2), count = group.U16(4);
  if (!type || !count || *type != 1) return images;
  // At most 64 entries are read; a truncated entry ends the list, while a missing or unreadable
  // image is only skipped.
  for (uint32_t i = 0; i < *count && i < 64; ++i) {
    const uint64_t at = 6 + 14ull * i;
    const auto w = group.U8(at), h = group.U8(at + 1), bits = group.U16(at + 6), id = group.U16(at + 12);
    if (!w || !h || !bits || !id) break;
    const std::string_view data = resources.Data(kIconType, *id);
    if (data.empty()) continue;
    IconImage image;
    // A stored PNG keeps its bytes and takes its size from the group entry, where 0 stands for
    // 256.
    if (data.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) {
      image.Width = *w != 0 ? static_cast<int>(*w) : kMaxSide;
      image.Height = *h != 0 ? static_cast<int>(*h) : kMaxSide;
      image.BitCount = static_cast<int>(*bits);
      image.Png = std::string(data);
    } else {
      image.Png = DibToPng(data, image.Width, image.Height, image.BitCount);
      if (image.Png.empty()) continue;
    }
    images.push_back(std::move(image));
  }
  return images;
}

std::vector<IconImage> BestImagePerSize(const std::vector<IconImage>& images) {
  std::vector<IconImage> best;
  for (const IconImage& image : images) {
    bool placed = false;
    for (IconImage& chosen : best) {
      if (chosen.Width != image.Width || chosen.Height != image.Height) continue;
      // On equal depth, >= lets the later image win, and a new size is appended in the order it
      // first appears: 32x32@8, 16x16@4, 32x32@32 gives 32x32@32, then 16x16@4.
      if (image.BitCount >= chosen.BitCount) chosen = image;
      placed = true;
      break;
    }
    if (!placed) best.push_back(image);
  }
  return best;
}

}  // namespace tavora
