#!/usr/bin/env bash
# Renders every page of the wizard, in install and uninstall mode, at 1024x768 on Qt's offscreen
# platform into docs/img/*.png. The install pages come from a real run of setup on the sample
# medium (scripts/sample-dist.sh), with the expansion dialog captured on the way.
# Usage: scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/dev}"
out="${2:-$here/docs/img}"
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVORA_GUI=ON
fi
cmake --build "$build" --target wizard_screenshots tavora setup -j "${JOBS:-2}"
mkdir -p "$out"
"$here/scripts/sample-dist.sh" "$build" >/dev/null
QT_QPA_PLATFORM=offscreen "$build/src/setup/wizard_screenshots" "$out" 1024 768 "$here/build/sample-dist"
