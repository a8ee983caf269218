#pragma once
#include <filesystem>
#include <string>

namespace tavora::test {

// A German package as the media of the time carry them: umlauts in the title, "Main Directory",
// a sub-folder, a file name, a [Desktop] link and its program folder, an INI value and a
// registry value (with a euro sign, where Windows-1252 and Latin-1 differ), and a licence.
// Every name below is Windows-1252 (the product's text); the package's host files are named in
// UTF-8, as a packager's file manager names them.
struct GermanPackage {
  static constexpr const char* kTitle = "Sternenkarte f\xFCr Anf\xE4nger 1.0";
  static constexpr const char* kInstallDir = "C:\\Program Files\\Sternenkarte f\xFCr Anf\xE4nger\\";
  static constexpr const char* kFile =
      "Karten\\s\xFC"
      "d.txt";  // below the installation folder
  static constexpr const char* kFileText =
      "Sterne des S\xFC"
      "dens\r\n";
  static constexpr const char* kLinkName = "Sternenkarte f\xFCr Anf\xE4nger";
  static constexpr const char* kFolder = "M\xFCller Programme";
  static constexpr const char* kIniFile = "STERNE.INI";
  static constexpr const char* kSection = "Einstellungen";
  static constexpr const char* kKey =
      "Gr\xFC\xDF"
      "e";
  static constexpr const char* kValue =
      "Sch\xF6ne Gr\xFC\xDF"
      "e \x80";
  static constexpr const char* kRegistryKey = "Software\\M\xFCller\\Sternenkarte";
  static constexpr const char* kLicence = "Lizenz f\xFCr die Sternenkarte\r\nSie d\xFCrfen sie nutzen.\r\n";
  static constexpr const char* kProgram = "sterne.exe";

  // Writes install.cfg, finstall.cfg and license.txt into dir, in Windows-1252 or in UTF-8
  // (utf8_bom: with a byte-order mark), and the package's files: program is copied as the
  // program when given, else a stand-in is written.
  enum class Encoding { Windows1252, Utf8, Utf8Bom };
  static void Write(const std::filesystem::path& dir, Encoding encoding,
                    const std::filesystem::path& program = {});
};

}  // namespace tavora::test
