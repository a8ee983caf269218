/*
 * Presents each disk of a medium as a volume that lists files and opens streams: a host folder
 * read afresh each time, a FAT image parsed from its bytes, or an ISO or zip read through
 * libarchive, which can only go forward. MediumVolumes keeps these in a deque. Sub-folders of a
 * folder are opened at once, while its image files are only recorded and are opened by VolumeOf on
 * first need. Opening an image appends the floppy images inside it to the end of the deque, so the
 * Find loop that caused the opening goes on to search them in the same pass. Images that cannot be
 * read are noted in unreadable_ and skipped, and are never tried again.
 */
#include "archive/MediumVolumes.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>

#include "archive/FatImage.h"
#include "platform/Ansi.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/WinPath.h"

namespace tavora {
namespace {

// A floppy image inside a zip or an ISO is read into memory; anything larger is no floppy.
constexpr uint64_t kMaxImageInMemory = 64ull << 20;
// More entries than this in one image is not a medium of ours.
constexpr size_t kMaxPackedEntries = 100000;

// The count of backslashes: a file at the top has depth 0.
int Depth(const std::string& path) {
  return static_cast<int>(std::count(path.begin(), path.end(), '\\'));
}

// The nearest the top of the files with that name part.
std::optional<MediumFile> Nearest(const std::vector<MediumFile>& files, const std::string& name) {
  std::optional<MediumFile> best;
  for (const MediumFile& file : files)
    if (winpath::EqualNoCase(file.name, name) && (!best || Depth(file.path) < Depth(best->path))) best = file;
  return best;
}

class HostFolderVolume final : public MediumVolume {
 public:
  HostFolderVolume(std::string folder, const std::string& label)
      : MediumVolume(label), folder_(winpath::WithTrailingBackslash(folder)) {}

  std::vector<MediumFile> Files() override {
    std::vector<MediumFile> files;
    // Only the top of the folder is listed. The name serves as both path and name part, and the
    // index is left at 0 because Open goes by path.
    for (const FindEntry& entry : FindFiles(folder_ + "*", faAnyFile))
      files.push_back({entry.name, entry.name, entry.size, (entry.attributes & faDirectory) != 0, 0});
    return files;
  }
  std::optional<MediumFile> Lookup(const std::string& name) override {
    // Wildcards and separators are refused so that the search can only match one entry at the top
    // of this folder.
    if (name.find_first_of("*?\\/:") != std::string::npos) return std::nullopt;
    const std::vector<FindEntry> found = FindFiles(folder_ + name, faAnyFile);
    if (found.empty()) return std::nullopt;
    const FindEntry& entry = found.front();
    return MediumFile{entry.name, entry.name, entry.size, (entry.attributes & faDirectory) != 0, 0};
  }
  std::unique_ptr<TStream> Open(const MediumFile& file) override {
    if (file.folder) throw EMediumVolume(Label() + ": " + file.path + " is a folder, not a file");
    try {
      return std::make_unique<TFileStream>(folder_ + file.path, fmOpenRead | fmShareDenyWrite);
    } catch (const PlatformError& error) {
      throw EMediumVolume(Label() + ": " + error.what());
    }
  }

 private:
  std::string folder_;
};

class FatVolume final : public MediumVolume {
 public:
  FatVolume(std::shared_ptr<const ImageBytes> bytes, const std::string& label)
      : MediumVolume(label), image_(std::move(bytes)) {
    // Each file's index is its position in entries_, which Open uses to find its FAT entry again.
    for (const FatEntry& entry : image_.ListAll(4)) {
      files_.push_back({entry.path, entry.name, entry.size, entry.folder, entries_.size()});
      entries_.push_back(entry);
    }
  }
  std::vector<MediumFile> Files() override { return files_; }
  std::optional<MediumFile> Lookup(const std::string& name) override { return Nearest(files_, name); }
  std::unique_ptr<TStream> Open(const MediumFile& file) override {
    // An index beyond this image's entries means the file came from another volume.
    if (file.index >= entries_.size())
      throw EMediumVolume(Label() + ": " + file.path + " is not on this disk");
    try {
      return image_.OpenFile(entries_[file.index]);
    } catch (const EFatImage& error) {
      throw EMediumVolume(Label() + ": " + error.what());
    }
  }

 private:
  FatImage image_;
  std::vector<FatEntry> entries_;
  std::vector<MediumFile> files_;
};

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveFree>;

// An ISO 9660 image (with its Rock Ridge or Joliet names) or a zip file, through libarchive.
ArchiveReader OpenPacked(const std::string& host_path) {
  ArchiveReader reader(archive_read_new());
  if (!reader) throw EMediumVolume("out of memory");
  archive_read_support_format_iso9660(reader.get());
  archive_read_support_format_zip(reader.get());
  // A null result lets each caller word its own failure; the file is read in 65536-byte blocks.
  if (archive_read_open_filename(reader.get(), host_path.c_str(), 65536) != ARCHIVE_OK) return nullptr;
  return reader;
}

std::string ErrorOf(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "cannot be read";
}

// The name of an entry as a Windows path: Windows-1252, backslashes, no "./" or trailing
// separator.
std::string WindowsNameOf(archive_entry* entry) {
  std::string name;
  if (const char* utf8 = archive_entry_pathname_utf8(entry)) {
    // When the UTF-8 name has no Windows-1252 form, the UTF-8 bytes are kept as they are.
    name = Utf8ToAnsi(utf8).value_or(utf8);
  } else if (const char* raw = archive_entry_pathname(entry)) {
    name = raw;
  }
  std::replace(name.begin(), name.end(), '/', '\\');
  while (name.starts_with(".\\")) name.erase(0, 2);
  while (!name.empty() && name.back() == '\\') name.pop_back();
  return name;
}

// Reads one entry of the archive as it is asked for; it can only go forward.
class PackedFileStream final : public TStream {
 public:
  PackedFileStream(ArchiveReader reader, int64_t size, std::string label)
      : reader_(std::move(reader)), size_(size), label_(std::move(label)) {}
  int32_t Read(void* buffer, int32_t count) override {
    if (count <= 0) return 0;
    const la_ssize_t got = archive_read_data(reader_.get(), buffer, static_cast<size_t>(count));
    if (got < 0) throw EMediumVolume(label_ + ": " + ErrorOf(reader_.get()));
    pos_ += got;
    return static_cast<int32_t>(got);
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    if (origin == SeekOrigin::End && offset == 0) return size_;  // the size, for Size()
    const int64_t to = origin == SeekOrigin::Current ? pos_ + offset : offset;
    // Seeking backward, or from the end other than to ask the size, throws. Seeking forward reads
    // and discards up to 8 KB at a time and stops early at the end of the data, returning the
    // position actually reached.
    if (origin == SeekOrigin::End || to < pos_)
      throw PlatformError(label_ + ": a packed file is read forward only");
    uint8_t skip[8192];
    while (pos_ < to) {
      const int32_t got = Read(skip, static_cast<int32_t>(std::min<int64_t>(sizeof skip, to - pos_)));
      if (got <= 0) break;
    }
    return pos_;
  }
  void SetSize(int64_t) override { throw PlatformError(label_ + ": a packed file cannot be changed"); }

 private:
  ArchiveReader reader_;
  int64_t size_ = 0;
  int64_t pos_ = 0;
  std::string label_;
};

class PackedVolume final : public MediumVolume {
 public:
  PackedVolume(std::string host_path, ArchiveReader reader, const std::string& label)
      : MediumVolume(label), host_path_(std::move(host_path)) {
    archive_entry* entry = nullptr;
    size_t index = 0;
    int status;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK ||
           status == ARCHIVE_WARN) {
      // The index counts every header, skipped ones included, so it is the entry's 1-based
      // position in the archive: for the third header it is 3, and Open reads three headers to
      // land on that entry.
      if (++index > kMaxPackedEntries) throw EMediumVolume(label + ": more than 100000 files");
      const std::string path = WindowsNameOf(entry);
      const mode_t type = archive_entry_filetype(entry);
      // Entries that are neither regular files nor folders, and entries without a name, are left
      // out of the list but still counted.
      if (path.empty() || (type != AE_IFREG && type != AE_IFDIR)) continue;
      files_.push_back({path, winpath::NamePart(path), archive_entry_size(entry), type == AE_IFDIR, index});
    }
    // The loop ends on end of file or on an error, and anything but end of file throws.
    if (status != ARCHIVE_EOF) throw EMediumVolume(label + ": " + ErrorOf(reader.get()));
  }
  std::vector<MediumFile> Files() override { return files_; }
  std::optional<MediumFile> Lookup(const std::string& name) override { return Nearest(files_, name); }
  std::unique_ptr<TStream> Open(const MediumFile& file) override {
    if (file.folder) throw EMediumVolume(Label() + ": " + file.path + " is a folder, not a file");
    // Each Open reopens the host file and walks the headers again, because a libarchive reader
    // only moves forward. The stream it returns owns that reader.
    ArchiveReader reader = OpenPacked(host_path_);
    if (!reader) throw EMediumVolume(Label() + ": cannot be opened again");
    archive_entry* entry = nullptr;
    for (size_t index = 1; index <= file.index; ++index) {
      const int status = archive_read_next_header(reader.get(), &entry);
      if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
        throw EMediumVolume(Label() + ": " + ErrorOf(reader.get()));
    }
    return std::make_unique<PackedFileStream>(std::move(reader), file.size, Label() + ": " + file.path);
  }

 private:
  std::string host_path_;
  std::vector<MediumFile> files_;
};

// A file that cannot be opened, or that is shorter than four bytes, counts as no segment.
bool StartsWithSegmentId(const std::string& path) {
  try {
    TFileStream file(path, fmOpenRead | fmShareDenyWrite);
    char id[4] = {};
    return file.Read(id, 4) == 4 && std::memcmp(id, "SSeg", 4) == 0;
  } catch (const PlatformError&) {
    return false;
  }
}

// Reads at most 1 MiB per call. If the stream ends early, the vector is cut to the bytes that
// actually arrived.
std::vector<uint8_t> ReadAll(TStream& stream, uint64_t size) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  size_t at = 0;
  while (at < bytes.size()) {
    const int32_t got =
        stream.Read(bytes.data() + at, static_cast<int32_t>(std::min<size_t>(bytes.size() - at, 1 << 20)));
    if (got <= 0) break;
    at += static_cast<size_t>(got);
  }
  bytes.resize(at);
  return bytes;
}

}  // namespace

bool HasImageExtension(const std::string& name) {
  const std::string upper = winpath::ToUpper(name);
  for (const char* ext : {".IMG", ".IMA", ".VFD", ".FLP", ".DSK", ".ISO", ".ZIP"})
    if (upper.ends_with(ext)) return true;
  return false;
}

std::unique_ptr<MediumVolume> FolderVolume(const std::string& folder, const std::string& label) {
  return std::make_unique<HostFolderVolume>(folder, label);
}

std::unique_ptr<MediumVolume> ImageVolume(const std::string& path, const std::string& label) {
  const std::string host = Environment::Current().HostPath(path).string();
  std::string fat_failure;
  try {
    // FAT is tried first, and its error text is kept for the final message.
    return std::make_unique<FatVolume>(ImageBytesOfHostFile(host), label);
  } catch (const EFatImage& error) {
    fat_failure = error.what();
  }
  // The boot sector of a FAT disk starts with a jump; an ISO or a zip does not, and what went
  // wrong with a FAT disk is the message worth giving.
  ArchiveReader reader = OpenPacked(host);
  if (reader) {
    archive_entry* entry = nullptr;
    // Reading the first header tests the format. ARCHIVE_EOF is accepted as an empty ISO or zip.
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_OK || status == ARCHIVE_WARN || status == ARCHIVE_EOF) {
      // The reader is opened again because the test consumed the first header.
      reader = OpenPacked(host);
      if (reader) return std::make_unique<PackedVolume>(host, std::move(reader), label);
    }
  }
  // If the first byte cannot be read, first stays 0 and the generic message below is thrown.
  uint8_t first = 0;
  try {
    ImageBytesOfHostFile(host)->ReadAt(0, &first, 1);
  } catch (const EFatImage&) {
  }
  if (first == 0xEB || first == 0xE9) throw EMediumVolume(label + ": " + fat_failure);
  throw EMediumVolume(label +
                      ": not a segment file, a floppy image (FAT12/FAT16), an ISO image or a zip file");
}

std::unique_ptr<MediumVolume> ImageVolumeOfBytes(std::vector<uint8_t> bytes, const std::string& label) {
  try {
    return std::make_unique<FatVolume>(ImageBytesOf(std::move(bytes)), label);
  } catch (const EFatImage& error) {
    throw EMediumVolume(label + ": " + error.what());
  }
}

void MediumVolumes::AddVolume(std::unique_ptr<MediumVolume> volume) {
  const std::string label = volume->Label();
  // An entry given as a volume is open from the start, with no path to open later.
  volumes_.push_back({std::move(volume), "", label, false});
}

void MediumVolumes::Add(const std::string& path, const std::string& label) {
  std::string folder;
  // A folder is checked first, then a segment file (whose folder is taken), then any other
  // existing file as an image.
  if (DirectoryExists(path)) {
    folder = path;
  } else if (FileExists(path) && StartsWithSegmentId(path)) {
    folder = winpath::FolderPart(path);
    // A bare file name has no folder part, so the current folder "." is used.
    if (folder.empty()) folder = ".";
  } else if (FileExists(path)) {
    AddVolume(ImageVolume(path, label));
    // volumes_.back() is the image just added, so its floppy images follow it.
    AddImagesInside(*volumes_.back().volume);
    return;
  } else {
    throw EMediumVolume(label + ": no such folder or file");
  }
  AddVolume(FolderVolume(folder, label));
  // The disks of the set in the folder: each sub-folder, each image, by their names.
  std::vector<FindEntry> children = FindFiles(winpath::WithTrailingBackslash(folder) + "*", faAnyFile);
  // The names are compared in upper case, so the order ignores case.
  std::sort(children.begin(), children.end(), [](const FindEntry& a, const FindEntry& b) {
    return winpath::ToUpper(a.name) < winpath::ToUpper(b.name);
  });
  // Named as the user named the folder: a host path with slashes, a Windows path with backslashes.
  const bool host_style = label.find('/') != std::string::npos || label.find('\\') == std::string::npos;
  const std::string shown =
      label.ends_with('/') || label.ends_with('\\') ? label : label + (host_style ? "/" : "\\");
  const std::string base = winpath::WithTrailingBackslash(folder);
  for (const FindEntry& child : children) {
    if (child.attributes & faDirectory)
      AddVolume(FolderVolume(base + child.name, shown + child.name));
    else if (HasImageExtension(child.name))
      volumes_.push_back({nullptr, base + child.name, shown + child.name, false});
  }
}

void MediumVolumes::AddImagesInside(MediumVolume& volume) {
  std::vector<std::unique_ptr<MediumVolume>> inside;
  for (const MediumFile& file : volume.Files()) {
    // ISO and zip files inside a volume are passed over; only floppy images are read into memory
    // and opened.
    if (file.folder || !HasImageExtension(file.name) || winpath::ToUpper(file.name).ends_with(".ISO") ||
        winpath::ToUpper(file.name).ends_with(".ZIP"))
      continue;
    const std::string label = volume.Label() + ": " + file.path;
    try {
      // The size is checked before opening, so an oversized file is never read.
      if (static_cast<uint64_t>(file.size) > kMaxImageInMemory)
        throw EMediumVolume(label + ": too large for a floppy image");
      std::unique_ptr<TStream> stream = volume.Open(file);
      inside.push_back(ImageVolumeOfBytes(ReadAll(*stream, static_cast<uint64_t>(file.size)), label));
    } catch (const std::exception& error) {
      // Each failing image is noted and the rest are still tried.
      unreadable_.push_back(error.what());
    }
  }
  // The inside volumes are added only after the scan, since AddVolume grows volumes_ and the
  // volume being listed may be one of its entries.
  for (auto& v : inside) AddVolume(std::move(v));
}

void MediumVolumes::AddFirst(const std::string& path, const std::string& label) {
  const auto before = static_cast<std::ptrdiff_t>(volumes_.size());
  Add(path, label);
  // The rotate moves the entries that Add appended to the front and keeps their order: with 3
  // entries before and 2 added, the order becomes 3, 4, 0, 1, 2.
  std::rotate(volumes_.begin(), volumes_.begin() + before, volumes_.end());
}

MediumVolume* MediumVolumes::VolumeOf(Entry& entry) {
  // An entry that is already open or has already failed returns its volume, or null, without a new
  // attempt.
  if (entry.volume || entry.failed) return entry.volume.get();
  try {
    entry.volume = ImageVolume(entry.path, entry.label);
    MediumVolume* opened = entry.volume.get();
    AddImagesInside(*opened);
    return opened;
  } catch (const std::exception& error) {
    // The failure is recorded so that later searches skip this entry instead of reopening the
    // image.
    entry.failed = true;
    unreadable_.push_back(error.what());
    return nullptr;
  }
}

std::optional<MediumVolumes::Found> MediumVolumes::Find(const std::string& name) {
  // Indexing with size() read on each pass reaches entries appended during the loop. A deque's
  // push_back leaves references to the existing elements valid, so volumes_[i] stays usable.
  for (size_t i = 0; i < volumes_.size(); ++i) {
    MediumVolume* volume = VolumeOf(volumes_[i]);  // may add volumes at the end
    if (!volume) continue;
    // The first volume in order that holds the name wins, even when later volumes hold it too.
    if (std::optional<MediumFile> file = volume->Lookup(name)) return Found{volume, *file};
  }
  return std::nullopt;
}

}  // namespace tavora
