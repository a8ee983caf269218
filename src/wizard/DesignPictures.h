#pragma once
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <string>

namespace tavora {

// The design pictures of the wizard, drawn at run time: nothing here is read from a file.
enum class SideMotif { Welcome, Destination, Shortcuts, Ready, Finished };

// The framed picture at the left of a wizard page (89 by 215 at design).
QPixmap SidePicture(SideMotif motif, QSize size);
// The background bitmap of the screen at design: a quiet tile for the bitmap effects.
QImage BackgroundBitmap();
// The picture on the button "Start Uninstall".
QPixmap RemoveGlyph();
// The glyph of the directory edit's browse button.
QIcon FolderGlyph();
// The window icons of the installer and the uninstaller.
QIcon WindowIcon(bool uninstall);
// The 16 by 16 icon of a file in our small-icon list (GetSmallIconIndex, SmallIcon).
QIcon SmallFileIcon(const std::string& file_name);

}  // namespace tavora
