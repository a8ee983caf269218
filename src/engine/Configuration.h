#pragma once
#include <cstdint>
#include <string>

#include "engine/MainDirectory.h"
#include "engine/ScreenSettings.h"

namespace tavora {

// What a read of a configuration folder found, beyond the values it wrote.
struct ConfigurationReport {
  bool InstallCfgFound = false;           // install.cfg was there (else every value took its default)
  bool InstallFilesRead = false;          // finstall.cfg was read (else InstallFiles kept its lines)
  MainDirectoryResolution MainDirectory;  // how the destination folder was found
  int32_t IniRegCount = -1;               // "Count" of [INI\Registry] as written
};

// The most INIREG entries a configuration gives; a larger "Count" is cut to it (with a warning
// in the preview), as no packager writes one and a damaged file must not exhaust memory.
inline constexpr int32_t kMostIniRegEntries = 100000;

// Reads dir + "install.cfg" and dir + "finstall.cfg" into the setup
// state (Global) and into screen, which holds the screen's current values on entry: a title
// line's font values default to what the screen shows now, everything else to fixed defaults.
// The lists are replaced, the destination folder (screen.MainDir) is worked out from "Main
// Directory" and the targets are resolved against it. A missing finstall.cfg keeps
// InstallFiles. Nothing here touches a widget: the wizard applies screen afterwards, and
// headless callers read the values. A relative or empty dir is taken from the current folder,
// for both files alike.
ConfigurationReport ReadConfiguration(const std::string& dir, ScreenSettings& screen);

// The screen values of the wizard as designed, before any configuration is loaded; the start
// for a headless read (the wizard passes what it shows).
ScreenSettings DesignScreenSettings();

// The default captions of the title lines when install.cfg names none.
extern const char* const kDefaultTitleCaptions[4];

}  // namespace tavora
