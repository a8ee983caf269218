#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/Ansi.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/ShellLink.h"
#include "support/LnkInfo.h"
#include "support/TempRoot.h"
#include "support/ToolRunner.h"

namespace fs = std::filesystem;

namespace tavora {
namespace {

using test::TempRootTest;
using ::testing::HasSubstr;

// A path of exactly `length` characters: C:\ and folders of 40 characters, then the file name.
std::string PathOfLength(size_t length) {
  std::string path = "C:\\";
  while (path.size() + 41 < length - 12) path += std::string(40, 'd') + "\\";
  path += std::string(length - path.size() - 4, 'p') + ".exe";
  return path;
}

struct RoundTripCase {
  const char* label;
  std::string target;
  std::string working_directory;
  std::string icon_location;
  bool create_target;
};

// "C:\Programme\Café Ölmühle\naïve €™.exe" in Windows-1252.
const std::string kAnsiFolder = "C:\\Programme\\Caf\xE9 \xD6lm\xFChle";
const std::string kAnsiTarget = kAnsiFolder + "\\na\xEFve \x80\x99.exe";

class ShellLinkRoundTrip : public TempRootTest, public ::testing::WithParamInterface<RoundTripCase> {};

// Our reader and lnkinfo both read back exactly what was written, for plain, Windows-1252 and
// nearly MAX_PATH long strings, and for targets that exist and that do not.
TEST_P(ShellLinkRoundTrip, OurReaderAndLnkInfoReadTheLinkBack) {
  const RoundTripCase& c = GetParam();
  if (c.create_target) {
    ForceDirectories(c.working_directory);
    WriteFile(c.target, "twelve bytes");
  }
  ShellLink link;
  link.target = c.target;
  link.working_directory = c.working_directory;
  link.icon_location = c.icon_location;
  SaveShellLink("C:\\Tool.lnk", link);

  ShellLink back = LoadShellLink("C:\\Tool.lnk");
  EXPECT_EQ(back.target, c.target);
  EXPECT_EQ(back.working_directory, c.working_directory);
  EXPECT_EQ(back.icon_location, c.icon_location);
  EXPECT_EQ(back.icon_index, 0);
  EXPECT_EQ(back.file_size, c.create_target ? 12u : 0u);
  EXPECT_EQ(back.file_attributes, c.create_target ? uint32_t{faArchive} : 0u);
  if (c.create_target) {
    // FILETIMEs of a file made a moment ago.
    const int64_t now = (static_cast<int64_t>(std::time(nullptr)) + 11644473600) * 10000000;
    EXPECT_LT(std::abs(now - static_cast<int64_t>(back.write_time)), int64_t{600} * 10000000);
    EXPECT_LT(std::abs(now - static_cast<int64_t>(back.creation_time)), int64_t{600} * 10000000);
  } else {
    EXPECT_EQ(back.write_time, 0u);
  }

  test::LnkInfoReport info = test::RunLnkInfo(Host("C:\\Tool.lnk"));
  ASSERT_EQ(info.exit_code, 0) << info.output;
  EXPECT_EQ(info.fields["Local path"], AnsiToUtf8(c.target)) << info.output;
  EXPECT_EQ(info.fields["Working directory"], AnsiToUtf8(c.working_directory)) << info.output;
  if (c.icon_location.empty())
    EXPECT_EQ(info.fields.count("Icon location"), 0u) << info.output;
  else
    EXPECT_EQ(info.fields["Icon location"], AnsiToUtf8(c.icon_location)) << info.output;
  EXPECT_EQ(info.fields["File size"], c.create_target ? "12 bytes" : "0 bytes") << info.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellLinkRoundTrip,
    ::testing::Values(
        RoundTripCase{"Plain", "C:\\Apps\\Tool\\tool.exe", "C:\\Apps\\Tool\\", "", true},
        RoundTripCase{"MissingTarget", "C:\\Apps\\Gone\\gone.exe", "C:\\Apps\\Gone\\", "", false},
        RoundTripCase{"IconLocation", "C:\\Apps\\Tool\\tool.exe", "C:\\Apps\\Tool\\",
                      "C:\\Apps\\Tool\\tool.ico", false},
        RoundTripCase{"Windows1252", kAnsiTarget, kAnsiFolder + "\\", kAnsiFolder + "\\\xA9 ic\xF4ne.ico",
                      true},
        RoundTripCase{"NearMaxPath", PathOfLength(259),
                      PathOfLength(259).substr(0, PathOfLength(259).rfind('\\') + 1), PathOfLength(259),
                      true},
        RoundTripCase{"OtherDrive", "Z:\\no-such-folder\\x.exe", "Z:\\no-such-folder\\", "", false}),
    [](const auto& row) { return std::string(row.param.label); });

TEST(ShellLinkFormat, HeaderCarriesTheLinkClassAndTheDocumentedFlags) {
  ShellLink link;
  link.target = "C:\\A\\b.exe";
  link.working_directory = "C:\\A\\";
  std::string bytes = EncodeShellLink(link);
  ASSERT_GE(bytes.size(), 76u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x4C\0\0\0", 4));
  EXPECT_EQ(bytes.substr(4, 16),
            std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16));
  // HasLinkInfo, HasWorkingDir and IsUnicode: the strings are UTF-16, as Windows and Wine write
  // them, so that no reader depends on its ANSI code page.
  EXPECT_EQ(static_cast<uint8_t>(bytes[20]), 0x92);
  // An ASCII target has the ANSI local base path only (a LinkInfo header of 0x1C bytes); one
  // with characters outside ASCII has its Unicode form too (0x24), in UTF-16.
  EXPECT_EQ(static_cast<uint8_t>(bytes[76 + 4]), 0x1C);
  link.target =
      "C:\\Gr\xFC\xDF"
      "e\x80.exe";
  bytes = EncodeShellLink(link);
  EXPECT_EQ(static_cast<uint8_t>(bytes[76 + 4]), 0x24);
  const std::u16string unicode = u"C:\\Gr\u00FC\u00DFe\u20AC.exe";
  std::string utf16;
  for (char16_t c : unicode) utf16 += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  EXPECT_NE(bytes.find(utf16 + std::string(2, '\0')), std::string::npos);
  EXPECT_EQ(DecodeShellLink(bytes).target, link.target);
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0'));  // terminal block
}

// A link cut short anywhere, or with any single byte changed, is refused with a PlatformError
// or read; it never reads past its end.
TEST(ShellLinkFormat, DamagedLinksAreRefusedNotOverread) {
  ShellLink link;
  link.target = kAnsiTarget;
  link.working_directory = kAnsiFolder;
  link.icon_location = "C:\\x.ico";
  link.arguments = "/s";
  const std::string bytes = EncodeShellLink(link);
  for (size_t cut = 0; cut < bytes.size() - 4; ++cut)
    EXPECT_THROW(DecodeShellLink(bytes.substr(0, cut)), PlatformError) << "cut at " << cut;
  for (size_t at = 0; at < bytes.size(); ++at) {
    for (uint8_t value : {0x00, 0x7F, 0xFF}) {
      std::string damaged = bytes;
      damaged[at] = static_cast<char>(value);
      try {
        (void)DecodeShellLink(damaged);
      } catch (const PlatformError&) {
      }
    }
  }
  EXPECT_THAT([] { DecodeShellLink(std::string(100, 'x')); },
              ::testing::ThrowsMessage<PlatformError>(HasSubstr("Invalid shell link")));
}

TEST(ShellLinkFormat, UnicodeStringsOfWindowsLinksReadAsAnsi) {
  // The header of a link Windows writes with IsUnicode and HasWorkingDir, strings as UTF-16LE.
  ShellLink plain;
  std::string bytes = EncodeShellLink(plain);
  bytes.resize(76);
  bytes[20] = static_cast<char>(0x10 | 0x80);
  std::u16string folder = u"C:\\Caf\u00E9\\\u4E2D";
  bytes += static_cast<char>(folder.size());
  bytes += '\0';
  for (char16_t c : folder) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  bytes += std::string(4, '\0');
  EXPECT_EQ(DecodeShellLink(bytes).working_directory, "C:\\Caf\xE9\\?");
}

class ShellLinkSave : public TempRootTest {};

// A symbolic link planted at the link's path is replaced, never written through: whatever it
// points at, inside the environment or outside it, stays as it was.
TEST_F(ShellLinkSave, ReplacesASymbolicLinkAtThePathInsteadOfFollowingIt) {
  fs::path outside = Root() / "outside.txt";
  {
    std::FILE* f = std::fopen(outside.c_str(), "w");
    std::fputs("keep me", f);
    std::fclose(f);
  }
  ForceDirectories("C:\\WINDOWS\\Desktop");
  fs::path planted = Host("C:\\WINDOWS\\Desktop") / "Tool.lnk";
  fs::create_symlink(outside, planted);

  ShellLink link;
  link.target = "C:\\Apps\\tool.exe";
  SaveShellLink("C:\\WINDOWS\\Desktop\\Tool.lnk", link);

  EXPECT_FALSE(fs::is_symlink(planted));
  EXPECT_EQ(LoadShellLink("C:\\WINDOWS\\Desktop\\Tool.lnk").target, "C:\\Apps\\tool.exe");
  EXPECT_EQ(test::ReadHostFile(outside), "keep me");
  // No temporary file is left beside the link.
  EXPECT_EQ(std::distance(fs::directory_iterator(planted.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(ShellLinkSave, OverwritesAnExistingLinkAndRefusesWhatWindowsRefuses) {
  ShellLink link;
  link.target = "C:\\Apps\\one.exe";
  WriteFile("C:\\Tool.lnk",
            "not a link at all, and longer than the new link will be......................"
            "................................................................");
  SaveShellLink("C:\\Tool.lnk", link);
  EXPECT_EQ(LoadShellLink("C:\\Tool.lnk").target, "C:\\Apps\\one.exe");

  struct Refused {
    const char* path;
    const char* why;
  };
  ForceDirectories("C:\\Folder.lnk");
  WriteFile("C:\\ReadOnly.lnk", "x");
  ASSERT_TRUE(SetFileAttributes("C:\\ReadOnly.lnk", faReadOnly));
  for (const Refused& r :
       {Refused{"C:\\Bad|Name.lnk", "not a valid file name"},
        Refused{"C:\\Missing\\Tool.lnk", "folder does not exist"},
        Refused{"C:\\Folder.lnk", "It is a folder"}, Refused{"C:\\ReadOnly.lnk", "read-only"}}) {
    EXPECT_THAT([&] { SaveShellLink(r.path, link); },
                ::testing::ThrowsMessage<PlatformError>(HasSubstr(r.why)))
        << r.path;
  }
  EXPECT_EQ(ReadFile("C:\\ReadOnly.lnk"), "x");
  EXPECT_FALSE(FileExists("C:\\Bad|Name.lnk"));
}

}  // namespace
}  // namespace tavora
