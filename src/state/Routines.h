#pragma once
#include <string>

#include "platform/WinPath.h"

namespace tavora {

// Cuts a delimited record field by field: with the delimiter present, token gets the text before
// its first occurrence and text keeps what follows; without it, token gets the whole text and
// text becomes empty. A missing field thus reads as empty and the last one runs to the end.
void CutFirstToken(std::string& text, char delimiter, std::string& token);
// The mirror image: tail gets the text after the last delimiter, text keeps what stands before.
void CutLastToken(std::string& text, char delimiter, std::string& tail);

// Folder part (up to and including the last backslash, slash or colon) and name part (the rest);
// SafeNamePart refuses a name part that is empty, "." or "..".
using winpath::FolderPart;
using winpath::NamePart;
using winpath::SafeNamePart;

// The Windows folder without a trailing backslash (unless it is a drive root); asked afresh.
std::string GetWindowsDir();
// The drive root of the Windows folder, its first three characters ("C:\").
std::string WindowsRoot();

}  // namespace tavora
