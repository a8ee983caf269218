#pragma once
#include <array>
#include <string>
#include <string_view>

// The per-user shell folders ("Desktop", "Programs", "Start Menu", ...) as the environment
// names them under HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell
// Folders. Our own root gets these values when it is created; a Wine prefix has Wine's own
// (C:\users\NAME\Desktop, ...), which we read and never write, so links land where Wine's
// desktop integration looks.
namespace tavora {

inline constexpr std::string_view kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A shell folder: its value name and where our own environment puts it, below the Windows
// folder, as Windows does for a user without a profile of its own.
struct ShellFolder {
  std::string_view value_name;
  std::string_view fallback;
};

// Every shell folder our environment knows: what a fresh root gets, and the places used where
// the environment has no value. The first four are the link folders of the installer's shell
// folder kinds, in the order of those kinds (Desktop, Programs, Start Menu, Startup).
inline constexpr std::array<ShellFolder, 7> kShellFolders{{
    {"Desktop", "Desktop"},
    {"Programs", "Start Menu\\Programs"},
    {"Start Menu", "Start Menu"},
    {"Startup", "Start Menu\\Programs\\StartUp"},
    {"AppData", "Application Data"},
    {"Fonts", "Fonts"},
    {"Personal", "Personal"},
}};

// Where our own environment puts a shell folder, below the Windows folder: "Desktop",
// "Start Menu\Programs", ... Empty for a name we do not know.
std::string ShellFolderFallback(std::string_view value_name);

// The folder of value_name (a Windows path without a trailing backslash): the environment's
// value when it is there and not empty, else the Windows folder followed by the fallback.
// Empty for an unknown name without a value.
std::string ShellFolderPath(std::string_view value_name);

}  // namespace tavora
