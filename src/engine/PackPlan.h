#pragma once
#include <string>
#include <vector>

namespace tavora {

// One archive of a distribution medium: the files of one destination folder chain, under the
// template the setup matches them by ("*.*" for the setup's own files).
struct TPlannedArchive {
  std::string Template;
  std::vector<std::string> Names;
};

// Which archives a medium of the package folder (a Windows path) holds, and in which order: the
// setup's own files (license.txt, the logo and the background bitmap install.cfg names) first,
// then one archive per destination folder chain in the order finstall.cfg first names it. A name
// is packed once (the setup expands every file into one work folder by its name, so a second
// copy could only replace the first), and in each archive empty files come first (a reader stops
// at the archive's total size, so an empty file stored last would never be expanded). A file
// named but missing raises std::runtime_error naming it, with `shown_as` for the folder.
std::vector<TPlannedArchive> PackDistribution(const std::string& package_dir, const std::string& shown_as);

}  // namespace tavora
