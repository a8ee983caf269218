/*
 * Writes the set stream of a volume set. First come the set header and, per archive, a scan
 * header, its template and a small directory archive holding the listing of entry names. Then come
 * each archive's block header and its bytes. WriteVolumeSet does all of this from finished archive
 * streams. The head and block-header functions serve a writer that adds the archive bytes itself.
 */
#include "archive/VolumeSetWriter.h"

#include <algorithm>
#include <stdexcept>

#include "archive/ArchiveWriter.h"
#include "archive/SegmentFormat.h"

namespace tavora {

// For example, names of 5 and 16 characters give 17, and an empty list or only short names give
// 13.
int32_t ListingRecordLength(const StringList& names) {
  size_t longest = 0;
  for (const std::string& name : names) longest = std::max(longest, name.size());
  // Room for 8.3 names at least, and always a terminating zero byte.
  return static_cast<int32_t>(std::max<size_t>(longest + 1, 13));
}

// For example, with record length 13, "a.txt" becomes its 5 bytes followed by 8 zero bytes. A name
// exactly as long as the record gets no zero byte.
std::vector<uint8_t> BuildListing(const StringList& names, int32_t record_length) {
  std::vector<uint8_t> listing;
  listing.reserve(names.size() * static_cast<size_t>(record_length));
  for (const std::string& name : names) {
    if (name.size() > static_cast<size_t>(record_length))
      throw std::invalid_argument("Name longer than a listing record: " + name);
    // Trailing blanks and zero bytes are refused because they could not be told apart from padding
    // in the record.
    if (!name.empty() && (name.back() == ' ' || name.find('\0') != std::string::npos))
      throw std::invalid_argument("A listed name cannot end in a blank or hold a zero byte: " + name);
    listing.insert(listing.end(), name.begin(), name.end());
    listing.insert(listing.end(), static_cast<size_t>(record_length) - name.size(), 0);
  }
  return listing;
}

void WriteVolumeSetHead(TStream& set_stream, const std::vector<TVolumeArchive>& archives,
                        const TVolumeSetOptions& options) {
  // The lambda returns each archive by value from the vector, which it holds by reference.
  WriteVolumeSetHead(
      set_stream, archives.size(), [&archives](size_t i) { return archives[i]; }, options);
}

void WriteVolumeSetHead(TStream& set_stream, size_t count,
                        const std::function<TVolumeArchive(size_t)>& archive,
                        const TVolumeSetOptions& options) {
  // The count is stored in a 16-bit field of the set header.
  if (count > 0xFFFF) throw std::invalid_argument("A volume set holds at most 65535 archives");

  uint8_t set_bytes[kSetHeaderSize];
  SetHeader{static_cast<uint16_t>(count), options.SetOption}.Encode(set_bytes);
  set_stream.WriteBuffer(set_bytes, kSetHeaderSize);

  for (size_t i = 0; i < count; ++i) {
    const TVolumeArchive arc = archive(i);
    if (arc.Template.size() > static_cast<size_t>(kMaxTemplateLength))
      throw std::invalid_argument("Template longer than 8191 characters");
    // A RecordLength given by the caller is used as it is, subject only to the 8191 limit below.
    const int32_t record_length = arc.RecordLength > 0 ? arc.RecordLength : ListingRecordLength(arc.Names);
    if (record_length > kMaxRecordLength)
      throw std::invalid_argument("Listing record longer than 8191 bytes");
    TArchiveEntryOptions entry_options;
    entry_options.Method = options.DirectoryMethod;
    // The directory is an archive of one entry, the listing under ListingName, coded with
    // DirectoryMethod.
    const std::vector<uint8_t> directory =
        BuildArchive({{options.ListingName, BuildListing(arc.Names, record_length), entry_options}},
                     kMethodIds[options.DirectoryMethod]);

    ScanHeader scan;
    scan.template_length = static_cast<uint16_t>(arc.Template.size());
    scan.kind = arc.Kind;
    scan.record_length = record_length;
    scan.directory_size = static_cast<int32_t>(directory.size());
    uint8_t scan_bytes[kScanHeaderSize];
    scan.Encode(scan_bytes);
    // The template and directory bytes follow in the order and sizes the scan header has just
    // stated.
    set_stream.WriteBuffer(scan_bytes, kScanHeaderSize);
    set_stream.WriteBuffer(arc.Template.data(), scan.template_length);
    set_stream.WriteBuffer(directory.data(), scan.directory_size);
  }
}

void WriteArchiveBlockHeader(TStream& set_stream, size_t sequence, int64_t archive_size,
                             const std::string& shown_as) {
  // ArchiveSize is a signed 32-bit field. The sequence is cut to its 16 bits.
  if (archive_size > 2147483647) throw std::invalid_argument("Archive larger than 2 GB: " + shown_as);
  TSegArcHeader header;
  header.Sequence = static_cast<uint16_t>(sequence);
  header.ArchiveSize = static_cast<int32_t>(archive_size);
  uint8_t header_bytes[kSegArcHeaderSize];
  header.Encode(header_bytes);
  set_stream.WriteBuffer(header_bytes, kSegArcHeaderSize);
}

void WriteVolumeSet(TStream& set_stream, const std::vector<TVolumeArchive>& archives,
                    const TVolumeSetOptions& options) {
  WriteVolumeSetHead(set_stream, archives, options);
  std::vector<uint8_t> chunk(kSegWorkBufferSize);
  for (size_t i = 0; i < archives.size(); ++i) {
    TStream& archive = *archives[i].Archive;
    const int64_t size = archive.Size();
    WriteArchiveBlockHeader(set_stream, i, size, archives[i].Template);
    // Each archive is read from its start, wherever its position was left. For example, 20,000
    // bytes are copied as 8192, 8192 and 3616.
    archive.SetPosition(0);
    for (int64_t done = 0; done < size;) {
      auto part = static_cast<int32_t>(std::min<int64_t>(kSegWorkBufferSize, size - done));
      archive.ReadBuffer(chunk.data(), part);
      set_stream.WriteBuffer(chunk.data(), part);
      done += part;
    }
  }
}

}  // namespace tavora
