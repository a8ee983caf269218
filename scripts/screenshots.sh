#!/usr/bin/env bash
# Renders every page of the wizard, in install and uninstall mode, at 1024x768 on Qt's offscreen
# platform into docs/img/*.png. Usage: scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/dev}"
out="${2:-$here/docs/img}"
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVORA_GUI=ON
fi
cmake --build "$build" --target wizard_screenshots -j "${JOBS:-2}"
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$build/src/setup/wizard_screenshots" "$out" 1024 768
