#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/MainDirectory.h"
#include "engine/ScreenSettings.h"
#include "state/FolderTokens.h"

namespace tavora {

// MAX_PATH of Windows, the terminating zero included.
inline constexpr size_t kMaxWindowsPath = 260;

// The default captions of the title lines when install.cfg names none.
extern const char* const kDefaultTitleCaptions[4];

// What install.cfg and finstall.cfg of one folder say. The member initialisers are the design
// defaults, the one place they are written down: a key that is absent keeps them.
struct Configuration {
  std::string Folder;            // the folder read, full and ending in a backslash
  bool InstallCfgFound = false;  // install.cfg was there (else every value is its default)

  // [Setup Screen]: the title lines (their font keys default to what the screen shows now),
  // the background and the logo frame.
  std::array<TitleLineSettings, 4> TitleLines;
  TColor FromColor = clBlue;
  TColor ToColor = clBlack;
  TColor ImageBorderColor = clBtnFace;

  // [Setup Screen]: the values the setup state keeps.
  std::string DisplayStyle = "Horiz In";
  std::string LogoPos = "Upper Right";
  std::string LogoFile;    // file name only
  std::string BitMapFile;  // file name only
  bool ReBootOption = false;
  bool ReStartOption = false;
  std::string LaunchApplication;
  // The folder "Main Directory" names; in the registry form, the folder found there (or the
  // fallback), as the destination takes it.
  std::string MainDirectory = "Tavora";
  bool UnderProgramFiles = true;
  std::string DesktopFolder = "Applications";
  MainDirectoryResolution Destination;  // the destination folder and how it was found

  StringList AutoexecLines;  // key names of [Autoexec.bat]
  StringList IniRegEntries;  // "INIREG 0" .. "INIREG Count-1" of [INI\Registry]
  int32_t IniRegCount = -1;  // "Count" of [INI\Registry] as written
  StringList LaunchApps;     // key names of [Launch Applications], cut to file names
  StringList DesktopItems;   // key names of [Desktop]
  // The lines of finstall.cfg; nullopt when it is missing or unreadable (the caller keeps what it
  // had).
  std::optional<StringList> InstallFiles;
};

// The most INIREG entries a configuration gives; a larger "Count" is cut to it (with a warning
// in the preview), as no packager writes one and a damaged file must not exhaust memory.
inline constexpr int32_t kMostIniRegEntries = 100000;

// Reads "install.cfg" and "finstall.cfg" of the folder dir (a relative or empty folder is taken
// from the current folder, so both always come from the same place). current holds
// the title lines as the screen shows them now: their font keys default to those values.
// Without with_file_list finstall.cfg is not read (InstallFiles stays nullopt): the uninstaller
// shows the screen of a configuration and never its files.
Configuration ReadConfiguration(const std::string& dir, const std::array<TitleLineSettings, 4>& current,
                                bool with_file_list = true);

// The title lines of the wizard as designed, before any configuration is loaded.
std::array<TitleLineSettings, 4> DesignTitleLines();
// The screen values of the wizard as designed; the start for a headless read.
ScreenSettings DesignScreenSettings();

// What a configuration puts on the screen: title lines, colours, the destination folder (before
// the targets add its backslash), the program-folder caption and the Finished page's choices;
// the background bitmap is the "BitMap" file of the folder read.
ScreenSettings ScreenSettingsFor(const Configuration& config);

}  // namespace tavora
