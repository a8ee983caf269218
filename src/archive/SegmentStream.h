#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "archive/MediumVolumes.h"
#include "platform/Prompts.h"
#include "platform/Stream.h"

namespace tavora {

// One stream read across numbered segment files (disk.001, disk.002, ...), each starting with its
// segment identifier. A segment that is missing or carries another number is asked for through
// Prompts ("seg.mount" for the folder prompt when PopUp is set, "seg.retry" for the
// missing-segment dialog); Cancel there, or Abort() from an event, ends the read with
// ESegError(segmsg::kAborted).
class TSegmentStream {
 public:
  explicit TSegmentStream(Prompts& prompts) : prompts_(prompts) {}
  ~TSegmentStream();
  TSegmentStream(const TSegmentStream&) = delete;
  TSegmentStream& operator=(const TSegmentStream&) = delete;

  // Where the segments are: Dir may change when the user answers the folder prompt.
  std::string Dir;
  std::string BaseName;
  std::string Ext;
  bool PopUp = true;
  // When set, a segment is looked up by its name on these volumes (folders, disk images, zip
  // files) instead of in Dir; a folder or a file that is no segment at that name fails with
  // EMediumDamage naming it.
  MediumVolumes* Volumes = nullptr;
  // With Volumes: the missing-segment dialog that also lets the user say where the disk is; false
  // for Cancel, else picked holds a folder or an image (a Windows path, or empty to look again),
  // which is searched first from then on. Unset, the dialog is the Prompts' "seg.retry".
  std::function<bool(const std::string& message, std::string& picked)> AskForVolume;

  // Before a segment is opened and after one is used up; both may call Abort().
  std::function<void(const std::string& name, uint16_t number)> OnBefore;
  std::function<void(const std::string& name, uint16_t number)> OnAfter;
  // After every chunk read, and after the folder prompt. Both may stay empty.
  std::function<void()> ProcessMessages;
  std::function<void()> RepaintOwner;

  // Opens segment 1 and reads past its identifier.
  void Open();
  // Reads exactly count bytes, moving on to the next segment where one ends.
  void Read(void* buffer, int32_t count);
  // Closes the open segment; Read needs Open again afterwards.
  void Close();

  void Abort() { aborted_ = true; }
  void ClearAbort() { aborted_ = false; }
  bool Aborted() const { return aborted_; }
  void CheckAbort() const;

 private:
  TStream& OpenSegment(uint16_t number);
  // The segment at name_ on Volumes: its stream when it carries the number, else the message
  // of the retry dialog.
  std::unique_ptr<TStream> OpenOnVolumes(uint16_t number, std::string& message);
  void ReadSegmentId(TStream& stream);
  void BuildSegmentName();
  void PrepareSegment();
  // True when the user aborted; folder receives the answer otherwise.
  bool AskSegmentDir(std::string& folder, uint16_t number);

  Prompts& prompts_;
  uint16_t number_ = 0;
  std::string name_;
  std::string path_;
  std::unique_ptr<TStream> segment_;
  int64_t unread_ = 0;
  bool aborted_ = false;
};

}  // namespace tavora
