#include "engine/Configuration.h"

#include <algorithm>
#include <string_view>

#include "engine/Destinations.h"
#include "engine/FontStyles.h"
#include "engine/InstallFileList.h"
#include "platform/Files.h"
#include "platform/MemIniFile.h"
#include "platform/WinPath.h"
#include "state/Global.h"
#include "state/Routines.h"

namespace tavora {

const char* const kDefaultTitleCaptions[4] = {
    "Tavora",
    "Vellmark",
    "www.vellmark.example",
    "Copyright (C) Vellmark. All rights reserved.",
};

namespace {

constexpr std::string_view kSetupScreen = "Setup Screen";

// Colours are integers in the file; hexadecimal ones fill all 32 bits, so the system colours
// (top bit set) come through unchanged.
TColor ReadColor(const TMemIniFile& ini, const std::string& key, TColor default_color) {
  return static_cast<TColor>(ini.ReadInteger(kSetupScreen, key, static_cast<int32_t>(default_color)));
}

// The order of the font keys matters: the size becomes a height with the pixels-per-inch figure
// in force before "Font Pitch" changes it, and "Font Height" then sets the height directly.
void ReadTitleLine(const TMemIniFile& ini, int number, TitleLineSettings& line) {
  const std::string key = "Text Line " + std::to_string(number);
  line.Caption = ini.ReadString(kSetupScreen, key, kDefaultTitleCaptions[number - 1]);
  FontSettings& font = line.Font;
  font.Name = ini.ReadString(kSetupScreen, key + " Font Name", font.Name);
  font.SetSize(ini.ReadInteger(kSetupScreen, key + " Font Size", font.Size()));
  font.PixelsPerInch = ini.ReadInteger(kSetupScreen, key + " Font Pitch", font.PixelsPerInch);
  font.Color = ReadColor(ini, key + " Font Color", font.Color);
  font.Height = ini.ReadInteger(kSetupScreen, key + " Font Height", font.Height);
  font.Style = StrToFontStyles(ini.ReadString(kSetupScreen, key + " Font Style", ""));
  line.ShadowColor = ReadColor(ini, key + " Shadow Color", line.ShadowColor);
}

// The highest n for which the section has an "INIREG n" key; -1 when there is none.
int64_t HighestIniRegIndex(const TMemIniFile& ini) {
  int64_t highest = -1;
  for (const std::string& key : ini.ReadSection("INI\\Registry")) {
    if (key.size() < 8 || !winpath::EqualNoCase(key.substr(0, 7), "INIREG ")) continue;
    const std::string digits = key.substr(7);
    if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    if (digits.size() > 1 && digits[0] == '0') continue;  // "INIREG 05" is never looked up
    highest = std::max<int64_t>(highest, std::stoll(digits));
  }
  return highest;
}

// "Count" entries, a missing number an empty one; only a count no packager writes (a damaged
// file) is cut to kMostIniRegEntries, and the report says so.
StringList ReadIniRegEntries(const TMemIniFile& ini, ConfigurationReport& report) {
  StringList entries;
  const int32_t count = ini.ReadInteger("INI\\Registry", "Count", -1);
  report.IniRegCount = count;
  const int32_t used = std::min(count, kMostIniRegEntries);
  if (used <= 0) return entries;
  const int64_t highest = HighestIniRegIndex(ini);
  entries.reserve(static_cast<size_t>(used));
  for (int32_t n = 0; n < used; ++n)
    entries.push_back(n > highest ? std::string()
                                  : ini.ReadString("INI\\Registry", "INIREG " + std::to_string(n), ""));
  return entries;
}

}  // namespace

ConfigurationReport ReadConfiguration(const std::string& folder, ScreenSettings& screen) {
  ConfigurationReport report;
  // Both files from one folder: the profile reader would take a bare "install.cfg" from the
  // Windows folder while finstall.cfg is read from the current one, so the folder is made full
  // (an empty one is the current folder) first.
  const std::string dir = winpath::WithTrailingBackslash(ExpandFileName(folder.empty() ? "." : folder));
  const std::string cfg_path = dir + "install.cfg";
  report.InstallCfgFound = FileExists(cfg_path);
  // One read of the file serves every key, however long the INIREG list.
  const TMemIniFile ini(cfg_path);

  for (int number = 1; number <= 4; ++number) ReadTitleLine(ini, number, screen.TitleLines[number - 1]);
  screen.FromColor = ReadColor(ini, "From Color", clBlue);
  screen.ToColor = ReadColor(ini, "To Color", clBlack);

  Global.DisplayStyle = ini.ReadString(kSetupScreen, "Display Style", "Horiz In");
  Global.LogoPos = ini.ReadString(kSetupScreen, "Logo Pos", "Upper Right");
  Global.LogoFile = NamePart(ini.ReadString(kSetupScreen, "Logo File", ""));
  screen.ImageBorderColor = ReadColor(ini, "Image Border Color", clBtnFace);
  Global.BitMapFile = NamePart(ini.ReadString(kSetupScreen, "BitMap", ""));
  Global.ReBootOption = ini.ReadBool(kSetupScreen, "ReBoot Option", false);
  Global.ReStartOption = ini.ReadBool(kSetupScreen, "ReStart Option", false);
  Global.LaunchApplication = ini.ReadString(kSetupScreen, "Launch Application", "");
  Global.MainDirectory = ini.ReadString(kSetupScreen, "Main Directory", "Tavora");
  Global.UnderProgramFiles = ini.ReadBool(kSetupScreen, "Under Program Files", true);
  Global.DesktopFolder = ini.ReadString(kSetupScreen, "Desktop Folder", "Applications");
  screen.DisplayStyle = Global.DisplayStyle;
  screen.LogoPos = Global.LogoPos;
  screen.LogoFile = Global.LogoFile;
  screen.BitMapFile = Global.BitMapFile;

  screen.RebootVisible = Global.ReBootOption;
  screen.LaunchItOptionVisible = false;
  screen.LaunchItVisible = false;
  screen.CreateFolderCaption = Global.DesktopFolder;

  report.MainDirectory = ResolveMainDirectory(Global.MainDirectory, Global.UnderProgramFiles);
  if (report.MainDirectory.Source != MainDirectorySource::Plain)
    Global.MainDirectory = report.MainDirectory.Folder;
  screen.MainDir = report.MainDirectory.Folder;

  // The restart choice may show, but a first look at the Finished page never has it selected.
  screen.ReturnToWindowsVisible = true;
  if (!Global.LaunchApplication.empty()) {
    screen.LaunchItOptionVisible = true;
    screen.LaunchItVisible = true;
    screen.LaunchItCaption = Global.LaunchApplication;
    screen.Selected = FinishedChoice::LaunchItOption;
  } else {
    screen.Selected = FinishedChoice::ReturnToWindows;
  }

  Global.AutoexecLines = ini.ReadSection("Autoexec.bat");
  Global.IniRegEntries = ReadIniRegEntries(ini, report);
  Global.LaunchApps = ini.ReadSection("Launch Applications");
  for (std::string& app : Global.LaunchApps) app = NamePart(app);
  Global.DesktopItems = ini.ReadSection("Desktop");

  if (std::optional<StringList> lines = ReadInstallFileList(dir + "finstall.cfg")) {
    Global.InstallFiles = std::move(*lines);
    report.InstallFilesRead = true;
  }

  PlainDestinationEdit main_dir(screen.MainDir);
  ResolveTargets(main_dir);
  screen.MainDir = main_dir.Text();

  // The logo is always taken from WorkDir by the screen; the background bitmap from dir.
  screen.BitMapPath = Global.BitMapFile.empty() ? std::string() : dir + Global.BitMapFile;
  return report;
}

ScreenSettings DesignScreenSettings() {
  ScreenSettings screen;
  const int heights[4] = {-32, -16, -16, -13};
  for (int i = 0; i < 4; ++i) {
    TitleLineSettings& line = screen.TitleLines[i];
    line.Caption = kDefaultTitleCaptions[i];
    line.Font.Name = "Times New Roman";
    line.Font.Height = heights[i];
    line.Font.PixelsPerInch = 96;
    line.Font.Color = clWhite;
    line.ShadowColor = clBlack;
  }
  screen.DisplayStyle = Global.DisplayStyle;
  screen.LogoPos = Global.LogoPos;
  screen.LogoFile = Global.LogoFile;
  screen.BitMapFile = Global.BitMapFile;
  return screen;
}

}  // namespace tavora
