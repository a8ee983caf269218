#include "engine/PackPlan.h"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "archive/EntryOrder.h"
#include "engine/InstallFileLint.h"
#include "engine/InstallFileList.h"
#include "platform/Files.h"
#include "platform/MemIniFile.h"
#include "platform/ProfileFile.h"
#include "platform/Sha256.h"
#include "platform/WinPath.h"
#include "state/FolderTokens.h"
#include "state/Routines.h"

namespace tavora {

namespace {

bool IsReservedToken(const std::string& token) {
  return std::find(DirTokenNames.begin(), DirTokenNames.end(), token) != DirTokenNames.end();
}

// The package's folder that mirrors a line's destination: its subfolder tokens after the last
// reserved one ("Data\\Charts\\"); empty when there are none, or a token that would leave the
// package folder ("..", a drive).
std::string MirroredFolder(const std::vector<std::string>& tokens) {
  std::string folder;
  for (const std::string& token : tokens) {
    if (IsReservedToken(token)) {
      folder.clear();
      continue;
    }
    std::string part = token;
    std::replace(part.begin(), part.end(), '/', '\\');
    size_t at = 0;
    while (at <= part.size()) {
      const size_t end = std::min(part.find('\\', at), part.size());
      const std::string piece = part.substr(at, end - at);
      if (piece == ".." || piece == "." || piece.find(':') != std::string::npos) return {};
      if (!piece.empty()) folder += piece + "\\";
      at = end + 1;
    }
  }
  return folder;
}

// Why Windows would refuse a name, for the message that refuses to pack it.
std::string RefusedNameReason(const std::string& name) {
  return "\"" + name +
         "\" is a name Windows cannot create (names end in neither \".\" nor \" \", are no "
         "device name such as CON, NUL, COM1 or LPT1, and hold none of <>:\"|?* nor control characters); "
         "rename the file";
}

}  // namespace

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
  auto find = [&](const std::string& source) {
    const std::optional<int64_t> size = FileSizeOf(pkg_dir + source);
    if (size) size_of[source] = *size;
    return size.has_value();
  };
  // Per stored name (folded): the file packed under it and where it was named. A set, not a
  // list: a package of 50,000 files would otherwise compare 10^9 names.
  struct Packed {
    std::string source;
    std::string named_by;
  };
  std::unordered_map<std::string, Packed> packed;
  // True when the name is new; false for the same file again (or one of the same content);
  // two different files under one name are refused, as the second would replace the first.
  auto claim = [&](const std::string& name, const std::string& source, const std::string& named_by) {
    auto [it, fresh] = packed.emplace(winpath::ToUpper(name), Packed{source, named_by});
    if (fresh) return true;
    const Packed& first = it->second;
    if (winpath::EqualNoCase(first.source, source)) return false;
    if (size_of.at(first.source) == size_of.at(source) &&
        Sha256::OfFile(pkg_dir + first.source) == Sha256::OfFile(pkg_dir + source))
      return false;
    throw std::runtime_error(first.named_by + " and " + named_by + " name two different files called " +
                             name + " (" + first.source + " and " + source + " in " + shown_as +
                             "): the setup expands every file into one folder by its name, so one would "
                             "replace the other; give them different names");
  };
  auto add = [&](const std::string& templ, const std::string& name, const std::string& source,
                 const std::string& named_by) {
    if (!claim(name, source, named_by)) return;
    auto [it, inserted] = archive_of_chain.emplace(templ, plan.size());
    if (inserted) plan.push_back({templ, {}, {}});
    plan[it->second].Names.push_back(name);
    plan[it->second].Sources.push_back(source);
  };

  const std::optional<StringList> read = ReadInstallFileList(finstall_cfg);
  if (!read) throw std::runtime_error("Cannot read finstall.cfg in " + shown_as);
  const StringList& lines = *read;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const InstallLine line = ParseInstallLine(lines[i]);
    const std::string name = winpath::NamePart(line.FilePart);
    if (name.empty()) continue;  // a folder to create, no file
    // Packed, such a file would pass `test` and then fail every extraction and installation.
    if (!winpath::IsValidName(name))
      throw std::runtime_error("finstall.cfg line " + std::to_string(i + 1) + " (\"" + lines[i] +
                               "\"): " + RefusedNameReason(name));
    const std::string mirrored = MirroredFolder(line.FolderTokens);
    std::string source;
    if (!mirrored.empty() && find(mirrored + name))
      source = mirrored + name;
    else if (find(name))
      source = name;
    if (source.empty()) {
      const std::string hint = InstallLineHint(lines[i]);
      throw std::runtime_error("finstall.cfg line " + std::to_string(i + 1) + " (\"" + lines[i] + "\"): " +
                               (mirrored.empty()
                                    ? name + " is not in "
                                    : "neither " + mirrored + name + " nor " + name + " is in ") +
                               shown_as + (hint.empty() ? "" : "; check the line: " + hint));
    }
    std::string chain;
    for (const std::string& token : line.FolderTokens) chain += token + "\\";
    add(chain + "*.*", name, source, "finstall.cfg line " + std::to_string(i + 1));
  }

  std::vector<std::pair<std::string, std::string>> setup_files;  // name, named by
  if (find("license.txt")) setup_files.emplace_back("license.txt", "license.txt");
  const TMemIniFile ini(install_cfg, IniDocument(ReadPackageText(install_cfg).value_or("")));
  for (const char* key : {"Logo File", "BitMap"}) {
    std::string name = winpath::NamePart(ini.ReadString("Setup Screen", key, ""));
    if (name.empty()) continue;
    if (!winpath::IsValidName(name))
      throw std::runtime_error(std::string("install.cfg ") + key + "=" + name + ": " +
                               RefusedNameReason(name));
    if (!find(name))
      throw std::runtime_error(std::string("install.cfg names ") + key + " " + name + ", which is not in " +
                               shown_as);
    setup_files.emplace_back(name, std::string("install.cfg ") + key);
  }
  if (!setup_files.empty()) {
    std::vector<TPlannedArchive> with_setup{{"*.*", {}, {}}};
    for (const auto& [name, named_by] : setup_files)
      if (claim(name, name, named_by)) {
        with_setup[0].Names.push_back(name);
        with_setup[0].Sources.push_back(name);
      }
    if (!with_setup[0].Names.empty()) {
      with_setup.insert(with_setup.end(), plan.begin(), plan.end());
      plan = std::move(with_setup);
    }
  }

  for (auto& arc : plan) {
    std::vector<size_t> order(arc.Names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    PutEmptyFilesFirst(order, [&](size_t i) { return size_of.at(arc.Sources[i]) == 0; });
    TPlannedArchive sorted{arc.Template, {}, {}};
    for (size_t i : order) {
      sorted.Names.push_back(arc.Names[i]);
      sorted.Sources.push_back(arc.Sources[i]);
    }
    arc = std::move(sorted);
  }
  return plan;
}

}  // namespace tavora
