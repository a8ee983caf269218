// Names in every language: a German medium in Windows-1252 (and the same one written in UTF-8)
// packed, previewed, installed, listed and removed by tavora as a user at a UTF-8 terminal does
// it: the host's file names are UTF-8, what tavora prints is UTF-8, every JSON document parses,
// and the title typed in UTF-8 finds the installation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/Ansi.h"
#include "platform/Environment.h"
#include "platform/Registry.h"
#include "support/GermanPackage.h"
#include "support/LnkInfo.h"
#include "support/TempRoot.h"
#include "support/ToolRunner.h"

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

namespace tavora::test {
namespace {

std::string U(const std::string& ansi) {
  return AnsiToUtf8(ansi);
}

class NamesTest : public TempRootTest {
 protected:
  // The package in the given encoding, packed into a medium beside drive C:.
  fs::path Medium(GermanPackage::Encoding encoding, const std::string& name) {
    const fs::path pkg = Root() / (name + "-package"), dist = Root() / name;
    GermanPackage::Write(pkg, encoding);
    std::ofstream(Root() / "setup.exe") << "MZ setup";
    const ToolResult packed =
        Tool({"pack", pkg.string(), dist.string(), "--setup", (Root() / "setup.exe").string()});
    EXPECT_EQ(packed.exit_code, 0) << packed.err;
    return dist;
  }
  ToolResult Tool(const std::vector<std::string>& args) const { return RunToolOn(Root(), args); }

  // Every name below folder is valid UTF-8.
  static void ExpectUtf8Names(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      EXPECT_TRUE(IsUtf8(entry.path().filename().native())) << entry.path();
  }
};

TEST_F(NamesTest, AWindows1252MediumInstallsUnderUtf8NamesAndIsRemovedByItsTitleTypedInUtf8) {
  const fs::path dist = Medium(GermanPackage::Encoding::Windows1252, "dist");

  // What a person reads: the licence and the preview, in UTF-8.
  const ToolResult licence = Tool({"license", dist.string()});
  ASSERT_EQ(licence.exit_code, 0) << licence.err;
  EXPECT_EQ(licence.out, U("Lizenz f\xFCr die Sternenkarte\nSie d\xFCrfen sie nutzen.\n"));

  const ToolResult installed_json = Tool({"install", dist.string(), "--accept-license", "--json", "--batch"});
  ASSERT_EQ(installed_json.exit_code, 0) << installed_json.out << installed_json.err;
  const json result = json::parse(installed_json.out);
  EXPECT_EQ(result["title"], U(GermanPackage::kTitle));
  EXPECT_EQ(result["destination"], U(GermanPackage::kInstallDir));
  EXPECT_THAT(result["installed"].dump(),
              HasSubstr(json(U(std::string(GermanPackage::kInstallDir) + GermanPackage::kFile)).dump()));

  // On the host: the folder, the sub-folder, the file and the link under their UTF-8 names.
  const fs::path install_dir = Root() / "drive_c" / "Program Files" / U("Sternenkarte f\xFCr Anf\xE4nger");
  EXPECT_EQ(ReadHostFile(install_dir / "Karten" /
                         U("s\xFC"
                           "d.txt")),
            GermanPackage::kFileText);
  ExpectUtf8Names(Root() / "drive_c");
  const fs::path link =
      Root() / "drive_c" / "WINDOWS" / "Start Menu" / U(std::string(GermanPackage::kLinkName) + ".lnk");
  ASSERT_TRUE(fs::exists(link));
  LnkInfoReport info = RunLnkInfo(link);
  if (info.exit_code != 127) {  // lnkinfo is there
    EXPECT_EQ(info.fields["Local path"],
              U(std::string(GermanPackage::kInstallDir) + GermanPackage::kProgram));
    EXPECT_EQ(info.fields["Working directory"], U(GermanPackage::kInstallDir));
  }
  // The INI file is the Windows program's: Windows-1252, as GetPrivateProfileStringA reads it.
  EXPECT_THAT(ReadHostFile(Root() / "drive_c" / "WINDOWS" / GermanPackage::kIniFile),
              HasSubstr(std::string(GermanPackage::kKey) + "=" + GermanPackage::kValue));

  const ToolResult listed = Tool({"installed"});
  EXPECT_THAT(listed.out,
              HasSubstr(U(std::string(GermanPackage::kTitle) + "\t" + GermanPackage::kInstallDir)));
  const ToolResult listed_json = Tool({"installed", "--json"});
  ASSERT_EQ(listed_json.exit_code, 0) << listed_json.err;
  EXPECT_EQ(json::parse(listed_json.out)[0]["title"], U(GermanPackage::kTitle));

  const ToolResult query =
      Tool({"reg", "query",
            U(std::string("HKLM\\") + GermanPackage::kRegistryKey + "\\" + GermanPackage::kSection)});
  EXPECT_THAT(query.out,
              HasSubstr(U(std::string(GermanPackage::kKey) + "    REG_SZ    " + GermanPackage::kValue)));

  // The title as typed at a UTF-8 terminal.
  const ToolResult removed = Tool({"uninstall", U(GermanPackage::kTitle), "--json", "--yes-all", "--batch"});
  ASSERT_EQ(removed.exit_code, 0) << removed.out << removed.err;
  EXPECT_EQ(json::parse(removed.out)["title"], U(GermanPackage::kTitle));
  EXPECT_FALSE(fs::exists(install_dir));
  EXPECT_FALSE(fs::exists(link));
  EXPECT_FALSE(fs::exists(Root() / "drive_c" / "WINDOWS" / GermanPackage::kIniFile));
  EXPECT_EQ(json::parse(Tool({"installed", "--json"}).out), json::array());
}

// A failed run prints one valid document too, and a character Windows-1252 cannot hold is named.
TEST_F(NamesTest, JsonOfAFailedRunIsValidAndACharacterOutsideWindows1252IsNamed) {
  const ToolResult unknown = Tool({"uninstall", U("Sternenkarte f\xFCr Anf\xE4nger 9"), "--json"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_THAT(json::parse(unknown.out)["error"].get<std::string>(), HasSubstr(U("f\xFCr Anf\xE4nger 9")));
  EXPECT_THAT(unknown.err, HasSubstr(U("f\xFCr Anf\xE4nger 9")));

  const ToolResult chinese = Tool({"uninstall", "Sternenkarte \u4E2D", "--json"});
  EXPECT_EQ(chinese.exit_code, 2);
  EXPECT_THAT(json::parse(chinese.out)["error"].get<std::string>(), HasSubstr("U+4E2D"));
  EXPECT_THAT(chinese.err, HasSubstr("TITLE: the character U+4E2D cannot be written in Windows-1252"));
  const fs::path dist = Medium(GermanPackage::Encoding::Windows1252, "dist");
  const ToolResult dest = Tool({"install", dist.string(), "--dest", "C:\\\u4E2D", "--json"});
  EXPECT_EQ(dest.exit_code, 2);
  EXPECT_THAT(dest.err, HasSubstr("--dest: the character U+4E2D"));
}

// The packager's files in UTF-8 (with and without a byte-order mark) say what the Windows-1252
// ones say: the same preview, the same licence.
TEST_F(NamesTest, Utf8ConfigurationFilesReadAsTheirWindows1252Twins) {
  std::map<std::string, std::string> previews;
  for (auto [encoding, name] : {std::pair{GermanPackage::Encoding::Windows1252, "ansi"},
                                std::pair{GermanPackage::Encoding::Utf8, "utf8"},
                                std::pair{GermanPackage::Encoding::Utf8Bom, "bom"}}) {
    SCOPED_TRACE(name);
    const fs::path pkg = Root() / name;
    GermanPackage::Write(pkg, encoding);
    ToolResult config = Tool({"config", pkg.string(), "--json"});
    ASSERT_EQ(config.exit_code, 0) << config.err;
    json preview = json::parse(config.out);
    preview.erase("folder");
    previews[name] = preview.dump();
    const ToolResult text = Tool({"config", pkg.string()});
    EXPECT_THAT(text.out, HasSubstr(U(std::string("Text Line 1: \"") + GermanPackage::kTitle + "\"")));
    EXPECT_THAT(text.out, HasSubstr(U(std::string(GermanPackage::kInstallDir) + GermanPackage::kFile)));
    const fs::path dist = Medium(encoding, std::string(name) + "-dist");
    EXPECT_EQ(Tool({"license", dist.string()}).out,
              U("Lizenz f\xFCr die Sternenkarte\nSie d\xFCrfen sie nutzen.\n"));
  }
  EXPECT_EQ(previews["utf8"], previews["ansi"]);
  EXPECT_EQ(previews["bom"], previews["ansi"]);
  EXPECT_THAT(previews["ansi"], HasSubstr(json(U(GermanPackage::kValue)).dump()));
}

}  // namespace
}  // namespace tavora::test
