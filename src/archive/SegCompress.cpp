#include "archive/SegCompress.h"

#include <algorithm>
#include <cstring>

#include "platform/Files.h"
#include "platform/PlatformError.h"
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
  const auto* begin = reinterpret_cast<const char*>(bytes);
  const auto* end = static_cast<const char*>(std::memchr(begin, 0, static_cast<size_t>(length)));
  return std::string(begin, end ? end : begin + length);
}

// Our own temporary files go whatever attributes a damaged directory archive gave them.
void RemoveTempFile(const std::string& path) {
  if (!FileExists(path)) return;
  SetFileAttributes(path, faArchive);
  DeleteFile(path);
}

}  // namespace

TSegCompress::TSegCompress(Prompts& prompts) : prompts_(prompts) {
  SetSegTmpDir("");
}

TSegCompress::~TSegCompress() = default;

void TSegCompress::SetSegBaseName(const std::string& value) {
  std::string name = LowerCase(winpath::NamePart(value));
  seg_base_name_ = name.empty() ? "SegData" : name;
}

void TSegCompress::SetSegDir(const std::string& value) {
  seg_dir_ = value.empty() ? "a:\\" : LowerCase(ExpandFileName(value));
}

void TSegCompress::SetSegExt(const std::string& value) {
  seg_ext_ = value.substr(0, 3);
}

void TSegCompress::SetSegSize(int32_t value) {
  seg_size_ = std::max<int32_t>(value, 16384);
}

void TSegCompress::SetSegTmpDir(const std::string& value) {
  seg_tmp_dir_ = LowerCase(WithoutTrailingBackslash(value.empty() ? GetCurrentDir() : value));
}

std::string TSegCompress::TempArchivePath() const {
  return WithoutTrailingBackslash(seg_tmp_dir_) + "\\" + seg_base_name_ + ".$A$";
}

void TSegCompress::CheckAbort() const {
  if (aborted_) throw ESegError(segmsg::kAborted);
}

// ---------------------------------------------------------------------------------------------
// Reading the set stream across segment files.

void TSegCompress::BuildSegmentName() {
  seg_name_ = SegmentFileName(seg_base_name_, seg_ext_, seg_number_);
  seg_path_ = SegmentPath(seg_dir_, seg_base_name_, seg_ext_, seg_number_);
}

bool TSegCompress::AskSegmentDir(std::string& folder, uint16_t number) {
  const std::string caption = "Mount Segment #" + std::to_string(number);
  for (;;) {
    std::string answer = folder;
    if (!prompts_.Input("seg.mount", caption, "Directory Path:", answer)) return true;
    if (!answer.empty()) {
      folder = answer;
      return false;
    }
  }
}

void TSegCompress::PrepareSegment() {
  if (SegPopUp) {
    aborted_ = AskSegmentDir(seg_dir_, seg_number_);
    if (RepaintOwner) RepaintOwner();
    CheckAbort();
    BuildSegmentName();
  }
  if (OnSegBefore) OnSegBefore(seg_mode_, seg_name_, seg_number_);
  CheckAbort();
}

TFileStream& TSegCompress::OpenSegment(uint16_t number) {
  segment_.reset();
  seg_number_ = number;
  BuildSegmentName();
  for (;;) {
    PrepareSegment();
    std::string message;
    if (FileExists(seg_path_)) {
      uint16_t found = 0;
      try {
        TFileStream probe(seg_path_, fmOpenRead | fmShareExclusive);
        uint8_t id[kSegmentIdSize];
        if (probe.Read(id, kSegmentIdSize) != kSegmentIdSize || !HasTag(id, "SSeg"))
          throw ESegError(segmsg::kInvalidSegmentId);
        found = le::Get16(id + 6);
      } catch (const std::exception&) {
        throw ESegError(segmsg::kStreamOpenFailed);
      }
      if (found == number) {
        try {
          segment_ = std::make_unique<TFileStream>(seg_path_, fmOpenRead | fmShareExclusive);
        } catch (const PlatformError&) {
          throw ESegError(segmsg::kStreamOpenFailed);
        }
        seg_unread_ = segment_->Size();
        return *segment_;
      }
      message = "Incorrect segmented mounted!\n\rCorrect and then press OK, or Cancel to abort";
    } else {
      message = "Unable to locate \"" + seg_name_ +
                "\" on this segment!\n\rCorrect and then press OK, or Cancel to abort";
    }
    if (!prompts_.ErrorOkCancel("seg.retry", message)) {
      aborted_ = true;
      throw ESegError(segmsg::kAborted);
    }
  }
}

void TSegCompress::ReadSegmentId(TStream& stream) {
  uint8_t id[kSegmentIdSize];
  if (stream.Read(id, kSegmentIdSize) != kSegmentIdSize || !HasTag(id, "SSeg"))
    throw ESegError(segmsg::kInvalidSegmentId);
  seg_unread_ -= kSegmentIdSize;
}

void TSegCompress::SegRead(void* buffer, int32_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    if (seg_unread_ <= 0) {
      segment_.reset();
      if (OnSegAfter) OnSegAfter(seg_mode_, seg_name_, seg_number_);
      CheckAbort();
      ReadSegmentId(OpenSegment(static_cast<uint16_t>(seg_number_ + 1)));
      continue;
    }
    auto chunk = static_cast<int32_t>(std::min<int64_t>({kSegWorkBufferSize, count, seg_unread_}));
    int32_t got = segment_->Read(out, chunk);
    // A segment that ends before its size said (it shrank while open) counts as used up, so a
    // short read can never spin here.
    if (got <= 0) {
      seg_unread_ = 0;
      continue;
    }
    out += got;
    count -= got;
    seg_unread_ -= got;
    if (ProcessMessages) ProcessMessages();
  }
}

void TSegCompress::CloseSegment() {
  segment_.reset();
  seg_unread_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Expansion.

void TSegCompress::ExpandSegments(TSegArcList& list) {
  aborted_ = false;
  seg_mode_ = 1;
  work_buffer_.assign(kSegWorkBufferSize, 0);
  try {
    ForceDirectories(seg_tmp_dir_);
    list.ClearArcs();
    RunExpansion(list);
  } catch (...) {
    work_buffer_ = {};
    throw;
  }
  work_buffer_ = {};
}

void TSegCompress::RunExpansion(TSegArcList& list) {
  uint16_t archive_count = 0;
  try {
    ReadSegmentId(OpenSegment(1));
    archive_count = ReadSetHeader();
  } catch (...) {
    CloseSegment();
    throw;
  }
  try {
    SuspendCompressEvents();
    for (uint32_t i = 0; i < archive_count; ++i) {
      auto arc = std::make_unique<TSegArc>();
      ReadScanBlock(*arc);
      arc->Index = static_cast<uint16_t>(i);
      list.push_back(std::move(arc));
    }
    RestoreCompressEvents();
    if (OnSegBeforeExpand) OnSegBeforeExpand(list);
    CheckAbort();
    for (auto& arc : list) ExpandArchiveBlock(*arc);
  } catch (...) {
    RestoreCompressEvents();
    CloseSegment();
    throw;
  }
  CloseSegment();
}

uint16_t TSegCompress::ReadSetHeader() {
  uint8_t bytes[kSetHeaderSize] = {};
  SegRead(bytes, kSetHeaderSize);
  if (!HasTag(bytes, "SHdr")) throw ESegError(segmsg::kInvalidSetHeader);
  return SetHeader::Decode(bytes).archive_count;
}

void TSegCompress::SuspendCompressEvents() {
  if (saved_events_) return;
  saved_events_ = std::make_unique<SavedEvents>(SavedEvents{std::move(OnCompress), std::move(OnExpand),
                                                            std::move(OnCheckFile), std::move(OnRecognize),
                                                            std::move(OnShowProgress)});
  OnCompress = [](TStream&, TStream&, std::string&, int32_t&, int32_t&) {};
  OnExpand = [](TStream&, TStream&, int32_t, int32_t, const std::string&, int32_t&) {};
  OnRecognize = [](const std::string&, bool&) {};
  OnShowProgress = [](int32_t&) {};
  // A directory archive is expanded into SegTmpDir and nowhere else: a stored name that carries
  // folders, a drive or a leading backslash keeps only its name part. Without this a crafted set
  // could write anywhere before the owner has seen a single descriptor.
  // Only files this reader creates are later deleted: a name that already exists there is not
  // ours (the folder may be one the user works in) and is passed over.
  OnCheckFile = [this](std::string& path, TCProcessMode) {
    std::optional<std::string> name = winpath::SafeNamePart(path);
    path = name ? WithoutTrailingBackslash(seg_tmp_dir_) + "\\" + *name : std::string();
    if (!path.empty() &&
        (winpath::EqualNoCase(path, TempArchivePath()) || FileExists(path) || DirectoryExists(path)))
      path.clear();
    if (!path.empty()) directory_files_.push_back(path);
  };
}

void TSegCompress::RestoreCompressEvents() {
  if (!saved_events_) return;
  OnCompress = std::move(saved_events_->on_compress);
  OnExpand = std::move(saved_events_->on_expand);
  OnCheckFile = std::move(saved_events_->on_check_file);
  OnRecognize = std::move(saved_events_->on_recognize);
  OnShowProgress = std::move(saved_events_->on_show_progress);
  saved_events_.reset();
}

std::string TSegCompress::CreateTempArchive(std::unique_ptr<TFileStream>& file) {
  std::string path = TempArchivePath();
  if (FileExists(path)) RemoveTempFile(path);
  try {
    file = std::make_unique<TFileStream>(path, fmCreate);
  } catch (const PlatformError&) {
    throw ESegError(segmsg::kStreamOpenFailed);
  }
  return path;
}

void TSegCompress::CopySetBytes(TStream* to, int64_t count, bool report_progress) {
  int64_t done = 0;
  while (done < count) {
    auto chunk = static_cast<int32_t>(std::min<int64_t>(kSegWorkBufferSize, count - done));
    std::fill(work_buffer_.begin(), work_buffer_.end(), 0);
    SegRead(work_buffer_.data(), chunk);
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
  if (scan.template_length > kMaxTemplateLength || scan.record_length < 1 ||
      scan.record_length > kMaxRecordLength)
    throw ESegError(segmsg::kInvalidScanLengths);

  std::fill(work_buffer_.begin(), work_buffer_.end(), 0);
  SegRead(work_buffer_.data(), scan.template_length);
  arc.Template = TextOf(work_buffer_.data(), scan.template_length);
  arc.TargetDir = winpath::FolderPart(arc.Template);
  arc.Kind = scan.kind;
  arc.Files.clear();

  std::unique_ptr<TFileStream> temp;
  const std::string temp_path = CreateTempArchive(temp);
  try {
    CopySetBytes(temp.get(), scan.directory_size, false);
  } catch (...) {
    temp.reset();
    RemoveTempFile(temp_path);
    throw;
  }
  temp.reset();

  const std::string saved_target = TargetPath();
  SetTargetPath(seg_tmp_dir_ + "\\");
  StringList written;
  directory_files_.clear();
  try {
    TArchiveListing listing;
    ListArchiveFile(temp_path, listing);
    for (const TListedEntry& entry : listing) written.push_back(entry.Name);
    ExpandArchiveFile(temp_path, &written);
  } catch (...) {
    for (const std::string& path : directory_files_) RemoveTempFile(path);
    SetTargetPath(saved_target);
    RemoveTempFile(temp_path);
    throw;
  }
  SetTargetPath(saved_target);
  // The listing file is the first file written; any further entries of the directory archive
  // are of no use and must not linger in SegTmpDir.
  for (const std::string& path : directory_files_)
    if (written.empty() || !winpath::EqualNoCase(path, written[0])) RemoveTempFile(path);
  RemoveTempFile(temp_path);
  if (written.empty()) throw ESegError(segmsg::kNoListingFile);
  ReadListing(written[0], arc, scan.record_length);
}

void TSegCompress::ReadListing(const std::string& listing_path, TSegArc& arc, int32_t record_length) {
  std::unique_ptr<TFileStream> listing;
  try {
    listing = std::make_unique<TFileStream>(listing_path, fmOpenRead | fmShareExclusive);
  } catch (const PlatformError&) {
    RemoveTempFile(listing_path);
    throw ESegError(segmsg::kStreamOpenFailed);
  }
  try {
    int64_t left = listing->Size();
    while (left > 0) {
      std::fill(work_buffer_.begin(), work_buffer_.end(), 0);
      auto want = static_cast<int32_t>(std::min<int64_t>(record_length, left));
      if (listing->Read(work_buffer_.data(), want) != want) throw ESegError(segmsg::kStreamReadFailed);
      left -= want;
      std::string name = TextOf(work_buffer_.data(), want);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      arc.Files.push_back(std::move(name));
    }
  } catch (...) {
    listing.reset();
    RemoveTempFile(listing_path);
    throw;
  }
  listing.reset();
  RemoveTempFile(listing_path);
}

void TSegCompress::ExpandArchiveBlock(TSegArc& arc) {
  TSegArcHeader header;
  for (;;) {
    uint8_t bytes[kSegArcHeaderSize] = {};
    SegRead(bytes, kSegArcHeaderSize);
    if (!HasTag(bytes, "SArc")) throw ESegError(segmsg::kInvalidArchiveHeader);
    header = TSegArcHeader::Decode(bytes);
    if (arc.Index < header.Sequence) throw ESegError(segmsg::kInvalidSequence);
    if (arc.Index == header.Sequence) break;
    CopySetBytes(nullptr, header.ArchiveSize, false);
  }

  std::unique_ptr<TFileStream> temp;
  const std::string temp_path = CreateTempArchive(temp);
  try {
    CopySetBytes(temp.get(), header.ArchiveSize, true);
  } catch (...) {
    temp.reset();
    RemoveTempFile(temp_path);
    throw;
  }
  temp.reset();

  MakeDirectories = true;
  SetTargetPath(arc.TargetDir);
  try {
    ExpandArchiveFile(temp_path, &arc.Files);
    if (OnSegAfterArchive) OnSegAfterArchive(header, arc.Template);
    CheckAbort();
  } catch (...) {
    RemoveTempFile(temp_path);
    throw;
  }
  RemoveTempFile(temp_path);
}

}  // namespace tavora
