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
  std::vector<std::vector<int64_t>> sizes;  // of each planned file, beside plan
  std::map<std::string, size_t> archive_of_chain;
  // The setup's own files, planned after finstall.cfg's: name, where it was named, size.
  struct SetupFile {
    std::string name;
    std::string named_by;
    int64_t size;
  };
  std::vector<SetupFile> setup_files;
  // Per stored name (folded): where the file packed under it is planned, so that a second file of
  // that name can be told apart from the same file again. A set, not a list (a package of 50,000
  // files would otherwise compare 10^9 names), and only indexes beside the name: the source,
  // the size and the line are looked up where they are kept anyway.
  struct Packed {
    uint32_t archive;  // in plan, or kSetupFile: file indexes setup_files
    uint32_t file;
    uint32_t line;  // of finstall.cfg, from 1
  };
  constexpr uint32_t kSetupFile = UINT32_MAX;
  std::unordered_map<std::string, Packed> packed;
  auto source_of = [&](const Packed& p) -> const std::string& {
    return p.archive == kSetupFile ? setup_files[p.file].name : plan[p.archive].Sources[p.file];
  };
  auto size_of = [&](const Packed& p) {
    return p.archive == kSetupFile ? setup_files[p.file].size : sizes[p.archive][p.file];
  };
  auto named_by = [&](const Packed& p) {
    return p.archive == kSetupFile ? setup_files[p.file].named_by
                                   : "finstall.cfg line " + std::to_string(p.line);
  };
  // True when the name is new; false for the same file again (or one of the same content);
  // two different files under one name are refused, as the second would replace the first.
  auto claim = [&](const std::string& name, const Packed& next) {
    auto [it, fresh] = packed.emplace(winpath::ToUpper(name), next);
    if (fresh) return true;
    const Packed& first = it->second;
    const std::string& source = source_of(next);
    if (winpath::EqualNoCase(source_of(first), source)) return false;
    if (size_of(first) == size_of(next) &&
        Sha256::OfFile(pkg_dir + source_of(first)) == Sha256::OfFile(pkg_dir + source))
      return false;
    throw std::runtime_error(named_by(first) + " and " + named_by(next) +
                             " name two different files called " + name + " (" + source_of(first) + " and " +
                             source + " in " + shown_as +
                             "): the setup expands every file into one folder by its name, so one would "
                             "replace the other; give them different names");
  };
  auto add = [&](const std::string& templ, const std::string& name, std::string source, int64_t size,
                 uint32_t line) {
    auto [it, inserted] = archive_of_chain.emplace(templ, plan.size());
    if (inserted) {
      plan.push_back({templ, {}, {}});
      sizes.emplace_back();
    }
    TPlannedArchive& arc = plan[it->second];
    // Planned first, taken back when the name was packed already.
    arc.Names.push_back(name);
    arc.Sources.push_back(std::move(source));
    sizes[it->second].push_back(size);
    if (!claim(name,
               {static_cast<uint32_t>(it->second), static_cast<uint32_t>(arc.Names.size() - 1), line})) {
      arc.Names.pop_back();
      arc.Sources.pop_back();
      sizes[it->second].pop_back();
      if (arc.Names.empty()) {
        plan.pop_back();
        sizes.pop_back();
        archive_of_chain.erase(it);
      }
    }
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
    std::optional<int64_t> size;
    if (!mirrored.empty() && (size = FileSizeOf(pkg_dir + mirrored + name)))
      source = mirrored + name;
    else if ((size = FileSizeOf(pkg_dir + name)))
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
    add(chain + "*.*", name, std::move(source), *size, static_cast<uint32_t>(i + 1));
  }

  auto add_setup_file = [&](const std::string& name, const std::string& key, int64_t size) {
    setup_files.push_back({name, key, size});
    if (!claim(name, {kSetupFile, static_cast<uint32_t>(setup_files.size() - 1), 0})) setup_files.pop_back();
  };
  if (const std::optional<int64_t> size = FileSizeOf(pkg_dir + "license.txt"))
    add_setup_file("license.txt", "license.txt", *size);
  const TMemIniFile ini(install_cfg, IniDocument(ReadPackageText(install_cfg).value_or("")));
  for (const char* key : {"Logo File", "BitMap"}) {
    std::string name = winpath::NamePart(ini.ReadString("Setup Screen", key, ""));
    if (name.empty()) continue;
    if (!winpath::IsValidName(name))
      throw std::runtime_error(std::string("install.cfg ") + key + "=" + name + ": " +
                               RefusedNameReason(name));
    const std::optional<int64_t> size = FileSizeOf(pkg_dir + name);
    if (!size)
      throw std::runtime_error(std::string("install.cfg names ") + key + " " + name + ", which is not in " +
                               shown_as);
    add_setup_file(name, std::string("install.cfg ") + key, *size);
  }
  packed.clear();
  if (!setup_files.empty()) {
    TPlannedArchive with_setup{"*.*", {}, {}};
    std::vector<int64_t> setup_sizes;
    for (const SetupFile& file : setup_files) {
      with_setup.Names.push_back(file.name);
      with_setup.Sources.push_back(file.name);
      setup_sizes.push_back(file.size);
    }
    plan.insert(plan.begin(), std::move(with_setup));
    sizes.insert(sizes.begin(), std::move(setup_sizes));
  }

  for (size_t a = 0; a < plan.size(); ++a) {
    TPlannedArchive& arc = plan[a];
    std::vector<size_t> order(arc.Names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    PutEmptyFilesFirst(order, [&](size_t i) { return sizes[a][i] == 0; });
    if (std::is_sorted(order.begin(), order.end())) continue;  // no empty file to move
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
