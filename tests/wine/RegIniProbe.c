/* A small Windows program for the Wine tests: it reads one registry value and one INI key
 * the way an old application reads its settings, and prints both.
 *
 *   RegIniProbe HKLM|HKCU KEY VALUE 32|64 INIFILE SECTION INIKEY
 *
 * Prints "reg=<data>" and "ini=<data>" ("<missing>" for what is not there) and exits 0 when
 * both were found, 3 otherwise, 2 for bad arguments. Without arguments it writes started.txt
 * into the current folder and exits 0. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc == 1) {
    /* Started without arguments (through a shell link): say so in started.txt of the current
     * folder, the link's working folder. */
    FILE* f = fopen("started.txt", "w");
    if (!f) return 4;
    fputs("started\n", f);
    fclose(f);
    return 0;
  }
  if (argc != 8) {
    fprintf(stderr, "usage: RegIniProbe HKLM|HKCU KEY VALUE 32|64 INIFILE SECTION INIKEY\n");
    return 2;
  }
  HKEY root = strcmp(argv[1], "HKCU") == 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  REGSAM view = strcmp(argv[4], "32") == 0 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  char reg[1024] = "<missing>";
  HKEY key;
  int found = 0;
  if (RegOpenKeyExA(root, argv[2], 0, KEY_READ | view, &key) == ERROR_SUCCESS) {
    DWORD type = 0, size = sizeof(reg) - 1;
    if (RegQueryValueExA(key, argv[3], NULL, &type, (BYTE*)reg, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
      reg[size] = 0;
      found++;
    } else {
      strcpy(reg, "<missing>");
    }
    RegCloseKey(key);
  }
  char ini[1024];
  GetPrivateProfileStringA(argv[6], argv[7], "<missing>", ini, sizeof(ini), argv[5]);
  if (strcmp(ini, "<missing>") != 0) found++;
  printf("reg=%s\nini=%s\n", reg, ini);
  return found == 2 ? 0 : 3;
}
