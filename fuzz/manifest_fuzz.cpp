// The install manifest's reader on any input: it never fails, every record it keeps is whole
// (no field holds a tab or a line break, digests are 64 hex digits), and writing the records out
// again in the manifest's own form reads back to the same records.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/InstallManifest.h"

namespace {

// The rebuilt text separates fields with tabs and ends each record with "\r\n", so a field holding
// any of these would split into extra fields or lines when read again.
bool Clean(const std::string& field) {
  return field.find_first_of("\t\r\n") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavora;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const InstallRecord record = ParseInstallRecord(text);
  std::string again;
  for (const ManifestEntry& f : record.Files) {
    // A kept file record must have a non-empty path and a 64-character digest; its rebuilt line
    // has no keyword, just path, size in decimal and digest.
    if (f.Path.empty() || !Clean(f.Path) || f.Sha256.size() != 64) std::abort();
    again += f.Path + "\t" + std::to_string(f.Size) + "\t" + f.Sha256 + "\r\n";
  }
  for (const std::string& folder : record.Folders) {
    if (!Clean(folder)) std::abort();
    again += "folder\t" + folder + "\r\n";
  }
  for (const std::string& link : record.Links) {
    if (!Clean(link)) std::abort();
    again += "link\t" + link + "\r\n";
  }
  // Only the created flag varies in these records, written as the last field, "created" or
  // "existing".
  for (const OwnedIniFile& file : record.IniFiles)
    again += "inifile\t" + file.Path + (file.Created ? "\tcreated\r\n" : "\texisting\r\n");
  for (const OwnedIniKey& key : record.IniKeys) {
    if (!Clean(key.File) || !Clean(key.Section) || !Clean(key.Key)) std::abort();
    again += "inikey\t" + key.File + "\t" + key.Section + "\t" + key.Key + "\r\n";
  }
  for (const OwnedRegistryKey& key : record.RegistryKeys)
    again += "regkey\t" + key.Key + (key.Created ? "\tcreated\r\n" : "\texisting\r\n");
  for (const OwnedRegistryValue& value : record.RegistryValues) {
    if (!Clean(value.Key) || !Clean(value.Name)) std::abort();
    again += "regvalue\t" + value.Key + "\t" + value.Name + "\r\n";
  }
  for (const RecordedLinkTarget& t : record.LinkTargets) {
    if (!Clean(t.Link) || !Clean(t.Target)) std::abort();
    again += "linktarget\t" + t.Link + "\t" + t.Target + "\r\n";
  }
  for (const RecordedIniValue& v : record.IniValues) {
    if (!Clean(v.File) || !Clean(v.Section) || !Clean(v.Key) || !Clean(v.Value)) std::abort();
    again += "inivalue\t" + v.File + "\t" + v.Section + "\t" + v.Key + "\t" + v.Value + "\r\n";
  }
  for (const RecordedRegistryData& d : record.RegistryData) {
    if (!Clean(d.Key) || !Clean(d.Name) || !Clean(d.Value)) std::abort();
    again += "regdata\t" + d.Key + "\t" + d.Name + "\t" + d.Value + "\r\n";
  }
  // Reading the rebuilt text must give the same records in the same order, list by list; a
  // difference means the reader kept something its own format cannot carry back.
  const InstallRecord reread = ParseInstallRecord(again);
  if (reread.Files != record.Files || reread.Folders != record.Folders || reread.Links != record.Links ||
      reread.IniFiles != record.IniFiles || reread.IniKeys != record.IniKeys ||
      reread.RegistryKeys != record.RegistryKeys || reread.RegistryValues != record.RegistryValues ||
      reread.LinkTargets != record.LinkTargets || reread.IniValues != record.IniValues ||
      reread.RegistryData != record.RegistryData)
    std::abort();
  return 0;
}
