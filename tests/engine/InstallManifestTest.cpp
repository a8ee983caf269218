#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/InstallManifest.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "support/TempRoot.h"

namespace tavora {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class InstallManifestTest : public test::TempRootTest {
 protected:
  static constexpr const char* kManifest = "C:\\Apps\\Tool\\install.manifest";
  // SHA-256 of "abc" and of no bytes.
  static constexpr const char* kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  static constexpr const char* kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
};

TEST_F(InstallManifestTest, RecordsEachFileAsAWindowsPathItsSizeAndDigestInCrLfLines) {
  ForceDirectories("C:\\Apps\\Tool");
  WriteFile("C:\\Apps\\Tool\\tool.exe", "abc");
  WriteFile("C:\\Apps\\Tool\\empty.txt", "");
  // A name in Windows-1252 (e with acute accent) stays one byte in the file.
  WriteFile("C:\\Apps\\Tool\\caf\xe9.txt", "abc");
  {
    InstallManifestWriter writer(kManifest);
    writer.Record("C:\\Apps\\Tool\\tool.exe");
    writer.Record("C:\\Apps\\Tool\\empty.txt");
    writer.Record("C:\\Apps\\Tool\\caf\xe9.txt");
    // Each line is in the file as soon as it is recorded, before the writer goes away.
    EXPECT_EQ(ReadFile(kManifest), std::string("C:\\Apps\\Tool\\tool.exe\t3\t") + kAbc +
                                       "\r\nC:\\Apps\\Tool\\empty.txt\t0\t" + kEmpty +
                                       "\r\nC:\\Apps\\Tool\\caf\xe9.txt\t3\t" + kAbc + "\r\n");
  }
  EXPECT_THAT(ReadInstallManifest(kManifest),
              ElementsAre(ManifestEntry{"C:\\Apps\\Tool\\tool.exe", 3, kAbc},
                          ManifestEntry{"C:\\Apps\\Tool\\empty.txt", 0, kEmpty},
                          ManifestEntry{"C:\\Apps\\Tool\\caf\xe9.txt", 3, kAbc}));
}

TEST_F(InstallManifestTest, AFreshWriterReplacesTheManifestOfAnEarlierRunAndWaitsForItsFolder) {
  ForceDirectories("C:\\Apps\\Tool");
  WriteFile(kManifest, std::string("C:\\Old\\gone.exe\t3\t") + kAbc + "\r\n");
  ForceDirectories("C:\\Other");
  {
    InstallManifestWriter writer(kManifest);
    EXPECT_FALSE(FileExists(kManifest));
    InstallManifestWriter later("C:\\Other\\New\\install.manifest");  // folder made after
    ForceDirectories("C:\\Other\\New");
    later.Add({"C:\\Other\\New\\a", 3, kAbc});
  }
  EXPECT_THAT(ReadInstallManifest(kManifest), IsEmpty());
  EXPECT_THAT(ReadInstallManifest("C:\\Other\\New\\install.manifest"),
              ElementsAre(ManifestEntry{"C:\\Other\\New\\a", 3, kAbc}));
}

TEST_F(InstallManifestTest, ReaderKeepsTheLastRecordOfAPathAndDropsLinesThatAreNotRecords) {
  ForceDirectories("C:\\Apps\\Tool");
  const std::string good = std::string("\t3\t") + kAbc;
  WriteFile(kManifest, "C:\\Apps\\Tool\\a.exe" + good + "\r\n" +           // kept, later replaced
                           "C:\\Apps\\Tool\\b.exe\tx\t" + kAbc + "\r\n" +  // size not a number
                           "C:\\Apps\\Tool\\c.exe\t3\t" + std::string(63, 'a') + "\r\n" +  // short digest
                           "C:\\Apps\\Tool\\d.exe\t3\t" + std::string(64, 'A') + "\r\n" +  // upper-case hex
                           "C:\\Apps\\Tool\\e.exe\t99999999999999999999999\t" + kAbc + "\r\n" +  // overflow
                           "\t3\t" + kAbc + "\r\n" +                                             // no path
                           "C:\\Apps\\Tool\\f.exe\r\n" +                                         // no fields
                           "C:\\APPS\\TOOL\\A.EXE\t0\t" + kEmpty + "\n" +  // same path, LF only
                           "C:\\Apps\\Tool\\g.exe" + good);                // torn: no line end
  EXPECT_THAT(ReadInstallManifest(kManifest), ElementsAre(ManifestEntry{"C:\\APPS\\TOOL\\A.EXE", 0, kEmpty}));
  EXPECT_THAT(ReadInstallManifest("C:\\Apps\\Tool\\missing.manifest"), IsEmpty());
}

TEST_F(InstallManifestTest, AFileLineMayCarryTheFileTimeAndABadTimeDropsTheLine) {
  ForceDirectories("C:\\Apps\\Tool");
  {
    InstallManifestWriter writer(kManifest);
    writer.Add({"C:\\Apps\\Tool\\a.exe", 3, kAbc, 946684800000000000});
    writer.Add({"C:\\Apps\\Tool\\b.exe", 3, kAbc});  // no time known: the old three fields
  }
  EXPECT_EQ(ReadFile(kManifest), std::string("C:\\Apps\\Tool\\a.exe\t3\t") + kAbc +
                                     "\t946684800000000000\r\n" + "C:\\Apps\\Tool\\b.exe\t3\t" + kAbc +
                                     "\r\n");
  const std::string head = std::string("\t3\t") + kAbc + "\t";
  WriteFile(kManifest, ReadFile(kManifest) +                                             //
                           "C:\\Apps\\Tool\\c.exe" + head + "-5\r\n" +                   // negative
                           "C:\\Apps\\Tool\\d.exe" + head + "9223372036854775808\r\n" +  // past int64
                           "C:\\Apps\\Tool\\e.exe" + head + "\r\n" +                     // empty
                           "C:\\Apps\\Tool\\f.exe" + head + "12x\r\n" +                  // not a number
                           "C:\\Apps\\Tool\\g.exe" + head + "0\r\n");                    // 1970 is a time
  EXPECT_THAT(ReadInstallManifest(kManifest),
              ElementsAre(ManifestEntry{"C:\\Apps\\Tool\\a.exe", 3, kAbc, 946684800000000000},
                          ManifestEntry{"C:\\Apps\\Tool\\b.exe", 3, kAbc},
                          ManifestEntry{"C:\\Apps\\Tool\\g.exe", 3, kAbc, 0}));
}

TEST_F(InstallManifestTest, RefusesPathsThatWouldBreakTheLineFormatAndReportsAMissingFile) {
  ForceDirectories("C:\\Apps\\Tool");
  InstallManifestWriter writer(kManifest);
  EXPECT_THROW(writer.Add({"C:\\Apps\\a\tb", 3, kAbc}), PlatformError);
  EXPECT_THROW(writer.Add({"C:\\Apps\\a\r\nC:\\x", 3, kAbc}), PlatformError);
  EXPECT_THROW(writer.Record("C:\\Apps\\Tool\\missing.exe"), PlatformError);
  InstallManifestWriter nowhere("C:\\Missing\\install.manifest");
  EXPECT_THROW(nowhere.Add({"C:\\Missing\\a", 3, kAbc}), PlatformError);
  EXPECT_THAT(ReadInstallManifest(kManifest), IsEmpty());
}

// The records of what else a run made, and the lines that are none: each bad line is dropped,
// the good ones are read back as written, once per item, a later line about the same item last.
TEST_F(InstallManifestTest, TaggedRecordsReadBackAndBadLinesAreDropped) {
  ForceDirectories("C:\\Apps\\Tool");
  {
    InstallManifestWriter writer(kManifest);
    writer.AddFolder("C:\\Apps\\Tool\\");
    writer.AddLink("C:\\WINDOWS\\Desktop\\Tool.lnk");
    writer.AddIniFile({"C:\\WINDOWS\\WIN.INI", false});
    writer.AddIniKey({"C:\\WINDOWS\\WIN.INI", "Tool", "Path"});
    writer.AddRegistryKey({"HKEY_LOCAL_MACHINE\\Software\\Maker", true});
    writer.AddRegistryValue({"HKEY_LOCAL_MACHINE\\Software\\Maker", ""});
    writer.AddFolder("c:\\apps\\tool\\");  // the same folder again
    EXPECT_THROW(writer.AddIniKey({"C:\\WINDOWS\\WIN.INI", "a\tb", "k"}), PlatformError);
    EXPECT_THROW(writer.AddLink("C:\\x\r\nfolder\tC:\\"), PlatformError);
  }
  const std::string bad[] = {
      "folder\r\n",                        // no path
      "folder\t\r\n",                      // empty path
      "folder\tC:\\A\\\textra\r\n",        // a field too many
      "inifile\tC:\\W\\A.INI\tmaybe\r\n",  // neither created nor existing
      "inikey\tC:\\W\\A.INI\tS\r\n",       // no key
      "regkey\tHKEY_X\r\n",                // no flag
      "regvalue\tHKEY_X\r\n",              // no name field
      "LINK\tC:\\l.lnk\r\n",               // tags are lower case
      "folder\tC:\\A\rB\\\r\n",            // a lone CR inside the line
      "link\tC:\\torn.lnk",                // torn: no line end
  };
  std::string text = ReadFile(kManifest);
  for (const std::string& line : bad) text += line;
  const InstallRecord record = ParseInstallRecord(text);
  EXPECT_THAT(record.Folders, ElementsAre("c:\\apps\\tool\\"));
  EXPECT_THAT(record.Links, ElementsAre("C:\\WINDOWS\\Desktop\\Tool.lnk"));
  EXPECT_THAT(record.IniFiles, ElementsAre(OwnedIniFile{"C:\\WINDOWS\\WIN.INI", false}));
  EXPECT_THAT(record.IniKeys, ElementsAre(OwnedIniKey{"C:\\WINDOWS\\WIN.INI", "Tool", "Path"}));
  EXPECT_THAT(record.RegistryKeys,
              ElementsAre(OwnedRegistryKey{"HKEY_LOCAL_MACHINE\\Software\\Maker", true}));
  EXPECT_THAT(record.RegistryValues,
              ElementsAre(OwnedRegistryValue{"HKEY_LOCAL_MACHINE\\Software\\Maker", ""}));
  EXPECT_THAT(record.Files, IsEmpty());
  // A reader that knows only file lines sees none of them.
  EXPECT_THAT(ReadInstallManifest(kManifest), IsEmpty());
}

}  // namespace
}  // namespace tavora
