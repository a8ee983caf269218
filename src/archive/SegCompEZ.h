#pragma once
#include "archive/SegCompress.h"

namespace tavora {

enum TBuildMode : uint8_t { bmFlat = 0, bmRecursive = 1 };

// The volume-set reader with its own descriptor list: Expand reads the whole set and hands the
// archives' templates back in SegSource.
class TSegCompEZ : public TSegCompress {
 public:
  explicit TSegCompEZ(Prompts& prompts) : TSegCompress(prompts) {}

  TSegArcList SegArcList;
  // Writer options, kept for the packaging side; expansion does not use them.
  TBuildMode SegBuildMode = bmRecursive;
  TCompressionMethod SegCompType = coLZH;
  bool SegMultiArc = false;
  const StringList& SegSource() const { return seg_source_; }
  void SetSegSource(const StringList& value) { seg_source_ = value; }
  void ClearSegSource() { seg_source_.clear(); }

  // Expands the set with SegArcList; on success SegSource holds each archive's template in list
  // order. An exception leaves SegSource as it was.
  void Expand();

 private:
  StringList seg_source_;
};

}  // namespace tavora
