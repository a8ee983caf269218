#include "engine/PackPlan.h"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "archive/EntryOrder.h"
#include "engine/InstallFileLint.h"
#include "engine/InstallFileList.h"
#include "platform/Files.h"
#include "platform/MemIniFile.h"
#include "platform/WinPath.h"
#include "state/Routines.h"

namespace tavora {

std::vector<TPlannedArchive> PackDistribution(const std::string& package_dir, const std::string& shown_as) {
  const std::string pkg_dir = winpath::WithTrailingBackslash(package_dir);
  const std::string install_cfg = pkg_dir + "install.cfg";
  const std::string finstall_cfg = pkg_dir + "finstall.cfg";
  if (!FileExists(install_cfg)) throw std::runtime_error("No install.cfg in " + shown_as);
  if (!FileExists(finstall_cfg)) throw std::runtime_error("No finstall.cfg in " + shown_as);

  std::vector<TPlannedArchive> plan;
  std::map<std::string, size_t> archive_of_chain;
  // The size of each file found, so a package of thousands of files is looked at once per file:
  // the lookups are all this planning costs, and the packing waits for it.
  std::unordered_map<std::string, int64_t> size_of;
  auto find = [&](const std::string& name) {
    const std::optional<int64_t> size = FileSizeOf(pkg_dir + name);
    if (size) size_of[name] = *size;
    return size.has_value();
  };
  // A set, not a list: a package of 50,000 files would otherwise compare 10^9 names.
  std::unordered_set<std::string> packed_upper;
  auto add = [&](const std::string& templ, const std::string& name) {
    if (!packed_upper.insert(winpath::ToUpper(name)).second) return;
    auto [it, inserted] = archive_of_chain.emplace(templ, plan.size());
    if (inserted) plan.push_back({templ, {}});
    plan[it->second].Names.push_back(name);
  };

  const std::optional<StringList> read = ReadInstallFileList(finstall_cfg);
  if (!read) throw std::runtime_error("Cannot read finstall.cfg in " + shown_as);
  const StringList& lines = *read;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const InstallLine line = ParseInstallLine(lines[i]);
    const std::string name = winpath::NamePart(line.FilePart);
    if (name.empty()) continue;  // a folder to create, no file
    if (!find(name)) {
      const std::string hint = InstallLineHint(lines[i]);
      throw std::runtime_error("finstall.cfg line " + std::to_string(i + 1) + " (\"" + lines[i] +
                               "\"): " + name + " is not in " + shown_as +
                               (hint.empty() ? "" : "; check the line: " + hint));
    }
    std::string chain;
    for (const std::string& token : line.FolderTokens) chain += token + "\\";
    add(chain + "*.*", name);
  }

  std::vector<std::string> setup_files;
  if (find("license.txt")) setup_files.push_back("license.txt");
  const TMemIniFile ini(install_cfg, IniDocument(ReadPackageText(install_cfg).value_or("")));
  for (const char* key : {"Logo File", "BitMap"}) {
    std::string name = winpath::NamePart(ini.ReadString("Setup Screen", key, ""));
    if (name.empty()) continue;
    if (!find(name))
      throw std::runtime_error(std::string("install.cfg names ") + key + " " + name + ", which is not in " +
                               shown_as);
    setup_files.push_back(name);
  }
  if (!setup_files.empty()) {
    std::vector<TPlannedArchive> with_setup{{"*.*", {}}};
    std::unordered_set<std::string> already = packed_upper;
    for (const std::string& name : setup_files)
      if (already.insert(winpath::ToUpper(name)).second) with_setup[0].Names.push_back(name);
    if (!with_setup[0].Names.empty()) {
      with_setup.insert(with_setup.end(), plan.begin(), plan.end());
      plan = std::move(with_setup);
    }
  }

  for (auto& arc : plan)
    PutEmptyFilesFirst(arc.Names, [&](const std::string& name) { return size_of.at(name) == 0; });
  return plan;
}

}  // namespace tavora
