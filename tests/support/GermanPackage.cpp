/*
 * Writes the German test package into a folder. The three text files are written in the chosen
 * encoding, the data file goes into a UTF-8 host name, and a program file is copied or made up.
 * WriteText takes Windows-1252 text and writes it unchanged for Windows1252, or converted to
 * UTF-8, with a byte-order mark first for Utf8Bom.
 */
#include "support/GermanPackage.h"

#include <fstream>

#include "platform/Ansi.h"

namespace fs = std::filesystem;

namespace tavora::test {

namespace {

void WriteText(const fs::path& file, const std::string& ansi, GermanPackage::Encoding encoding) {
  std::ofstream out(file, std::ios::binary);
  if (encoding == GermanPackage::Encoding::Utf8Bom) out << "\xEF\xBB\xBF";
  out << (encoding == GermanPackage::Encoding::Windows1252 ? ansi : AnsiToUtf8(ansi));
}

}  // namespace

void GermanPackage::Write(const fs::path& dir, Encoding encoding, const fs::path& program) {
  fs::create_directories(dir);
  // Lines end in CRLF. Count=2 matches the two INIREG lines that follow. Each INIREG line is its
  // target (INI file or registry key), section, key and value, separated by commas.
  const std::string cfg = std::string("[Setup Screen]\r\n") + "Text Line 1=" + kTitle + "\r\n" +
                          "Text Line 2=Himmelskunde M\xFCller & S\xF6hne\r\n" +
                          "Main Directory=Sternenkarte f\xFCr Anf\xE4nger\r\n" + "Desktop Folder=" + kFolder +
                          "\r\n" + "\r\n[INI\\Registry]\r\nCount=2\r\n" + "INIREG 0=" + kIniFile + "," +
                          kSection + "," + kKey + "," + kValue + "\r\n" + "INIREG 1=HKEY_LOCAL_MACHINE\\" +
                          kRegistryKey + "," + kSection + "," + kKey + "," + kValue + "\r\n" +
                          "\r\n[Desktop]\r\n" + kLinkName + ",<InstallDir>\\" + kProgram + ",X,X,,," +
                          kFolder + "=\r\n";
  WriteText(dir / "install.cfg", cfg, encoding);
  // The entries are tab-separated. The literal is split after \xFC because a following "d" would
  // be read as part of the hex escape.
  WriteText(dir / "finstall.cfg",
            std::string("Installation Directory\t") + kProgram +
                "\r\nInstallation Directory\tKarten\ts\xFC"
                "d.txt\r\n",
            encoding);
  // The licence goes through the same encoding as the configuration files.
  WriteText(dir / "license.txt", kLicence, encoding);
  // The package's own files carry their names in UTF-8 on the host.
  std::ofstream(dir / AnsiToUtf8("s\xFC"
                                 "d.txt"),
                std::ios::binary)
      << kFileText;
  // Existing files are overwritten, so Write can run again into the same folder.
  if (!program.empty())
    fs::copy_file(program, dir / kProgram, fs::copy_options::overwrite_existing);
  else
    std::ofstream(dir / kProgram, std::ios::binary) << "MZ stands in for the star chart";
}

}  // namespace tavora::test
