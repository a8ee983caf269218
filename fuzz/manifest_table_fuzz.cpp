// The uninstaller's table of a manifest's files on any manifest: read a block at a time it gives
// the records the whole text parses to, every file line's path (in its normal spelling, the last
// line of a path winning) is found with its size and time, by its path and by its folder and
// name alike, and its SHA-256 read back from its line is the one the line holds.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>

#include "ScratchRoot.h"
#include "engine/InstallManifest.h"
#include "engine/ManifestTable.h"
#include "engine/Ownership.h"

const char* const tavora::fuzz::kHarnessName = "manifest_table_fuzz";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavora;
  using fuzz::Check;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::ofstream(fuzz::ScratchRoot() / "drive_c" / "install.manifest", std::ios::binary | std::ios::trunc)
      << text;
  const std::string manifest = "C:\\install.manifest";

  InstallRecord rest;
  const InstalledFiles table = InstalledFiles::Read(manifest, rest);
  const InstallRecord whole = ParseInstallRecord(text);
  Check(rest.Files.empty(), "file lines kept beside the table");
  Check(rest.Folders == whole.Folders && rest.Links == whole.Links && rest.IniKeys == whole.IniKeys &&
            rest.RegistryKeys == whole.RegistryKeys && rest.RegistryValues == whole.RegistryValues &&
            rest.MenuFiles == whole.MenuFiles,
        "the blockwise read differs from the whole text");

  std::map<std::string, ManifestEntry> last;  // normal path -> its last file line
  ReadInstallRecord(manifest,
                    [&](const ManifestEntry& entry, uint64_t) { last[NormalPath(entry.Path)] = entry; });
  Check(table.Size() == last.size(), "the table holds another number of files");
  for (const auto& [normal, entry] : last) {
    const InstalledFiles::Record* record = table.Find(entry.Path);
    Check(record != nullptr, "a listed file is not found");
    Check(record->Size == static_cast<int64_t>(std::min<uint64_t>(entry.Size, INT64_MAX)) &&
              record->Modified == entry.Modified,
          "a file is found with another size or time");
    Check(table.Sha256Of(*record) == entry.Sha256, "the digest read back differs");
    const size_t cut = normal.rfind('\\');
    if (cut != std::string::npos && cut + 1 < normal.size())
      Check(table.Find(table.FolderOf(normal.substr(0, cut + 1)), normal.substr(cut + 1)) == record,
            "the folder lookup finds another record");
  }
  return 0;
}
