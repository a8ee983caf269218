#pragma once
// Volume sets for the tests, built by our own writers: whole sets through WriteVolumeSet, and
// sets with hand-made blocks for the cases a sound writer never produces.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "archive/ArchiveWriter.h"
#include "archive/SegmentFormat.h"
#include "archive/VolumeSetWriter.h"
#include "platform/Files.h"
#include "platform/Stream.h"
#include "support/RecordingPrompts.h"

namespace tavora::test {

struct ArchiveLayout {
  std::string Template;
  std::vector<std::pair<std::string, std::string>> Files;  // stored name, content
};

inline std::vector<uint8_t> StoredArchive(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<TMemoryEntry> entries;
  for (const auto& [name, content] : files) {
    TMemoryEntry e{name, {content.begin(), content.end()}, {}};
    e.Options.Method = coNone;
    e.Options.DateTime = 0x5A216000;
    entries.push_back(std::move(e));
  }
  return BuildArchive(entries, "NON");
}

// The set stream of these archives, in memory.
inline std::vector<uint8_t> SetStream(const std::vector<ArchiveLayout>& set_layout) {
  std::vector<TMemoryStream> archives;
  archives.reserve(set_layout.size());
  std::vector<TVolumeArchive> volume;
  for (const ArchiveLayout& layout : set_layout) {
    archives.emplace_back(StoredArchive(layout.Files));
    TVolumeArchive arc;
    arc.Template = layout.Template;
    for (const auto& file : layout.Files) arc.Names.push_back(file.first);
    arc.Archive = &archives.back();
    volume.push_back(std::move(arc));
  }
  TMemoryStream out;
  WriteVolumeSet(out, volume);
  return std::move(out.Data());
}

// Writes each slice as one segment file folder\base.NNN (or base.ext) with its identifier;
// numbers default to 1, 2, 3, ...
inline void WriteSegment(const std::string& path, uint16_t number, const uint8_t* data, size_t size) {
  TFileStream out(path, fmCreate);
  uint8_t id[kSegmentIdSize];
  SegmentId{number}.Encode(id);
  out.WriteBuffer(id, kSegmentIdSize);
  out.WriteBuffer(data, static_cast<int32_t>(size));
}

// Cuts the set stream into segments carrying payload bytes each; returns how many.
inline int WriteSegments(const std::string& folder, const std::string& base, const std::vector<uint8_t>& set,
                         size_t payload) {
  int number = 0;
  for (size_t at = 0; at < set.size(); at += payload) {
    ++number;
    WriteSegment(SegmentPath(folder, base, "", static_cast<uint32_t>(number)), static_cast<uint16_t>(number),
                 set.data() + at, std::min(payload, set.size() - at));
  }
  return number;
}

// Raw blocks.
inline void AppendBytes(std::vector<uint8_t>& out, const uint8_t* p, size_t n) {
  out.insert(out.end(), p, p + n);
}

inline void AppendSetHeader(std::vector<uint8_t>& out, uint16_t count) {
  uint8_t b[kSetHeaderSize];
  SetHeader{count, 0}.Encode(b);
  AppendBytes(out, b, sizeof b);
}

inline void AppendScanBlock(std::vector<uint8_t>& out, const std::string& templ, int32_t record_length,
                            const std::vector<uint8_t>& directory, uint8_t kind = 0) {
  ScanHeader scan{static_cast<uint16_t>(templ.size()), kind, record_length,
                  static_cast<int32_t>(directory.size())};
  uint8_t b[kScanHeaderSize];
  scan.Encode(b);
  AppendBytes(out, b, sizeof b);
  AppendBytes(out, reinterpret_cast<const uint8_t*>(templ.data()), templ.size());
  AppendBytes(out, directory.data(), directory.size());
}

inline void AppendArcBlock(std::vector<uint8_t>& out, uint16_t sequence,
                           const std::vector<uint8_t>& archive) {
  TSegArcHeader h;
  h.Sequence = sequence;
  h.ArchiveSize = static_cast<int32_t>(archive.size());
  uint8_t b[kSegArcHeaderSize];
  h.Encode(b);
  AppendBytes(out, b, sizeof b);
  AppendBytes(out, archive.data(), archive.size());
}

// A directory archive whose listing file is exactly these bytes.
inline std::vector<uint8_t> DirectoryArchive(const std::string& listing,
                                             const std::string& listing_name = "dir.lst") {
  return StoredArchive({{listing_name, listing}});
}

// Every file under a host folder, relative with forward slashes, sorted.
inline std::vector<std::string> HostFilesUnder(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) out.push_back(std::filesystem::relative(it->path(), folder).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tavora::test
