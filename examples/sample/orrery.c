/* Orrery Star Atlas, the sample package's program: a small Windows program that shows what its
 * installation wrote, so that starting it (through its link or menu entry, under Wine) proves the
 * installation: the catalogue folder from ORRERY.INI in the Windows folder, the version from
 * HKEY_LOCAL_MACHINE (the 32-bit view, where a 32-bit installer writes) and the theme from
 * HKEY_CURRENT_USER. It writes them to standard output (when started from a terminal), to
 * orrery-seen.txt in the Temp folder (%TEMP%) for a script, and shows them in a message box
 * (on a desktop; without a display there is none). Exits 0 when all three were found, 3
 * otherwise. A GUI program (-mwindows): started through a link it needs no console window. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static int ReadValue(HKEY root, const char* key, const char* name, char* out, DWORD size) {
  HKEY handle;
  int found = 0;
  strcpy(out, "<missing>");
  if (RegOpenKeyExA(root, key, 0, KEY_READ | KEY_WOW64_32KEY, &handle) != ERROR_SUCCESS) return 0;
  DWORD type = 0, length = size - 1;
  if (RegQueryValueExA(handle, name, NULL, &type, (BYTE*)out, &length) == ERROR_SUCCESS && type == REG_SZ) {
    out[length] = 0;
    found = 1;
  } else {
    strcpy(out, "<missing>");
  }
  RegCloseKey(handle);
  return found;
}

int main(void) {
  char catalog[512], version[128], theme[128], text[1024];
  int found = 0;
  GetPrivateProfileStringA("Settings", "CatalogPath", "<missing>", catalog, sizeof(catalog), "ORRERY.INI");
  if (strcmp(catalog, "<missing>") != 0) found++;
  found += ReadValue(HKEY_LOCAL_MACHINE, "Software\\Vellmark\\Orrery\\Settings", "Version", version,
                     sizeof(version));
  found +=
      ReadValue(HKEY_CURRENT_USER, "Software\\Vellmark\\Orrery\\Preferences", "Theme", theme, sizeof(theme));
  snprintf(text, sizeof(text), "Orrery Star Atlas %s\r\ncatalogue: %s\r\ntheme: %s\r\n%s\r\n", version,
           catalog, theme, found == 3 ? "installed: yes" : "installed: no");
  fputs(text, stdout);
  fflush(stdout);
  char temp[MAX_PATH];
  DWORD length = GetTempPathA(sizeof(temp), temp);
  if (length > 0 && length + 20 < sizeof(temp)) {
    strcat(temp, "orrery-seen.txt");
    FILE* f = fopen(temp, "wb");
    if (f) {
      fputs(text, f);
      fclose(f);
    }
  }
  MessageBoxA(NULL, text, "Orrery Star Atlas", MB_OK | (found == 3 ? MB_ICONINFORMATION : MB_ICONWARNING));
  return found == 3 ? 0 : 3;
}
