#!/usr/bin/env bash
# The main job on the built-in example, without a screen: builds the tools and setup, packs the
# sample package (examples/sample) into a medium of several segments, installs it with
# `tavora install` into a fresh Windows environment, shows what the installation made (the
# installed tree, its logs, the registry values, a shell link), removes it again with
# `tavora uninstall` and shows that the environment is as clean as before.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build-release.sh  # the same build as the test command's, which then compiles nothing
tavora=$PWD/build/release/src/tools/tavora
root=build/demo-root
rm -rf "$root"
tv() { "$tavora" --root "$root" "$@"; }
show_tree() { (cd "$root/drive_c" && find . -mindepth 1 | sort | sed 's|^\./|  C:/|'); }

echo "== tavora pack (examples/sample -> build/sample-dist)"
scripts/sample-dist.sh build/release
ls -l build/sample-dist
echo "== tavora test"
tv test build/sample-dist --batch
echo "== the fresh environment $root"
tv env --create
show_tree > build/demo-before.txt
cat build/demo-before.txt

echo "== tavora install (the licence: tavora license build/sample-dist)"
tv install build/sample-dist --accept-license --no-launch-apps --batch
echo "== tavora installed"
tv installed
echo "== the installed tree"
show_tree
echo "== the uninstall log C:\\Program Files\\Orrery\\uninstaller.cfg"
cat "$root/drive_c/Program Files/Orrery/uninstaller.cfg"
echo "== install.log"
cat "$root/drive_c/Program Files/Orrery/install.log"
echo "== registry values"
tv reg query 'HKLM\Software\Vellmark\Orrery' /s
tv reg query 'HKCU\Software\Vellmark\Orrery' /s
tv reg query 'HKLM\Software\Microsoft\Windows\currentversion\uninstall\Orrery Star Atlas 2.1'
echo "== INI entry"
tv ini get 'C:\WINDOWS\ORRERY.INI' Settings CatalogPath
link=$(cd "$root/drive_c" && find . -name 'Orrery Star Atlas.lnk' | head -n 1)
echo "== tavora lnk show ${link#./}"
tv lnk show "C:\\$(echo "${link#./}" | tr / '\\')"

echo "== tavora uninstall --dry-run"
tv uninstall "Orrery Star Atlas 2.1" --dry-run --yes-all
echo "== tavora uninstall"
tv uninstall "Orrery Star Atlas 2.1" --yes-all
tv installed
echo "== what is left compared with before the installation"
show_tree > build/demo-after.txt
if diff build/demo-before.txt build/demo-after.txt; then
  echo "the environment is as it was"
else
  echo "(the folders above are the documented leftovers, see docs/uninstall.md)"
fi

# With Wine: the same medium installed into a fresh Wine prefix, with a home and desktop folders
# of its own under build/ (nothing reaches the user's own menus): its menu entries, its program
# started through its Start Menu link, and the removal by Wine's own uninstaller.
if command -v wine >/dev/null && command -v wineserver >/dev/null && wine --version >/dev/null 2>&1; then
  wine_demo=$PWD/build/demo-wine
  rm -rf "$wine_demo"
  mkdir -p "$wine_demo/home"
  export HOME="$wine_demo/home" XDG_DATA_HOME="$wine_demo/xdg-data" XDG_CONFIG_HOME="$wine_demo/xdg-config"
  export WINEPREFIX="$wine_demo/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  unset DISPLAY WAYLAND_DISPLAY
  echo "== Wine: a fresh prefix $WINEPREFIX (wineboot takes a while)"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  echo "== tavora --root \$WINEPREFIX install"
  "$tavora" --root "$WINEPREFIX" install build/sample-dist --accept-license --no-launch-apps --batch
  echo "== menu entries"
  (cd "$XDG_DATA_HOME" && find applications desktop-directories icons -type f | sort)
  (cd "$XDG_CONFIG_HOME" && find menus -type f | sort)
  entry="$XDG_DATA_HOME/applications/wine/Programs/Vellmark Orrery/Orrery Star Atlas.desktop"
  cat "$entry"
  ! command -v desktop-file-validate >/dev/null || desktop-file-validate "$entry"
  link=$(find "$WINEPREFIX/drive_c/users" -path '*Start Menu/Programs/Vellmark Orrery/Orrery Star Atlas.lnk' | head -n 1)
  echo "== the program, through its Start Menu link: wine start /unix LINK"
  wine start /unix "$link"
  wineserver -w
  cat "$(find "$WINEPREFIX/drive_c/users" -name orrery-seen.txt | head -n 1)"
  echo "== wine uninstaller --list"
  wine uninstaller --list
  echo "== TAVORA_SETUP_ANSWER=all wine uninstaller --remove \"Orrery Star Atlas 2.1\""
  TAVORA_SETUP_ANSWER=all wine uninstaller --remove "Orrery Star Atlas 2.1"
  for _ in $(seq 1 120); do
    [ -e "$WINEPREFIX/drive_c/Program Files/Orrery" ] || break
    sleep 1
  done
  sleep 1
  echo "== after the removal: the program's folder, the menu entries, the registration"
  ls "$WINEPREFIX/drive_c/Program Files"
  (cd "$XDG_DATA_HOME" && find applications desktop-directories icons -type f 2>/dev/null | sort) || true
  wine uninstaller --list
  wineserver -w
fi
