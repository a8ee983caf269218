#!/usr/bin/env bash
# Renders every page of the wizard, in install and uninstall mode, at 1024x768 on Qt's offscreen
# platform. The install pages come from a real run of setup on the sample medium
# (scripts/sample-dist.sh), with the expansion dialog captured on the way. The pictures go into
# BUILD_DIR/screenshots; only with --docs do they replace the ones in docs/img (to refresh the
# documentation). The same tree gives the same pictures, byte for byte, from run to run (the
# script checks that when it refreshes docs/img).
# Usage: scripts/screenshots.sh [--docs] [BUILD_DIR]   (BUILD_DIR default build/release)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
docs=0
if [ "${1:-}" = "--docs" ]; then
  docs=1
  shift
fi
build="${1:-$here/build/release}"
if [ "$build" = "$here/build/release" ]; then
  # The release build, configured as the main job and the test command configure it.
  JOBS=${JOBS:-2} "$here/scripts/build-release.sh" --target wizard_screenshots tavora setup
else
  if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVORA_GUI=ON
  fi
  cmake --build "$build" --target wizard_screenshots tavora setup -j "${JOBS:-2}"
fi
"$here/scripts/sample-dist.sh" "$build" >/dev/null
render() {  # render OUT_DIR
  mkdir -p "$1"
  QT_QPA_PLATFORM=offscreen "$build/src/setup/wizard_screenshots" "$1" 1024 768 "$here/build/sample-dist" >/dev/null
}
out="$build/screenshots"
rm -rf "$out"
render "$out"
if ((docs)); then
  # A second rendering must match the first before the documentation takes the pictures.
  render "$out-again"
  if ! diff -r "$out" "$out-again" >/dev/null; then
    echo "screenshots: two renderings differ; docs/img left as it is" >&2
    diff -rq "$out" "$out-again" >&2 || true
    exit 1
  fi
  rm -rf "$out-again"
  cp "$out"/*.png "$here/docs/img/"
  echo "docs/img refreshed from $out"
else
  echo "pictures in $out (scripts/screenshots.sh --docs refreshes docs/img)"
fi
