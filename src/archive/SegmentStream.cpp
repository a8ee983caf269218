/*
 * Reads one byte stream spread over numbered segment files. OpenSegment finds each file either on
 * Volumes or in Dir, checks that its 8-byte identifier has the tag and the expected number, and
 * keeps asking the user until that succeeds or is cancelled. Read then uses up the segment's
 * unread_ bytes and opens the next number when they run out. The members segment_, number_, name_
 * and unread_ describe the one open segment, and aborted_ is set by Cancel or Abort() and tested
 * after every callback. Open must come before Read, and again after Close.
 */
#include "archive/SegmentStream.h"

#include <algorithm>

#include "archive/ArchiveErrors.h"
#include "archive/SegCompress.h"
#include "archive/SegmentFormat.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"

namespace tavora {

TSegmentStream::~TSegmentStream() = default;

void TSegmentStream::CheckAbort() const {
  if (aborted_) throw ESegError(segmsg::kAborted);
}

void TSegmentStream::BuildSegmentName() {
  name_ = SegmentFileName(BaseName, Ext, number_);
  path_ = SegmentPath(Dir, BaseName, Ext, number_);
}

// The prompt starts with the current folder. Accepting an empty answer asks again, and only Cancel
// returns true.
bool TSegmentStream::AskSegmentDir(std::string& folder, uint16_t number) {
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

// With PopUp the folder is asked for before every segment. The name is rebuilt because the answer
// may have changed Dir. OnBefore may call Abort, so the flag is checked after it.
void TSegmentStream::PrepareSegment() {
  if (PopUp) {
    aborted_ = AskSegmentDir(Dir, number_);
    if (RepaintOwner) RepaintOwner();
    CheckAbort();
    BuildSegmentName();
  }
  if (OnBefore) OnBefore(name_, number_);
  CheckAbort();
}

namespace {
constexpr const char* kWrongSegment =
    "Incorrect segmented mounted!\n\rCorrect and then press OK, or Cancel to abort";

std::string MissingMessage(const std::string& name) {
  return "Unable to locate \"" + name +
         "\" on this segment!\n\rCorrect and then press OK, or Cancel to abort";
}
}  // namespace

// A folder at the name, or a file with no valid identifier, throws at once. Only a missing file or
// a wrong number returns a message that leads to a retry.
std::unique_ptr<TStream> TSegmentStream::OpenOnVolumes(uint16_t number, std::string& message) {
  const std::optional<MediumVolumes::Found> found = Volumes->Find(name_);
  if (!found) {
    message = MissingMessage(name_);
    return nullptr;
  }
  const std::string where = name_ + " (" + found->volume->Label() + ")";
  if (found->file.folder) throw EMediumDamage(where + " is a folder, not a segment file");
  uint8_t id[kSegmentIdSize] = {};
  if (Volumes->Open(*found)->Read(id, kSegmentIdSize) != kSegmentIdSize || !HasTag(id, "SSeg"))
    throw EMediumDamage(name_ + ": not a segment of a volume set (" + found->volume->Label() + ")");
  if (le::Get16(id + 6) != number) {
    message = kWrongSegment;
    return nullptr;
  }
  // The identifier was checked through one Open, and a fresh Open is returned. ReadSegmentId reads
  // the identifier again from it.
  return Volumes->Open(*found);
}

// The previous segment is released first, so its file is closed before the next one is looked for.
TStream& TSegmentStream::OpenSegment(uint16_t number) {
  segment_.reset();
  number_ = number;
  BuildSegmentName();
  std::string refused;  // why the folder or image picked last is no medium
  for (;;) {
    PrepareSegment();
    std::string message;
    if (Volumes) {
      if ((segment_ = OpenOnVolumes(number, message))) {
        // unread_ starts at the full file size, identifier included. ReadSegmentId takes the 8
        // bytes off.
        unread_ = segment_->Size();
        return *segment_;
      }
    } else if (FileExists(path_)) {
      uint16_t found = 0;
      try {
        // The probe is closed at the end of this try block, before the file is opened again below
        // under the same exclusive share.
        TFileStream probe(path_, fmOpenRead | fmShareExclusive);
        uint8_t id[kSegmentIdSize];
        if (probe.Read(id, kSegmentIdSize) != kSegmentIdSize || !HasTag(id, "SSeg"))
          throw ESegError(segmsg::kInvalidSegmentId);
        found = le::Get16(id + 6);
      } catch (const std::exception&) {
        throw ESegError(segmsg::kStreamOpenFailed);
      }
      if (found == number) {
        try {
          segment_ = std::make_unique<TFileStream>(path_, fmOpenRead | fmShareExclusive);
        } catch (const PlatformError&) {
          throw ESegError(segmsg::kStreamOpenFailed);
        }
        unread_ = segment_->Size();
        return *segment_;
      }
      // A file that carries another number is treated like a wrong disk and leads to the retry
      // dialog.
      message = kWrongSegment;
    } else {
      message = MissingMessage(name_);
    }
    std::string picked;
    // The reason the last pick was refused is shown once, in front of this message, then cleared.
    if (!refused.empty()) message = refused + "\n\r" + message;
    refused.clear();
    // The volume dialog is used only when both Volumes and AskForVolume are set. Otherwise picked
    // stays empty and a plain OK/Cancel retry follows.
    const bool retry = Volumes && AskForVolume ? AskForVolume(message, picked)
                                               : prompts_.ErrorOkCancel("seg.retry", message);
    // A pick that is no medium is said with the next dialog.
    if (retry && !picked.empty()) try {
        Volumes->AddFirst(picked, picked);
      } catch (const EMediumVolume& error) {
        refused = error.what();
      }
    if (!retry) {
      aborted_ = true;
      throw ESegError(segmsg::kAborted);
    }
  }
}

// After this, unread_ counts only set bytes: a 1,000-byte segment leaves 992.
void TSegmentStream::ReadSegmentId(TStream& stream) {
  uint8_t id[kSegmentIdSize];
  if (stream.Read(id, kSegmentIdSize) != kSegmentIdSize || !HasTag(id, "SSeg"))
    throw ESegError(segmsg::kInvalidSegmentId);
  unread_ -= kSegmentIdSize;
}

void TSegmentStream::Open() {
  ReadSegmentId(OpenSegment(1));
}

// Each chunk is the smallest of 8192, what is still wanted and what the segment holds. For
// example, count 10,000 with 3,000 unread reads 3,000 bytes, then opens the next segment and reads
// up to 7,000 more from it.
void TSegmentStream::Read(void* buffer, int32_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    if (unread_ <= 0) {
      // The used-up segment is closed before OnAfter runs and before the next one is opened.
      segment_.reset();
      if (OnAfter) OnAfter(name_, number_);
      CheckAbort();
      ReadSegmentId(OpenSegment(static_cast<uint16_t>(number_ + 1)));
      continue;
    }
    auto chunk = static_cast<int32_t>(std::min<int64_t>({kSegWorkBufferSize, count, unread_}));
    int32_t got = segment_->Read(out, chunk);
    // A segment that ends before its size said (it shrank while open) counts as used up, so a
    // short read can never spin here.
    if (got <= 0) {
      unread_ = 0;
      continue;
    }
    out += got;
    count -= got;
    unread_ -= got;
    if (ProcessMessages) ProcessMessages();
  }
}

// With unread_ at zero, a Read without Open would try to move on to segment number_ + 1.
void TSegmentStream::Close() {
  segment_.reset();
  unread_ = 0;
}

}  // namespace tavora
