#pragma once
#include <QIcon>

namespace tavora {

// The pictures of our small-icon list, in the order of TSmallIcon (platform/SmallIcons.h),
// shipped as resources. An index outside the list gives the picture of siUnknown.
QIcon SmallIcon(int index);

}  // namespace tavora
