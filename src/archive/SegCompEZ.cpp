/*
 * Expands the volume set through its own descriptor list, then gathers each archive's template.
 */
#include "archive/SegCompEZ.h"

namespace tavora {

void TSegCompEZ::Expand() {
  SetTargetPath("");
  ExpandSegments(SegArcList);
  seg_source_.clear();
  for (const auto& arc : SegArcList) seg_source_.push_back(arc->Template);
  SetTargetPath("");
}

}  // namespace tavora
