/*
 * Splits one [Desktop] value into its seven fields in declaration order, passing the same text to
 * CutFirstToken once per field.
 */
#include "engine/DesktopEntry.h"

#include "state/Routines.h"

namespace tavora {

DesktopEntry ParseDesktopEntry(std::string text) {
  DesktopEntry entry;
  for (std::string* field : {&entry.ProgramName, &entry.RunProgram, &entry.StartMenu, &entry.Desktop,
                             &entry.QuickLaunch, &entry.Unused, &entry.Folder})
    CutFirstToken(text, ',', *field);
  return entry;
}

}  // namespace tavora
