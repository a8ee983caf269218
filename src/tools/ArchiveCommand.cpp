// tavora archive: create, list, test and extract single multi-file archives.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "archive/ArchiveReadBack.h"
#include "archive/ArchiveWriter.h"
#include "archive/Compress.h"
#include "archive/ConfinedPath.h"
#include "archive/EntryOrder.h"
#include "platform/Ansi.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/Links.h"
#include "platform/PlatformError.h"
#include "platform/WinPath.h"
#include "tools/Command.h"
#include "tools/Plural.h"
#include "tools/TextOutput.h"

namespace fs = std::filesystem;

namespace tavora::tools {
namespace {

// Shared as the help footer of all four archive subcommands.
constexpr const char* kPathNote =
    "Paths are Windows paths in the environment (C:\\dir\\file, relative to the current folder). An "
    "argument that starts with '/', './' or '../' is a host path and is converted to the Windows path "
    "that reaches it (drive C: under the root, else Z:).";

// A bare "." or ".." also counts as a host path, so it names the host's current folder or its
// parent.
bool IsHostPath(const std::string& arg) {
  return arg.starts_with('/') || arg.starts_with("./") || arg.starts_with("../") || arg == "." || arg == "..";
}

// Host paths are made absolute and normalised on the host before conversion; all other arguments
// pass through AnsiArgument and the environment's FullPath, which resolves them against the
// current Windows folder.
std::string ArgPath(const std::string& arg) {
  Environment& env = Environment::Current();
  if (IsHostPath(arg)) return env.WinPathOfHost(fs::absolute(arg).lexically_normal());
  return env.FullPath(AnsiArgument(arg, "PATH"));
}

// The name an argument is stored under: relative arguments as given (backslashes, no leading
// ".\"); absolute ones, and those that climb with "..", by their last component.
std::string StoredNameOf(const std::string& arg) {
  // A Windows name, Windows-1252: a host path's as the host name reads back, a Windows path's as typed.
  std::string name = IsHostPath(arg) ? WindowsNameOf(arg) : AnsiArgument(arg, "PATH");
  // Slashes become backslashes first, so the ".\" stripping and the climb test below see only one
  // kind of separator.
  for (char& ch : name)
    if (ch == '/') ch = '\\';
  while (name.starts_with(".\\")) name.erase(0, 2);
  while (name.size() > 1 && name.back() == '\\') name.pop_back();
  // Climbing names include "..", "..\x", "a\..\b" and "a\..".
  bool climbs = name == ".." || name.starts_with("..\\") || name.find("\\..\\") != std::string::npos ||
                name.ends_with("\\..");
  // A relative host path that does not climb keeps the name computed above.
  if (IsHostPath(arg) && !arg.starts_with('/') && !climbs) return name;
  // Absolute, drive-qualified, climbing and "." names are stored under the last component of the
  // full path: "C:\data\a.txt" becomes "a.txt", and "..\x\y" becomes "y".
  if (winpath::IsAbsolute(name) || (name.size() >= 2 && name[1] == ':') || climbs || name == ".")
    return winpath::NamePart(ArgPath(arg));
  return name;
}

// The comparison is exact, so "LH5" is refused as a usage error.
TCompressionMethod MethodOfOption(const std::string& text) {
  if (text == "lh5") return coLZH5;
  if (text == "lzh") return coLZH;
  if (text == "rle") return coRLE;
  if (text == "none") return coNone;
  throw UsageError("unknown method " + text + " (lh5, lzh, rle or none)");
}

// Unpacks the DOS bit fields: year from 1980 in bits 25 to 31, month 21 to 24, day 16 to 20, hour
// 11 to 15, minute 5 to 10, and seconds halved in 0 to 4. For example, 0x00210000 prints
// "1980-01-01 00:00:00".
std::string DosDateText(uint32_t dos) {
  char text[32];
  std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (dos >> 25), (dos >> 21) & 15,
                (dos >> 16) & 31, (dos >> 11) & 31, (dos >> 5) & 63, (dos & 31) * 2);
  return text;
}

// Four fixed columns in the order R, H, S, A, with a dash where the bit is clear; a read-only file
// with the archive bit set prints "R--A".
std::string AttributeText(int16_t attributes) {
  std::string out;
  out += attributes & faReadOnly ? 'R' : '-';
  out += attributes & faHidden ? 'H' : '-';
  out += attributes & faSysFile ? 'S' : '-';
  out += attributes & faArchive ? 'A' : '-';
  return out;
}

// Gives the compressed size as a percentage of the expanded size, so 300 of 1000 gives 30.0. An
// empty entry reports 0 instead of dividing by zero.
double Ratio(const TCompressedFileInfo& info) {
  return info.ExpandedSize > 0 ? 100.0 * info.CompressedSize / info.ExpandedSize : 0.0;
}

// empty marks a zero-length file, so that PutEmptyFilesFirst can put it ahead of the others.
struct PendingFile {
  std::string path;
  std::string name;
  bool empty;
};

// Collects a file, or a folder with everything in it, under the stored name.
void CollectPath(std::vector<PendingFile>& out, const std::string& path, const std::string& name,
                 const std::string& archive_path) {
  // A folder recurses into each entry FindFiles returns, and the stored name grows by a backslash
  // and the entry name: a folder stored as "docs" holding a.txt yields "docs\a.txt".
  if (DirectoryExists(path)) {
    for (const FindEntry& e : FindFiles(winpath::WithTrailingBackslash(path) + "*",
                                        faReadOnly | faHidden | faSysFile | faDirectory | faArchive))
      CollectPath(out, winpath::WithTrailingBackslash(path) + e.name, name + "\\" + e.name, archive_path);
    return;
  }
  // A missing input aborts the whole run. The archive has already been created at that point, so
  // the catch in the callback deletes it.
  if (!FileExists(path)) throw std::runtime_error("No such file: " + path);
  // The comparison ignores case, so adding a folder that holds the archive being written skips the
  // archive itself.
  if (winpath::EqualNoCase(path, archive_path)) return;  // never the archive into itself
  // The file is opened here only to learn whether it is empty.
  TFileStream probe(path, fmOpenRead | fmShareDenyWrite);
  out.push_back({path, name, probe.Size() == 0});
}

void InstallCreate(CLI::App& parent) {
  auto* cmd = parent.add_subcommand("create",
                                    "Build an archive from files and folders (folders with their contents)");
  // These are static because CLI11 binds the options by reference and runs the callback after this
  // function has returned.
  static std::string archive, method = "lh5";
  static std::vector<std::string> files;
  static int32_t key = 0;
  static bool scramble = false, no_verify = false;
  cmd->add_option("ARCHIVE", archive, "Archive to write (replaced if it exists)")->required();
  cmd->add_option("FILE", files,
                  "Files or folders to add. A relative path is stored as given; an absolute one, or one "
                  "that climbs with '..', by its last name")
      ->required();
  cmd->add_option("--method", method,
                  "Method of every entry: lh5 (default), lzh, rle or none; an entry that would not get "
                  "smaller is stored");
  auto* key_opt = cmd->add_option("--key", key, "Lock every entry with this key (a non-zero 32-bit integer)");
  cmd->add_flag("--scramble", scramble, "Also scramble the locked data with the key")->needs(key_opt);
  cmd->add_flag("--no-verify", no_verify, "Do not read the archive back and check every entry");
  cmd->footer(kPathNote);
  cmd->callback([key_opt] {
    TArchiveEntryOptions options;
    options.Method = MethodOfOption(method);
    // The check goes on count() and not on the value, so an explicit "--key 0" is told apart from
    // no --key and refused. A key locks with a checksum, or with scrambling when --scramble is
    // set.
    if (key_opt->count() > 0) {
      if (key == 0) throw UsageError("--key must not be 0 (0 means no key)");
      options.LockType = scramble ? kLockScrambled : kLockChecksum;
    }
    std::string archive_path = ArgPath(archive);
    std::vector<TArchiveWriter::Written> entries;
    std::optional<std::string> bad;
    // Any exception raised while writing, collecting inputs or verifying deletes the partly
    // written archive and is then rethrown.
    try {
      TFileStream out(archive_path, fmCreate);
      TArchiveWriter writer(out, IdOfMethod(options.Method), key);
      std::vector<PendingFile> pending;
      for (const std::string& file : files)
        CollectPath(pending, ArgPath(file), StoredNameOf(file), archive_path);
      PutEmptyFilesFirst(pending, [](const PendingFile& f) { return f.empty; });
      for (const PendingFile& f : pending) writer.AddFile(f.path, f.name, options);
      writer.Finish();
      entries = writer.Entries();
      // Verification reads back the very stream just written; bad receives the name of the first
      // entry that did not come back right.
      if (!no_verify) bad = FirstEntryNotReadBack(out, key);
    } catch (...) {
      DeleteFile(archive_path);  // no half-written archive left behind
      throw;
    }
    if (bad) {
      DeleteFile(archive_path);  // an archive that does not read back must not be used
      throw ExitRequest{1,
                        *bad + " came back wrong when " + archive_path + " was read back; archive removed"};
    }
    // Prints one line per entry: the method id, the expanded and compressed sizes, and the stored
    // name.
    for (const auto& e : entries)
      std::cout << IdOfMethod(e.Header.EntryMethod) << "  " << e.Header.ExpandedSize << " -> "
                << e.Header.CompressedSize << "  " << e.Name << "\n";
    std::cout << Counted(static_cast<int64_t>(entries.size()), "entry", "entries") << " written to "
              << archive_path << "\n";
  });
}

void InstallList(CLI::App& parent) {
  auto* cmd = parent.add_subcommand("list", "List the entries of an archive");
  static std::string archive;
  static bool json = false;
  cmd->add_option("ARCHIVE", archive, "Archive to read")->required();
  cmd->add_flag("--json", json, "Print JSON");
  cmd->footer(kPathNote);
  cmd->callback([] {
    TCompress compress;
    TArchiveListing list;
    // On an invalid header, the first four bytes are peeked at to tell a volume-set segment from a
    // damaged or foreign file.
    try {
      compress.ListArchiveFile(ArgPath(archive), list);
    } catch (const EInvalidHeader& e) {
      // A segment of a volume set is the commonest wrong input here.
      TFileStream file(ArgPath(archive), fmOpenRead | fmShareDenyWrite);
      uint8_t id[4] = {};
      // A short read or another signature rethrows the original header error unchanged.
      if (file.Read(id, 4) == 4 && std::string_view(reinterpret_cast<const char*>(id), 4) == "SSeg")
        throw std::runtime_error(std::string(e.what()) + "\n" + archive +
                                 " is a segment of a volume set: read it with tavora list");
      throw;
    }
    // The array is filled only with --json; without it, each entry becomes a text line instead.
    nlohmann::json out = nlohmann::json::array();
    for (const TListedEntry& e : list) {
      const TCompressedFileInfo& i = e.Info;
      if (json) {
        // Both readable forms (date, attributes) and raw values (dos_date_time, attribute_bits)
        // are given, so scripts need not parse the text.
        out.push_back({{"name", e.Name},
                       {"size", i.ExpandedSize},
                       {"compressed_size", i.CompressedSize},
                       {"ratio", Ratio(i)},
                       {"method", IdOfMethod(i.EntryMethod)},
                       {"date", DosDateText(i.DateTime)},
                       {"dos_date_time", i.DateTime},
                       {"attributes", AttributeText(i.Attributes)},
                       {"attribute_bits", static_cast<uint16_t>(i.Attributes)},
                       {"locked", i.Locked},
                       {"checksum", static_cast<uint32_t>(i.StoredChecksum)},
                       {"offset", i.HeaderOffset}});
        continue;
      }
      char line[128];
      // The sizes are padded to ten columns and the ratio keeps one decimal, so the names line up
      // on the right.
      std::snprintf(line, sizeof(line), "%10d %10d %5.1f%% %s %s %s %s  ", i.ExpandedSize, i.CompressedSize,
                    Ratio(i), IdOfMethod(i.EntryMethod), DosDateText(i.DateTime).c_str(),
                    AttributeText(i.Attributes).c_str(), i.Locked ? "locked" : "      ");
      std::cout << line << TerminalText(e.Name) << "\n";
    }
    if (json) PrintJson(out);
  });
}

void InstallTest(CLI::App& parent) {
  auto* cmd = parent.add_subcommand("test", "Expand every entry to nowhere and check its checksum and key");
  static std::string archive;
  static int32_t key = 0;
  cmd->add_option("ARCHIVE", archive, "Archive to test")->required();
  cmd->add_option("--key", key, "Key of locked entries");
  cmd->footer(kPathNote);
  cmd->callback([] {
    TCompress compress;
    compress.Key = key;
    // The test walks the archive entry by entry itself, so that a failing entry is reported and
    // the walk goes on.
    TFileStream in(ArgPath(archive), fmOpenRead | fmShareDenyWrite);
    ArchiveHeader header;
    std::string method_id;
    compress.ReadArchiveHeader(in, header, method_id);
    EntryHeader entry;
    std::string name;
    int count = 0, failed = 0;
    while (compress.ReadEntryHeader(in, entry, name)) {
      ++count;
      // The start of the data is kept because a failed ExpandEntry may leave the stream anywhere
      // inside the entry's data.
      const int64_t data_start = in.Position();
      TNullStream nowhere;
      try {
        compress.ExpandEntry(nowhere, in, entry.CompressedSize, entry.ExpandedSize, entry.StoredChecksum,
                             entry.EntryMethod, method_id, entry.LockType);
        std::cout << "ok      " << name << "\n";
      } catch (const std::exception& e) {
        ++failed;
        std::cout << "FAILED  " << name << ": " << e.what() << "\n";
      }
      // The data length is known, so one bad entry does not hide the others.
      in.SetPosition(data_start + entry.CompressedSize);
    }
    // Any failure makes the exit status 1, with a message such as "2 of 5 entries failed".
    if (failed)
      throw ExitRequest{1, std::to_string(failed) + " of " + Counted(count, "entry", "entries") + " failed"};
    std::cout << Counted(count, "entry", "entries") << " ok\n";
  });
}

void InstallExtract(CLI::App& parent) {
  auto* cmd = parent.add_subcommand("extract", "Expand an archive into a folder");
  static std::string archive, dir;
  static std::vector<std::string> names;
  static int32_t key = 0;
  static bool absolute_names = false;
  cmd->add_option("ARCHIVE", archive, "Archive to expand")->required();
  cmd->add_option("DIR", dir, "Folder to expand into (made if missing; default: the current folder)");
  cmd->add_option("NAME", names, "Entries to expand, by stored name, any case (default: all)");
  cmd->add_option("--key", key, "Key of locked entries");
  cmd->add_flag("--absolute-names", absolute_names,
                "Use stored names as they stand: a name starting with a backslash or a drive goes there, "
                "and '..' may leave DIR. By default a leading backslash or drive is dropped and a name "
                "that would leave DIR is refused");
  cmd->footer(kPathNote);
  cmd->callback([] {
    const std::string archive_path = ArgPath(archive);
    // The target always ends in a backslash, so both the joins and ConfinedPath see a folder; it
    // defaults to the current folder.
    const std::string target = winpath::WithTrailingBackslash(dir.empty() ? GetCurrentDir() : ArgPath(dir));
    TCompress compress;
    compress.Key = key;
    compress.MakeDirectories = true;
    compress.ExceptionOnFileError = true;
    TArchiveListing listing;
    compress.ListArchiveFile(archive_path, listing);
    StringList selection;
    std::vector<std::string> problems;
    // Without names, every listed entry is expanded. Requested names are matched against the
    // stored ones with NameInList, and an unknown name is only recorded as a problem while the
    // rest are still extracted.
    if (names.empty()) {
      for (const auto& e : listing) selection.push_back(e.Name);
    } else {
      StringList stored;
      for (const auto& e : listing) stored.push_back(e.Name);
      for (const std::string& n : names) {
        if (TCompress::NameInList(stored, n))
          selection.push_back(n);
        else
          problems.push_back("not in the archive: " + n);
      }
    }
    // The target folder is made even when nothing is selected.
    ForceDirectories(target);
    // With no TargetPath the component hands each stored name to OnCheckFile as it stands.
    compress.SetTargetPath("");
    std::string current;
    // Rewrites each destination before it is written. A refused entry gets an empty path and a
    // line in problems.
    compress.OnCheckFile = [&](std::string& path, TCProcessMode) {
      const std::string stored = path;
      // With --absolute-names, only names without a leading root or a drive are placed under the
      // target; the others go where they point.
      if (absolute_names) {
        if (!winpath::IsAbsolute(stored) && !(stored.size() >= 2 && stored[1] == ':')) path = target + stored;
      } else if (auto confined = ConfinedPath(target, stored)) {
        path = *confined;
        if (std::string link = LinkedFolderBelow(target, path); !link.empty()) {
          problems.push_back("refused: " + stored + ": the folder " + link + " is a symbolic link");
          path = "";
        }
      } else {
        problems.push_back("refused: " + stored + " would leave " + target);
        path = "";
      }
      // Keeps the last destination, so that a later error can name the file that was being
      // written.
      current = path;
    };
    try {
      compress.ExpandArchiveFile(archive_path, &selection);
    } catch (const EInvalidKey& e) {
      throw std::runtime_error(DescribeError(e) + " (" + current + " not extracted)");
    } catch (const PlatformError&) {
      throw;
    } catch (const std::exception& e) {
      if (current.empty()) throw;
      throw std::runtime_error(DescribeError(e) + "\ndamaged file: " + current);
    }
    // Prints the selected stored names, not the destination paths.
    for (const std::string& path : selection) std::cout << path << "\n";
    for (const std::string& p : problems) std::cerr << "tavora: " << p << "\n";
    // The problems have already been printed, so the exit request carries an empty message with
    // status 1.
    if (!problems.empty()) throw ExitRequest{1, ""};
  });
}

}  // namespace

// Exactly one of the four subcommands must follow "archive".
void InstallArchive(CLI::App& app) {
  auto* cmd = app.add_subcommand(
      "archive", "Create, list, test and extract single archives (\"ZELK\" multi-file format)");
  cmd->require_subcommand(1);
  InstallCreate(*cmd);
  InstallList(*cmd);
  InstallTest(*cmd);
  InstallExtract(*cmd);
}

}  // namespace tavora::tools
