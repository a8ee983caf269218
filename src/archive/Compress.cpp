#include "archive/Compress.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "archive/ProcessStream.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/WinPath.h"

namespace tavora {

namespace {
constexpr int32_t kNoLimit = 2147483647;

// An archive file read through a 64 KB buffer. Entry headers and names are a few bytes each and
// a small file's data less than the codec's 8 KB, so reading them from the file directly costs a
// system call per field; an extraction of many small files spent more time there than decoding.
// The file is opened exclusively, so its size is asked once.
class ReadAhead : public TStream {
 public:
  explicit ReadAhead(TStream& file) : file_(file), pos_(file.Position()), start_(pos_) {}
  int32_t Read(void* buffer, int32_t count) override {
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
      if (at_ == filled_) {
        start_ = pos_;
        at_ = filled_ = 0;
        if (count - done >= kSize) {  // a large read goes straight to the caller
          const int32_t n = file_.Read(out + done, count - done);
          if (n <= 0) break;
          done += n;
          pos_ += n;
          start_ = pos_;
          continue;
        }
        const int32_t n = file_.Read(buffer_.get(), kSize);
        if (n <= 0) break;
        filled_ = n;
      }
      const int32_t n = std::min(count - done, filled_ - at_);
      std::memcpy(out + done, buffer_.get() + at_, static_cast<size_t>(n));
      at_ += n;
      done += n;
      pos_ += n;
    }
    return done;
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    if (origin == SeekOrigin::End && size_ < 0) {
      size_ = file_.Seek(0, SeekOrigin::End);
      file_.Seek(start_ + filled_, SeekOrigin::Begin);  // where the buffer left the file
    }
    const int64_t target = origin == SeekOrigin::Begin     ? offset
                           : origin == SeekOrigin::Current ? pos_ + offset
                                                           : size_ + offset;
    if (target == pos_) return pos_;
    if (target >= start_ && target <= start_ + filled_) {
      at_ = static_cast<int32_t>(target - start_);
    } else {
      file_.Seek(target, SeekOrigin::Begin);
      start_ = target;
      at_ = filled_ = 0;
    }
    pos_ = target;
    return pos_;
  }
  void SetSize(int64_t) override {}

 private:
  static constexpr int32_t kSize = 65536;
  TStream& file_;
  std::unique_ptr<uint8_t[]> buffer_ = std::make_unique<uint8_t[]>(kSize);
  int64_t pos_;     // where the reader is
  int64_t start_;   // the file offset of buffer_[0]
  int32_t at_ = 0;  // pos_ - start_ while the buffer holds pos_
  int32_t filled_ = 0;
  int64_t size_ = -1;
};
}  // namespace

TCompress::TCompress() : work_(std::make_unique<TCompThreadSafety>()) {}
TCompress::~TCompress() = default;

void TCompress::SetTargetPath(std::string value) {
  if (!value.empty() && value.back() != '\\') value += '\\';
  target_path_ = std::move(value);
}

void TCompress::ReadArchiveHeader(TStream& source, ArchiveHeader& header, std::string& method_id) {
  if (source.Size() - source.Position() < ArchiveHeader::kSize) {
    // Too short to hold a header: an empty archive, not an error.
    header = ArchiveHeader{};
    header.TotalSize = 0;
    header.ArchiveType = caMulti;
    header.LockType = Key > 0 ? kLockScrambled : kLockNone;
    return;
  }
  uint8_t bytes[ArchiveHeader::kSize];
  source.ReadBuffer(bytes, ArchiveHeader::kSize);
  header = ArchiveHeader::Decode(bytes);
  if (!header.SignatureValid()) throw EInvalidHeader();
  if (header.ArchiveType != caMulti) throw EInvalidHeaderArchiveType();
  method_id = header.Method();
  MethodFromId(method_id);
}

TCompressionMethod TCompress::MethodFromId(const std::string& id) {
  if (auto method = MethodOfId(id)) return *method;
  bool recognized = false;
  if (OnRecognize) OnRecognize(id, recognized);
  if (recognized) return coCustom;
  throw EUnrecognizedCompressionMethod(id);
}

bool TCompress::ReadEntryHeader(TStream& source, EntryHeader& header, std::string& name) {
  uint8_t bytes[EntryHeader::kSize];
  if (source.Read(bytes, EntryHeader::kSize) != EntryHeader::kSize) return false;
  header = EntryHeader::Decode(bytes);
  // A negative length ends the archive. That holds for the data length too: skipping a negative
  // number of bytes would step back into bytes already read and could loop forever.
  if (header.NameLength < 0 || header.CompressedSize < 0) return false;
  name.assign(static_cast<size_t>(header.NameLength), '\0');
  return source.Read(name.data(), header.NameLength) == header.NameLength;
}

void TCompress::ExpandEntry(TStream& dest, TStream& source, int32_t source_size, int32_t dest_size,
                            int32_t checksum, uint8_t entry_method, const std::string& method_id,
                            int32_t lock_type) {
  if (lock_type > kLockNone && Key == 0) throw EInvalidKey();
  int32_t sum = 0;
  if (entry_method == coCustom) {
    if (OnExpand) OnExpand(dest, source, source_size, dest_size, method_id, sum);
  } else {
    try {
      ProcessStream(*work_, dest, source, source_size, dest_size,
                    static_cast<TCompressionMethod>(entry_method), sum, true, lock_type == kLockScrambled,
                    static_cast<uint32_t>(Key), OnShowProgress);
    } catch (const ELZHBadDecodeTable&) {
      // Undecodable data in a locked entry most likely means a wrong key.
      if (lock_type > kLockNone) throw EInvalidKey();
      throw;
    } catch (const EEntryDataEnded&) {
      if (lock_type > 0) throw EInvalidKey();
      throw;
    }
    // A built-in method that gives fewer bytes than declared (a stored entry cut short) has
    // lost data whatever its checksum says.
    if (entry_method <= coLZH5 && Work().bytes_written != dest_size) {
      if (lock_type > 0) throw EInvalidKey();
      throw EEntryDataEnded();
    }
  }
  if (sum == checksum) return;
  if (checksum == 0 && entry_method == coNone) return;
  if (lock_type > kLockNone) {
    if (static_cast<uint32_t>(Key) + static_cast<uint32_t>(sum) == static_cast<uint32_t>(checksum)) return;
    throw EInvalidKey();
  }
  throw EBadChecksum();
}

void TCompress::ListArchiveStream(TStream& source, TArchiveListing& list) {
  if (source.Size() - source.Position() < ArchiveHeader::kSize + EntryHeader::kSize) return;
  ArchiveHeader header;
  std::string method_id;
  ReadArchiveHeader(source, header, method_id);
  EntryHeader entry;
  std::string name;
  while (ReadEntryHeader(source, entry, name)) {
    TCompressedFileInfo info;
    info.DateTime = entry.DateTime;
    info.Attributes = entry.Attributes;
    info.ExpandedSize = entry.ExpandedSize;
    info.CompressedSize = entry.CompressedSize;
    info.EntryMethod = entry.EntryMethod;
    info.StoredChecksum = entry.StoredChecksum;
    info.HeaderOffset = static_cast<int32_t>(source.Position() - EntryHeader::kSize - entry.NameLength);
    info.Locked = entry.LockType > kLockNone;
    list.push_back({name, info});
    source.Seek(entry.CompressedSize, SeekOrigin::Current);
  }
}

void TCompress::ListArchiveFile(const std::string& file_name, TArchiveListing& list) {
  TFileStream file(file_name, fmOpenRead | fmShareExclusive);
  ListArchiveStream(file, list);
}

void TCompress::ExpandArchiveStream(TStream& source, StringList* files) {
  StringList written;
  // The names asked for, looked up once per entry: a list scan would make an archive of n files
  // cost n^2 name comparisons.
  std::unordered_set<std::string> wanted;
  if (files)
    for (const std::string& item : *files) wanted.insert(winpath::ToUpper(item));
  ArchiveHeader header;
  std::string method_id;
  ReadArchiveHeader(source, header, method_id);
  // 64 bits: the sizes come from the archive and must not overflow on their way to TotalSize.
  int64_t total = 0;
  std::string made_folder;
  std::string space_folder;
  int64_t space_left = 0;
  EntryHeader entry;
  std::string name;
  // Entries up to the total size; past it only empty files, which need no data and which other
  // writers store last.
  while ((total < header.TotalSize || source.Position() < source.Size()) &&
         ReadEntryHeader(source, entry, name)) {
    if (total >= header.TotalSize && entry.ExpandedSize != 0) break;
    auto skip = [&] {
      source.Seek(entry.CompressedSize, SeekOrigin::Current);
      total += entry.ExpandedSize;
    };
    if (files && !wanted.contains(winpath::ToUpper(name))) {
      skip();
      continue;
    }
    std::string path = !name.empty() && name[0] == '\\' ? name : TargetPath() + name;
    if (OnCheckFile) {
      OnCheckFile(path, cmExpand);
      if (path.empty()) {
        skip();
        continue;
      }
      if (path == "*") break;
    }
    if (CheckSpaceBeforeExpand) {
      // The free space is asked once per target folder and then counted down by what is
      // written (in whole 4 KB blocks, as a file system allocates), instead of a query per file;
      // an entry that does not fit the count is refused only on a fresh answer.
      const int64_t need = entry.ExpandedSize;
      std::string folder = winpath::ToUpper(winpath::FolderPart(path));
      if (folder != space_folder || space_left < need) {
        space_folder = std::move(folder);
        space_left = FreeSpaceFor(path);
      }
      if (space_left < need) throw EInsufficientDiskSpace(path);
      space_left -= (need + 4095) / 4096 * 4096;
    }
    // The folder of the previous entry was made or found already; it is looked at again only
    // when the file cannot be created in it (somebody removed it meanwhile).
    const std::string folder = winpath::FolderPart(path);
    const bool folder_known = MakeDirectories && winpath::EqualNoCase(folder, made_folder);
    if (MakeDirectories && !folder_known) {
      MakeFolderPath(folder);
      made_folder = folder;
    }

    std::unique_ptr<TFileStream> file;
    try {
      try {
        file = std::make_unique<TFileStream>(path, fmCreate);
      } catch (const PlatformError&) {
        if (!folder_known) throw;
        made_folder.clear();
        MakeFolderPath(folder);
        made_folder = folder;
        file = std::make_unique<TFileStream>(path, fmCreate);
      }
    } catch (const PlatformError&) {
      if (ExceptionOnFileError) throw;
      skip();
      continue;
    }
    const auto attributes = static_cast<uint32_t>(static_cast<int32_t>(entry.Attributes));
    try {
      ExpandEntry(*file, source, entry.CompressedSize, entry.ExpandedSize, entry.StoredChecksum,
                  entry.EntryMethod, method_id, entry.LockType);
    } catch (const EInvalidKey&) {
      file.reset();
      DeleteFile(path);
      throw;
    } catch (...) {
      file.reset();
      if (RemovePartialFile)
        DeleteFile(path);
      else
        SetFileAttributes(path, attributes);
      throw;
    }
    // Set through the open file: its path was looked up once, when it was created.
    file->SetDate(entry.DateTime);
    file->SetAttributes(attributes);
    file.reset();
    written.push_back(path);
    total += entry.ExpandedSize;
  }
  if (files) *files = std::move(written);
}

void TCompress::ExpandArchiveFile(const std::string& file_name, StringList* files) {
  TFileStream file(file_name, fmOpenRead | fmShareExclusive);
  ReadAhead buffered(file);
  ExpandArchiveStream(buffered, files);
}

bool TCompress::NameInList(const StringList& list, const std::string& name) {
  for (const std::string& item : list)
    if (winpath::EqualNoCase(item, name)) return true;
  return false;
}

void TCompress::MakeFolderPath(std::string path) {
  if (!path.empty() && path.back() == '\\') path.pop_back();
  if (path.size() < 3 || DirectoryExists(path)) return;
  std::string parent = winpath::FolderPart(path);
  // A path ending in a colon ("ab:") is its own folder part; recursing on it would never end.
  if (parent.size() < path.size()) MakeFolderPath(parent);
  int code = 0;
  // Made meanwhile by another expansion at work beside this one: there, as wanted.
  if (!CreateDir(path, &code) && !(code == EEXIST && DirectoryExists(path)))
    throw PlatformError("I/O error: cannot create folder " + path, HostReason(code), code);
}

int32_t TCompress::FreeSpaceFor(const std::string& path) {
  if (!CheckSpaceBeforeExpand) return kNoLimit;
  std::string upper = winpath::ToUpper(path);
  int drive = upper.size() >= 2 && upper[1] == ':' ? static_cast<unsigned char>(upper[0]) - 64 : 0;
  double free = DriveFreeBytes(drive);
  // The smaller of the two: the target's own file system is where the bytes go.
  if (free >= 0) {
    const double folder_free = FolderFreeBytes(path);
    if (folder_free >= 0 && folder_free < free) free = folder_free;
  }
  int32_t result = free < kNoLimit ? static_cast<int32_t>(free) : kNoLimit;
  if (result < kNoLimit && FileExists(path)) {
    // Overwriting an existing file gives its space back.
    TFileStream existing(path, fmOpenRead);
    int64_t size = existing.Size();
    if (size + result < kNoLimit)
      result += static_cast<int32_t>(size);
    else
      return kNoLimit;
  }
  return result;
}

double TCompress::FolderFreeBytes(const std::string& path) {
  const int64_t bytes = HostFolderFree(winpath::FolderPart(path));
  return bytes < 0 ? -1 : static_cast<double>(bytes);
}

double TCompress::DriveFreeBytes(int drive) {
  char letter;
  if (drive == 0) {
    std::string current = GetCurrentDir();
    if (current.empty()) return -1;
    letter = current[0];
  } else if (drive >= 1 && drive <= 26) {
    letter = static_cast<char>('A' + drive - 1);
  } else {
    return -1;
  }
  int64_t bytes = DiskFree(std::string{letter, ':', '\\'});
  if (bytes < 0) return -1;
  // The size is worked out in single precision, as the disk query always did.
  return static_cast<double>(static_cast<float>(bytes));
}

}  // namespace tavora
