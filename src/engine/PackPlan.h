#pragma once
#include <string>
#include <vector>

namespace tavora {

// One archive of a distribution medium: the files of one destination folder chain, under the
// template the setup matches them by ("*.*" for the setup's own files).
struct TPlannedArchive {
  std::string Template;
  std::vector<std::string> Names;    // as stored: the name alone
  std::vector<std::string> Sources;  // each file's path in the package folder ("Data\\readme.txt")
};

// Which archives a medium of the package folder (a Windows path) holds, and in which order: the
// setup's own files (license.txt, the logo and the background bitmap install.cfg names) first,
// then one archive per destination folder chain in the order finstall.cfg first names it. Each
// file is taken from the folder of the package that mirrors its destination (the line
// "Installation Directory<TAB>Data<TAB>readme.txt" from Data\readme.txt: the folder tokens
// after the last reserved one), else from the top of the package folder. A name is packed once
// (the setup expands every file into one work folder by its name), so two lines that name two
// different files of one name, also one that differs only in case, are refused with both; the
// same file, or two of the same content, is packed once. In each archive empty files come first
// (a reader stops at the archive's total size, so an empty file stored last would never be
// expanded). A file named but missing, or a name Windows would refuse to create (see
// winpath::IsValidName), raises std::runtime_error naming it and the line that names it, with
// `shown_as` for the folder.
std::vector<TPlannedArchive> PackDistribution(const std::string& package_dir, const std::string& shown_as);

}  // namespace tavora
