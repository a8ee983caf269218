/*
 * Builds a whole FAT image in memory from a list of files, all placed in the root folder. The
 * root's 32-byte entries are built first: the volume label, then each file's long-name entries and
 * its short entry. The smallest geometry that fits those entries and the files' clusters is then
 * chosen. Files get consecutive clusters from 2 in list order, and the finished FAT is written
 * twice, packed as 12 or 16 bits per entry.
 */
#include "archive/FatImageWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "platform/Ansi.h"

namespace tavora {
namespace {

// A layout of one reserved boot sector, two FATs, the root folder and the data area, all in
// 512-byte sectors.
struct Geometry {
  uint32_t total_sectors;
  uint32_t sectors_per_cluster;
  uint32_t root_entries;
  uint8_t media;
  uint16_t sectors_per_track;
  uint16_t heads;
  int fat_bits;
  uint32_t fat_sectors;

  // 224 entries take 224 * 32 = 7168 bytes, which is 14 sectors.
  uint32_t RootSectors() const { return (root_entries * 32 + 511) / 512; }
  uint32_t DataSector() const { return 1 + 2 * fat_sectors + RootSectors(); }
  // For the 1.44 MB floppy, data starts at 1 + 18 + 14 = 33, giving (2880 - 33) / 1 = 2847
  // clusters.
  uint32_t Clusters() const { return (total_sectors - DataSector()) / sectors_per_cluster; }
};

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The dot is refused too, so a name with two dots leaves a dot in its base and gets a long name.
bool ShortNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x80 && !std::strchr("\"*+,./:;<=>?[\\]|", c);
}

// The 8.3 entry name of name, with the NT case flags when one part is all small letters; none
// when the name is no 8.3 name (it then gets a long name and a generated short one).
bool EightThree(const std::string& name, uint8_t (&out)[11], uint8_t& case_flags) {
  const size_t dot = name.rfind('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  // The split is at the last dot: "readme.txt" gives base "readme" and ext "txt"; "a.b.c" gives
  // base "a.b", which fails the character check below.
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  auto part_case = [](const std::string& part, uint8_t flag) -> int {
    const bool lower = std::any_of(part.begin(), part.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    const bool upper = std::any_of(part.begin(), part.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (lower && upper) return -1;
    return lower ? flag : 0;
  };
  // A part mixing small and capital letters cannot be marked, so it needs a long name.
  // "readme.txt" gives flags 0x08 | 0x10 = 0x18 and stores "README  TXT".
  const int base_case = part_case(base, 0x08), ext_case = part_case(ext, 0x10);
  if (base_case < 0 || ext_case < 0) return false;
  for (char c : base + ext)
    if (!ShortNameChar(c)) return false;
  std::memset(out, ' ', sizeof out);
  for (size_t i = 0; i < base.size(); ++i) out[i] = static_cast<uint8_t>(Upper(base[i]));
  for (size_t i = 0; i < ext.size(); ++i) out[8 + i] = static_cast<uint8_t>(Upper(ext[i]));
  case_flags = static_cast<uint8_t>(base_case | ext_case);
  return true;
}

// NAME~N.EXT for a long name, from its usable characters.
void GeneratedShortName(const std::string& name, int number, uint8_t (&out)[11]) {
  const size_t dot = name.rfind('.');
  std::string base, ext;
  for (char c : name.substr(0, dot))
    if (ShortNameChar(c)) base += Upper(c);
  if (dot != std::string::npos)
    for (char c : name.substr(dot + 1))
      if (ShortNameChar(c) && ext.size() < 3) ext += Upper(c);
  const std::string tail = "~" + std::to_string(number);
  // "disk.sha256" as the first generated name gives base "DISK", ext "SHA" and tail "~1", so it
  // stores "DISK~1  SHA". A longer base is cut to make room for the tail.
  base = base.substr(0, 8 - tail.size()) + tail;
  std::memset(out, ' ', sizeof out);
  std::memcpy(out, base.data(), base.size());
  std::memcpy(out + 8, ext.data(), ext.size());
}

// Rotates the sum right by one bit and adds each of the 11 name bytes. Each long-name entry
// carries this sum to tie it to its short entry.
uint8_t Checksum(const uint8_t (&name)[11]) {
  uint8_t sum = 0;
  for (uint8_t c : name) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + c);
  return sum;
}

}  // namespace

std::vector<uint8_t> MakeFloppyImage(const std::vector<FatImageFile>& files, const std::string& label,
                                     uint32_t dos_time) {
  // The root folder's entries: the label, then each file with its long name before it.
  std::vector<std::array<uint8_t, 32>> entries;
  // Attribute 0x08 marks this entry as the volume label. The same 11 bytes are copied into the
  // boot sector later.
  std::array<uint8_t, 32> label_entry{};
  std::memset(label_entry.data(), ' ', 11);
  for (size_t i = 0; i < label.size() && i < 11; ++i) label_entry[i] = static_cast<uint8_t>(Upper(label[i]));
  label_entry[11] = 0x08;
  Put32(label_entry.data() + 22, dos_time);
  entries.push_back(label_entry);
  std::vector<size_t> file_entry;  // where each file's short entry is
  int generated = 0;
  for (const FatImageFile& file : files) {
    if (file.name.empty() || file.name.size() > 255 || file.name.find_first_of("\\/:") != std::string::npos)
      throw std::runtime_error("\"" + file.name + "\" cannot be a file name on a disk image");
    uint8_t short_name[11];
    uint8_t case_flags = 0;
    if (!EightThree(file.name, short_name, case_flags)) {
      GeneratedShortName(file.name, ++generated, short_name);
      const std::u16string wide = AnsiToUtf16(file.name);
      // Each long-name entry holds 13 UTF-16 units. A 20-unit name needs 2 entries.
      const size_t parts = (wide.size() + 12) / 13;
      // The entries go in highest part first, and the first one written carries the 0x40 flag. For
      // 20 units that is 0x42 (units 13 to 19), then 0x01 (units 0 to 12).
      for (size_t part = parts; part-- > 0;) {
        std::array<uint8_t, 32> e{};
        e[0] = static_cast<uint8_t>((part + 1) | (part + 1 == parts ? 0x40 : 0));
        e[11] = 0x0F;
        e[13] = Checksum(short_name);
        size_t slot = 0;
        for (int offset : {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30}) {
          const size_t at = part * 13 + slot++;
          // One 0 ends the name when room is left, and every later slot is filled with 0xFFFF.
          const uint32_t c = at < wide.size() ? wide[at] : at == wide.size() ? 0 : 0xFFFF;
          Put16(e.data() + offset, c);
        }
        entries.push_back(e);
      }
    }
    std::array<uint8_t, 32> e{};
    std::memcpy(e.data(), short_name, 11);
    e[11] = 0x20;  // archive
    e[12] = case_flags;
    Put32(e.data() + 22, dos_time);
    // The low half of dos_time is the time and the high half the date. Put32 at 22 writes both,
    // and the date also goes to offset 18.
    Put16(e.data() + 18, dos_time >> 16);
    Put32(e.data() + 28, static_cast<uint32_t>(file.data.size()));
    file_entry.push_back(entries.size());
    entries.push_back(e);
  }

  auto clusters_for = [&](uint32_t cluster_bytes) {
    uint64_t clusters = 0;
    for (const FatImageFile& file : files) clusters += (file.data.size() + cluster_bytes - 1) / cluster_bytes;
    return clusters;
  };
  std::vector<Geometry> candidates = {{2880, 1, 224, 0xF0, 18, 2, 12, 9}, {5760, 2, 240, 0xF0, 36, 2, 12, 9}};
  for (uint32_t spc : {4u, 8u, 16u, 32u, 64u}) {
    // Each FAT16 candidate keeps at least 4100 clusters, which puts its count in the FAT16 range.
    // Counts above 65500 are skipped.
    const uint64_t clusters = std::max<uint64_t>(clusters_for(spc * 512) + 16, 4100);
    if (clusters > 65500) continue;
    const auto fat_sectors = static_cast<uint32_t>(((clusters + 2) * 2 + 511) / 512);
    // 1 boot sector, two FATs, 32 root sectors for 512 entries, then exactly the clusters counted
    // above. Geometry::Clusters gives that count back.
    candidates.push_back({static_cast<uint32_t>(1 + 2 * fat_sectors + 32 + clusters * spc), spc, 512, 0xF8,
                          63, 16, 16, fat_sectors});
  }
  const Geometry* chosen = nullptr;
  // The first candidate that fits wins, so the two floppies are tried before any FAT16 size. If
  // the entries exceed every root size, nothing fits and the call throws.
  for (const Geometry& g : candidates)
    if (entries.size() <= g.root_entries && clusters_for(g.sectors_per_cluster * 512) <= g.Clusters()) {
      chosen = &g;
      break;
    }
  if (!chosen) throw std::runtime_error("the files do not fit on a disk image");
  const Geometry& g = *chosen;
  const uint32_t cluster_bytes = g.sectors_per_cluster * 512;

  std::vector<uint8_t> image(size_t{g.total_sectors} * 512, 0);
  uint8_t* boot = image.data();
  const uint8_t jump[] = {0xEB, 0x3C, 0x90};
  std::memcpy(boot, jump, 3);
  std::memcpy(boot + 3, "TAVORA  ", 8);
  Put16(boot + 11, 512);
  boot[13] = static_cast<uint8_t>(g.sectors_per_cluster);
  Put16(boot + 14, 1);
  boot[16] = 2;
  Put16(boot + 17, g.root_entries);
  // A count of 65536 sectors or more goes into the 32-bit field, and the 16-bit field stays 0.
  if (g.total_sectors < 65536)
    Put16(boot + 19, g.total_sectors);
  else
    Put32(boot + 32, g.total_sectors);
  boot[21] = g.media;
  Put16(boot + 22, g.fat_sectors);
  Put16(boot + 24, g.sectors_per_track);
  Put16(boot + 26, g.heads);
  boot[36] = g.fat_bits == 12 ? 0x00 : 0x80;
  boot[38] = 0x29;
  Put32(boot + 39, dos_time);  // the serial number
  std::memcpy(boot + 43, label_entry.data(), 11);
  std::memcpy(boot + 54, g.fat_bits == 12 ? "FAT12   " : "FAT16   ", 8);
  boot[510] = 0x55;
  boot[511] = 0xAA;

  // Entries 0 and 1 are reserved: the media byte with its high bits set, and an end marker.
  std::vector<uint32_t> fat(g.Clusters() + 2, 0);
  fat[0] = (g.fat_bits == 12 ? 0xF00u : 0xFF00u) | g.media;
  fat[1] = g.fat_bits == 12 ? 0xFFF : 0xFFFF;
  const uint32_t end_marker = g.fat_bits == 12 ? 0xFFF : 0xFFFF;
  const size_t root = size_t{1 + 2 * g.fat_sectors} * 512;
  uint32_t next = 2;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::vector<uint8_t>& data = files[i].data;
    const auto clusters = static_cast<uint32_t>((data.size() + cluster_bytes - 1) / cluster_bytes);
    // An empty file gets no cluster and keeps first cluster 0.
    if (clusters == 0) continue;
    Put16(entries[file_entry[i]].data() + 26, next);
    for (uint32_t c = 0; c < clusters; ++c) fat[next + c] = c + 1 == clusters ? end_marker : next + c + 1;
    std::memcpy(image.data() + size_t{g.DataSector()} * 512 + size_t{next - 2} * cluster_bytes, data.data(),
                data.size());
    next += clusters;
  }
  for (size_t i = 0; i < entries.size(); ++i)
    std::memcpy(image.data() + root + i * 32, entries[i].data(), 32);
  // Both FAT copies get the same entries, one right after the other from sector 1.
  for (uint32_t copy = 0; copy < 2; ++copy) {
    uint8_t* table = image.data() + 512 + size_t{copy} * g.fat_sectors * 512;
    for (uint32_t c = 0; c < fat.size(); ++c) {
      if (g.fat_bits == 16) {
        Put16(table + size_t{c} * 2, fat[c]);
      } else if (c & 1) {
        // FAT12 entry c starts at byte c * 1.5, so two entries share a byte. Entry 3 sits at byte
        // 4: its low 4 bits go into the top of p[0] and the rest into p[1]. The neighbour's nibble
        // is kept by masking.
        uint8_t* p = table + c + c / 2;
        p[0] = static_cast<uint8_t>((p[0] & 0x0F) | ((fat[c] & 0x0F) << 4));
        p[1] = static_cast<uint8_t>(fat[c] >> 4);
      } else {
        uint8_t* p = table + c + c / 2;
        p[0] = static_cast<uint8_t>(fat[c]);
        p[1] = static_cast<uint8_t>((p[1] & 0xF0) | ((fat[c] >> 8) & 0x0F));
      }
    }
  }
  return image;
}

}  // namespace tavora
