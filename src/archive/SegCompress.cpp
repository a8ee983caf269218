/*
 * Reads a volume set through the segment stream: ExpandSegments allocates the shared work buffer,
 * then RunExpansion reads the set header, one directory block per archive, and then the archives.
 * Each directory block holds a small archive, which is copied to a temporary file and expanded
 * into SegTmpDir while the owner's events are suspended; its first file lists the entry names as
 * fixed-length records. After OnSegBeforeExpand, each archive is found by its sequence number,
 * copied out, and either expanded into its template's folder or handed to OnSegArchiveCopied.
 * Scope guards release temporary files, the segment and the buffer on every exit, exceptions
 * included.
 */
#include "archive/SegCompress.h"

#include <algorithm>
#include <cstring>

#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/ScopeExit.h"
#include "platform/WinPath.h"

namespace tavora {
namespace {

std::string LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string WithoutTrailingBackslash(std::string text) {
  if (!text.empty() && text.back() == '\\') text.pop_back();
  return text;
}

// Text up to the first zero byte, at most length bytes.
std::string TextOf(const uint8_t* bytes, int32_t length) {
  // memchr stops at the first zero; with none in range the whole length is taken, so an
  // unterminated 5-byte field yields 5 characters.
  const auto* begin = reinterpret_cast<const char*>(bytes);
  const auto* end = static_cast<const char*>(std::memchr(begin, 0, static_cast<size_t>(length)));
  return std::string(begin, end ? end : begin + length);
}

}  // namespace

// While the directory blocks are read, the owner's archive events are set aside: the directory
// archives are ours to expand into SegTmpDir, and a stored name there keeps only its name part.
// The destructor gives the owner's events back on every path out.
class TSegCompress::SuspendedEvents {
 public:
  // Each owner event is moved out and lives here until the destructor moves it back; the owner
  // gets no-op handlers instead, and a name-checking handler for OnCheckFile.
  explicit SuspendedEvents(TSegCompress& owner)
      : owner_(owner),
        on_compress_(std::move(owner.OnCompress)),
        on_expand_(std::move(owner.OnExpand)),
        on_check_file_(std::move(owner.OnCheckFile)),
        on_recognize_(std::move(owner.OnRecognize)),
        on_show_progress_(std::move(owner.OnShowProgress)) {
    owner.OnCompress = [](TStream&, TStream&, std::string&, int32_t&, int32_t&) {};
    owner.OnExpand = [](TStream&, TStream&, int32_t, int32_t, const std::string&, int32_t&) {};
    owner.OnRecognize = [](const std::string&, bool&) {};
    owner.OnShowProgress = [](int32_t&) {};
    // A directory archive is expanded into SegTmpDir and nowhere else: a stored name that carries
    // folders, a drive or a leading backslash keeps only its name part. Without this a crafted set
    // could write anywhere before the owner has seen a single descriptor.
    // Only files this reader creates are later deleted: a name that already exists there is not
    // ours (the folder may be one the user works in) and is passed over.
    owner.OnCheckFile = [&owner](std::string& path, TCProcessMode) {
      std::optional<std::string> name = winpath::SafeNamePart(path);
      path = name ? WithoutTrailingBackslash(owner.seg_tmp_dir_) + "\\" + *name : std::string();
      // The temporary archive's own path is refused as well, so a directory archive cannot write
      // over the file it is being read from.
      if (!path.empty() &&
          (winpath::EqualNoCase(path, owner.TempArchivePath()) || FileExists(path) || DirectoryExists(path)))
        path.clear();
      // Only accepted paths are recorded; ReadScanBlock later turns them into temporary files.
      if (!path.empty()) owner.directory_files_.push_back(path);
    };
  }
  ~SuspendedEvents() {
    owner_.OnCompress = std::move(on_compress_);
    owner_.OnExpand = std::move(on_expand_);
    owner_.OnCheckFile = std::move(on_check_file_);
    owner_.OnRecognize = std::move(on_recognize_);
    owner_.OnShowProgress = std::move(on_show_progress_);
  }
  SuspendedEvents(const SuspendedEvents&) = delete;
  SuspendedEvents& operator=(const SuspendedEvents&) = delete;

 private:
  TSegCompress& owner_;
  TCompressEvent on_compress_;
  TExpandEvent on_expand_;
  TFilenameCheckEvent on_check_file_;
  TRecognizeEvent on_recognize_;
  TShowProgressEvent on_show_progress_;
};

TSegCompress::TSegCompress(Prompts& prompts) : prompts_(prompts), stream_(prompts) {
  stream_.BaseName = "SegData";
  stream_.Dir = "a:\\";
  SetSegTmpDir("");
  // The stream's hooks reach the owner's events as they are when called.
  stream_.OnBefore = [this](const std::string& name, uint16_t number) {
    if (OnSegBefore) OnSegBefore(seg_mode_, name, number);
  };
  stream_.OnAfter = [this](const std::string& name, uint16_t number) {
    if (OnSegAfter) OnSegAfter(seg_mode_, name, number);
  };
  stream_.ProcessMessages = [this] {
    if (ProcessMessages) ProcessMessages();
  };
  stream_.RepaintOwner = [this] {
    if (RepaintOwner) RepaintOwner();
  };
}

TSegCompress::~TSegCompress() = default;

void TSegCompress::SetSegBaseName(const std::string& value) {
  std::string name = LowerCase(winpath::NamePart(value));
  stream_.BaseName = name.empty() ? "SegData" : name;
}

void TSegCompress::SetSegDir(const std::string& value) {
  stream_.Dir = value.empty() ? "a:\\" : LowerCase(ExpandFileName(value));
}

void TSegCompress::SetSegExt(const std::string& value) {
  stream_.Ext = value.substr(0, 3);
}

void TSegCompress::SetSegSize(int32_t value) {
  // Smaller values are raised: 1000 becomes 16384.
  seg_size_ = std::max<int32_t>(value, 16384);
}

void TSegCompress::SetSegTmpDir(const std::string& value) {
  // An empty value means the current folder at the time of this call, not at expansion time.
  seg_tmp_dir_ = LowerCase(WithoutTrailingBackslash(value.empty() ? GetCurrentDir() : value));
}

std::string TSegCompress::TempArchivePath() const {
  return WithoutTrailingBackslash(seg_tmp_dir_) + "\\" + stream_.BaseName + ".$A$";
}

std::string TSegCompress::TempArchivePath(uint16_t index) const {
  return WithoutTrailingBackslash(seg_tmp_dir_) + "\\" + stream_.BaseName + ".$" + std::to_string(index) +
         "$";
}

// ---------------------------------------------------------------------------------------------
// Expansion.

void TSegCompress::ExpandSegments(TSegArcList& list) {
  stream_.ClearAbort();
  stream_.PopUp = SegPopUp;
  seg_mode_ = 1;
  // The buffer exists only during an expansion; the guard below frees it on every exit.
  work_buffer_.assign(kSegWorkBufferSize, 0);
  const ScopeExit release_buffer([this] { work_buffer_ = {}; });
  ForceDirectories(seg_tmp_dir_);
  list.ClearArcs();
  RunExpansion(list);
}

void TSegCompress::RunExpansion(TSegArcList& list) {
  const ScopeExit close_segment([this] { stream_.Close(); });
  stream_.Open();
  const uint16_t archive_count = ReadSetHeader();
  {
    // Events stay suspended only while directory blocks are read, and they are back before
    // OnSegBeforeExpand runs.
    SuspendedEvents suspended(*this);
    for (uint32_t i = 0; i < archive_count; ++i) {
      auto arc = std::make_unique<TSegArc>();
      ReadScanBlock(*arc);
      // Index records block order; ExpandArchiveBlock matches it against each archive header's
      // sequence number.
      arc->Index = static_cast<uint16_t>(i);
      list.push_back(std::move(arc));
    }
  }
  if (OnSegBeforeExpand) OnSegBeforeExpand(list);
  CheckAbort();
  for (auto& arc : list) ExpandArchiveBlock(*arc);
}

uint16_t TSegCompress::ReadSetHeader() {
  uint8_t bytes[kSetHeaderSize] = {};
  SegRead(bytes, kSetHeaderSize);
  if (!HasTag(bytes, "SHdr")) throw ESegError(segmsg::kInvalidSetHeader);
  return SetHeader::Decode(bytes).archive_count;
}

TemporaryFile TSegCompress::CopyToTempArchive(const std::string& path, int64_t count, bool report_progress) {
  RemoveOwnFile(path);
  // Owned before it exists: a copy that fails part-way leaves nothing behind.
  TemporaryFile temp(path);
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(temp.Path(), fmCreate);
  } catch (const PlatformError&) {
    throw ESegError(segmsg::kStreamOpenFailed);
  }
  CopySetBytes(file.get(), count, report_progress);
  return temp;
}

void TSegCompress::CopySetBytes(TStream* to, int64_t count, bool report_progress) {
  int64_t done = 0;
  // A count of 0 copies nothing and reports nothing. With an 8 KB buffer and a count of 20000, the
  // chunks are 8192, 8192 and 3616 bytes, reporting 40, 81 and 100 percent.
  while (done < count) {
    auto chunk = static_cast<int32_t>(std::min<int64_t>(kSegWorkBufferSize, count - done));
    std::fill(work_buffer_.begin(), work_buffer_.end(), 0);
    SegRead(work_buffer_.data(), chunk);
    // A null target reads and discards the bytes, which passes over archives that were not asked
    // for.
    if (to) to->WriteBuffer(work_buffer_.data(), chunk);
    done += chunk;
    if (report_progress && OnSegShowProgress) OnSegShowProgress(static_cast<int32_t>(done * 100 / count));
  }
}

void TSegCompress::ReadScanBlock(TSegArc& arc) {
  uint8_t header_bytes[kScanHeaderSize] = {};
  SegRead(header_bytes, kScanHeaderSize);
  if (!HasTag(header_bytes, "Scan")) throw ESegError(segmsg::kInvalidScanHeader);
  const ScanHeader scan = ScanHeader::Decode(header_bytes);
  // The template and each record are read into the work buffer, so both must fit in it, and a
  // record length of zero would keep ReadListing from making progress.
  if (scan.template_length > kMaxTemplateLength || scan.record_length < 1 ||
      scan.record_length > kMaxRecordLength)
    throw ESegError(segmsg::kInvalidScanLengths);

  std::fill(work_buffer_.begin(), work_buffer_.end(), 0);
  SegRead(work_buffer_.data(), scan.template_length);
  arc.Template = TextOf(work_buffer_.data(), scan.template_length);
  arc.TargetDir = winpath::FolderPart(arc.Template);
  arc.Kind = scan.kind;
  arc.Files.clear();

  const TemporaryFile temp = CopyToTempArchive(TempArchivePath(), scan.directory_size, false);

  // Whatever the directory archive wrote into SegTmpDir goes with this block, the listing file
  // once it has been read.
  std::vector<TemporaryFile> written_files;
  StringList written;
  directory_files_.clear();
  {
    // The owner's target path comes back when this block ends, whether or not the expansion
    // throws.
    const ScopeExit restore_target([this, saved = TargetPath()] { SetTargetPath(saved); });
    SetTargetPath(seg_tmp_dir_ + "\\");
    // Declared after restore_target, so it runs first: every path the suspended handler accepted
    // becomes a temporary file, removed when this function ends, even after a throw.
    const ScopeExit own_written([this, &written_files] {
      for (const std::string& path : directory_files_) written_files.emplace_back(path);
    });
    TArchiveListing listing;
    ListArchiveFile(temp.Path(), listing);
    // written starts as the listing's entry names and is passed to the expansion as its file list.
    for (const TListedEntry& entry : listing) written.push_back(entry.Name);
    ExpandArchiveFile(temp.Path(), &written);
  }
  // Entry 0 of written is then opened as the listing file; an empty list means there is none.
  if (written.empty()) throw ESegError(segmsg::kNoListingFile);
  ReadListing(written[0], arc, scan.record_length);
}

void TSegCompress::ReadListing(const std::string& listing_path, TSegArc& arc, int32_t record_length) {
  std::unique_ptr<TFileStream> listing;
  try {
    listing = std::make_unique<TFileStream>(listing_path, fmOpenRead | fmShareExclusive);
  } catch (const PlatformError&) {
    throw ESegError(segmsg::kStreamOpenFailed);
  }
  int64_t left = listing->Size();
  while (left > 0) {
    std::fill(work_buffer_.begin(), work_buffer_.end(), 0);
    // The last record may be short: a size of 200 with a record length of 80 reads 80, 80 and 40
    // bytes, giving three names.
    auto want = static_cast<int32_t>(std::min<int64_t>(record_length, left));
    if (listing->Read(work_buffer_.data(), want) != want) throw ESegError(segmsg::kStreamReadFailed);
    left -= want;
    std::string name = TextOf(work_buffer_.data(), want);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    arc.Files.push_back(std::move(name));
  }
}

void TSegCompress::ExpandArchiveBlock(TSegArc& arc) {
  TSegArcHeader header;
  // Archive headers come in set order. A sequence below this Index belongs to an archive whose
  // descriptor was erased, and it is passed over by its size. One above means the wanted archive
  // already went by, so the list was not ascending. With descriptors 0 and 2, reading archive 2
  // skips archive 1.
  for (;;) {
    uint8_t bytes[kSegArcHeaderSize] = {};
    SegRead(bytes, kSegArcHeaderSize);
    if (!HasTag(bytes, "SArc")) throw ESegError(segmsg::kInvalidArchiveHeader);
    header = TSegArcHeader::Decode(bytes);
    if (arc.Index < header.Sequence) throw ESegError(segmsg::kInvalidSequence);
    if (arc.Index == header.Sequence) break;
    CopySetBytes(nullptr, header.ArchiveSize, false);
  }

  if (OnSegArchiveCopied) {
    // The copy is moved into the call and outlives this function only if the handler keeps it;
    // nothing is expanded here.
    OnSegArchiveCopied(arc, header, CopyToTempArchive(TempArchivePath(arc.Index), header.ArchiveSize, true));
    CheckAbort();
    return;
  }
  const TemporaryFile temp = CopyToTempArchive(TempArchivePath(), header.ArchiveSize, true);
  MakeDirectories = true;
  SetTargetPath(arc.TargetDir);
  ExpandArchiveFile(temp.Path(), &arc.Files);
  // The handler runs while temp still exists; the copy is deleted when this function returns.
  if (OnSegAfterArchive) OnSegAfterArchive(header, arc.Template);
  CheckAbort();
}

}  // namespace tavora
