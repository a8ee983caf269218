#include "engine/Configuration.h"

#include <algorithm>
#include <string_view>

#include "engine/FontStyles.h"
#include "engine/InstallFileList.h"
#include "platform/Files.h"
#include "platform/MemIniFile.h"
#include "platform/WinPath.h"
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
// file) is cut to kMostIniRegEntries, and IniRegCount keeps what was written.
StringList ReadIniRegEntries(const TMemIniFile& ini, int32_t& written_count) {
  StringList entries;
  const int32_t count = ini.ReadInteger("INI\\Registry", "Count", -1);
  written_count = count;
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

Configuration ReadConfiguration(const std::string& dir, const std::array<TitleLineSettings, 4>& current,
                                bool with_file_list) {
  const Configuration defaults;
  Configuration config;
  // Both files come from one folder: a bare name would put install.cfg (a profile file) in the
  // Windows folder and finstall.cfg in the current one, so the folder is made full first.
  std::string& folder = config.Folder;
  folder = dir.empty() ? GetCurrentDir() : ExpandFileName(dir);
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  const std::string cfg_path = folder + "install.cfg";
  config.InstallCfgFound = FileExists(cfg_path);
  // One read of the file serves every key, however long the INIREG list; a UTF-8 file is
  // converted as every file of the package is (ReadPackageText).
  const TMemIniFile ini(cfg_path, IniDocument(ReadPackageText(cfg_path).value_or("")));

  config.TitleLines = current;
  for (int number = 1; number <= 4; ++number) ReadTitleLine(ini, number, config.TitleLines[number - 1]);
  config.FromColor = ReadColor(ini, "From Color", defaults.FromColor);
  config.ToColor = ReadColor(ini, "To Color", defaults.ToColor);

  config.DisplayStyle = ini.ReadString(kSetupScreen, "Display Style", defaults.DisplayStyle);
  config.LogoPos = ini.ReadString(kSetupScreen, "Logo Pos", defaults.LogoPos);
  config.LogoFile = NamePart(ini.ReadString(kSetupScreen, "Logo File", defaults.LogoFile));
  config.ImageBorderColor = ReadColor(ini, "Image Border Color", defaults.ImageBorderColor);
  config.BitMapFile = NamePart(ini.ReadString(kSetupScreen, "BitMap", defaults.BitMapFile));
  config.ReBootOption = ini.ReadBool(kSetupScreen, "ReBoot Option", defaults.ReBootOption);
  config.ReStartOption = ini.ReadBool(kSetupScreen, "ReStart Option", defaults.ReStartOption);
  config.LaunchApplication = ini.ReadString(kSetupScreen, "Launch Application", defaults.LaunchApplication);
  config.MainDirectory = ini.ReadString(kSetupScreen, "Main Directory", defaults.MainDirectory);
  // No Windows path is longer than MAX_PATH (260 with its terminating zero): a longer value is
  // damage, and every line of finstall.cfg would carry a copy of it (a 5 MB name and 300,000
  // lines made gigabytes). The default stands in, as for a missing key.
  if (config.MainDirectory.size() >= kMaxWindowsPath) config.MainDirectory = defaults.MainDirectory;
  config.UnderProgramFiles = ini.ReadBool(kSetupScreen, "Under Program Files", defaults.UnderProgramFiles);
  config.DesktopFolder = ini.ReadString(kSetupScreen, "Desktop Folder", defaults.DesktopFolder);

  config.Destination = ResolveMainDirectory(config.MainDirectory, config.UnderProgramFiles);
  if (config.Destination.Source != MainDirectorySource::Plain)
    config.MainDirectory = config.Destination.Folder;

  config.AutoexecLines = ini.ReadSection("Autoexec.bat");
  config.IniRegEntries = ReadIniRegEntries(ini, config.IniRegCount);
  config.LaunchApps = ini.ReadSection("Launch Applications");
  for (std::string& app : config.LaunchApps) app = NamePart(app);
  config.DesktopItems = ini.ReadSection("Desktop");
  if (with_file_list) config.InstallFiles = ReadInstallFileList(folder + "finstall.cfg");
  return config;
}

std::array<TitleLineSettings, 4> DesignTitleLines() {
  std::array<TitleLineSettings, 4> lines;
  const int heights[4] = {-32, -16, -16, -13};
  for (int i = 0; i < 4; ++i) {
    TitleLineSettings& line = lines[i];
    line.Caption = kDefaultTitleCaptions[i];
    line.Font.Name = "Times New Roman";
    line.Font.Height = heights[i];
    line.Font.PixelsPerInch = 96;
    line.Font.Color = clWhite;
    line.ShadowColor = clBlack;
  }
  return lines;
}

ScreenSettings DesignScreenSettings() {
  ScreenSettings screen;
  screen.TitleLines = DesignTitleLines();
  return screen;
}

ScreenSettings ScreenSettingsFor(const Configuration& config) {
  ScreenSettings screen;
  screen.TitleLines = config.TitleLines;
  screen.FromColor = config.FromColor;
  screen.ToColor = config.ToColor;
  screen.ImageBorderColor = config.ImageBorderColor;
  screen.RebootVisible = config.ReBootOption;
  screen.LaunchItOptionVisible = false;
  screen.LaunchItVisible = false;
  screen.CreateFolderCaption = config.DesktopFolder;
  screen.MainDir = config.Destination.Folder;
  // The restart choice may show, but a first look at the Finished page never has it selected.
  screen.ReturnToWindowsVisible = true;
  if (!config.LaunchApplication.empty()) {
    screen.LaunchItOptionVisible = true;
    screen.LaunchItVisible = true;
    screen.LaunchItCaption = config.LaunchApplication;
    screen.Selected = FinishedChoice::LaunchItOption;
  } else {
    screen.Selected = FinishedChoice::ReturnToWindows;
  }
  // The logo is always taken from WorkDir by the screen; the background bitmap from the folder.
  screen.BitMapPath = config.BitMapFile.empty() ? std::string() : config.Folder + config.BitMapFile;
  return screen;
}

}  // namespace tavora
