#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavora {

// One archive of a distribution medium: the files of one destination folder chain, under the
// template the setup matches them by ("*.*" for the setup's own files); its files are those of
// the plan from First on, Count of them.
struct TPlannedArchive {
  std::string Template;
  size_t First = 0;
  size_t Count = 0;
};

// The files of a medium in the order they are packed, archive after archive. Each file is kept
// as its path in the package folder alone, in one block of text: a plan of 100,000 files holds
// a few megabytes, not a string or two per file.
class TPackPlan {
 public:
  std::vector<TPlannedArchive> Archives;

  size_t FileCount() const { return at_.size(); }
  // File i's path in the package folder ("Data\\readme.txt").
  std::string_view Source(size_t i) const { return {sources_.data() + at_[i]}; }
  // The name file i is stored under: the name alone ("readme.txt").
  std::string_view Name(size_t i) const;
  std::vector<std::string> NamesOf(const TPlannedArchive& archive) const;
  std::vector<std::string> SourcesOf(const TPlannedArchive& archive) const;

 private:
  friend TPackPlan PackDistribution(const std::string& package_dir, const std::string& shown_as);
  std::string sources_;       // every file's source, each ended by a zero byte
  std::vector<uint32_t> at_;  // where file i's source starts in sources_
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
TPackPlan PackDistribution(const std::string& package_dir, const std::string& shown_as);

}  // namespace tavora
