/*
 * Maps a small-icon index to an icon shipped in the application's resources. The icons are built
 * once, on the first call.
 */
#include "wizard/SmallIconList.h"

#include <array>

#include "platform/SmallIcons.h"

namespace tavora {

QIcon SmallIcon(int index) {
  static const std::array<QIcon, kSmallIconCount> icons = {
      QIcon(":/smallicons/application.png"), QIcon(":/smallicons/document.png"),
      QIcon(":/smallicons/folder.png"), QIcon(":/smallicons/link.png"), QIcon(":/smallicons/unknown.png")};
  // Stops the build if the enum's numbering ever drifts from the order of the array above.
  static_assert(siApplication == 0 && siDocument == 1 && siFolder == 2 && siLink == 3 && siUnknown == 4);
  return icons[index >= 0 && index < kSmallIconCount ? index : siUnknown];
}

}  // namespace tavora
